#pragma once
// The clauses find mode writes into a criteria text, one per widget with a search value, each
// ending in " And ". Values are written in the engine's form: numbers as numbers (a text that
// is no number is refused with an error), dates as quoted ISO dates, texts quoted with each
// single quote written twice, so a search value never becomes anything but a value.

#include <QString>
#include <QVariant>

namespace tv {

class Recordset;

namespace criteria {

// The engine type of a field of the record set, -1 without one.
int fieldType(const Recordset *records, const QString &field);
// "[field]" op value " And ".
QString clause(const QString &field, const QString &op, const QString &value);
// The condition "[field] = 'value'" with each single quote of value written twice; for a null
// value "[field] Is Null".
QString equalsCondition(const QString &field, const QVariant &value);
// The clause of a text box with the search value v for a field of the given type: numbers
// compare equal, dates equal, texts by their beginning; empty for other types.
QString textClause(int type, const QString &field, const QString &v);
// The clause of a lookup list whose text was found: the song's field with the row's bound
// value.
QString lookupClause(int type, const QString &field, const QString &bound);
// The condition that finds a list's text in its lookup source's list field; empty for a type
// the lists do not search by.
QString lookupCondition(int type, const QString &listField, const QString &text);

}  // namespace criteria
}  // namespace tv
