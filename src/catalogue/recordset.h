#pragma once
// A record set is a dynaset: the ordered row keys taken when it opens, a current position and
// an edit buffer. Records added through it join its end; deleted ones leave it. Field values
// are QVariant, null for an empty field. Every refused operation throws TvError.

#include "fieldtypes.h"

// The C library names its end-of-file value EOF as a macro; the record set's EOF() flag needs the
// name, so the macro is taken in here once and removed (compare with std::char_traits<char>::eof()).
#include <cstdio>
#ifdef EOF
#undef EOF
#endif

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace tv {

class Database;
class Recordset;
class RowCopies;

struct FieldDef {
    QString name;
    int type = FieldType::Text;  // engine type code
    int size = 0;                // declared maximum length of a text field; 0 = none
    QString validationRule;      // empty: none
    bool autoIncrement = false;
    bool updatable = true;
};

// A handle on one field of a record set's current record (or its edit buffer).
class Field {
public:
    Field(Recordset *rs, int index) : m_rs(rs), m_index(index) {}
    int Type() const;
    int Attributes() const;                  // dbUpdatableField when the field can be written
    QVariant Value() const;                  // the edit buffer's value while an edit or add is pending
    void setValue(const QVariant &v) const;  // only while an edit or add is pending
    int index() const { return m_index; }

private:
    Recordset *m_rs;
    int m_index;
};

// Told by a record set about moves and changes (the data source listens this way, so a move
// made directly on the record set still fires the data source's events).
class RecordsetObserver {
public:
    virtual ~RecordsetObserver() = default;
    // Before the current record changes or an edit is stored or dropped; action is a
    // ValidateAction code. Returning false cancels the move.
    virtual bool aboutToMove(int action)
    {
        (void)action;
        return true;
    }
    // After every change of the current record (also after Refresh and Delete).
    virtual void moved() {}
    // Rows were added to or removed from the set, or values changed.
    virtual void rowsChanged() {}
};

class Recordset {
public:
    virtual ~Recordset() = default;

    virtual QString source() const = 0;  // table or stored query it reads
    virtual Database &database() const = 0;

    virtual int RecordCount() const = 0;
    virtual int AbsolutePosition() const = 0;  // 0-based; -1 at BOF/EOF or when empty
    virtual void setAbsolutePosition(int position) = 0;
    virtual int EditMode() const = 0;  // EditModeValue
    virtual bool BOF() const = 0;
    virtual bool EOF() const = 0;
    virtual qint64 Bookmark() const = 0;  // token of the current record
    virtual void setBookmark(qint64 bookmark) = 0;
    virtual qint64 LastModified() const = 0;  // token of the record last saved; -1 none

    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;

    virtual void AddNew() = 0;
    virtual void Edit() = 0;
    virtual void Update() = 0;  // stores the edit buffer (3022 duplicate, 3163 too long, ...)
    virtual void CancelUpdate() = 0;
    virtual void Delete() = 0;  // deletes the current record; the position stays on it
                                // (no current record) until the next move

    virtual int fieldCount() const = 0;
    virtual const FieldDef &fieldDef(int index) const = 0;
    virtual int fieldIndex(const QString &name) const = 0;  // -1 when unknown (case-insensitive)
    Field Fields(int index);
    Field Fields(const QString &name);  // throws 3265 for an unknown name
    QVariant Value(const QString &name) { return Fields(name).Value(); }
    void setValue(const QString &name, const QVariant &v) { Fields(name).setValue(v); }
    // The engine's short form of Fields(name).Value.
    virtual QVariant fieldValue(int index) const = 0;
    virtual void setFieldValue(int index, const QVariant &v) = 0;

    virtual bool Updatable() const = 0;

    virtual QString Filter() const = 0;
    virtual void setFilter(const QString &criteria) = 0;
    virtual QString Sort() const = 0;
    virtual void setSort(const QString &sort) = 0;
    // A new set of this set's rows restricted by Filter and ordered by Sort (throws 3075 for a
    // criteria or sort text that does not parse or names an unknown field).
    virtual std::shared_ptr<Recordset> OpenRecordset() = 0;

    virtual void FindFirst(const QString &criteria) = 0;
    virtual bool NoMatch() const = 0;

    virtual void Close() = 0;
    virtual bool isOpen() const = 0;

    // Bulk reads for the grid and the maintenance runs: the values of the row at a position,
    // without moving the current record. Rows are read in pages and cached.
    virtual QVector<QVariant> rowValues(int position) const = 0;
    virtual qint64 bookmarkAt(int position) const = 0;
    // The values of one field for the rows at positions first .. first + count - 1 (cut at the
    // end), read through the set's connection, leaving its position, edit buffer and row cache
    // alone: null for a row deleted since the set was taken. Throws TvError.
    virtual QVector<QVariant> fieldValues(int field, int first, int count) const = 0;

    virtual void setObserver(RecordsetObserver *observer) = 0;  // one observer; nullptr clears

    // Copies of the records saved (rowcopies.h): from now on each successful Update() is kept
    // until copyLastWrite takes it; false for a record set that cannot keep them.
    virtual bool keepWrites() { return false; }
    // Adds the record the last Update() saved to into; false when there is none to add.
    virtual bool copyLastWrite(RowCopies &into)
    {
        (void)into;
        return false;
    }
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace tv
