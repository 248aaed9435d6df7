#pragma once
// The grid's table model over a record set. Rows are read lazily, a page at a time, through
// the record set's own row cache, so a large catalogue shows at once. The window chooses the
// columns, their captions and alignment, and may format values by overriding displayValue.

#include "datasource.h"
#include "recordset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

namespace tv {

class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Data role giving a row's bookmark (qint64).
    static constexpr int kBookmarkRole = Qt::UserRole + 1;
    // Data role giving the field's raw value (as Value() reads it).
    static constexpr int kValueRole = Qt::UserRole + 2;

    explicit RecordsetModel(QObject *parent = nullptr);

    // Shows this record set (the model does not listen to it; see setDataSource).
    void setRecordset(RecordsetPtr rs);
    RecordsetPtr recordset() const { return m_rs; }
    // Follows the data source: its record set, and every add, delete or change of rows.
    void setDataSource(DataSource *source);

    // The fields shown, in order (empty: every field of the set). Unknown names show empty.
    void setColumns(const QStringList &fieldNames);
    QStringList columns() const;
    QString fieldName(int column) const;
    void setHeaderCaption(int column, const QString &caption);
    void setColumnAlignment(int column, Qt::Alignment alignment);

    // Row of the record with this bookmark; -1 when it is not in the set.
    int rowOfBookmark(qint64 bookmark) const;
    // Rows were added, deleted or changed in the set: shows them again.
    void refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A row could not be read (a damaged page, a disk that fails): the cell shows empty, and
    // this is raised once, from the event loop after the read, until the rows are shown again
    // (setRecordset, refresh), so that whoever shows the grid can say it outside a paint.
    void readFailed(int number, const QString &description);

protected:
    // The shown form of a value: yes/no fields as "Yes"/"No", dates in the locale's short
    // form (a time of day as the time alone), everything else as it is.
    virtual QVariant displayValue(int column, const QVariant &value) const;
    // Explicit alignment if set; otherwise numbers and dates right, texts left.
    virtual Qt::Alignment columnAlignment(int column) const;
    // Index of the column's field in the record set; -1 for none.
    int fieldIndexOf(int column) const;

private:
    void recomputeColumns();

    RecordsetPtr m_rs;
    QPointer<DataSource> m_source;
    QStringList m_requested;
    QList<int> m_fieldOfColumn;
    QHash<int, QString> m_captions;
    QHash<int, Qt::Alignment> m_alignments;
    int m_rows = 0;
    mutable bool m_failureRaised = false;
};

}  // namespace tv
