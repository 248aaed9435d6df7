/*
 * Ties SQLite's C handles to object lifetimes and turns its result codes into exceptions. A
 * connection is opened first, statements are prepared on it, and a query binds, steps and reads
 * through one raw statement pointer, which it either owns or borrows from a cache. Moves leave
 * null behind, so one object at a time releases a handle. Stepping goes through one free function,
 * which separates a row, the end of the rows and a failure.
 */
#include "sqlitehandles.h"

#include "sqlitecatalogue.h"

#include <sqlite3.h>

#include <utility>

namespace tv {

Connection::Connection(const QByteArray &name, int flags, const char *vfs, const QString &context)
{
    // Opens into this object itself, so the handle SQLite may return even for a failed open is in
    // m_db for the message below.
    const int rc = tryOpen(name, flags, vfs, this);
    if (rc != SQLITE_OK) {
        // The error is built before close(), since its message belongs to the handle. The explicit
        // close() is needed because a constructor that throws gets no destructor call.
        const TvError e = sqliteError(m_db, rc, context);
        close();
        throw e;
    }
}

int Connection::tryOpen(const QByteArray &name, int flags, const char *vfs, Connection *out)
{
    // Whatever *out held is closed first; otherwise the open would overwrite the pointer and leak
    // that connection.
    out->close();
    const int rc = sqlite3_open_v2(name.constData(), &out->m_db, flags, vfs);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(out->m_db, 1);
        sqlite3_busy_timeout(out->m_db, busyTimeout());
    }
    return rc;
}

Connection::~Connection() { close(); }

Connection::Connection(Connection &&other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void Connection::close()
{
    // m_db becomes null as the handle is passed on, so a second close(), or the destructor after
    // it, does nothing.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

void Connection::exec(const char *sql, const QString &context) const { execSql(m_db, sql, context); }

void Connection::exec(const QString &sql, const QString &context) const
{
    execSql(m_db, sql.toUtf8().constData(), context);
}

int Connection::execResult(const char *sql) const { return tv::execResult(m_db, sql); }

Statement::Statement(sqlite3 *db, QByteArrayView sql, const QString &context, bool persistent)
{
    // The length is passed along because a view need not end in a zero byte.
    const int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_s,
                                      nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_s);
        m_s = nullptr;
        throwSqlite(db, rc, context);
    }
}

Statement::~Statement() { sqlite3_finalize(m_s); }

Statement::Statement(Statement &&other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_s);
        m_s = std::exchange(other.m_s, nullptr);
    }
    return *this;
}

int Statement::tryPrepare(sqlite3 *db, QByteArrayView sql, Statement *out)
{
    // Prepares into a local, so the statement *out held before is finalized only once the new
    // result is known, and on failure *out ends up empty.
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    *out = Statement();
    out->m_s = s;
    return rc;
}

// m_s is an alias of the pointer in m_owned, so m_owned has to stay declared before m_s: members
// are initialized in that order.
Query::Query(sqlite3 *db, QByteArrayView sql, const QString &context)
    : m_owned(db, sql, context), m_s(m_owned.get()), m_context(context)
{}

Query::Query(sqlite3_stmt *cached, const QString &context) : m_s(cached), m_cached(true), m_context(context) {}

Query::~Query() { clear(); }

// Moving the owner does not move the sqlite3_stmt itself, so the alias stays right. The source
// keeps a null m_s, so its clear() cannot reset a cached statement now used here.
Query::Query(Query &&other) noexcept
    : m_owned(std::move(other.m_owned)), m_s(std::exchange(other.m_s, nullptr)), m_cached(other.m_cached),
      m_context(std::move(other.m_context))
{}

Query &Query::operator=(Query &&other) noexcept
{
    if (this != &other) {
        clear();
        m_owned = std::move(other.m_owned);
        m_s = std::exchange(other.m_s, nullptr);
        m_cached = other.m_cached;
        m_context = std::move(other.m_context);
    }
    return *this;
}

void Query::clear()
{
    // Only a borrowed statement is reset; an owned one is finalized by the assignment below. The
    // result of the reset is ignored because it merely repeats the error of the last step.
    if (m_cached && m_s) {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
    m_s = nullptr;
    m_owned = Statement();
}

Query &Query::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_s, index, value);
    return *this;
}

Query &Query::bind(int index, const QString &text) { return bindUtf8(index, text.toUtf8()); }

Query &Query::bindUtf8(int index, QByteArrayView utf8)
{
    // A null pointer would bind SQL NULL, so an empty view without data is bound as an empty text
    // instead. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which lets bind() pass a
    // temporary.
    sqlite3_bind_text(m_s, index, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Query::next() { return stepRow(m_s, m_context); }

void Query::exec() { stepDone(m_s, m_context); }

QString Query::text(int column) const { return columnText(m_s, column); }

qint64 Query::integer(int column) const { return sqlite3_column_int64(m_s, column); }

bool stepRow(sqlite3_stmt *s, const QString &context)
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throwSqlite(sqlite3_db_handle(s), rc, context);
    return false;
}

void stepDone(sqlite3_stmt *s, const QString &context)
{
    if (stepRow(s, context))
        throwSqlite(nullptr, SQLITE_MISUSE, context);  // a write that gave a row
}

QByteArrayView columnUtf8(sqlite3_stmt *s, int column)
{
    // The text is fetched before its length: the first call may convert the value to UTF-8, and
    // the byte count has to be that of the converted text.
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QByteArrayView(t, t ? sqlite3_column_bytes(s, column) : 0);
}

QString columnText(sqlite3_stmt *s, int column) { return QString::fromUtf8(columnUtf8(s, column)); }

std::string_view valueUtf8(sqlite3_value *v)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t ? std::string_view(t, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

int execResult(sqlite3 *db, const char *sql)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    // The message is null when nothing failed, which sqlite3_free() accepts.
    sqlite3_free(msg);
    return rc;
}

void execSql(sqlite3 *db, const char *sql, const QString &context)
{
    const int rc = execResult(db, sql);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, context);
}

}  // namespace tv
