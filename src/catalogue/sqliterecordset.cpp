/*
 * Keeps a record set as a list of row ids and reads the rows behind them on demand, in pages.
 * Moves change only a position and the begin, end and deleted flags; an observer may veto them
 * first. Changes collect in an edit buffer, opened by AddNew() or Edit(), and Update() writes just
 * the fields set. The database's generation counter tells the page cache when stored rows may
 * differ. Searching, filtering and sorting scan the base table and are matched against the row
 * ids, so a derived set is just a new list of ids.
 */
#include "sqliterecordset.h"

#include "collation.h"
#include "criteria.h"
#include "storeddate.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace tv {

// ---------------------------------------------------------------------------------------------
// Field handles

Field Recordset::Fields(int index)
{
    // The check happens when the handle is made. The Field keeps only the record set and the
    // index, so it reads whatever record is current when it is used and must not outlive the set.
    if (index < 0 || index >= fieldCount())
        throw TvError(err::kItemNotFound, QStringLiteral("Item not found in this collection (field %1).").arg(index));
    return Field(this, index);
}

Field Recordset::Fields(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw TvError(err::kItemNotFound, QStringLiteral("Item not found in this collection: field '%1'.").arg(name));
    return Field(this, i);
}

int Field::Type() const { return m_rs->fieldDef(m_index).type; }
QVariant Field::Value() const { return m_rs->fieldValue(m_index); }
void Field::setValue(const QVariant &v) const { m_rs->setFieldValue(m_index, v); }

int Field::Attributes() const
{
    const FieldDef &f = m_rs->fieldDef(m_index);
    int a = 0;
    // A field counts as updatable only if both its own definition and the whole set allow writing.
    if (f.updatable && m_rs->Updatable())
        a |= dbUpdatableField;
    if (f.autoIncrement)
        a |= dbAutoIncrField;
    return a;
}

// ---------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void noCurrent() { throw TvError(err::kNoCurrentRecord, QStringLiteral("No current record.")); }

}  // namespace

RecordsetPtr SqliteRecordset::openSource(const std::shared_ptr<SqliteDatabase> &db, const SourceInfoPtr &info)
{
    // All ids are read up front, so the number and order of records stay fixed while the rows
    // themselves are read later.
    std::vector<qint64> keys;
    Query s(db->statement(info->keySql));
    while (stepRow(s, info->name))
        keys.push_back(sqlite3_column_int64(s, 0));
    auto rs = std::make_shared<SqliteRecordset>(db, info, std::move(keys));
    return rs;
}

SqliteRecordset::SqliteRecordset(std::shared_ptr<SqliteDatabase> db, SourceInfoPtr info, std::vector<qint64> keys)
    : m_db(std::move(db)), m_info(std::move(info)), m_keys(std::move(keys))
{
    // m_ascending records whether the ids never fall, which FindFirst() and OpenRecordset() need
    // before they may use binary searches or a merge on m_keys. Update() has to keep it true to
    // the list.
    m_ascending = std::is_sorted(m_keys.begin(), m_keys.end());
    if (!m_keys.empty()) {
        m_pos = 0;
        m_bof = m_eof = false;
    }
    m_cacheGeneration = m_db->generation();
}

void SqliteRecordset::checkOpen() const
{
    if (!m_open)
        throw TvError(3420, QStringLiteral("Object invalid or no longer set: the record set is closed."));
    m_db->checkOpen();
}

bool SqliteRecordset::hasCurrent() const
{
    // After Delete() the position already points at the following record, so the deleted flag has
    // to hide it until the next move.
    return !m_bof && !m_eof && !m_currentDeleted && m_pos >= 0 && m_pos < int(m_keys.size());
}

void SqliteRecordset::requireCurrent() const
{
    checkOpen();
    // Tested before hasCurrent(), which is false for a deleted record too and would give the less
    // exact error.
    if (m_currentDeleted)
        throw TvError(catalogue_err::kRecordDeleted, QStringLiteral("Record is deleted."));
    if (!hasCurrent())
        noCurrent();
}

bool SqliteRecordset::askMove(int action)
{
    checkOpen();
    // On false the caller has to return without changing anything. The observer runs its own code
    // here and may even end the pending edit, which is why Update() looks at the edit mode again
    // afterwards.
    if (m_observer && !m_observer->aboutToMove(action))
        return false;
    return true;
}

void SqliteRecordset::dropEdit()
{
    // Discards the pending change without telling the observer; callers notify once their own
    // state is complete.
    m_editMode = EditModeValue::None;
    m_buffer.clear();
    m_dirty.clear();
    m_pendingDates.clear();
    m_editKey = -1;
}

void SqliteRecordset::notifyMoved()
{
    if (m_observer)
        m_observer->moved();
}

void SqliteRecordset::notifyRows()
{
    if (m_observer)
        m_observer->rowsChanged();
}

