#pragma once
// The criteria dialect of the data forms, parsed into SQL with bound values.
//
//   criteria   := or
//   or         := and { "Or" and }
//   and        := not { "And" not }
//   not        := "Not" not | "(" or ")" | test
//   test       := value [ ("=" | "<>" | "<" | ">" | "<=" | ">=") value
//                         | ["Not"] "Like" value | "Is" ["Not"] "Null"
//                         | ["Not"] "Between" value "And" value | ["Not"] "In" "(" value {"," value} ")" ]
//   value      := field | number | 'text' | "text" | #date# | True | False | Yes | No | Null
//   field      := "[" name "]" | name | table ("!" | ".") ( "[" name "]" | name )
//
// Texts use doubled quotes for a quote inside; like takes '*' and '?' (case-insensitive);
// text comparisons are case-insensitive in the catalogue's English order; a quoted date is
// read by the locale's short or long form (then ISO); a value compared with a field is
// converted to the field's type first (3464 when it cannot be); a stored date is compared in
// the program's form whichever form another tool wrote it in (storeddate.h). Field names must
// be the source's (3075 otherwise); a value never becomes SQL text.

#include "sqlitecatalogue.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

namespace tv {

namespace catalogue_err {
constexpr int kTypeMismatch = 3464;  // a criteria value that does not fit its field
}

struct SqlFragment {
    QString sql;         // a condition over the base table's columns, with ? placeholders
    QVariantList binds;  // values in storage form, in placeholder order
};

// A condition for the rows of src; empty criteria give an empty fragment. Throws TvError 3075
// (does not parse, unknown field) or 3464 (a value of the wrong kind).
SqlFragment parseCriteria(const QString &criteria, const SourceInfo &src);

struct SortKey {
    int field = 0;  // index into src.fields
    bool descending = false;
};
// "[F] Asc", "[F] Desc", "F", several separated by ","; throws TvError 3075.
QList<SortKey> parseSort(const QString &sort, const SourceInfo &src);

struct DeleteStatement {
    QString table;
    SqlFragment where;  // empty sql: no WHERE clause
};
// "DELETE [*] FROM table [WHERE criteria] [;]". resolve gives the named table's description
// (it throws for an unknown table). Throws TvError 3075.
DeleteStatement parseDelete(const QString &statement, const std::function<SourceInfoPtr(const QString &)> &resolve);

// Reads a date or time typed as text: the locale's short and long forms, then ISO forms.
// Returns an invalid QDateTime when the text is none of them.
QDateTime readDateText(const QString &text);

}  // namespace tv
