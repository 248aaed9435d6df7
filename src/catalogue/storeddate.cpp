/*
 * Brings stored dates into one 19-character form by checking character positions, and offers the
 * same conversion to SQL. canonicalDate checks and copies, dateKey calls it only when the text
 * needs it, and dateCallback runs dateKey on each SQL value. SQL made with dateSql can be prepared
 * only on a connection that registerDateFunction has been called for.
 */
#include "storeddate.h"

#include "sqlitehandles.h"

#include "platform/tverror.h"

#include <sqlite3.h>

#include <cstring>

namespace tv {

namespace {

// Does not check the length; the caller must know that t reaches at + count.
bool digits(std::string_view t, size_t at, size_t count)
{
    for (size_t i = at; i < at + count; ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

void dateCallback(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1)
        return sqlite3_result_null(ctx);
    sqlite3_value *v = argv[0];
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return sqlite3_result_value(ctx, v);
    const std::string_view text = valueUtf8(v);
    char buffer[kDateTextLength];
    const std::string_view key = dateKey(text, buffer);
    // Only a converted date points into buffer. It is local, so SQLite must copy it; otherwise the
    // original value is passed on.
    if (key.data() == buffer)
        return sqlite3_result_text(ctx, buffer, kDateTextLength, SQLITE_TRANSIENT);
    sqlite3_result_value(ctx, v);
}

}  // namespace

bool canonicalDate(std::string_view t, char (&out)[kDateTextLength])
{
    const size_t n = t.size();
    if (n < 10 || !digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2))
        return false;
    const char *time = "00:00:00";
    char clock[8];
    if (n > 10) {
        if ((t[10] != 'T' && t[10] != ' ') || n < 16 || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2))
            return false;
        std::memcpy(clock, t.data() + 11, 5);
        clock[5] = ':';
        clock[6] = clock[7] = '0';
        if (n > 16) {
            if (n < 19 || t[16] != ':' || !digits(t, 17, 2))
                return false;
            // Refuses a point with no digits after it (n == 20).
            if (n > 19 && (t[19] != '.' || n == 20 || !digits(t, 20, n - 20)))
                return false;
            clock[6] = t[17];
            clock[7] = t[18];
        }
        time = clock;
    }
    // Written only after every check has passed, so a refused text leaves out untouched.
    std::memcpy(out, t.data(), 10);
    out[10] = 'T';
    std::memcpy(out + 11, time, 8);
    return true;
}

std::string_view dateKey(std::string_view text, char (&buffer)[kDateTextLength])
{
    // Digits need no check here: canonicalDate would either copy these 19 characters unchanged or
    // refuse them, and both give this text.
    if (text.size() == size_t(kDateTextLength) && text[10] == 'T')
        return text;
    if (canonicalDate(text, buffer))
        return std::string_view(buffer, size_t(kDateTextLength));
    return text;
}

QString dateSql(const QString &operand)
{
    return QLatin1String(kDateFunction) + QLatin1Char('(') + operand + QLatin1Char(')');
}

void registerDateFunction(sqlite3 *db)
{
    const int rc = sqlite3_create_function_v2(db, kDateFunction, 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              dateCallback, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw TvError(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

}  // namespace tv