int SqliteRecordset::AbsolutePosition() const { return hasCurrent() ? m_pos : -1; }

void SqliteRecordset::goTo(int position)
{
    // Any move abandons a pending edit without writing it. The position is not checked here:
    // callers pass one inside the set, or any value for an empty set, which ends up at both begin
    // and end.
    dropEdit();
    m_currentDeleted = false;
    m_noMatch = false;
    if (m_keys.empty()) {
        m_pos = -1;
        m_bof = m_eof = true;
    } else {
        m_pos = position;
        m_bof = m_eof = false;
    }
    notifyMoved();
}

void SqliteRecordset::setAbsolutePosition(int position)
{
    checkOpen();
    if (position < 0 || position >= int(m_keys.size()))
        throw TvError(3001,
                      QStringLiteral("Invalid argument: position %1 of %2 records.").arg(position).arg(m_keys.size()));
    if (askMove(ValidateAction::Bookmark))
        goTo(position);
}

qint64 SqliteRecordset::Bookmark() const
{
    requireCurrent();
    return m_keys[size_t(m_pos)];
}

void SqliteRecordset::setBookmark(qint64 bookmark)
{
    checkOpen();
    // A linear search, as the ids may stand in any sort order. An unknown id throws before the
    // observer is asked.
    const auto it = std::find(m_keys.begin(), m_keys.end(), bookmark);
    if (it == m_keys.end())
        throw TvError(3159, QStringLiteral("Not a valid bookmark."));
    if (askMove(ValidateAction::Bookmark))
        goTo(int(it - m_keys.begin()));
}

void SqliteRecordset::MoveFirst()
{
    if (askMove(ValidateAction::MoveFirst))
        goTo(0);
}

void SqliteRecordset::MoveLast()
{
    if (askMove(ValidateAction::MoveLast))
        goTo(int(m_keys.size()) - 1);
}

void SqliteRecordset::MoveNext()
{
    checkOpen();
    if (m_eof)
        noCurrent();
    if (!askMove(ValidateAction::MoveNext))
        return;
    // After a delete the next record has already slid into m_pos. With ids 10, 20, 30 and position
    // 1 deleted, the list is 10, 30 and m_pos stays 1, so moving on must land on 1; adding one
    // would skip 30.
    int next = m_bof ? 0 : (m_currentDeleted ? m_pos : m_pos + 1);
    if (next >= int(m_keys.size())) {
        dropEdit();
        m_currentDeleted = false;
        // Past the last record the position is the number of records. An empty set is at its begin
        // as well.
        m_pos = int(m_keys.size());
        m_eof = true;
        m_bof = m_keys.empty();
        notifyMoved();
        return;
    }
    goTo(next);
}

void SqliteRecordset::MovePrevious()
{
    checkOpen();
    if (m_bof)
        noCurrent();
    if (!askMove(ValidateAction::MovePrevious))
        return;
    // From the end this returns to the last record. After a delete m_pos - 1 is still the record
    // before the deleted one, so that case needs no special treatment here.
    const int prev = m_eof ? int(m_keys.size()) - 1 : m_pos - 1;
    if (prev < 0) {
        dropEdit();
        m_currentDeleted = false;
        m_pos = -1;
        m_bof = true;
        m_eof = m_keys.empty();
        notifyMoved();
        return;
    }
    goTo(prev);
}

bool SqliteRecordset::Updatable() const { return m_info->editable && !m_db->readOnly(); }

