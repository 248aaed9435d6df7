#pragma once
// A forward-only read of the records of a table or stored query, chosen by a criteria text of
// the find dialect and ordered by a sort text, one record at a time. Made for output that must
// not grow with the catalogue (the command line's find and its kin): nothing but the current
// record is held. The criteria, the collation and the order are the record sets' own, so a
// query gives the records a window shows for the same criteria and sort.
//
//   RecordQuery q = db->openQuery("tabData", "[Title] Like 'Pop*'", "[Title] Asc");   // throws TvError
//   while (q.next())
//       use(q.cell(0));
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
    QByteArrayView text;  // UTF-8 (as stored: not checked); valid until the next step
};

// Made by Database::openQuery.
class RecordQuery {
public:
    RecordQuery(RecordQuery &&other) noexcept;
    ~RecordQuery();
    RecordQuery(const RecordQuery &) = delete;
    RecordQuery &operator=(const RecordQuery &) = delete;

    const QList<FieldDef> &fields() const { return m_fields; }

    // Steps to the next record; false after the last. Throws TvError.
    bool next();
    // A field of the current record as stored.
    RecordCell cell(int field) const;

private:
    friend class SqliteDatabase;
    RecordQuery(QList<FieldDef> fields, Query statement);
    QList<FieldDef> m_fields;
    Query m_statement;
};

}  // namespace tv
