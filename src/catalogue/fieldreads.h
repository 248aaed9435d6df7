#pragma once
// Narrow reads for long runs over many records: one field of a record set's rows, and whether
// a table holds a record with given exact values. They read through the set's connection and
// leave its position, edit buffer and row cache alone.

#include "recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

namespace tv {

class Database;

// The values of one field for the rows at positions first .. first + count - 1 of rs (cut at
// its end); null for a row deleted since the set was taken. Throws TvError.
QVector<QVariant> FieldValues(const Recordset &rs, int field, int first, int count);

// True when table holds a record whose fields equal values exactly (text compared as stored,
// letter case counting). Field names are checked against the table. Throws TvError.
bool HasRecord(Database &db, const QString &table, const QVariantMap &values);

}  // namespace tv
