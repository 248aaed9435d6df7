#include "sqlitehandles.h"

#include "sqlitecatalogue.h"

#include <sqlite3.h>

#include <utility>

namespace tv {

Statement::Statement(sqlite3 *db, QByteArrayView sql, const QString &context, bool persistent)
{
    const int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &m_s, nullptr);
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
        throwSqlite(nullptr, SQLITE_MISUSE, context);   // a write that gave a row
}

QByteArrayView columnUtf8(sqlite3_stmt *s, int column)
{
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
