#include "dataform.h"

#include "app/busypointer.h"
#include "app/errorbox.h"
#include "app/prompts.h"
#include "app/sharedvalues.h"
#include "boundwidgets.h"
#include "catalogue/datasource.h"
#include "catalogue/fieldtypes.h"
#include "fieldchecks.h"
#include "platform/appname.h"
#include "platform/tverror.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTabWidget>
#include <cmath>

namespace tv {

namespace FormColors {
QColor windowBackground() { return QColor(255, 255, 255); }
QColor inactiveBorder() { return QColor(192, 192, 192); }
QColor highlight3D() { return QColor(255, 255, 192); }
}  // namespace FormColors

namespace {

bool isOn(const QAction *a) { return a && a->isEnabled(); }

void turn(QAction *a, bool on)
{
    if (a)
        a->setEnabled(on);
}

// One step of an operation: a failure shows the error report box; Retry runs the step again,
// Ignore goes on with the next one, Abort ends the operation (false).
bool step(const QString &message, const QString &name, const std::function<void()> &body)
{
    return runWithErrorBox(message, name, body) != Answer::Abort;
}

// A quoted value of a criteria text: each single quote inside is written twice.
QString quoted(const QString &v)
{
    QString q = v;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A typed number written in the engine's form; a text that is no number is refused, so a
// value never reaches the criteria as anything but a number.
QString criteriaNumber(const QString &v)
{
    const auto d = readNumber(v);
    if (!d)
        throw TvError(3464, QStringLiteral("Data type mismatch in criteria expression."));
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15)
        return QString::number(qlonglong(*d));
    return QString::number(*d, 'g', 17);
}

// A typed date in the engine's form where it can be read, else as typed; always quoted.
QString criteriaDate(const QString &v)
{
    if (const auto dt = readDateTime(v))
        return quoted(dt->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    return quoted(v);
}

// The engine types a criteria text compares as numbers.
bool isCriteriaNumber(int type)
{
    return type >= FieldType::Integer && type <= FieldType::Double;
}

QString clause(const QString &field, const QString &op, const QString &value)
{
    return QLatin1Char('[') + field + QLatin1Char(']') + op + value + QStringLiteral(" And ");
}

// The clause of a text box with a search value V for a field of the given type.
QString boxClause(int type, const QString &f, const QString &v)
{
    if (isCriteriaNumber(type))
        return clause(f, QStringLiteral(" = "), criteriaNumber(v));
    if (type == FieldType::Date)
        return clause(f, QStringLiteral("= "), criteriaDate(v));
    if (type >= FieldType::Text) {
        QString pattern = v;
        pattern.replace(QLatin1Char('\''), QLatin1String("''"));
        return clause(f, QStringLiteral(" like '"), pattern + QStringLiteral("*'"));
    }
    return QString();
}

// The clause of a lookup list whose text was found: the song's field F with the row's bound
// value B.
QString lookupClause(int type, const QString &f, const QString &b)
{
    if (isCriteriaNumber(type))
        return clause(f, QStringLiteral(" = "), criteriaNumber(b));
    if (type == FieldType::Date)
        return clause(f, QStringLiteral(" = "), criteriaDate(b));
    if (type == FieldType::Text)
        return clause(f, QStringLiteral(" = "), quoted(b));
    return clause(f, QStringLiteral(" like "), quoted(b));
}

// The condition that finds a list's text T in its lookup source's list field L; empty for a
// type the lists do not search by.
QString lookupCondition(int type, const QString &l, const QString &t)
{
    if (isCriteriaNumber(type))
        return QLatin1Char('[') + l + QStringLiteral("]= ") + criteriaNumber(t);
    if (type == FieldType::Text || type == FieldType::Memo)
        return QLatin1Char('[') + l + QStringLiteral("]=") + quoted(t);
    if (type == FieldType::Date)
        return QLatin1Char('[') + l + QStringLiteral("] = ") + criteriaDate(t);
    return QString();
}

}  // namespace

struct DataForm::Private {
    DataFormConfig c;
    QPointer<DataSource> source;   // the data source may go before the form
    QList<QPointer<QWidget>> widgets;   // so may the controls
    QList<BoundBase *> bound;
    QString keptCaption;   // the status text before New
    QString findCriteria;  // an editor's last criteria
    // The set shown is the result of a find that succeeded (cleared by Find activate, Find
    // cancel and every reading of the whole record source).
    bool foundSet = false;
    QList<QMetaObject::Connection> connections;