void SqliteRecordset::AddNew()
{
    checkOpen();
    if (!Updatable())
        throw TvError(err::kNotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    if (!askMove(ValidateAction::AddNew))
        return;
    dropEdit();
    m_editMode = EditModeValue::Add;
    // After dropEdit() the buffer is empty, so each field starts as an invalid QVariant and none
    // counts as set. m_pos is left alone, which lets CancelUpdate() return to the record that was
    // current.
    m_buffer.resize(fieldCount());  // in the room of the record before (dropEdit keeps it)
    m_dirty.assign(size_t(fieldCount()), false);
    notifyMoved();
}

void SqliteRecordset::Edit()
{
    requireCurrent();
    if (!Updatable())
        throw TvError(err::kNotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    const qint64 key = m_keys[size_t(m_pos)];
    Row fresh;
    std::vector<bool> pending;
    // Read before dropEdit(), so if the read fails or the row is gone, an edit already pending
    // stays as it was. Stored date texts are kept unparsed, marked in pending, until editValue()
    // needs them.
    readRow(key, fresh, &pending);  // the record as stored now, not as cached
    if (!fresh.exists)
        throw TvError(catalogue_err::kRecordDeleted, QStringLiteral("Record is deleted."));
    dropEdit();
    m_editMode = EditModeValue::InProgress;
    m_buffer = std::move(fresh.values);
    m_pendingDates = std::move(pending);
    m_dirty.assign(size_t(fieldCount()), false);
    m_editKey = key;
}

void SqliteRecordset::Update()
{
    checkOpen();
    if (m_editMode == EditModeValue::None)
        throw TvError(err::kNoEditPending, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (!askMove(ValidateAction::Update))
        return;
    if (m_editMode == EditModeValue::None)  // the observer dropped the change
        return;
    m_db->checkWritable();
    // Every value is converted and checked before anything is written.
    const int n = fieldCount();
    QVector<QVariant> values;  // kept as they are for RowCopies, when asked
    // Only fields marked dirty are converted. If a conversion throws, nothing has been written and
    // the edit stays pending, so the caller can correct the value and call Update() again.
    values.reserve(qsizetype(std::count(m_dirty.begin(), m_dirty.end(), true)));
    for (int i = 0; i < n; ++i)
        if (m_dirty[size_t(i)])
            values.append(storageValue(m_buffer[i], m_info->fields[i]));
    const bool adding = m_editMode == EditModeValue::Add;
    // This shortcut is for edits alone: an AddNew() without any field set still inserts a record.
    if (!adding && values.isEmpty()) {  // nothing changed: nothing to write
        m_lastModified = m_editKey;
        if (m_keepWrites)
            m_lastWrite = Write{false, {}, {}, m_editKey};
        dropEdit();
        notifyRows();
        return;
    }
    sqlite3 *h = m_db->connection();
    qint64 key = m_editKey;
    // Declared outside the inner block so that the bytes outlive s, whose end resets the statement
    // and clears its bindings.
    QVarLengthArray<QByteArray, 32> texts(values.size());  // bound as they are, until the step
    {
        LastShape &last = m_lastShape;
        // The statement of the previous write is reused while the epoch, the kind of write and the
        // set of columns are the same, so a run of records filling the same fields looks it up
        // once. A changed epoch means the remembered pointer must not be used any more.
        if (!last.statement || last.epoch != m_db->writeStatementsEpoch() || last.adding != adding
            || last.columns != m_dirty) {
            last.statement = m_db->writeStatement(*m_info, adding, m_dirty);
            last.epoch = m_db->writeStatementsEpoch();
            last.adding = adding;
            last.columns = m_dirty;
        }
        Query s(last.statement);
        for (qsizetype i = 0; i < values.size(); ++i)
            bindValue(s, int(i) + 1, values[i], &texts[i]);
        // The row id is the last parameter of an update. With three changed fields the values take
        // parameters 1 to 3 and the id takes 4.
        if (!adding)
            sqlite3_bind_int64(s, int(values.size()) + 1, key);
        stepDone(s);
        // Both results belong to the connection's latest write, so they are read right after the
        // step. An update that changed no row means the record went away after Edit(); the
        // exception leaves the edit pending.
        if (adding)
            key = sqlite3_last_insert_rowid(h);
        else if (sqlite3_changes(h) == 0)
            throw TvError(catalogue_err::kRecordDeleted, QStringLiteral("Record is deleted."));
    }
    // Naming the row lets syncCache() mark just that one stale. touched() is given no row id, so
    // it is used where the write may affect more than this row.
    if (m_info->singleRowWrites)
        m_db->rowWritten(m_info->tableId, key);
    else
        m_db->touched();
    m_lastModified = key;
    // The values are moved out before dropEdit(), which would clear m_dirty.
    if (m_keepWrites)
        m_lastWrite = Write{adding, std::move(m_dirty), std::move(values), key};
    dropEdit();
    if (!adding) {
        notifyRows();
        return;
    }
    // A new record goes to the end of the list whatever the sort order. With ids 3, 7 and a new 5
    // the list no longer ascends, and the flag must fall or later binary searches would miss
    // records.
    m_keys.push_back(key);
    if (m_ascending && m_keys.size() > 1 && m_keys[m_keys.size() - 2] > key)
        m_ascending = false;
    // The record that was current before AddNew stays current; an empty set had none.
    if (m_bof && m_eof) {
        // Begin is cleared but end stays set: after the first insert the position is 1 of 1, past
        // the new record, so adding does not make it current. MovePrevious() then reaches it.
        m_pos = int(m_keys.size());
        m_bof = false;
    } else if (m_eof) {
        m_pos = int(m_keys.size());
    }
    notifyRows();
    notifyMoved();
}

void SqliteRecordset::CancelUpdate()
{
    checkOpen();
    if (m_editMode == EditModeValue::None)
        return;
    // The position never changed during the edit. The observer is told because field reads now
    // come from the stored record again.
    dropEdit();
    notifyMoved();
}

void SqliteRecordset::Delete()
{
    requireCurrent();
    if (!Updatable())
        throw TvError(err::kNotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
    if (!askMove(ValidateAction::Delete))
        return;
    m_db->checkWritable();
    const qint64 key = m_keys[size_t(m_pos)];
    // The number of deleted rows is not looked at, so a row that is already gone still leaves this
    // set without an error.
    Query s(m_db->statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteName(m_info->baseTable))));
    sqlite3_bind_int64(s, 1, key);
    stepDone(s);
    m_db->touched();
    dropEdit();
    // Later ids move down one place, which cached pages do not follow. There is no dropCache()
    // here; the touched() above is relied on to make syncCache() do it.
    m_keys.erase(m_keys.begin() + m_pos);
    m_currentDeleted = true;
    notifyRows();
    notifyMoved();
}

const FieldDef &SqliteRecordset::fieldDef(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw TvError(err::kItemNotFound, QStringLiteral("Item not found in this collection (field %1).").arg(index));
    return m_info->fields[index];
}

int SqliteRecordset::fieldIndex(const QString &name) const
{
    // Callers mostly spell names as the table does; the exact comparison is the cheap one.
    for (int i = 0; i < m_info->fields.size(); ++i)
        if (m_info->fields[i].name == name)
            return i;
    // Runs only after the exact pass has failed for every field, so an exact spelling wins over an
    // earlier name that differs in case.
    for (int i = 0; i < m_info->fields.size(); ++i)
        if (m_info->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant SqliteRecordset::fieldValue(int index) const
{
    // Called only for its range check. A pending edit is then read from the buffer, with no
    // current record needed, since AddNew() may have been called on an empty set.
    fieldDef(index);
    if (m_editMode != EditModeValue::None)
        return editValue(index);
    requireCurrent();
    const Row &r = row(m_pos);
    if (!r.exists)
        throw TvError(catalogue_err::kRecordDeleted, QStringLiteral("Record is deleted."));
    return r.values[index];
}

void SqliteRecordset::setFieldValue(int index, const QVariant &v)
{
    const FieldDef &f = fieldDef(index);
    checkOpen();
    if (m_editMode == EditModeValue::None)
        throw TvError(err::kNoEditPending, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (!f.updatable)
        throw TvError(3164, QStringLiteral("Field '%1' cannot be updated.").arg(f.name));
    m_buffer[index] = v;
    // The field counts as changed even if the new value equals the old one, so Update() will write
    // it.
    m_dirty[size_t(index)] = true;
    // After AddNew() m_pendingDates is empty, hence the size test. The mark must go because
    // editValue() would otherwise parse the new value as stored text.
    if (size_t(index) < m_pendingDates.size())
        m_pendingDates[size_t(index)] = false;
}

const QVariant &SqliteRecordset::editValue(int index) const
{
    // Parses a stored date at its first read and keeps the result in the buffer. The field is not
    // marked dirty, so merely reading a date never causes it to be written back.
    QVariant &v = m_buffer[index];
    if (size_t(index) < m_pendingDates.size() && m_pendingDates[size_t(index)]) {
        const QByteArray text = v.toByteArray();
        v = dateValue(text.constData(), int(text.size()));
        m_pendingDates[size_t(index)] = false;
    }
    return v;
}

void SqliteRecordset::Close()
{
    // Later calls fail in checkOpen(). The observer is let go without a last notification.
    m_open = false;
    dropEdit();
    dropCache();
    m_observer = nullptr;
}

void SqliteRecordset::readRow(qint64 key, Row &out, std::vector<bool> *pendingDates) const
{
    // Column i of rowSql has to be field i, as values are stored by column index. When no row is
    // found, out still gets one invalid value per field, with exists false.
    Query s(m_db->statement(m_info->rowSql));
    sqlite3_bind_int64(s, 1, key);
    const bool found = stepRow(s);
    const int n = fieldCount();
    out.values = QVector<QVariant>(n);
    out.exists = found;
    out.stale = false;
    if (pendingDates)
        pendingDates->assign(size_t(n), false);
    if (found) {
        for (int i = 0; i < n; ++i) {
            const int type = m_info->fields[i].type;
            if (pendingDates && type == FieldType::Date && sqlite3_column_type(s, i) == SQLITE_TEXT) {
                // The bytes are copied because the view into the statement ends with its reset
                // when s goes.
                out.values[i] = QVariant(columnUtf8(s, i).toByteArray());
                (*pendingDates)[size_t(i)] = true;
                continue;
            }
            out.values[i] = readValue(s, i, type);
        }
    }
}

const SqliteRecordset::Row &SqliteRecordset::row(int position) const
{
    checkOpen();
    if (position < 0 || position >= int(m_keys.size()))
        noCurrent();
    // Must come before the page lookup, or a row changed through the database since the last read
    // would be served from the cache.
    syncCache();
    // Positions map to fixed pages. If kPageRows were 50, position 120 would be offset 20 of page
    // 2. The reference returned points into the cached page, so a later call that evicts or drops
    // that page ends its life.
    const int page = position / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (m_pages.size() >= kPages) {
            // m_pageOrder runs from least to most recently used, so its first entry is the page to
            // give up. It must list exactly the pages in m_pages; each change to one is paired
            // with a change to the other.
            m_pages.remove(m_pageOrder.takeFirst());
        }
        std::vector<Row> rows;
        const int first = page * kPageRows;
        const int last = std::min(int(m_keys.size()), first + kPageRows);
        rows.resize(size_t(last - first));
        for (int p = first; p < last; ++p)
            readRow(m_keys[size_t(p)], rows[size_t(p - first)]);
        it = m_pages.insert(page, std::move(rows));
        m_pageOrder.append(page);
    } else if (m_pageOrder.last() != page) {
        m_pageOrder.removeOne(page);
        m_pageOrder.append(page);
    }
    const std::vector<Row> &rows = it.value();
    const size_t offset = size_t(position - page * kPageRows);
    if (offset >= rows.size()) {
        // Rows were added since the page was read.
        m_pages.erase(it);
        m_pageOrder.removeOne(page);
        return row(position);
    }
    // Only the row marked by syncCache() is read again; the rest of its page stays as cached.
    if (rows[offset].stale) {
        Row &r = it.value()[offset];
        readRow(m_keys[size_t(position)], r);
    }
    return rows[offset];
}

void SqliteRecordset::dropCache() const
{
    m_pages.clear();
    m_pageOrder.clear();
}

void SqliteRecordset::syncCache() const
{
    const quint64 now = m_db->generation();
    if (m_cacheGeneration == now)
        return;
    std::vector<qint64> written;
    // With nothing cached there is nothing to mark, so the written rows are not even asked for. If
    // they cannot be listed, or are more than 64, all pages go instead of being searched.
    if (m_pages.isEmpty() || !m_db->rowsWrittenSince(m_cacheGeneration, m_info->tableId, &written)
        || written.size() > 64) {
        dropCache();
    } else if (!written.empty()) {
        // An insert or update by row id: only that row, where it is cached, is read again.
        std::sort(written.begin(), written.end());
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            // Pages are keyed by position, not by row id, so each cached row's id is looked up
            // from m_keys. The second bound guards against a page reaching beyond the list.
            const size_t first = size_t(it.key()) * kPageRows;
            std::vector<Row> &rows = it.value();
            for (size_t j = 0; j < rows.size() && first + j < m_keys.size(); ++j)
                if (std::binary_search(written.begin(), written.end(), m_keys[first + j]))
                    rows[j].stale = true;
        }
    }
    m_cacheGeneration = now;
}

// A row that is gone gives invalid values here, where fieldValue() throws.
QVector<QVariant> SqliteRecordset::rowValues(int position) const { return row(position).values; }

qint64 SqliteRecordset::bookmarkAt(int position) const
{
    checkOpen();
    if (position < 0 || position >= int(m_keys.size()))
        noCurrent();
    return m_keys[size_t(position)];
}

std::vector<qint64> SqliteRecordset::matching(const QString &criteria, qint64 stopAtFirstAbove) const
{
    // Collects the ids of matching rows of the base table in ascending order. They may include
    // rows outside this set, so callers have to match them against m_keys, and may do so by binary
    // search. A criteria text that yields no SQL selects all rows.
    const SqlFragment f = parseCriteria(criteria, *m_info);
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(quoteName(m_info->baseTable));
    if (!f.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + f.sql;
    sql += QStringLiteral(" ORDER BY rowid");
    Query s(m_db->statement(sql));
    for (int i = 0; i < f.binds.size(); ++i)
        bindValue(s, i + 1, f.binds[i]);
    std::vector<qint64> out;
    while (stepRow(s)) {
        const qint64 k = sqlite3_column_int64(s, 0);
        out.push_back(k);
        // For an ascending set the first match that is one of its keys ends the search.
        if (stopAtFirstAbove >= 0 && std::binary_search(m_keys.begin(), m_keys.end(), k))
            return out;
    }
    return out;
}

void SqliteRecordset::FindFirst(const QString &criteria)
{
    checkOpen();
    if (criteria.trimmed().isEmpty())
        throw TvError(err::kSyntaxError, QStringLiteral("Syntax error: FindFirst needs a criteria text."));
    // The early stop suits an ascending set only, where the lowest matching id is also the first
    // record. In any other order a later match could stand earlier in the set.
    const std::vector<qint64> found = matching(criteria, m_ascending ? 0 : -1);
    int hit = -1;
    if (m_ascending) {
        // Looks from the back because a search that stopped early has its hit as the last element.
        // Without a hit the loop runs through all matches and finds none in the set.
        for (auto k = found.rbegin(); k != found.rend() && hit < 0; ++k) {
            const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), *k);
            if (it != m_keys.end() && *it == *k)
                hit = int(it - m_keys.begin());
        }
    } else {
        // Walks the records in their own order. For ids 9, 4, 12 and matches 4, 12 the hit is
        // position 1.
        for (size_t p = 0; p < m_keys.size(); ++p)
            if (std::binary_search(found.begin(), found.end(), m_keys[p])) {
                hit = int(p);
                break;
            }
    }
    if (hit < 0) {
        // A failed search leaves the position and a pending edit alone and does not ask the
        // observer.
        m_noMatch = true;
        return;
    }
    if (!askMove(ValidateAction::Find))
        return;
    goTo(hit);
    m_noMatch = false;
}

namespace {

struct SortValue {
    // The order of these kinds is part of the sort order: compareValues() compares them, and
    // sortedByOne() writes them as the first byte of its keys. Bytes holds date keys, compared
    // byte by byte without the collation.
    enum Kind : unsigned char { Null, Number, Text, Bytes } kind = Null;
    bool ascii = true;
    double number = 0;
    std::string text;
};

int compareValues(const SortValue &a, const SortValue &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;  // nulls first, then numbers, then texts
    switch (a.kind) {
    case SortValue::Null: return 0;
    case SortValue::Number: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case SortValue::Bytes: {
        const int c = a.text.compare(b.text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SortValue::Text:
        // The ASCII comparison is used only if both texts qualify; one other character on either
        // side sends the pair through the general collation.
        if (a.ascii && b.ascii)
            return collateCompareAscii(a.text, b.text);
        return collateCompare(std::string_view(a.text), std::string_view(b.text));
    }
    return 0;
}

}  // namespace

namespace {

// One record of a sort on a single field. Its value's key (a kind byte, then the collation's
// sort key of a text, the bytes of a date or the order-keeping bytes of a number) lies in one
// buffer shared by all records, after its length; the first eight bytes of the key are held
// here too, so most comparisons read no further than the entries themselves.
struct SortEntry {
    quint64 prefix;  // the key's first eight bytes, big-endian, zero-padded
    quint32 pos;     // position in the set being sorted
    quint32 off;     // where the key's length (4 bytes) and the key lie in the buffer
};

constexpr size_t kPrefix = sizeof(quint64);

// Appends the eight bytes of a number whose byte order is the numbers' order.
void appendNumberKey(double d, std::string &out)
{
    if (d == 0)
        d = 0;  // -0 and 0 are equal
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // A positive number gets its top bit set; a negative one has all bits inverted, so a larger
    // magnitude sorts lower. The leading bytes become 3F FF for -2, 40 0F for -1 and BF F0 for 1,
    // which ascend as the numbers do.
    bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(char((bits >> shift) & 0xff));
}

// The keys of a sort, one after the other, each after its length.
struct SortKeys {
    std::string bytes;

    // Starts a key of the given kind; its bytes are appended to bytes, then finish() is called.
    size_t start(char kind)
    {
        // An offset is returned, not a pointer, since appending may move the buffer. The four zero
        // bytes reserve room for the length that finish() fills in, so keys must be started and
        // finished one at a time.
        const size_t at = bytes.size();
        bytes.append(sizeof(quint32), '\0');
        bytes.push_back(kind);
        return at;
    }
    // Writes the length of the key started at at; returns its prefix.
    quint64 finish(size_t at)
    {
        // The length counts the kind byte but not itself. The key of 1.0 is 01 BF F0 and six zero
        // bytes, 9 in all; its prefix is 0x01BFF00000000000, and one byte is left for tail().
        const quint32 length = quint32(bytes.size() - at - sizeof(quint32));
        std::memcpy(bytes.data() + at, &length, sizeof length);
        quint64 prefix = 0;
        for (size_t i = 0; i < kPrefix; ++i)
            prefix = (prefix << 8)
                     | (i < length ? quint64(static_cast<unsigned char>(bytes[at + sizeof length + i])) : 0);
        return prefix;
    }
    // The key at off after its prefix; its whole length in *length.
    std::string_view tail(quint32 off, quint32 *length) const
    {
        // Copied by memcpy because keys follow each other without alignment. A key of eight bytes
        // or fewer gives an empty tail. The view is valid until the buffer grows.
        std::memcpy(length, bytes.data() + off, sizeof *length);
        const size_t skip = std::min<size_t>(*length, kPrefix);
        return std::string_view(bytes.data() + off + sizeof *length + skip, *length - skip);
    }
};

// Sorts entries by their keys (descending with desc); equal keys keep their positions' order.
void sortEntries(std::vector<SortEntry> &entries, const SortKeys &keys, bool desc)
{
    std::sort(entries.begin(), entries.end(), [&](const SortEntry &a, const SortEntry &b) {
        int r = a.prefix < b.prefix ? -1 : (a.prefix > b.prefix ? 1 : 0);
        // Entries with the same offset share one key, as all nulls do, so nothing more is read for
        // them.
        if (r == 0 && a.off != b.off) {
            quint32 la = 0, lb = 0;
            const std::string_view ta = keys.tail(a.off, &la), tb = keys.tail(b.off, &lb);
            // Reached when the prefixes agree. The keys 02 41 and 02 41 00 have the same padded
            // prefix and empty tails, so their lengths, 2 and 3, decide.
            r = ta.compare(tb);
            if (r == 0)
                r = la < lb ? -1 : (la > lb ? 1 : 0);  // zero padding hid a shorter key's end
        }
        if (r != 0)
            return desc ? r > 0 : r < 0;
        // The tie-break ignores desc, so equal keys keep their former order in both directions. As
        // positions are unique, std::sort gives one definite result without being stable.
        return a.pos < b.pos;
    });
}

}  // namespace

std::vector<qint64> SqliteRecordset::sortedByOne(const std::vector<qint64> &keys, const SortKey &order) const
{
    const size_t n = keys.size();
    // Positions in key order, to meet the table scan (ordered by row id) one by one; a set in
    // row id order (the usual case) needs no list of them.
    const bool inOrder = std::is_sorted(keys.begin(), keys.end());
    std::vector<quint32> byKey;
    if (!inOrder) {
        byKey.resize(n);
        std::iota(byKey.begin(), byKey.end(), quint32(0));
        // For ids 30, 10, 20 this gives the positions 1, 2, 0, which visit the ids as 10, 20, 30.
        std::sort(byKey.begin(), byKey.end(), [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
    }
    auto positionAt = [&](size_t i) { return inOrder ? quint32(i) : byKey[i]; };

    const int type = m_info->fields[order.field].type;
    SortKeys sortKeys;
    sortKeys.bytes.reserve(n * 24);  // address space only: pages are taken as keys fill them
    // Records whose row is gone (or NULL) share the one key of a null.
    const size_t nullAt = sortKeys.start(char(SortValue::Null));
    const quint64 nullPrefix = sortKeys.finish(nullAt);
    std::vector<SortEntry> entries(n);
    // Every record starts out as a null, so an id the scan never meets needs no handling
    // afterwards.
    for (size_t i = 0; i < n; ++i)
        entries[i] = SortEntry{nullPrefix, quint32(i), quint32(nullAt)};

    Query s(m_db->statement(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                .arg(quoteName(m_info->baseColumns[order.field]), quoteName(m_info->baseTable))));
    size_t next = 0;
    // One pass over the table is merged with the ids, both ascending, which saves a lookup per
    // record. The count is tested first, so the scan ends without another step once all ids are
    // placed.
    while (next < n && stepRow(s)) {
        const qint64 id = sqlite3_column_int64(s, 0);
        // Ids below the current row have no row any more. With ids 10, 20, 30 and rows 10, 30, id
        // 20 is passed at row 30 and stays a null.
        while (next < n && keys[positionAt(next)] < id)
            ++next;
        if (next >= n || keys[positionAt(next)] != id)
            continue;
        // The stored type is read before columnUtf8(), whose conversion may leave the reported
        // type undefined.
        const int st = sqlite3_column_type(s, 1);
        size_t at = nullAt;
        quint64 prefix = nullPrefix;
        if (st != SQLITE_NULL) {
            // The declared type and the stored one both count: a number stored in a text field is
            // sorted as text, and a text stored in a number field is too. Only what remains gets a
            // number key.
            if (type == FieldType::Text || type == FieldType::Memo || type == FieldType::Date || st == SQLITE_TEXT
                || st == SQLITE_BLOB) {
                const QByteArrayView stored = columnUtf8(s, 1);
                std::string_view text(stored.data(), size_t(stored.size()));
                // dateKey() is given the local buffer and its result may lie there, so the bytes
                // are appended before date goes out of scope.
                if (type == FieldType::Date) {
                    char date[kDateTextLength];
                    text = dateKey(text, date);
                    at = sortKeys.start(char(SortValue::Bytes));
                    sortKeys.bytes.append(text);
                } else {
                    at = sortKeys.start(char(SortValue::Text));
                    appendSortKey(text, sortKeys.bytes);
                }
            } else {
                at = sortKeys.start(char(SortValue::Number));
                appendNumberKey(sqlite3_column_double(s, 1), sortKeys.bytes);
            }
            prefix = sortKeys.finish(at);
        }
        // An id that occurs more than once gets the same key at each of its positions.
        while (next < n && keys[positionAt(next)] == id) {
            const quint32 pos = positionAt(next);
            entries[pos] = SortEntry{prefix, pos, quint32(at)};
            ++next;
        }
    }
    sortEntries(entries, sortKeys, order.descending);
    std::vector<qint64> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = keys[entries[i].pos];
    return out;
}

std::vector<qint64> SqliteRecordset::sorted(const std::vector<qint64> &keys, const QString &sort) const
{
    // A sort text without any field returns the ids unchanged, and a single field takes the
    // compact path. The code below handles several fields with the same rules for nulls, types and
    // dates.
    const QList<SortKey> order = parseSort(sort, *m_info);
    if (order.isEmpty())
        return keys;
    if (order.size() == 1)
        return sortedByOne(keys, order.first());
    const size_t n = keys.size();
    // Positions in key order, to meet the table scan (ordered by row id) one by one.
    std::vector<int> byKey(n);
    std::iota(byKey.begin(), byKey.end(), 0);
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });

    // Indexed by sort field, then by position in keys. A default SortValue is a null, so absent
    // rows and NULL columns need no entry written.
    std::vector<std::vector<SortValue>> values(size_t(order.size()), std::vector<SortValue>(n));
    QStringList cols;
    for (const SortKey &k : order)
        cols << quoteName(m_info->baseColumns[k.field]);
    Query s(m_db->statement(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                .arg(cols.join(QStringLiteral(", ")), quoteName(m_info->baseTable))));
    size_t next = 0;
    while (next < n && stepRow(s)) {
        const qint64 id = sqlite3_column_int64(s, 0);
        while (next < n && keys[size_t(byKey[next])] < id)
            ++next;  // a key whose row is gone keeps a null
        // As in the scan for one field, repeated ids all receive the row's values; a row whose id
        // is not in the set falls through both loops.
        while (next < n && keys[size_t(byKey[next])] == id) {
            const size_t pos = size_t(byKey[next]);
            for (int c = 0; c < order.size(); ++c) {
                SortValue &v = values[size_t(c)][pos];
                const int type = m_info->fields[order[c].field].type;
                const int st = sqlite3_column_type(s, c + 1);
                if (st == SQLITE_NULL)
                    continue;
                if (type == FieldType::Text || type == FieldType::Memo || type == FieldType::Date || st == SQLITE_TEXT
                    || st == SQLITE_BLOB) {
                    const QByteArrayView stored = columnUtf8(s, c + 1);
                    char date[kDateTextLength];
                    std::string_view text(stored.data(), size_t(stored.size()));
                    if (type == FieldType::Date)
                        text = dateKey(text, date);
                    // The text is copied because the view ends with the next step and the date
                    // buffer with this block.
                    v.text.assign(text);
                    v.kind = type == FieldType::Date ? SortValue::Bytes : SortValue::Text;
                    v.ascii = isAsciiText(v.text);
                } else {
                    v.kind = SortValue::Number;
                    v.number = sqlite3_column_double(s, c + 1);
                }
            }
            ++next;
        }
    }
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    // The first field that differs decides, each with its own direction. For the rows (1, 5), (1,
    // 9), (0, 2) sorted by the first field and then descending by the second, perm becomes 2, 1,
    // 0. Stability keeps full ties in their former order.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        for (int c = 0; c < order.size(); ++c) {
            int r = compareValues(values[size_t(c)][size_t(a)], values[size_t(c)][size_t(b)]);
            if (r != 0)
                return order[c].descending ? r > 0 : r < 0;
        }
        return false;
    });
    std::vector<qint64> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = keys[size_t(perm[i])];
    return out;
}

std::shared_ptr<Recordset> SqliteRecordset::OpenRecordset()
{
    checkOpen();
    std::vector<qint64> keys;
    // A filter or sort of blanks counts as none. This set's own position, edit and observer stay
    // untouched; the new set starts on its first record.
    const bool filtered = !m_filter.trimmed().isEmpty();
    if (filtered) {
        const std::vector<qint64> found = matching(m_filter);
        keys.reserve(std::min(found.size(), m_keys.size()));
        if (m_ascending) {
            // The merge needs both lists ascending: m_keys by m_ascending, and found by the ORDER
            // BY in matching().
            std::set_intersection(m_keys.begin(), m_keys.end(), found.begin(), found.end(), std::back_inserter(keys));
        } else {
            // Otherwise this set's order is kept. For ids 9, 4, 12 and matches 4, 9 the result is
            // 9, 4.
            for (qint64 k : m_keys)
                if (std::binary_search(found.begin(), found.end(), k))
                    keys.push_back(k);
        }
    }
    // Without a filter the sort reads this set's own keys: no copy of them is made first.
    if (!m_sort.trimmed().isEmpty())
        keys = sorted(filtered ? keys : m_keys, m_sort);
    else if (!filtered)
        keys = m_keys;
    return std::make_shared<SqliteRecordset>(m_db, m_info, std::move(keys));
}

}  // namespace tv
