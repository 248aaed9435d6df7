/*
 * Ties bound controls to the current record of one record set, showing its fields and writing
 * changed values back. Refresh opens the catalogue and the set; setRecordset then registers this
 * object as observer and fills the controls through moved. Changes return through collectControls,
 * run by UpdateRecord for an explicit save and by aboutToMove after the Validate signal. New
 * database or source names take effect only at the next Refresh.
 */
#include "datasource.h"

#include "sqlitecatalogue.h"

#include "platform/tverror.h"

#include <QFileInfo>
#include <optional>

namespace tv {

struct DataSource::Private {
    QString databaseName;
    QString recordSource;
    QString caption;
    bool enabled = true;
    DatabasePtr db;
    RecordsetPtr rs;
    // Not owned: a control must be taken out with removeBoundControl before it is destroyed, since
    // the loops below dereference these pointers.
    QList<BoundControl *> controls;
    // True while aboutToMove or UpdateRecord is at work; a nested aboutToMove then returns at
    // once, without a second Validate.
    bool inValidate = false;
};

DataSource::DataSource(QObject *parent) : QObject(parent), d(new Private) {}

DataSource::~DataSource()
{
    // A caller may still hold the set it got from Recordset(), which must not keep a pointer to
    // this object.
    if (d->rs)
        d->rs->setObserver(nullptr);
    delete d;
}

QString DataSource::DatabaseName() const { return d->databaseName; }
void DataSource::setDatabaseName(const QString &path) { d->databaseName = path; }
QString DataSource::RecordSource() const { return d->recordSource; }
void DataSource::setRecordSource(const QString &source) { d->recordSource = source; }

void DataSource::Refresh()
{
    if (d->databaseName.isEmpty())
        throw TvError(err::kDatabaseNotFound, QStringLiteral("No catalogue file is named."));
    if (d->recordSource.isEmpty())
        throw TvError(err::kItemNotFound, QStringLiteral("No record source is named."));
    // Relative and full paths to one file match here, but links are not resolved, so a link and
    // its target count as two files and cause a reopen.
    const bool sameFile = d->db && d->db->isOpen()
                          && QFileInfo(d->db->Name()).absoluteFilePath()
                                 == QFileInfo(d->databaseName).absoluteFilePath();
    if (!sameFile) {
        closeRecordset();
        if (d->db)
            d->db->Close();
        d->db.reset();
        d->db = Database::open(d->databaseName);
    }
    // Opened before the old set is let go: if this throws for the same file, the previous set
    // stays bound.
    RecordsetPtr rs = d->db->OpenRecordset(d->recordSource);
    setRecordset(rs);
}

RecordsetPtr DataSource::Recordset() const { return d->rs; }

void DataSource::setRecordset(RecordsetPtr rs)
{
    if (d->rs && d->rs != rs)
        d->rs->setObserver(nullptr);
    d->rs = std::move(rs);
    if (d->rs)
        d->rs->setObserver(this);
    emit recordsetChanged();
    moved();
}

DatabasePtr DataSource::Database() const { return d->db; }

QString DataSource::Caption() const { return d->caption; }

void DataSource::setCaption(const QString &caption)
{
    if (caption == d->caption)
        return;
    d->caption = caption;
    emit captionChanged(caption);
}

bool DataSource::Enabled() const { return d->enabled; }

void DataSource::setEnabled(bool enabled)
{
    if (enabled == d->enabled)
        return;
    d->enabled = enabled;
    emit enabledChanged(enabled);
}

void DataSource::closeRecordset()
{
    if (!d->rs)
        return;
    // Detached first, so that Close cannot call back into this object.
    d->rs->setObserver(nullptr);
    d->rs->Close();
    d->rs.reset();
    emit recordsetChanged();
}

void DataSource::closeDatabase()
{
    closeRecordset();
    if (d->db)
        d->db->Close();
    d->db.reset();
}

void DataSource::addBoundControl(BoundControl *control)
{
    if (control && !d->controls.contains(control))
        d->controls.append(control);
}

void DataSource::removeBoundControl(BoundControl *control) { d->controls.removeAll(control); }

QList<BoundControl *> DataSource::boundControls() const { return d->controls; }

void DataSource::UpdateControls()
{
    std::optional<TvError> failed;
    for (BoundControl *c : std::as_const(d->controls)) {
        const QString field = c->DataField();
        if (field.isEmpty())
            continue;
        QVariant v;
        if (d->rs && d->rs->isOpen()) {
            // A field the set lacks shows as empty here, whereas collectControls throws for it
            // once its control has changed.
            const int i = d->rs->fieldIndex(field);
            if (i >= 0) {
                try {
                    v = d->rs->fieldValue(i);
                } catch (const TvError &e) {
                    v = QVariant();  // no current record: empty
                    // A record that cannot be read (a damaged page, a disk that fails) is not
                    // an empty one: the controls show empty and the failure goes to the caller.
                    if (!failed && e.number() != err::kNoCurrentRecord && e.number() != catalogue_err::kRecordDeleted)
                        failed = e;
                }
            }
        }
        c->showValue(v);
        // Cleared after showValue, so that a value shown from the record does not count as an
        // edit.
        c->setDataChanged(false);
    }
    // Thrown only after the loop, so one unreadable field does not keep the other controls from
    // being refreshed; the first failure is the one reported.
    if (failed)
        throw *failed;
}

void DataSource::collectControls()
{
    if (!d->rs)
        throw TvError(err::kNoCurrentRecord, QStringLiteral("No current record."));
    for (BoundControl *c : std::as_const(d->controls)) {
        const QString field = c->DataField();
        if (field.isEmpty() || !c->DataChanged())
            continue;
        const int i = d->rs->fieldIndex(field);
        if (i < 0)
            throw TvError(err::kItemNotFound,
                          QStringLiteral("Item not found in this collection: field '%1'.").arg(field));
        if (!d->rs->fieldDef(i).updatable)
            continue;
        // Editing starts with the first changed control whose field is updatable; an edit already
        // under way is continued.
        if (d->rs->EditMode() == EditModeValue::None)
            d->rs->Edit();
        d->rs->setFieldValue(i, c->boundValue());
    }
}

bool DataSource::anyControlChanged() const
{
    for (BoundControl *c : std::as_const(d->controls))
        if (!c->DataField().isEmpty() && c->DataChanged())
            return true;
    return false;
}

void DataSource::UpdateRecord()
{
    if (!d->rs)
        throw TvError(err::kNoCurrentRecord, QStringLiteral("No current record."));
    // The old value is kept because a Validate handler may call UpdateRecord, and the flag must
    // then stay true until aboutToMove ends.
    const bool was = d->inValidate;
    d->inValidate = true;  // saving here is not a move to validate
    try {
        collectControls();
        if (d->rs->EditMode() != EditModeValue::None)
            d->rs->Update();
    } catch (...) {
        d->inValidate = was;
        throw;
    }
    d->inValidate = was;
    // Reached only when the save succeeded; after a throw the controls still count as changed and
    // the next attempt collects them again.
    for (BoundControl *c : std::as_const(d->controls))
        c->setDataChanged(false);
}

void DataSource::navigate(int action)
{
    if (!d->rs || !d->enabled)
        return;
    RecordsetPtr rs = d->rs;  // a handler may replace the set
    const int n = rs->RecordCount();
    if (n == 0)
        return;
    const int pos = rs->AbsolutePosition();
    switch (action) {
    case ValidateAction::MoveFirst: rs->MoveFirst(); break;
    case ValidateAction::MoveLast: rs->MoveLast(); break;
    // Stepping stops at the ends: with n = 5 and pos = 4, MoveNext turns into MoveLast and stays
    // on the last record instead of reaching EOF. MovePrevious does the same at pos 0.
    case ValidateAction::MoveNext:
        if (rs->EOF() || pos == n - 1)
            rs->MoveLast();
        else
            rs->MoveNext();
        break;
    case ValidateAction::MovePrevious:
        if (rs->BOF() || pos == 0)
            rs->MoveFirst();
        else
            rs->MovePrevious();
        break;
    default: break;
    }
}

// Each normal path returns true; a move is stopped by an exception, such as a refused save. A
// handler that sets save to false discards the changes but does not stop the move.
bool DataSource::aboutToMove(int action)
{
    if (d->inValidate)
        return true;
    d->inValidate = true;
    bool save = true;
    try {
        emit Validate(action, &save);
        RecordsetPtr rs = d->rs;
        if (!save) {
            for (BoundControl *c : std::as_const(d->controls))
                c->setDataChanged(false);
            if (rs && rs->EditMode() != EditModeValue::None)
                rs->CancelUpdate();
        } else if (rs && anyControlChanged()) {
            // Changed bound controls are written before the record is left, as the data
            // control always did; a refused save keeps the record where it is.
            collectControls();
            // For Update the values only go into the edit buffer; for other actions they are
            // stored here.
            if (action != ValidateAction::Update && rs->EditMode() != EditModeValue::None)
                rs->Update();
            for (BoundControl *c : std::as_const(d->controls))
                c->setDataChanged(false);
        }
    } catch (...) {
        // Without this reset, one refused save would silence Validate for later moves.
        d->inValidate = false;
        throw;
    }
    d->inValidate = false;
    return true;
}

void DataSource::moved()
{
    try {
        UpdateControls();
    } catch (...) {
        // Listeners hear of the new position even when its values could not be read.
        emit Reposition();
        throw;
    }
    emit Reposition();
}

void DataSource::rowsChanged() { emit recordsChanged(); }

}  // namespace tv