    bool main() const { return c.kind == FormKind::MainWindow; }
    RecordsetPtr rs() const { return c.dataSource ? c.dataSource->Recordset() : RecordsetPtr(); }
    // The open record set for a command; without one (no catalogue could be opened) the
    // command fails as the engine fails on a missing object.
    RecordsetPtr open() const
    {
        RecordsetPtr r = rs();
        if (!r || !r->isOpen())
            throw TvError(91, QStringLiteral("Object variable or With block variable not set"));
        return r;
    }
    int recordCount() const
    {
        RecordsetPtr r = rs();
        return r && r->isOpen() ? r->RecordCount() : 0;
    }
    void menu(int index, bool on) const
    {
        if (main() && c.host)
            c.host->setMenuEntryEnabled(index, on);
    }
    void toolbar(const QString &key, bool on) const
    {
        if (main() && c.host)
            c.host->setToolbarButtonEnabled(key, on);
    }
    void caption(const QString &text) const
    {
        if (main() && c.host)
            c.host->setFormCaption(text);
    }
    // The main window's caption after Save and Cancel changes.
    void browseCaption() const { caption(kAppName + (shared().bFoundRecords ? QStringLiteral(" FindMode") : QString())); }
    void listTab(bool on) const
    {
        if (c.tabs && c.kind != FormKind::ClassEditor)
            c.tabs->setTabEnabled(c.listViewTab, on);
    }
    void focusFirst() const
    {
        if (c.firstField && c.firstField->isEnabled())
            c.firstField->setFocus(Qt::OtherFocusReason);
    }
    int fieldType(const Recordset *r, const QString &field) const
    {
        if (!r || field.isEmpty())
            return -1;
        const int i = r->fieldIndex(field);
        return i >= 0 ? r->fieldDef(i).type : -1;
    }
    QString &criteria() { return main() ? shared().sFindCriteria : findCriteria; }

    // The controls of find mode bound to their fields again (the tags keep the names).
    void bindAgain() const
    {
        for (BoundBase *b : std::as_const(bound)) {
            if (b->Tag().isEmpty())
                continue;
            b->setBackColor(FormColors::windowBackground());
            b->setDataField(b->Tag());
        }
    }

