#pragma once
// The dynaset over a table or stored query of an SQLite catalogue (internal).

#include "sqlitecatalogue.h"

#include <QHash>
#include <QVector>
#include <optional>
#include <utility>
#include <vector>

namespace tv {

struct SortKey;

class SqliteRecordset final : public Recordset {
public:
    static RecordsetPtr openSource(const std::shared_ptr<SqliteDatabase> &db, const SourceInfoPtr &info);
    SqliteRecordset(std::shared_ptr<SqliteDatabase> db, SourceInfoPtr info, std::vector<qint64> keys);

    QString source() const override { return m_info->name; }
    Database &database() const override { return *m_db; }

    int RecordCount() const override { return int(m_keys.size()); }
    int AbsolutePosition() const override;
    void setAbsolutePosition(int position) override;
    int EditMode() const override { return m_editMode; }
    bool BOF() const override { return m_bof; }
    bool EOF() const override { return m_eof; }
    qint64 Bookmark() const override;
    void setBookmark(qint64 bookmark) override;
    qint64 LastModified() const override { return m_lastModified; }

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;

    void AddNew() override;
    void Edit() override;
    void Update() override;
    void CancelUpdate() override;
    void Delete() override;

    int fieldCount() const override { return int(m_info->fields.size()); }
    const FieldDef &fieldDef(int index) const override;
    int fieldIndex(const QString &name) const override;
    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &v) override;

    bool Updatable() const override;

    QString Filter() const override { return m_filter; }
    void setFilter(const QString &criteria) override { m_filter = criteria; }
    QString Sort() const override { return m_sort; }
    void setSort(const QString &sort) override { m_sort = sort; }
    std::shared_ptr<Recordset> OpenRecordset() override;

    void FindFirst(const QString &criteria) override;
    bool NoMatch() const override { return m_noMatch; }

    void Close() override;
    bool isOpen() const override { return m_open && m_db->isOpen(); }

    QVector<QVariant> rowValues(int position) const override;
    qint64 bookmarkAt(int position) const override;
    QVector<QVariant> fieldValues(int field, int first, int count) const override;  // fieldreads.cpp

    void setObserver(RecordsetObserver *observer) override { m_observer = observer; }

    // The keys (row ids) of the set in its order.
    const std::vector<qint64> &keys() const { return m_keys; }

    // A record as Update() wrote it: added or changed, the fields written (in field order) and
    // their stored values, the row id.
    struct Write {
        bool adding = false;
        std::vector<bool> columns;
        QVector<QVariant> values;
        qint64 key = -1;
    };
    // From now on, each successful Update() is kept until it is taken (RowCopies).
    bool keepWrites() override
    {
        m_keepWrites = true;
        return true;
    }
    bool copyLastWrite(RowCopies &into) override;  // rowcopies.cpp
    // The write of the last Update(), taken; nullopt when there was none since the last take.
    std::optional<Write> takeWrite() { return std::exchange(m_lastWrite, std::nullopt); }
    const SourceInfoPtr &info() const { return m_info; }

private:
    struct Row {
        QVector<QVariant> values;
        bool exists = false;
        bool stale = false;  // written since it was read: read again before use
    };
    void checkOpen() const;
    bool hasCurrent() const;
    void requireCurrent() const;
    bool askMove(int action);
    void dropEdit();
    void notifyMoved();
    void notifyRows();
    void goTo(int position);
    const Row &row(int position) const;
    // lazyDates: a date column in its stored form is kept as its text (QByteArray) and marked
    // in pendingDates, to be turned into a QDateTime only when it is read (editValue).
    void readRow(qint64 key, Row &out, std::vector<bool> *pendingDates = nullptr) const;
    const QVariant &editValue(int index) const;
    // Brings the row cache up to the connection's writes since it was last looked at.
    void syncCache() const;
    void dropCache() const;
    // Row ids of the base table that satisfy the criteria, ascending.
    std::vector<qint64> matching(const QString &criteria, qint64 stopAtFirstAbove = -1) const;
    std::vector<qint64> sorted(const std::vector<qint64> &keys, const QString &sort) const;
    std::vector<qint64> sortedByOne(const std::vector<qint64> &keys, const SortKey &order) const;

    std::shared_ptr<SqliteDatabase> m_db;
    SourceInfoPtr m_info;
    std::vector<qint64> m_keys;
    bool m_ascending = true;  // keys in increasing order (unsorted sets)
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_currentDeleted = false;
    int m_editMode = EditModeValue::None;
    mutable QVector<QVariant> m_buffer;
    std::vector<bool> m_dirty;
    bool m_keepWrites = false;
    // The statement of the last save and its shape, while the connection keeps it: a run of
    // saves of the same fields does not look it up for each.
    struct LastShape {
        quint64 epoch = 0;
        bool adding = false;
        std::vector<bool> columns;
        sqlite3_stmt *statement = nullptr;
    } m_lastShape;
    std::optional<Write> m_lastWrite;
    mutable std::vector<bool> m_pendingDates;  // buffer values still in their stored text
    qint64 m_editKey = -1;
    qint64 m_lastModified = -1;
    QString m_filter;
    QString m_sort;
    bool m_noMatch = false;
    bool m_open = true;
    RecordsetObserver *m_observer = nullptr;

    static constexpr int kPageRows = 50;
    static constexpr int kPages = 16;
    mutable QHash<int, std::vector<Row>> m_pages;
    mutable QList<int> m_pageOrder;
    mutable quint64 m_cacheGeneration = 0;
};

}  // namespace tv
