#pragma once
// A forward-only read of the records of a table or stored query, chosen by a criteria text of
// the find dialect and ordered by a sort text, one record at a time. Made for output that must
// not grow with the catalogue (the command line's find and its kin): nothing but the current
// record is held. The criteria, the collation and the order are the record sets' own, so a
// query gives the records a window shows for the same criteria and sort.
//
//   RecordQuery q(*db, "tabData", "[Title] Like 'Pop*'", "[Title] Asc");   // throws TvError
//   while (q.next())
//       use(q.value(q.fieldIndex("Title")));
//
// Equal sort values keep the table's order, as a sorted record set keeps its own.

#include "database.h"
#include "sqlitehandles.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tv {

// One stored value as it is, without conversion: for output that turns millions of values into
// text. A date is its stored text.
struct RecordCell {
    enum Kind : unsigned char { Null, Integer, Real, Text };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView text;   // UTF-8 (as stored: not checked); valid until the next step
};

class RecordQuery {
public:
    // Throws TvError 3075 for criteria or a sort that do not parse or name an unknown field,
    // 3464 for a value that does not fit its field, 3265 for an unknown source. With columns,
    // only the fields named there are read (fields() lists them in that order). With sharedBy,
    // only records whose values of those fields (compared exactly, none of them empty) another
    // record of the source shares.
    RecordQuery(Database &db, const QString &source, const QString &criteria = QString(),
                const QString &sort = QString(), const QStringList &columns = QStringList(),
                const QStringList &sharedBy = QStringList());
    ~RecordQuery();
    RecordQuery(const RecordQuery &) = delete;
    RecordQuery &operator=(const RecordQuery &) = delete;

    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;   // -1 when there is none

    // Steps to the next record; false after the last. Throws TvError.
    bool next();
    // A field of the current record, as a record set reads it (null for an empty field).
    QVariant value(int field) const;
    // The same field as stored.
    RecordCell cell(int field) const;

private:
    Database &m_db;
    QList<FieldDef> m_fields;
    Statement m_statement;
};

}  // namespace tv

namespace tv {

// What the catalogue holds of one disk.
struct DiskSummary {
    QVariant name;        // DiskVolume as stored (null for records with none)
    qint64 songs = 0;
    qint64 totalSize = 0; // bytes, the sum of FileSize
    QVariant newest;      // the newest LastDate (QDateTime), null when no record has one
};

// Every DiskVolume of tabData with its songs, in the catalogue's text order. Names compare
// exactly, as the catalogue's unique index compares them. Throws TvError.
QList<DiskSummary> DiskSummaries(Database &db);

}  // namespace tv