    // The criteria text of the search values, built in control order; every clause ends in
    // " And ".
    QString findClauses() const
    {
        QString text;
        RecordsetPtr r = rs();
        for (BoundBase *b : std::as_const(bound)) {
            const QString f = b->Tag();
            if (f.isEmpty())
                continue;
            if (auto *list = dynamic_cast<DataLookupList *>(b)) {
                const QString t = list->Text();
                DataSource *rowSource = list->RowSource();
                RecordsetPtr lrs = rowSource ? rowSource->Recordset() : RecordsetPtr();
                if (t.isEmpty() || !lrs)
                    continue;
                const QString condition = lookupCondition(fieldType(lrs.get(), list->ListField()), list->ListField(), t);
                if (condition.isEmpty())
                    continue;
                lrs->FindFirst(condition);
                if (lrs->NoMatch())
                    continue;   // a name not in the list asks nothing
                text += lookupClause(fieldType(r.get(), f), f, lrs->Value(list->BoundColumn()).toString());
            } else if (auto *check = dynamic_cast<DataCheckBox *>(b)) {
                // a greyed box asks nothing
                if (check->Value() != 2)
                    text += clause(f, QStringLiteral("="), QString::number(check->Value()));
            } else if (auto *box = dynamic_cast<DataTextBox *>(b)) {
                const QString v = box->text();
                if (!v.trimmed().isEmpty())
                    text += boxClause(fieldType(r.get(), f), f, v);
            }
        }
        return text;
    }
};

DataForm::DataForm(DataFormConfig config, QObject *parent) : QObject(parent), d(new Private)
{
    d->c = std::move(config);
    DataSource *ds = d->c.dataSource;
    d->source = ds;
    for (QWidget *w : std::as_const(d->c.controls)) {
        auto *b = dynamic_cast<BoundBase *>(w);
        if (!b)
            continue;
        d->bound << b;
        d->widgets << w;
        if (ds)
            ds->addBoundControl(b);
        auto changed = [this] {
            if (d->main() && shared().bProcessActive)
                return;
            p_EditUpdate();
        };
        if (auto *box = dynamic_cast<DataTextBox *>(w)) {
            connect(box, &DataTextBox::Change, this, changed);
            box->setKeyFilter([this](DataTextBox *t, int key) -> int {
                int result = key;
                // a failure here keeps the key as typed
                runWithErrorBox(kOops, QStringLiteral("txtFields_KeyPress"), [&] {
                    const QString field = t->fieldName();
                    if (!field.isEmpty())
                        result = ifCheckKey(field, short(key));
                });
                return result;
            });
            box->setLostFocusHandler([this](DataTextBox *t) {
                if (!t->DataChanged() || t->text().isEmpty())
                    return;
                const QString field = t->fieldName();
                if (field.isEmpty())
                    return;
                const QString message = sfCheckFieldValue(field, t->text());
                if (message.isEmpty())
                    return;
                prompts().message(message, Buttons::OK, Icon::Exclamation, QStringLiteral("tuneVAULT32 Wrong character"));
                t->setFocus(Qt::OtherFocusReason);
            });
        } else if (auto *check = dynamic_cast<DataCheckBox *>(w)) {
            connect(check, &DataCheckBox::Change, this, changed);
        } else if (auto *list = dynamic_cast<DataLookupList *>(w)) {
            connect(list, &DataLookupList::Click, this, [this, list] { cboFields_Click(short(list->Index()), 0); });
        }
    }
    auto wire = [this](QAction *a, void (DataForm::*slot)()) {
        if (a)
            connect(a, &QAction::triggered, this, [this, slot] { command(slot); });
    };
    const FormCommands &k = d->c.commands;
    wire(k.cmdAdd, &DataForm::cmdAdd_Click);
    wire(k.cmdEdit, &DataForm::cmdEdit_Click);
    wire(k.cmdUpdate, &DataForm::cmdUpdate_Click);
    wire(k.cmdIgnore, &DataForm::cmdIgnore_Click);
    wire(k.cmdDelete, &DataForm::cmdDelete_Click);
    wire(k.cmdRefresh, &DataForm::cmdRefresh_Click);
    wire(k.cmdCancel, &DataForm::cmdCancel_Click);
    wire(k.cmdSearchEnter, &DataForm::cmdSearchEnter_Click);
    wire(k.cmdSearch, &DataForm::cmdSearch_Click);
    wire(k.cmdSearchExit, &DataForm::cmdSearchExit_Click);
    // as designed: no find yet, nothing pending
    turn(k.cmdSearch, false);
    turn(k.cmdSearchExit, false);
    turn(k.cmdUpdate, false);
    turn(k.cmdIgnore, false);
    for (int index : {205, 206, 212, 214, 215})
        d->menu(index, false);

    if (ds) {
        d->connections << connect(ds, &DataSource::Reposition, this, [this] { onReposition(); });
        d->connections << connect(ds, &DataSource::Validate, this,
                                  [this](int action, bool *save) { onValidate(action, save); });
        d->connections << connect(ds, &DataSource::recordsetChanged, this, [this] { takeFieldTypes(); });
    }
    if (d->c.tabs && d->c.grid) {
        QTabWidget *tabs = d->c.tabs;
        QWidget *grid = d->c.grid;
        const int list = d->c.listViewTab;
        grid->setEnabled(tabs->currentIndex() == list);
        connect(tabs, &QTabWidget::currentChanged, grid, [grid, list](int index) { grid->setEnabled(index == list); });
    }
}

DataForm::~DataForm()
{
    for (const auto &c : d->connections)
        disconnect(c);
    for (const QPointer<QWidget> &w : std::as_const(d->widgets)) {
        if (auto *box = qobject_cast<DataTextBox *>(w.data())) {
            box->setKeyFilter({});
            box->setLostFocusHandler({});
        }
    }
    if (d->source) {
        for (BoundBase *b : std::as_const(d->bound))
            d->source->removeBoundControl(b);
    }
}

const DataFormConfig &DataForm::config() const { return d->c; }

bool DataForm::bfEdit(const Recordset *rsp)
{
    if (!rsp || !rsp->isOpen())
        return false;
    const int mode = rsp->EditMode();
    return mode == EditModeValue::Add || mode == EditModeValue::InProgress;
}

// The text boxes show and store their values by the type of their field.
void DataForm::takeFieldTypes()
{
    RecordsetPtr r = d->rs();
    if (!r || !r->isOpen())
        return;
    bool changed = false;
    for (BoundBase *b : std::as_const(d->bound)) {
        if (auto *box = dynamic_cast<DataTextBox *>(b)) {
            const int type = d->fieldType(r.get(), box->fieldName());
            const int use = type < 0 ? FieldType::Text : type;
            if (box->fieldType() != use) {
                box->setFieldType(use);
                changed = true;
            }
        }
    }
    // the first feed came before the types were known
    if (changed && !bfEdit(r.get()))
        d->c.dataSource->UpdateControls();
}

void DataForm::p_CheckDataForm()
{
    short mode = 0;
    if (!step(kOops, QStringLiteral("p_CheckDataForm"), [&] { mode = d->recordCount() > 0 ? 1 : 0; }))
        return;
    p_FormState(mode);
    p_CheckEditStatus();
    p_ReadOnly();
    emit stateChanged();
}

void DataForm::p_FormState(short &ipMode)
{
    BusyPointer busy;
    const QColor colour = ipMode ? FormColors::windowBackground() : FormColors::inactiveBorder();
    step(kOops, QStringLiteral("p_FormState"), [&] {
        for (BoundBase *b : std::as_const(d->bound)) {
            if (dynamic_cast<DataTextBox *>(b) && !b->DataField().isEmpty())
                b->setBackColor(colour);
        }
    });
    step(kOops, QStringLiteral("p_FormState"), [&] {
        for (DataSource *s : {d->c.dataSource, d->c.styleSource, d->c.classSource}) {
            if (s)
                s->setEnabled(false);
        }
    });
}

void DataForm::p_CheckEditStatus()
{
    BusyPointer busy;
    const FormCommands &k = d->c.commands;
    const bool main = d->main();
    bool editing = false;
    if (!step(kOops, QStringLiteral("p_CheckEditStatus"), [&] { editing = bfEdit(d->rs().get()); }))
        return;
    if (editing) {
        step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
            for (QAction *a : {k.cmdAdd, k.cmdEdit, k.cmdDelete, k.cmdRefresh, k.cmdUpdate, k.cmdSearchEnter})
                turn(a, false);
            turn(k.cmdCancel, true);
            turn(k.cmdIgnore, true);
            if (main) {
                for (QAction *a : {k.cmdEditStyle, k.cmdEditClass, k.cmdClipboard})
                    turn(a, false);
                for (int index : {206, 207, 209, 211, 214})
                    d->menu(index, false);
                d->toolbar(QStringLiteral("find"), false);
                d->menu(205, true);
                if (d->c.host)
                    d->c.host->p_PlaymodeBtnDisable();
            }
            if (d->c.dataSource)
                d->c.dataSource->setEnabled(false);
            for (BoundBase *b : std::as_const(d->bound)) {
                if (b->DataField().isEmpty())
                    continue;
                if (main)
                    b->setBackColor(FormColors::windowBackground());
                b->widget()->setEnabled(true);
                if (auto *box = dynamic_cast<DataTextBox *>(b))
                    box->setLocked(false);
            }
        });
        emit stateChanged();
        return;
    }
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
        for (BoundBase *b : std::as_const(d->bound)) {
            if (b->DataField().isEmpty())
                continue;
            b->widget()->setEnabled(false);
            if (auto *box = dynamic_cast<DataTextBox *>(b); box && box->MultiLine()) {
                box->setEnabled(true);
                box->setLocked(true);
            }
            if (main)
                b->setBackColor(FormColors::inactiveBorder());
        }
    });
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
        // New waits while find mode waits for criteria
        const bool newOn = !(!isOn(k.cmdSearchEnter) && isOn(k.cmdSearchExit));
        turn(k.cmdAdd, newOn);
        turn(k.cmdRefresh, newOn);
        if (main) {
            turn(k.cmdClipboard, newOn);
            d->menu(207, newOn);
        }
        turn(k.cmdUpdate, false);
        turn(k.cmdIgnore, false);
        d->menu(206, false);
        d->menu(205, false);
        turn(k.cmdCancel, true);
        turn(k.cmdSearchEnter, true);
        d->menu(211, true);
        d->toolbar(QStringLiteral("find"), true);
        if (d->c.dataSource)
            d->c.dataSource->setEnabled(true);
    });
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
        const bool any = d->recordCount() > 0;
        turn(k.cmdEdit, any);
        turn(k.cmdDelete, any);
        if (main) {
            turn(k.cmdEditStyle, any);
            turn(k.cmdEditClass, any);
            d->menu(204, any);
            d->menu(209, any);
            // the found records can be deleted only while the set shown is what a find found
            // (215 follows Find cancel)
            d->menu(214, any && isOn(k.cmdSearchExit) && d->foundSet);
            if (d->c.host)
                d->c.host->p_PlaymodeBtnEnable();
        }
    });
    emit stateChanged();
}

