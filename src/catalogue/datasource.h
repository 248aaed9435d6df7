#pragma once
// A data source binds one window to the catalogue: it opens the database and a record set on
// its record source, feeds the bound controls, collects their changes, and fires the
// reposition event after every change of the current record and the validate event before a
// pending change would be left. The controls themselves are widgets of the forms; here they
// are seen only through BoundControl, so this layer stays free of widgets.

#include "database.h"
#include "recordset.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace tv {

class BoundControl {
public:
    virtual ~BoundControl() = default;
    // The field the control shows; empty: not bound (in find mode the forms keep the name
    // elsewhere and empty this).
    virtual QString DataField() const = 0;
    virtual void setDataField(const QString &field) = 0;
    // Fed by the data source with the current record's value (null for an empty field or when
    // there is no current record).
    virtual void showValue(const QVariant &value) = 0;
    // The value to store when the record is saved.
    virtual QVariant boundValue() const = 0;
    // Set by the control when the user changed it since it was fed.
    virtual bool DataChanged() const = 0;
    virtual void setDataChanged(bool changed) = 0;
};

class DataSource : public QObject, public RecordsetObserver {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    QString DatabaseName() const;
    void setDatabaseName(const QString &path);
    QString RecordSource() const;
    void setRecordSource(const QString &source);

    // Opens the database (again, when the name changed or it was closed) and a new record set
    // on the record source, makes the first record current and fires Reposition. Throws TvError.
    void Refresh();

    RecordsetPtr Recordset() const;
    // Replaces the record set by a derived one (a filtered or sorted set); feeds the controls
    // and fires Reposition.
    void setRecordset(RecordsetPtr rs);
    DatabasePtr Database() const;

    QString Caption() const;
    void setCaption(const QString &caption);

    // Navigation on or off (the record navigator's buttons follow this).
    bool Enabled() const;
    void setEnabled(bool enabled);

    // Closes the record set, then the database (for compacting).
    void closeRecordset();
    void closeDatabase();

    void addBoundControl(BoundControl *control);
    void removeBoundControl(BoundControl *control);
    QList<BoundControl *> boundControls() const;

    // The current record's values into every bound control (clears DataChanged).
    void UpdateControls();
    // The changed bound controls into the record set's edit buffer (starting an Edit when none
    // is pending), then Update. Throws TvError when the engine refuses.
    void UpdateRecord();
    // The changed bound controls into the pending edit buffer, without saving.
    void collectControls();
    bool anyControlChanged() const;

    // The navigator's four buttons: validate, then move (staying on the first or last record).
    void navigate(int action);

signals:
    void Reposition();
    // Fired before a pending change would be left (action: ValidateAction code). A handler may
    // set *save to false to drop the pending changes.
    void Validate(int action, bool *save);
    void captionChanged(const QString &caption);
    void enabledChanged(bool enabled);
    void recordsetChanged();  // a new record set (after Refresh or setRecordset)
    void recordsChanged();    // rows of the record set were added, deleted or changed

protected:
    bool aboutToMove(int action) override;
    void moved() override;
    void rowsChanged() override;

private:
    struct Private;
    Private *d;
};

}  // namespace tv
