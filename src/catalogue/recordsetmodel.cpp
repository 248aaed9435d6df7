/*
 * Shows a record set as a read-only Qt table. m_rows holds the row count the views were last told,
 * and m_fieldOfColumn maps each column to a field index, or -1 for none. A data source, when there
 * is one, drives the model by signals: a new set resets it, changed records refresh it. Cells are
 * read on demand by position, so painting leaves the current record alone. A failed disk read
 * gives an empty cell and one queued signal until the next refresh or new set.
 */
#include "recordsetmodel.h"

#include "platform/tverror.h"

#include <QDateTime>
#include <QLocale>

namespace tv {

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(RecordsetPtr rs)
{
    beginResetModel();
    m_failureRaised = false;
    m_rs = std::move(rs);
    // Field indexes belong to one set, so the map is rebuilt before endResetModel lets the views
    // ask for cells again.
    recomputeColumns();
    m_rows = (m_rs && m_rs->isOpen()) ? m_rs->RecordCount() : 0;
    endResetModel();
}

void RecordsetModel::setDataSource(DataSource *source)
{
    // Without this the former source would go on resetting the model with its own sets.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::recordsetChanged, this, [this] { setRecordset(m_source->Recordset()); });
        connect(source, &DataSource::recordsChanged, this, &RecordsetModel::refresh);
        setRecordset(source->Recordset());
    } else {
        setRecordset(nullptr);
    }
}

void RecordsetModel::setColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_requested = fieldNames;
    recomputeColumns();
    endResetModel();
}

void RecordsetModel::recomputeColumns()
{
    m_fieldOfColumn.clear();
    if (m_requested.isEmpty()) {
        if (m_rs)
            for (int i = 0; i < m_rs->fieldCount(); ++i)
                m_fieldOfColumn << i;
        return;
    }
    // A name the set lacks keeps its column with -1, so the columns after it do not shift: fields
    // 0 and 4 with an unknown name between them give 0, -1, 4.
    for (const QString &name : std::as_const(m_requested))
        m_fieldOfColumn << (m_rs ? m_rs->fieldIndex(name) : -1);
}

QStringList RecordsetModel::columns() const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << fieldName(c);
    return out;
}

QString RecordsetModel::fieldName(int column) const
{
    // Requested names serve as headers even while there is no set.
    if (!m_requested.isEmpty())
        return m_requested.value(column);
    const int f = fieldIndexOf(column);
    return f >= 0 ? m_rs->fieldDef(f).name : QString();
}

int RecordsetModel::fieldIndexOf(int column) const
{
    return (column >= 0 && column < m_fieldOfColumn.size()) ? m_fieldOfColumn[column] : -1;
}

void RecordsetModel::setHeaderCaption(int column, const QString &caption)
{
    // Kept by column position, not by field, so captions outlive a change of set or columns.
    m_captions.insert(column, caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RecordsetModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    m_alignments.insert(column, alignment);
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column), {Qt::TextAlignmentRole});
}

int RecordsetModel::rowOfBookmark(qint64 bookmark) const
{
    if (!m_rs || !m_rs->isOpen())
        return -1;
    // A linear search over the rows already announced; a record added since the last refresh is
    // not found.
    for (int r = 0; r < m_rows; ++r)
        if (m_rs->bookmarkAt(r) == bookmark)
            return r;
    return -1;
}

void RecordsetModel::refresh()
{
    m_failureRaised = false;
    const int now = (m_rs && m_rs->isOpen()) ? m_rs->RecordCount() : 0;
    if (now > m_rows) {
        // Records added through the set join its end.
        beginInsertRows(QModelIndex(), m_rows, now - 1);
        m_rows = now;
        endInsertRows();
        // The count shows only the net change: with one record deleted and three added, 10 rows
        // become 12 and the older ones shift, so the old rows are announced as changed too.
        if (m_rows > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        return;
    }
    // A smaller count does not tell which rows left, so the views start afresh, which costs them
    // their selection.
    if (now < m_rows) {
        beginResetModel();
        m_rows = now;
        endResetModel();
        return;
    }
    if (m_rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int RecordsetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldOfColumn.size());
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rs || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columnAlignment(index.column()));
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != kBookmarkRole && role != kValueRole)
        return QVariant();
    // Views call this while painting, and an exception must not pass through Qt's event handling,
    // so each TvError ends here as an empty cell.
    try {
        if (!m_rs->isOpen())
            return QVariant();
        if (role == kBookmarkRole)
            return QVariant(m_rs->bookmarkAt(index.row()));
        const int f = fieldIndexOf(index.column());
        if (f < 0)
            return QVariant();
        const QVector<QVariant> row = m_rs->rowValues(index.row());
        const QVariant v = f < row.size() ? row[f] : QVariant();
        if (role == kValueRole || role == Qt::EditRole)
            return v;
        return displayValue(index.column(), v);
    } catch (const TvError &e) {
        // A row gone or a closed catalogue shows empty; so does a row the disk could not
        // give, which is also said once.
        const bool readFailure = e.number() == err::kDatabaseCorrupt || e.number() == err::kDiskNotReady
                                 || e.number() == err::kDeviceUnavailable;
        if (readFailure && !m_failureRaised) {
            m_failureRaised = true;
            auto *self = const_cast<RecordsetModel *>(this);
            // Queued so that receivers run after the painting that met the error, not inside it.
            // Number and text are copied because the exception is gone by then, and the call is
            // dropped if the model is destroyed first.
            QMetaObject::invokeMethod(
                self, [self, number = e.number(), text = e.description()] { emit self->readFailed(number, text); },
                Qt::QueuedConnection);
        }
        return QVariant();
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    // Tested by presence, so a caption deliberately set to empty still replaces the field name.
    if (m_captions.contains(section))
        return m_captions.value(section);
    return fieldName(section);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    // The grid never changes data.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant RecordsetModel::displayValue(int column, const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const int f = fieldIndexOf(column);
    const int type = f >= 0 ? m_rs->fieldDef(f).type : 0;
    if (type == FieldType::Boolean)
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        // Day zero of OLE dates marks a value that holds a time alone: 1899-12-30 03:25 is shown
        // as a time without its date.
        if (dt.date() == QDate(1899, 12, 30)) {
            QString fmt = QLocale().timeFormat(QLocale::LongFormat);
            // Takes the time zone out of the locale's long format: "h:mm:ss AP t" becomes "h:mm:ss
            // AP".
            fmt.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
            return QLocale().toString(dt.time(), fmt.trimmed());
        }
        return QLocale().toString(dt, QLocale::ShortFormat);
    }
    return value;
}

Qt::Alignment RecordsetModel::columnAlignment(int column) const
{
    if (m_alignments.contains(column))
        return m_alignments.value(column);
    const int f = fieldIndexOf(column);
    const int type = f >= 0 && m_rs ? m_rs->fieldDef(f).type : FieldType::Text;
    // Relies on the order of the type codes: those from Byte to Date align right. A column without
    // a field counts as Text.
    if (type >= FieldType::Byte && type <= FieldType::Date)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace tv