void DataForm::p_ReadOnly()
{
    BusyPointer busy;
    const FormCommands &k = d->c.commands;
    step(kOops, QStringLiteral("P_ReadOnly"), [&] {
        RecordsetPtr r = d->rs();
        if (!r || !r->isOpen())
            return;
        for (BoundBase *b : std::as_const(d->bound)) {
            if (dynamic_cast<DataLabel *>(b) || b->DataField().isEmpty())
                continue;
            const int i = r->fieldIndex(b->DataField());
            if (i < 0)
                continue;
            if (!(r->Fields(i).Attributes() & dbUpdatableField)) {
                b->setBackColor(FormColors::inactiveBorder());
                // A box of several lines stays readable, locked, as the browse state has it: a
                // disabled one draws its value in the disabled text colour on the read-only
                // grey, and on a catalogue that cannot be written that is every field.
                if (auto *box = dynamic_cast<DataTextBox *>(b); box && box->MultiLine()) {
                    box->setEnabled(true);
                    box->setLocked(true);
                } else {
                    b->widget()->setEnabled(false);
                }
            }
        }
        if (!r->Updatable()) {
            for (QAction *a : {k.cmdAdd, k.cmdEdit, k.cmdUpdate, k.cmdIgnore, k.cmdRefresh, k.cmdDelete})
                turn(a, false);
            for (int index : {201, 202, 204, 206, 205, 209, 214})
                d->menu(index, false);
        }
    });
}

