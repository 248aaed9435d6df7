#pragma once
// A write transaction of a catalogue that cannot be left open by an exception: begun when the
// object is made, rolled back when it goes unless it was committed. Code that writes several
// records as one (all or nothing) otherwise repeats the same try, rollback, rethrow around
// every such block, and one path that misses it leaves the connection inside a transaction
// that holds the write lock until the program ends.
//
//   Transaction t(db);   // BeginTrans; throws TvError
//   ... writes ...
//   t.commit();          // CommitTrans; a failure leaves t to roll back

namespace tv {

class Database;

class Transaction {
public:
    explicit Transaction(Database &db);
    // Rolls back unless committed; a failure of the rollback itself is ignored (a failed
    // statement or commit may already have ended the transaction in the engine).
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Commits; throws TvError, and the transaction is then still rolled back when it goes.
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

}  // namespace tv
