#pragma once
// Stored dates in every form the catalogue may hold. The program writes
// "yyyy-MM-ddTHH:mm:ss"; standard SQLite tools write "yyyy-MM-dd HH:mm:ss" (and date() a bare
// "yyyy-MM-dd"). Everything that reads or compares a stored date goes through the one form
// given here, so a date written by another tool is found, ordered and shown like the
// program's own.

#include <QString>
#include <string_view>

struct sqlite3;

namespace tv {

// Function name of the stored-date form in the adapter's queries: tv_date(value).
inline constexpr const char *kDateFunction = "tv_date";

// The length of the program's form "yyyy-MM-ddTHH:mm:ss".
inline constexpr int kDateTextLength = 19;

// When text is a date in one of the forms "yyyy-MM-dd", "yyyy-MM-dd[T ]HH:mm",
// "yyyy-MM-dd[T ]HH:mm:ss" or the last with a fraction of a second, writes it to out in the
// program's form (midnight for a bare day, the fraction dropped) and returns true. Other
// texts (a time zone, a bare time, anything else) give false and leave out alone.
bool canonicalDate(std::string_view text, char (&out)[kDateTextLength]);

// The text to compare or order a stored date by: its program form where it has one, or else
// the stored text as it is. The view points into buffer or into text.
std::string_view dateKey(std::string_view text, char (&buffer)[kDateTextLength]);

// The SQL of an operand (a quoted column) in that form: tv_date(operand).
QString dateSql(const QString &operand);

// Registers tv_date on a connection: a stored date in the program's form, any other value as
// it is (NULL stays NULL). Throws TvError.
void registerDateFunction(sqlite3 *db);

}  // namespace tv