void DataForm::p_RefreshData()
{
    BusyPointer busy;
    DataSource *ds = d->c.dataSource;
    if (!ds)
        return;
    const QString name = QStringLiteral("p_RefreshData");
    QString file;
    if (!step(kOops, name, [&] {
            file = d->c.databaseName ? d->c.databaseName() : ds->DatabaseName();
            ds->setDatabaseName(file);
        }))
        return;
    if (file.isEmpty())
        return;   // the caller closes the window
    d->foundSet = false;
    d->menu(214, false);
    if (!step(kOops, name, [&] {
            ds->setRecordSource(d->c.recordSource);
            ds->Refresh();
        }))
        return;
    if (d->main() && !rebindLookups(name))
        return;
    p_EditUpdate();
    step(kOops, name, [&] {
        RecordsetPtr r = d->rs();
        if (r && r->RecordCount() > 0) {
            r->MoveLast();
            r->MoveFirst();
        }
    });
}

void DataForm::p_EditUpdate()
{
    const FormCommands &k = d->c.commands;
    step(kOops, QStringLiteral("p_EditUpdate"), [&] {
        const bool pending = bfEdit(d->rs().get());
        turn(k.cmdUpdate, pending);
        d->menu(206, pending);
        const bool find = !isOn(k.cmdSearchEnter) && isOn(k.cmdSearchExit) && !isOn(k.cmdIgnore);
        turn(k.cmdSearch, find);
        d->menu(212, find);
    });
    emit stateChanged();
}

void DataForm::p_BackFromSubForm()
{
    BusyPointer busy;
    rebindLookups(QStringLiteral("p_BackFromSubForm"));
}

bool DataForm::rebindLookups(const QString &name)
{
    DataSource *ds = d->c.dataSource;
    if (!ds)
        return true;
    struct Refreshing {
        Refreshing() { shared().bRefreshingLookups = true; }
        ~Refreshing() { shared().bRefreshingLookups = false; }
    } refreshing;
    for (DataSource *lookup : {d->c.styleSource, d->c.classSource}) {
        if (!lookup)
            continue;
        if (!step(kOops, name, [&] {
                lookup->setDatabaseName(ds->DatabaseName());
                lookup->Refresh();
            }))
            return false;
    }
    return true;
}

void DataForm::cboFields_Click(short Index, short Area)
{
    (void)Index;
    (void)Area;
    p_EditUpdate();
}

short DataForm::ifCheckKey(const QString &spField, short ipKeyAscii)
{
    const int type = d->fieldType(d->rs().get(), spField);
    if (type < 0)
        return ipKeyAscii;
    // the 16 bits are a character code: above 0x7FFF it is no negative number (no control key)
    const int code = static_cast<unsigned short>(ipKeyAscii);
    const int result = checkKeyForType(type, code, localeSeparators(QLocale()));
    if (result == 0)
        QApplication::beep();
    return short(result);
}

QString DataForm::sfCheckFieldValue(const QString &spField, const QString &spFieldValue)
{
    RecordsetPtr r = d->rs();
    if (!r || !r->isOpen())
        return QString();
    const int i = r->fieldIndex(spField);
    if (i < 0)
        return QString();
    return checkFieldValue(r->fieldDef(i), spFieldValue, QLocale());
}

// ---- the commands ----------------------------------------------------------------------------

namespace {

struct CommandText {
    void (DataForm::*command)();
    const char *message;   // nullptr: kOops
    const char *name;
};

const CommandText kCommandTexts[] = {
    {&DataForm::cmdAdd_Click, "Fehler beim Einfügen", "cmdAdd_Click"},
    {&DataForm::cmdEdit_Click, "Fehler beim Editieren", "cmdEdit_Click"},
    {&DataForm::cmdUpdate_Click, "Fehler beim Speichern", "cmdUpdate_Click"},
    {&DataForm::cmdIgnore_Click, "Fehler beim Editieren", "cmdIgnore_Click"},
    {&DataForm::cmdDelete_Click, "Error on delete", "cmdDelete_Click"},
    {&DataForm::cmdRefresh_Click, nullptr, "cmdRefresh_Click"},
    {&DataForm::cmdCancel_Click, nullptr, "cmdCancel_Click"},
    {&DataForm::cmdSearchEnter_Click, nullptr, "cmdSearchEnter_Click"},
    {&DataForm::cmdSearch_Click, "Fehler beim Suchen", "cmdSearch_Click"},
    {&DataForm::cmdSearchExit_Click, nullptr, "cmdSearchExit_Click"},
};

}  // namespace

void DataForm::command(void (DataForm::*cmd)())
{
    QString message = kOops;
    QString name;
    for (const CommandText &t : kCommandTexts) {
        if (t.command == cmd) {
            message = t.message ? QString::fromUtf8(t.message) : kOops;
            name = QString::fromLatin1(t.name);
        }
    }
    runWithErrorBox(message, name, [&] { (this->*cmd)(); });
}

