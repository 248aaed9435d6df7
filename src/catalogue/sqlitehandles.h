#pragma once
// The SQLite edge (internal to the catalogue library). The C interface hands out connections
// that must be closed, statements that must be finalized, results that must be checked after
// every step, texts as unsigned bytes with their length apart, and error messages that must be
// freed; written out by hand at each call, one early return or exception leaks a connection or a
// statement (which also keeps the file's lock), or takes an error for the end of the rows. Every
// connection of the library is a Connection and every statement it steps a Query (or, where a
// read deliberately goes on past errors, a Statement stepped through stepRow).

#include <QByteArrayView>
#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tv {

// A connection this object owns: closed when it goes (or is assigned over, or close()d).
class Connection {
public:
    Connection() = default;
    // Opens name (a path, or a file: URI with SQLITE_OPEN_URI in flags) through the file layer
    // vfs (null for the default one), with extended result codes and the busy timeout of new
    // connections (busyTimeout()); throws the TvError of a failure (with context, if given).
    Connection(const QByteArray &name, int flags, const char *vfs = nullptr, const QString &context = QString());
    // The same without throwing: the result code. On a failure *out holds what the engine gave
    // back (its message for sqliteError()), closed when *out goes.
    static int tryOpen(const QByteArray &name, int flags, const char *vfs, Connection *out);
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Closes the connection now (statements still unfinalized keep it until they go).
    void close();
    sqlite3 *get() const { return m_db; }
    operator sqlite3 *() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }

    // execSql and execResult on this connection.
    void exec(const char *sql, const QString &context = QString()) const;
    void exec(const QString &sql, const QString &context = QString()) const;
    int execResult(const char *sql) const;

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement this object owns: finalized when it goes (or is assigned over).
// Statements the connection caches are owned by a Statement in the cache; code that steps a
// cached one uses a Query (below), which only resets it.
class Statement {
public:
    Statement() = default;
    // Prepares sql on db; throws the TvError of the failure (with context, if given).
    // persistent: the statement is kept for long (a cached one), as SQLite is told.
    Statement(sqlite3 *db, QByteArrayView sql, const QString &context = QString(), bool persistent = false);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepares sql on db without throwing: the result code, the statement in *out when it is
    // SQLITE_OK (else *out is empty). For callers that go on past a statement that fails.
    static int tryPrepare(sqlite3 *db, QByteArrayView sql, Statement *out);

    sqlite3_stmt *get() const { return m_s; }
    operator sqlite3_stmt *() const { return m_s; }
    explicit operator bool() const { return m_s != nullptr; }

private:
    sqlite3_stmt *m_s = nullptr;
};

// One use of a statement: prepare (or a statement the connection caches), bind, step-or-throw.
//
//   Query q(db, "SELECT DiskVolume FROM kTabVolumeNames WHERE FileSystem = ?1", path);
//   q.bind(1, identity);
//   while (q.next())
//       use(q.text(0));
//
// A query prepared here is finalized when it goes; a cached one (Query(cached)) is only reset
// and its bindings cleared, so that the next user finds it fresh and it holds no read lock
// meanwhile. Every failure of a step throws the engine's TvError (stepRow).
class Query {
public:
    // Prepares sql on db for this query alone; throws the TvError of a failure.
    Query(sqlite3 *db, QByteArrayView sql, const QString &context = QString());
    // A use of the statement the connection caches (SqliteDatabase::statement()).
    explicit Query(sqlite3_stmt *cached, const QString &context = QString());
    ~Query();
    Query(Query &&other) noexcept;
    Query &operator=(Query &&other) noexcept;
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Parameters count from 1; texts are copied.
    Query &bind(int index, qint64 value);
    Query &bind(int index, const QString &text);
    Query &bindUtf8(int index, QByteArrayView utf8);

    // The next row: false at the end of the rows; an error throws (stepRow).
    bool next();
    // The run of a statement that gives no rows (a write); an error throws (stepDone).
    void exec();

    QString text(int column) const;
    qint64 integer(int column) const;

    sqlite3_stmt *get() const { return m_s; }
    operator sqlite3_stmt *() const { return m_s; }

private:
    void clear();
    Statement m_owned;
    sqlite3_stmt *m_s = nullptr;
    bool m_cached = false;
    QString m_context;
};

// One step of s: true for a row, false at the end of the rows. Anything else (a page that
// cannot be read, a damaged page, a lock) throws the engine's TvError (with context, if given):
// every loop over a statement's rows steps through this, so that an error mid-way is never
// taken for the end of the rows and a part of them for all.
bool stepRow(sqlite3_stmt *s, const QString &context = QString());
// The step of a statement that gives no rows (a write): anything but its end throws as above.
void stepDone(sqlite3_stmt *s, const QString &context = QString());

// A text column of the current row as UTF-8 bytes (empty for NULL), valid until the next step,
// reset or conversion of that column.
QByteArrayView columnUtf8(sqlite3_stmt *s, int column);
// The same column as a QString.
QString columnText(sqlite3_stmt *s, int column);
// An argument of a registered function as UTF-8 bytes (empty for NULL), valid while the call
// lasts.
std::string_view valueUtf8(sqlite3_value *v);

// Runs sql (one or more statements) on db, frees the engine's message and returns the result
// code: for callers that map some codes themselves.
int execResult(sqlite3 *db, const char *sql);
// The same; a result other than SQLITE_OK throws its TvError (with context, if given).
void execSql(sqlite3 *db, const char *sql, const QString &context = QString());

}  // namespace tv
