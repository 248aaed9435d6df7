#pragma once
// Small owners at the SQLite edge (internal to the catalogue library). The C interface hands
// out statements that must be finalized, texts as unsigned bytes with their length apart, and
// error messages that must be freed; written out by hand at each call, one early return or
// exception leaks a statement (which also keeps the file's lock) or a message. These helpers
// make each of those steps one call that cannot be left half done.

#include <QByteArrayView>
#include <QString>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tv {

// A prepared statement this object owns: finalized when it goes (or is assigned over).
// Statements the connection caches are owned by a Statement in the cache; code that steps a
// cached one uses StatementGuard (sqlitecatalogue.h), which only resets it.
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