void DataForm::cmdAdd_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Einfügen");
    const QString n = QStringLiteral("cmdAdd_Click");
    DataSource *ds = d->c.dataSource;
    if (!step(m, n, [&] { d->keptCaption = ds->Caption(); }))
        return;
    if (!step(m, n, [&] { d->open()->AddNew(); }))
        return;
    short on = 1;
    p_FormState(on);
    p_CheckEditStatus();
    if (!step(m, n, [&] { d->focusFirst(); }))
        return;
    if (!step(m, n, [&] { d->listTab(false); }))
        return;
    step(m, n, [&] { ds->setCaption(QString()); });
    emit stateChanged();
}

void DataForm::cmdEdit_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Editieren");
    const QString n = QStringLiteral("cmdEdit_Click");
    if (!step(m, n, [&] { d->open()->Edit(); }))
        return;
    p_CheckEditStatus();
    if (!step(m, n, [&] {
            d->caption(kAppName + QStringLiteral(" EditMode") +
                       (shared().bFoundRecords ? QStringLiteral(" FindMode") : QString()));
        }))
        return;
    if (!step(m, n, [&] {
            d->focusFirst();
            // only title, artist, comments, lyrics, style and class are the user's
            for (QWidget *w : std::as_const(d->c.editLockedOnEdit))
                w->setEnabled(false);
        }))
        return;
    step(m, n, [&] { d->listTab(false); });
    emit stateChanged();
}

void DataForm::cmdUpdate_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Speichern");
    const QString n = QStringLiteral("cmdUpdate_Click");
    // The list view stays out of reach until the record is stored: a refused save (Abort)
    // leaves the record being added or edited.
    bool saved = false;
    if (!step(m, n, [&] {
            if (bfEdit(d->rs().get())) {
                d->c.dataSource->UpdateRecord();
                saved = true;
            }
        }))
        return;
    if (saved && !step(m, n, [&] {
            RecordsetPtr r = d->open();
            if (r->LastModified() >= 0)
                r->setBookmark(r->LastModified());
        }))
        return;
    if (!bfEdit(d->rs().get()))
        d->listTab(true);
    p_CheckEditStatus();
    step(m, n, [&] { d->browseCaption(); });
    emit stateChanged();
}

void DataForm::cmdIgnore_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Editieren");
    const QString n = QStringLiteral("cmdIgnore_Click");
    DataSource *ds = d->c.dataSource;
    bool dropNew = false;
    if (!step(m, n, [&] {
            dropNew = d->open()->EditMode() == EditModeValue::Add;
            if (dropNew)
                ds->setCaption(d->keptCaption);
        }))
        return;
    if (!step(m, n, [&] {
            for (BoundBase *b : std::as_const(d->bound))
                b->setDataChanged(false);
            d->open()->CancelUpdate();
            ds->UpdateControls();
            // the drop moves back to the record of before and names it again; the text of
            // before New is what the user saw last
            if (dropNew)
                ds->setCaption(d->keptCaption);
        }))
        return;
    p_CheckDataForm();
    if (!step(m, n, [&] { d->listTab(true); }))
        return;
    step(m, n, [&] { d->browseCaption(); });
    emit stateChanged();
}

void DataForm::cmdDelete_Click()
{
    const bool main = d->main();
    const QString text = main ? QStringLiteral("Delete Record, are You sure?") : QStringLiteral("Are you sure, deleting this record?");
    const QString title = main ? QStringLiteral("tuneVAULT32 Delete Record") : QStringLiteral("tuneVAULT32 Delete");
    if (prompts().message(text, Buttons::YesNo, Icon::Question, title) != Answer::Yes)
        return;
    BusyPointer busy;
    const QString m = QStringLiteral("Error on delete");
    const QString n = QStringLiteral("cmdDelete_Click");
    if (!step(m, n, [&] { d->open()->Delete(); }))
        return;
    if (!step(m, n, [&] {
            RecordsetPtr r = d->open();
            r->MovePrevious();
            if (r->BOF() && r->RecordCount() > 0)
                r->MoveFirst();
        }))
        return;
    p_CheckDataForm();
}

void DataForm::cmdRefresh_Click()
{
    p_RefreshData();
    p_CheckDataForm();
}

void DataForm::cmdCancel_Click()
{
    if (d->c.host)
        d->c.host->closeForm();
}

void DataForm::onReposition()
{
    if (d->main() && shared().bProcessActive)
        return;
    DataSource *ds = d->c.dataSource;
    RecordsetPtr r = d->rs();
    const int n = r && r->isOpen() ? r->RecordCount() : 0;
    const int p = r && r->isOpen() ? r->AbsolutePosition() + 1 : 0;
    const QString record = QStringLiteral(" Record: ") + QString::number(p);
    QString text;
    if (!isOn(d->c.commands.cmdSearchExit)) {
        text = record + QStringLiteral(" of ") + QString::number(n);
    } else if (n == 0) {
        text = QStringLiteral("No entries found");
    } else if (n == 1) {
        switch (d->c.kind) {
        case FormKind::MainWindow: text = record + QStringLiteral(" of one found record"); break;
        case FormKind::StyleEditor: text = record + QStringLiteral(" of one found entry"); break;
        case FormKind::ClassEditor: text = record + QStringLiteral(" of one found entries"); break;
        }
    } else {
        text = record + QStringLiteral(" of ") + QString::number(n) +
               (d->main() ? QStringLiteral(" found records") : QStringLiteral(" found entries"));
    }
    ds->setCaption(text);
}

bool DataForm::onValidate(int action, bool *save)
{
    if (d->main() && shared().bProcessActive)
        return false;
    if (action != ValidateAction::Unload || !isOn(d->c.commands.cmdUpdate))
        return false;
    const QString title = d->main() ? QStringLiteral("Exit tuneVAULT32") : QStringLiteral("Back to tuneVAULT32");
    if (prompts().message(QStringLiteral("Data changed, save?"), Buttons::YesNo, Icon::Question, title) == Answer::Yes) {
        cmdUpdate_Click();
        d->menu(206, true);
    } else if (save) {
        *save = false;
    }
    return true;
}

bool DataForm::queryClose()
{
    if (d->main() && shared().bProcessActive)
        return true;
    bool save = true;
    const bool asked = onValidate(ValidateAction::Unload, &save);
    RecordsetPtr r = d->rs();
    if (!bfEdit(r.get()))
        return true;
    if (asked && save) {
        // Yes, but the save was refused (Abort, or Ignore in the error box): the record stays,
        // still to be saved, and so does the window
        p_EditUpdate();
        return false;
    }
    // No, or nothing changed: the pending change is dropped and the window closes
    try {
        for (BoundBase *b : std::as_const(d->bound))
            b->setDataChanged(false);
        r->CancelUpdate();
    } catch (const TvError &) {
    }
    return true;
}

bool DataForm::findModeActive() const { return isOn(d->c.commands.cmdSearchExit); }

bool DataForm::foundSetShown() const { return d->foundSet && findModeActive(); }

QString DataForm::statusText() const { return d->c.dataSource ? d->c.dataSource->Caption() : QString(); }

QString DataForm::sFindCriteria() const { return d->main() ? shared().sFindCriteria : d->findCriteria; }

bool DataForm::listViewTabEnabled() const
{
    if (!d->c.tabs)
        return false;
    return d->c.tabs->isTabEnabled(d->c.listViewTab);
}

// ---- find mode -------------------------------------------------------------------------------

void DataForm::saveOrDrop()
{
    if (prompts().message(QStringLiteral("Data changed, save?"), Buttons::YesNo, Icon::Question,
                          QStringLiteral("tuneVAULT32 Warning")) == Answer::Yes)
        cmdUpdate_Click();
    else
        cmdIgnore_Click();
}

void DataForm::cmdSearchEnter_Click()
{
    BusyPointer busy;
    const QString n = QStringLiteral("cmdSearchEnter_Click");
    const FormCommands &k = d->c.commands;
    const bool main = d->main();
    DataSource *ds = d->c.dataSource;
    if (!step(kOops, n, [&] {
            d->foundSet = false;
            if (main) {
                shared().bFoundRecords = true;
                d->caption(kAppName + QStringLiteral(" FindMode"));
                if (d->c.host)
                    d->c.host->p_PlaymodeBtnDisable();
            }
        }))
        return;
    if (!step(kOops, n, [&] {
            if (isOn(k.cmdUpdate))
                saveOrDrop();
        }))
        return;
    // every bound field takes a search value
    if (!step(kOops, n, [&] {
            for (BoundBase *b : std::as_const(d->bound)) {
                if (dynamic_cast<DataLabel *>(b) || b->DataField().isEmpty())
                    continue;
                b->setBackColor(FormColors::windowBackground());
                b->setTag(b->DataField());
                b->setDataField(QString());
                b->clearValue();
                b->setDataChanged(false);
                b->widget()->setEnabled(true);
                if (auto *box = dynamic_cast<DataTextBox *>(b))
                    box->setLocked(false);
            }
        }))
        return;
    // the fields of the table's indexes are shown as such
    if (main && !step(kOops, n, [&] {
            DatabasePtr db = ds->Database();
            if (!db)
                return;
            const TableDef table = db->TableDefs(QStringLiteral("tabData"));
            for (const IndexDef &index : table.Indexes) {
                for (const QString &field : index.Fields) {
                    for (BoundBase *b : std::as_const(d->bound)) {
                        if (b->Tag().compare(field, Qt::CaseInsensitive) == 0)
                            b->setBackColor(FormColors::highlight3D());
                    }
                }
            }
        }))
        return;
    if (!step(kOops, n, [&] {
            ds->setEnabled(false);
            ds->setCaption(QString());
        }))
        return;
    if (!step(kOops, n, [&] {
            for (QAction *a : {k.cmdAdd, k.cmdEdit, k.cmdUpdate, k.cmdIgnore, k.cmdDelete, k.cmdRefresh, k.cmdSearchEnter,
                               k.cmdSearch, k.cmdClipboard, k.cmdEditStyle, k.cmdEditClass})
                turn(a, false);
            turn(k.cmdSearchExit, true);
            turn(k.cmdCancel, true);
            for (int index : {204, 205, 206, 207, 209, 211, 212, 214})
                d->menu(index, false);
            d->menu(215, true);
            d->toolbar(QStringLiteral("find"), false);
            d->toolbar(QStringLiteral("TogglePlayMode"), false);
        }))
        return;
    step(kOops, n, [&] { d->listTab(false); });
    if (d->c.firstField)
        d->c.firstField->setFocus(Qt::OtherFocusReason);
    emit stateChanged();
}

void DataForm::cmdSearch_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Suchen");
    const QString n = QStringLiteral("cmdSearch_Click");
    const FormCommands &k = d->c.commands;
    const bool main = d->main();
    DataSource *ds = d->c.dataSource;
    // A find that fails leaves no found set behind, whatever the answer in the error box: the
    // set shown stays, the boxes keep their search values unbound for correction, and find
    // mode waits for criteria again. Going on after the failed step would bind the search
    // values to the record shown and present the whole set as found.
    auto waitAgain = [&] {
        turn(k.cmdSearchEnter, false);
        turn(k.cmdSearchExit, true);
        turn(k.cmdSearch, true);
        d->menu(212, true);
        d->menu(214, false);
        emit stateChanged();
    };
    QString c;
    // the clauses, in control order
    if (runWithErrorBox(m, n, [&] { c = d->findClauses(); }) != Answer::OK) {
        waitAgain();
        return;
    }
    QString &criteria = d->criteria();
    const QString criteriaNow = c.size() > 3 ? c.left(c.size() - 4) : criteria;
    RecordsetPtr result;
    if (runWithErrorBox(m, n, [&] {
            RecordsetPtr r = d->open();
            const QString before = r->Filter();
            r->setFilter(criteriaNow);
            try {
                result = r->OpenRecordset();
                if (result->RecordCount() > 0) {
                    result->MoveLast();
                    result->MoveFirst();
                }
            } catch (...) {
                result.reset();
                r->setFilter(before);
                throw;
            }
        }) != Answer::OK) {
        waitAgain();
        return;
    }
    criteria = criteriaNow;
    // bound again; the tags keep the names, so find mode goes on
    if (!step(m, n, [&] {
            d->bindAgain();
            ds->setRecordset(result);
            d->foundSet = true;
        }))
        return;
    p_CheckDataForm();
    if (!step(m, n, [&] {
            turn(k.cmdSearchEnter, true);
            turn(k.cmdSearch, false);
            d->toolbar(QStringLiteral("find"), true);
            d->toolbar(QStringLiteral("TogglePlayMode"), true);
            d->menu(211, true);
            d->menu(212, false);
        }))
        return;
    const int found = d->recordCount();
    if (found > 1) {
        ds->setCaption(QString::number(found) + (main ? QStringLiteral(" Records found") : QStringLiteral(" entries found")));
    } else if (found == 1) {
        ds->setCaption(QString::number(found) + (main ? QStringLiteral(" Record found") : QStringLiteral(" entry found")));
    } else {
        ds->setCaption(QStringLiteral(" "));
        prompts().message(QStringLiteral("No entries found"), Buttons::OK, Icon::Exclamation, QStringLiteral("tuneVAULT32 Find"));
        cmdSearchExit_Click();
    }
    d->listTab(true);
    emit stateChanged();
}

void DataForm::cmdSearchExit_Click()
{
    BusyPointer busy;
    const QString n = QStringLiteral("cmdSearchExit_Click");
    const FormCommands &k = d->c.commands;
    const bool main = d->main();
    if (!step(kOops, n, [&] {
            if (bfEdit(d->rs().get()))
                saveOrDrop();
        }))
        return;
    if (!step(kOops, n, [&] { d->bindAgain(); }))
        return;
    d->foundSet = false;
    if (!step(kOops, n, [&] {
            turn(k.cmdSearch, false);
            turn(k.cmdSearchEnter, true);
            turn(k.cmdSearchExit, false);
            turn(k.cmdAdd, true);
            if (main) {
                d->menu(212, false);
                d->menu(215, false);
                d->menu(211, true);
                d->toolbar(QStringLiteral("find"), true);
                d->toolbar(QStringLiteral("TogglePlayMode"), true);
                turn(k.cmdClipboard, true);
                d->menu(207, true);
                d->menu(214, false);
                if (d->c.host)
                    d->c.host->p_PlaymodeBtnEnable();
            }
        }))
        return;
    p_RefreshData();
    p_CheckDataForm();
    step(kOops, n, [&] {
        d->listTab(true);
        if (main) {
            shared().bFoundRecords = false;
            d->caption(kAppName);
        }
    });
    emit stateChanged();
}

}  // namespace tv
