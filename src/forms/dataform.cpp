/*
 * Runs a record form over a data source: browsing, adding, editing, deleting and finding records.
 * A triggered action goes through command() to its handler, which changes the record set in
 * guarded steps; the p_ methods then work out colours, commands and menu entries again from the
 * edit mode and the record count. Find mode is read from the enabled state of the search actions,
 * so the order in which command states are applied matters. While search values are entered, the
 * fields are unbound and keep their field names in their tags; a find that succeeds puts a
 * filtered record set into the data source. What concerns the window itself goes through the host.
 */
#include "dataform.h"

#include "app/prompts.h"
#include "app/sharedvalues.h"
#include "boundwidgets.h"
#include "catalogue/datasource.h"
#include "catalogue/fieldnames.h"
#include "catalogue/fieldtypes.h"
#include "commandtable.h"
#include "criteriaclauses.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"
#include "fieldchecks.h"
#include "menuindex.h"
#include "platform/appname.h"
#include "platform/tverror.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTabWidget>

namespace tv {

namespace {

// A missing action counts as off, so a form without a find command is simply not in find mode.
bool isOn(const QAction *a) { return a && a->isEnabled(); }

// Null is accepted because a form need not supply an action for each command in the table.
void turn(QAction *a, bool on)
{
    if (a)
        a->setEnabled(on);
}

// One step of an operation: a failure shows the error report box; Retry runs the step again,
// Ignore goes on with the next one, Abort ends the operation (false).
bool step(const QString &message, const QString &name, const std::function<void()> &body)
{
    // True does not mean that the body succeeded: a failure answered with Ignore returns true as
    // well. A caller that has to know keeps its own flag, as cmdUpdate_Click does with saved.
    return runWithErrorBox(message, name, body) != Answer::Abort;
}

// A form without a host: nothing of the main window's.
class NoHost final : public DataFormHost {
public:
    void closeForm() override {}
};

// The texts that differ between the kinds of window.
struct KindTexts {
    const char *deleteQuestion;
    const char *deleteTitle;
    const char *closeTitle;   // "Data changed, save?" as the window closes
    // Appended to the position text, so the main window shows " Record: 1 of one found record".
    const char *ofOneFound;   // the position in a found set of one
    const char *ofManyFound;  // ... of more
    // The count goes in front, giving "1 Record found" or "5 Records found" in the main window.
    const char *oneFound;     // the find's result
    const char *manyFound;
};

// The tables are function statics, so the reference handed out stays valid for the callers that
// keep it.
const KindTexts &textsOf(FormKind kind)
{
    static const KindTexts main{"Delete Record, are You sure?",
                                "tuneVAULT32 Delete Record",
                                "Exit tuneVAULT32",
                                " of one found record",
                                " found records",
                                " Record found",
                                " Records found"};
    static const KindTexts style{"Are you sure, deleting this record?",
                                 "tuneVAULT32 Delete",
                                 "Back to tuneVAULT32",
                                 " of one found entry",
                                 " found entries",
                                 " entry found",
                                 " entries found"};
    static const KindTexts cls{"Are you sure, deleting this record?",
                               "tuneVAULT32 Delete",
                               "Back to tuneVAULT32",
                               " of one found entries",
                               " found entries",
                               " entry found",
                               " entries found"};
    switch (kind) {
    // Leaves the switch for the return below, which also serves a value that matches none of the
    // cases.
    case FormKind::MainWindow: break;
    case FormKind::StyleEditor: return style;
    case FormKind::ClassEditor: return cls;
    }
    return main;
}

}  // namespace

// The main window keeps these states in the shared values and not in the form, so a change made
// here is seen by whatever else reads them.
bool MainFormHost::runActive() const { return shared().bProcessActive; }
bool MainFormHost::findModeShown() const { return shared().bFoundRecords; }
void MainFormHost::setFindModeShown(bool on) { shared().bFoundRecords = on; }
// A non-null result makes the form read and write its criteria here instead of in its own
// findCriteria.
QString *MainFormHost::findCriteria() { return &shared().sFindCriteria; }
QString MainFormHost::indexedTable() const { return tablename::tabData; }

struct DataForm::Private {
    DataFormConfig c;
    QPointer<DataSource> source;       // the data source may go before the form
    QList<QPointer<QWidget>> widgets;  // so may the controls
    // Entry i belongs to entry i of widgets; the constructor fills both lists together, and the
    // destructor uses the guarded widget pointer to learn whether the control still exists.
    QList<BoundBase *> bound;
    // Set by cmdAdd_Click and put back by cmdIgnore_Click when a new record is dropped.
    QString keptCaption;   // the status text before New
    // Used when the host offers no criteria string of its own.
    QString findCriteria;  // an editor's last criteria
    // The set shown is the result of a find that succeeded (cleared by Find activate, Find
    // cancel and every reading of the whole record source).
    bool foundSet = false;
    // The connections to the data source, cut explicitly at the start of the destructor.
    QList<QMetaObject::Connection> connections;

    // Gives a usable host even when none was configured, so callers need no null test.
    DataFormHost &host() const
    {
        static NoHost none;
        return c.host ? *c.host : none;
    }
    const KindTexts &texts() const { return textsOf(c.kind); }
    // Asked anew on each use, because a refresh or a find can put another record set into the data
    // source. A pointer kept across such a call would still refer to the old set.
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
    // A missing or closed record set counts as empty, so the callers treat it like a set without
    // records.
    int recordCount() const
    {
        RecordsetPtr r = rs();
        return r && r->isOpen() ? r->RecordCount() : 0;
    }
    void menu(int index, bool on) const { host().setMenuEntryEnabled(index, on); }
    void toolbar(const QString &key, bool on) const { host().setToolbarButtonEnabled(key, on); }
    void caption(const QString &text) const { host().setFormCaption(text); }
    // The switches of a state as the command table has them.
    void apply(command::FormState state, const command::Facts &facts = {}) const
    {
        // Only the rows of the given state are touched; a command without a row there keeps its
        // present setting. States applied one after the other therefore overlay each other:
        // Browsing, then BrowsingCounted, then perhaps ReadOnly.
        for (const command::Switch &sw : command::kFormStates) {
            if (sw.state != state)
                continue;
            const bool on = command::holds(sw.on, facts);
            // A row names its target in one of three ways, tried in this order: an action, a menu
            // index other than 0, or a toolbar key.
            if (sw.action)
                turn(c.commands.*sw.action, on);
            else if (sw.menuIndex)
                menu(sw.menuIndex, on);
            else
                toolbar(toolbar::name(sw.key), on);
        }
    }
    // The main window's caption after Save and Cancel changes.
    void browseCaption() const
    {
        caption(kAppName + (host().findModeShown() ? QStringLiteral(" FindMode") : QString()));
    }
    void listTab(bool on) const
    {
        // The class editor's tab is left as it is, and a form without tabs has nothing to switch.
        if (c.tabs && c.kind != FormKind::ClassEditor)
            c.tabs->setTabEnabled(c.listViewTab, on);
    }
    void focusFirst() const
    {
        if (c.firstField && c.firstField->isEnabled())
            c.firstField->setFocus(Qt::OtherFocusReason);
    }
    QString &criteria()
    {
        // Returns a reference so that searchWith can store the new criteria in whichever string is
        // in use. sFindCriteria() picks the string by the same rule for reading.
        QString *shared = host().findCriteria();
        return shared ? *shared : findCriteria;
    }

    // The bound fields in a record state; the main window shows the state's colour as well.
    void showState(BoundBase::State state) const
    {
        for (BoundBase *b : std::as_const(bound)) {
            // Controls unbound for find mode have an empty DataField and are passed over, so
            // recomputing the edit state leaves the search boxes alone.
            if (b->DataField().isEmpty())
                continue;
            // Only the colour depends on the host; the state itself is set in either case.
            if (host().showsStateColours())
                b->setBackColor(BoundBase::stateColour(state));
            b->setState(state);
        }
    }

    // The controls of find mode bound to their fields again (the tags keep the names).
    void bindAgain() const
    {
        for (BoundBase *b : std::as_const(bound)) {
            // A tag is set only on entering find mode, so a control without one was not unbound.
            // The tags are not cleared here: a second call, as when find mode is left after a
            // successful find, binds the same names again.
            if (b->Tag().isEmpty())
                continue;
            b->setBackColor(formcolours::windowBackground());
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
            // The tag marks a control that takes part in the find; DataField cannot serve for
            // this, as it is empty while search values are entered.
            if (!b->Tag().isEmpty())
                text += b->criteriaClause(r.get());
        }
        return text;
    }
};

// The order matters: the controls join the data source and the Start state is applied before the
// data source's signals are connected, so nothing these steps set off comes back into the handlers
// here.
DataForm::DataForm(DataFormConfig config, QObject *parent) : QObject(parent), d(new Private)
{
    d->c = std::move(config);
    DataSource *ds = d->c.dataSource;
    d->source = ds;
    for (BoundBase *b : std::as_const(d->c.controls)) {
        d->bound << b;
        d->widgets << b->widget();
        if (ds)
            ds->addBoundControl(b);
        b->hookInput(this, inputHooks(b));
    }
    const FormCommands &k = d->c.commands;
    for (const command::FormCommand &t : command::kFormCommands) {
        // Copied into the lambda as the key by which command() finds the error message and the
        // name of the handler.
        auto slot = t.command;
        if (QAction *a = k.*t.action)
            connect(a, &QAction::triggered, this, [this, slot] { command(slot); });
    }
    d->apply(command::FormState::Start);

    if (ds) {
        d->connections << connect(ds, &DataSource::Reposition, this, [this] { onReposition(); });
        d->connections << connect(ds, &DataSource::Validate, this,
                                  [this](int action, bool *save) { onValidate(action, save); });
        // A refresh or a find may bring another record set, so the field types are looked up
        // again.
        d->connections << connect(ds, &DataSource::recordsetChanged, this, [this] { takeFieldTypes(); });
    }
    if (d->c.tabs && d->c.grid) {
        QTabWidget *tabs = d->c.tabs;
        QWidget *grid = d->c.grid;
        const int list = d->c.listViewTab;
        // Set once by hand, because currentChanged reports later changes only.
        grid->setEnabled(tabs->currentIndex() == list);
        // The grid is the context object, so the connection ends with the grid; the lambda holds
        // nothing of the form.
        connect(tabs, &QTabWidget::currentChanged, grid, [grid, list](int index) { grid->setEnabled(index == list); });
    }
}

// Builds the callbacks through which a control reports typing, choices, keys and loss of focus.
// They capture this form, so they must be unhooked before it goes, which the destructor does.
BoundBase::InputHooks DataForm::inputHooks(BoundBase *b)
{
    BoundBase::InputHooks hooks;
    hooks.changed = [this] {
        // While a run is active, changes in the fields do not touch the commands.
        if (d->host().runActive())
            return;
        p_EditUpdate();
    };
    hooks.chosen = [this, b] { cboFields_Click(short(b->Index()), 0); };
    hooks.keyFilter = [this](BoundBase *t, int key) -> int {
        // Starts as the key typed, which is also the answer for a control without a field name.
        int result = key;
        // a failure here keeps the key as typed
        runWithErrorBox(kOops, QStringLiteral("txtFields_KeyPress"), [&] {
            const QString field = t->fieldName();
            if (!field.isEmpty())
                result = ifCheckKey(field, short(key));
        });
        return result;
    };
    hooks.lostFocus = [this](BoundBase *t, const QString &text) {
        // Untouched fields and emptied ones are not checked, so tabbing through the form or
        // clearing a box raises no message.
        if (!t->DataChanged() || text.isEmpty())
            return;
        const QString field = t->fieldName();
        if (field.isEmpty())
            return;
        const QString message = sfCheckFieldValue(field, text);
        if (message.isEmpty())
            return;
        prompts().message(message, Buttons::OK, Icon::Exclamation, QStringLiteral("tuneVAULT32 Wrong character"));
        // The text stays as typed and the focus returns to it for correction.
        t->widget()->setFocus(Qt::OtherFocusReason);
    };
    return hooks;
}

// Taken down in the reverse sense of the constructor: first the signals, then the input hooks,
// then the controls' registration. With the signals cut, removing a control cannot call back into
// the form.
DataForm::~DataForm()
{
    for (const auto &c : d->connections)
        disconnect(c);
    for (qsizetype i = 0; i < d->widgets.size(); ++i) {
        // A control whose widget has gone must not be touched, hence the test of the guarded
        // pointer at the same index.
        if (d->widgets.at(i))
            d->bound.at(i)->unhookInput();
    }
    // The guarded copy is asked because the plain pointer in the config does not turn null when
    // the data source is destroyed.
    if (d->source) {
        for (BoundBase *b : std::as_const(d->bound))
            d->source->removeBoundControl(b);
    }
}

const DataFormConfig &DataForm::config() const { return d->c; }

// Tells whether a record is being added or edited. A null or closed record set counts as not
// editing, so callers may pass the result of rs() unchecked.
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
    // Set when a control takes over another type. The controls are then fed again, except during
    // an add or edit, where this would replace what the user has typed.
    bool changed = false;
    for (BoundBase *b : std::as_const(d->bound)) {
        // A negative type means that the record set does not know the field; the control then
        // handles its value as text.
        const int type = criteria::fieldType(r.get(), b->fieldName());
        if (b->takeFieldType(type < 0 ? FieldType::Text : type))
            changed = true;
    }
    // the first feed came before the types were known
    if (changed && !bfEdit(r.get()))
        d->c.dataSource->UpdateControls();
}

// Brings the whole form into line with the record set. The order is fixed: p_FormState switches
// the data sources off, p_CheckEditStatus switches the form's own one on again when browsing, and
// p_ReadOnly comes last because it takes back what the browsing state allowed.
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

// Zero paints the fields as inactive, any other value as usable: an empty set gives 0, a set of
// three records gives 1. The parameter is a reference but is only read; callers need a variable to
// pass.
void DataForm::p_FormState(short &ipMode)
{
    BusyPointer busy;
    const SystemColour colour = ipMode ? formcolours::windowBackground() : formcolours::inactiveBorder();
    step(kOops, QStringLiteral("p_FormState"), [&] {
        for (BoundBase *b : std::as_const(d->bound)) {
            if (b->takesFormColour() && !b->DataField().isEmpty())
                b->setBackColor(colour);
        }
    });
    step(kOops, QStringLiteral("p_FormState"), [&] {
        // All three are switched off here, and only the form's own source is switched on again, by
        // p_CheckEditStatus. A call to this method therefore has to be followed by that one.
        for (DataSource *s : {d->c.dataSource, d->c.styleSource, d->c.classSource}) {
            if (s)
                s->setEnabled(false);
        }
    });
}

// Derives commands and field states from the edit mode alone, so it is called after each operation
// that may have started or ended an edit.
void DataForm::p_CheckEditStatus()
{
    BusyPointer busy;
    const FormCommands &k = d->c.commands;
    bool editing = false;
    if (!step(kOops, QStringLiteral("p_CheckEditStatus"), [&] { editing = bfEdit(d->rs().get()); }))
        return;
    // An add or edit needs neither the record count nor the find facts, so this branch is complete
    // in itself and returns.
    if (editing) {
        step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
            d->apply(command::FormState::Editing);
            d->host().p_PlaymodeBtnDisable();
            if (d->c.dataSource)
                d->c.dataSource->setEnabled(false);
            d->showState(BoundBase::State::Edit);
        });
        emit stateChanged();
        return;
    }
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] { d->showState(BoundBase::State::Browse); });
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
        command::Facts facts;
        // Read before apply() switches the actions it depends on. Enter off and Exit on means that
        // find mode is active.
        facts.waitingForCriteria = !isOn(k.cmdSearchEnter) && isOn(k.cmdSearchExit);
        d->apply(command::FormState::Browsing, facts);
        if (d->c.dataSource)
            d->c.dataSource->setEnabled(true);
    });
    step(kOops, QStringLiteral("p_CheckEditStatus"), [&] {
        // Applied on top of Browsing, in a step of its own. A found set of three records gives
        // records and foundRecords both true; an empty one gives both false, whatever foundSet
        // says.
        command::Facts facts;
        facts.records = d->recordCount() > 0;
        facts.foundRecords = facts.records && isOn(k.cmdSearchExit) && d->foundSet;
        d->apply(command::FormState::BrowsingCounted, facts);
        d->host().p_PlaymodeBtnEnable();
    });
    emit stateChanged();
}

void DataForm::p_ReadOnly()
{
    BusyPointer busy;
    step(kOops, QStringLiteral("P_ReadOnly"), [&] {
        RecordsetPtr r = d->rs();
        if (!r || !r->isOpen())
            return;
        for (BoundBase *b : std::as_const(d->bound)) {
            // Controls without input or without a binding are passed over, which includes the
            // search boxes of find mode.
            if (!b->takesInput() || b->DataField().isEmpty())
                continue;
            const int i = r->fieldIndex(b->DataField());
            if (i < 0)
                continue;
            // Decided field by field, since a record set that can be written may still hold single
            // fields that cannot.
            if (!(r->Fields(i).Attributes() & dbUpdatableField)) {
                // A box of several lines stays readable, locked, as the browse state has it: a
                // disabled one draws its value in the disabled text colour on the read-only
                // grey, and on a catalogue that cannot be written that is every field.
                b->setBackColor(BoundBase::stateColour(BoundBase::State::Browse));
                b->setState(BoundBase::State::Browse);
            }
        }
        // Overlays the browsing state, so it has to run after p_CheckEditStatus.
        if (!r->Updatable())
            d->apply(command::FormState::ReadOnly);
    });
}

// Reads the whole record source again and leaves the first record current. Of the commands only
// Update and Find are worked out here; callers that need the full state call p_CheckDataForm
// afterwards.
void DataForm::p_RefreshData()
{
    BusyPointer busy;
    DataSource *ds = d->c.dataSource;
    if (!ds)
        return;
    const QString name = QStringLiteral("p_RefreshData");
    QString file;
    if (!step(kOops, name, [&] {
            // The callback of the config, where there is one, decides which catalogue is read;
            // otherwise the name the data source already has is kept.
            file = d->c.databaseName ? d->c.databaseName() : ds->DatabaseName();
            ds->setDatabaseName(file);
        }))
        return;
    if (file.isEmpty())
        return;  // the caller closes the window
    // Dropped before the reading starts, so a refresh that fails does not leave the form claiming
    // a found set.
    d->foundSet = false;
    d->menu(menu::DeleteFound, false);
    if (!step(kOops, name, [&] {
            ds->setRecordSource(d->c.recordSource);
            ds->Refresh();
        }))
        return;
    if (!rebindLookups(name))
        return;
    p_EditUpdate();
    step(kOops, name, [&] {
        RecordsetPtr r = d->rs();
        // With no records there is nothing to move to, so both moves are left out.
        if (r && r->RecordCount() > 0) {
            r->MoveLast();
            r->MoveFirst();
        }
    });
}

// The light update that runs on each change in a field: it touches only Update and Find and leaves
// colours and field states alone.
void DataForm::p_EditUpdate()
{
    const FormCommands &k = d->c.commands;
    step(kOops, QStringLiteral("p_EditUpdate"), [&] {
        const bool pending = bfEdit(d->rs().get());
        turn(k.cmdUpdate, pending);
        d->menu(menu::UpdateRecord, pending);
        // Find is offered in find mode with no record pending. Enter off, Exit on and Ignore off
        // gives true; with Ignore on, as when a found record is being edited, it gives false.
        const bool find = !isOn(k.cmdSearchEnter) && isOn(k.cmdSearchExit) && !isOn(k.cmdIgnore);
        turn(k.cmdSearch, find);
        d->menu(menu::FindRun, find);
    });
    emit stateChanged();
}

// Only the style and class lists are read again; the form's own record set and its position stay
// as they are.
void DataForm::p_BackFromSubForm()
{
    BusyPointer busy;
    rebindLookups(QStringLiteral("p_BackFromSubForm"));
}

// False only when the user aborts. A form without lookup sources has nothing to do and reports
// true.
bool DataForm::rebindLookups(const QString &name)
{
    DataSource *ds = d->c.dataSource;
    if (!ds || (!d->c.styleSource && !d->c.classSource))
        return true;
    // Holds the shared flag for the length of the method; the destructor clears it on the early
    // return as well.
    struct Refreshing {
        Refreshing() { shared().bRefreshingLookups = true; }
        ~Refreshing() { shared().bRefreshingLookups = false; }
    } refreshing;
    for (DataSource *lookup : {d->c.styleSource, d->c.classSource}) {
        if (!lookup)
            continue;
        if (!step(kOops, name, [&] {
                // The catalogue name has to be set first, so that Refresh reads the lists from the
                // same catalogue as the records.
                lookup->setDatabaseName(ds->DatabaseName());
                lookup->Refresh();
            }))
            return false;
    }
    return true;
}

// A choice from a list has the same effect on the commands as typing; neither argument plays a
// part.
void DataForm::cboFields_Click(short Index, short Area)
{
    (void)Index;
    (void)Area;
    p_EditUpdate();
}

// Returns the key to use, or 0 to refuse it. A field that the record set does not know lets the
// key through unchanged.
short DataForm::ifCheckKey(const QString &spField, short ipKeyAscii)
{
    const int type = criteria::fieldType(d->rs().get(), spField);
    if (type < 0)
        return ipKeyAscii;
    // the 16 bits are a character code: above 0x7FFF it is no negative number (no control key)
    const int code = static_cast<unsigned short>(ipKeyAscii);
    // A character such as 0xFF0C arrives in the short as -244 and is checked here as 65292.
    const int result = checkKeyForType(type, code, localeSeparators(QLocale()));
    if (result == 0)
        QApplication::beep();
    return short(result);
}

// Returns the message to show, or an empty string when there is no objection; that is also the
// answer for a missing record set or an unknown field. It uses the same default locale as the key
// check, so both judge separators alike.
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

void DataForm::command(void (DataForm::*cmd)())
{
    // These stay in use if the handler is not in the table.
    QString message = kOops;
    QString name;
    for (const command::FormCommand &t : command::kFormCommands) {
        if (t.command == cmd) {
            message = t.message ? QString::fromUtf8(t.message) : kOops;
            name = QString::fromLatin1(t.name);
        }
    }
    // The outer error box catches what a handler lets out of its own steps. Retry here runs the
    // whole handler again, not just the step that failed.
    runWithErrorBox(message, name, [&] { (this->*cmd)(); });
}

void DataForm::cmdAdd_Click()
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Einfügen");
    const QString n = QStringLiteral("cmdAdd_Click");
    DataSource *ds = d->c.dataSource;
    // Kept before anything moves, because the last step empties the caption and cmdIgnore_Click
    // needs the old text.
    if (!step(m, n, [&] { d->keptCaption = ds->Caption(); }))
        return;
    if (!step(m, n, [&] { d->open()->AddNew(); }))
        return;
    // Not zero, so the fields are painted as usable even when the set was empty until now. AddNew
    // has to come first, since p_CheckEditStatus reads the edit mode.
    short on = 1;
    p_FormState(on);
    p_CheckEditStatus();
    if (!step(m, n, [&] { d->focusFirst(); }))
        return;
    if (!step(m, n, [&] { d->listTab(false); }))
        return;
    // Comes last, so that a position text written during the earlier steps does not stay.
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
            // In find mode the caption ends in " EditMode FindMode", otherwise in " EditMode".
            d->caption(kAppName + QStringLiteral(" EditMode")
                       + (d->host().findModeShown() ? QStringLiteral(" FindMode") : QString()));
        }))
        return;
    if (!step(m, n, [&] {
            // Runs after p_CheckEditStatus has put the bound fields into the edit state, so that
            // the locks set here are the last word.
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
                // Reached only when UpdateRecord did not throw, so a failure answered with Ignore
                // leaves the flag false.
                saved = true;
            }
        }))
        return;
    if (saved && !step(m, n, [&] {
            RecordsetPtr r = d->open();
            // Goes to the record just stored, which matters most after an add. A negative value
            // means that there is no such record, and the position stays.
            if (r->LastModified() >= 0)
                r->setBookmark(r->LastModified());
        }))
        return;
    // The edit mode is asked again instead of saved, so the tab also opens when nothing was
    // pending.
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
            // Has to be read before CancelUpdate, which ends the add mode.
            dropNew = d->open()->EditMode() == EditModeValue::Add;
            if (dropNew)
                ds->setCaption(d->keptCaption);
        }))
        return;
    if (!step(m, n, [&] {
            // The change marks go first, so no control still counts as changed when the record is
            // dropped and the boxes are filled from the current record again.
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
    // The full check and not only the edit status: cancelling New on an empty set has to turn the
    // fields back to the inactive colour that cmdAdd_Click replaced.
    p_CheckDataForm();
    if (!step(m, n, [&] { d->listTab(true); }))
        return;
    step(m, n, [&] { d->browseCaption(); });
    emit stateChanged();
}

void DataForm::cmdDelete_Click()
{
    const QString text = QString::fromUtf8(d->texts().deleteQuestion);
    const QString title = QString::fromUtf8(d->texts().deleteTitle);
    // Any answer other than Yes leaves the record alone.
    if (prompts().message(text, Buttons::YesNo, Icon::Question, title) != Answer::Yes)
        return;
    BusyPointer busy;
    const QString m = QStringLiteral("Error on delete");
    const QString n = QStringLiteral("cmdDelete_Click");
    if (!step(m, n, [&] { d->open()->Delete(); }))
        return;
    if (!step(m, n, [&] {
            RecordsetPtr r = d->open();
            // Deleting the third of five records shows the second. Deleting the first runs into
            // BOF, and MoveFirst then shows the new first one. With no records left the set stays
            // at BOF, and p_CheckDataForm shows the form as empty.
            r->MovePrevious();
            if (r->BOF() && r->RecordCount() > 0)
                r->MoveFirst();
        }))
        return;
    p_CheckDataForm();
}

// The order matters: the state is worked out from the count of the set just read.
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

// Writes the position text into the data source's caption after each move, except while a run is
// active.
void DataForm::onReposition()
{
    if (d->host().runActive())
        return;
    DataSource *ds = d->c.dataSource;
    RecordsetPtr r = d->rs();
    const int n = r && r->isOpen() ? r->RecordCount() : 0;
    // AbsolutePosition counts from 0: position 0 in a set of twelve is shown as " Record: 1 of
    // 12".
    const int p = r && r->isOpen() ? r->AbsolutePosition() + 1 : 0;
    const QString record = QStringLiteral(" Record: ") + QString::number(p);
    QString text;
    if (!isOn(d->c.commands.cmdSearchExit)) {
        text = record + QStringLiteral(" of ") + QString::number(n);
    } else if (n == 0) {
        text = QStringLiteral("No entries found");
    } else if (n == 1) {
        text = record + QString::fromUtf8(d->texts().ofOneFound);
    } else {
        // The second of five found records in the main window reads " Record: 2 of 5 found
        // records".
        text = record + QStringLiteral(" of ") + QString::number(n) + QString::fromUtf8(d->texts().ofManyFound);
    }
    ds->setCaption(text);
}

// Returns whether the user was asked, not what was answered. The answer No is passed on through
// save, which may be null. Actions other than Unload, and a form whose Update command is off, are
// let through without a question.
bool DataForm::onValidate(int action, bool *save)
{
    if (d->host().runActive())
        return false;
    if (action != ValidateAction::Unload || !isOn(d->c.commands.cmdUpdate))
        return false;
    const QString title = QString::fromUtf8(d->texts().closeTitle);
    if (prompts().message(QStringLiteral("Data changed, save?"), Buttons::YesNo, Icon::Question, title)
        == Answer::Yes) {
        cmdUpdate_Click();
        d->menu(menu::UpdateRecord, true);
    } else if (save) {
        *save = false;
    }
    return true;
}

// Returns whether the window may close. Whether a save worked is judged by the edit mode
// afterwards, since cmdUpdate_Click reports no result.
bool DataForm::queryClose()
{
    if (d->host().runActive())
        return true;
    bool save = true;
    const bool asked = onValidate(ValidateAction::Unload, &save);
    // Fetched after the question, because answering Yes may have stored the record.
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
        // An engine error here is swallowed, so a cancel that fails does not keep the window open.
        r->CancelUpdate();
    } catch (const TvError &) {
    }
    return true;
}

bool DataForm::findModeActive() const { return isOn(d->c.commands.cmdSearchExit); }

bool DataForm::foundSetShown() const { return d->foundSet && findModeActive(); }

QString DataForm::statusText() const { return d->c.dataSource ? d->c.dataSource->Caption() : QString(); }

// The reading counterpart of Private::criteria(), for const callers.
QString DataForm::sFindCriteria() const
{
    const QString *shared = d->host().findCriteria();
    return shared ? *shared : d->findCriteria;
}

bool DataForm::listViewTabEnabled() const
{
    if (!d->c.tabs)
        return false;
    return d->c.tabs->isTabEnabled(d->c.listViewTab);
}

// ---- find mode -------------------------------------------------------------------------------

void DataForm::saveOrDrop()
{
    // Only Yes saves; any other answer takes the way of Cancel changes.
    if (prompts().message(QStringLiteral("Data changed, save?"), Buttons::YesNo, Icon::Question,
                          QStringLiteral("tuneVAULT32 Warning"))
        == Answer::Yes)
        cmdUpdate_Click();
    else
        cmdIgnore_Click();
}

void DataForm::cmdSearchEnter_Click()
{
    BusyPointer busy;
    const QString n = QStringLiteral("cmdSearchEnter_Click");
    const FormCommands &k = d->c.commands;
    DataSource *ds = d->c.dataSource;
    if (!step(kOops, n, [&] {
            d->foundSet = false;
            d->host().setFindModeShown(true);
            d->caption(kAppName + QStringLiteral(" FindMode"));
            d->host().p_PlaymodeBtnDisable();
        }))
        return;
    if (!step(kOops, n, [&] {
            // A pending change has to be settled here, while the fields are still bound; the next
            // step clears their values.
            if (isOn(k.cmdUpdate))
                saveOrDrop();
        }))
        return;
    // every bound field takes a search value
    if (!step(kOops, n, [&] {
            for (BoundBase *b : std::as_const(d->bound)) {
                if (!b->takesInput() || b->DataField().isEmpty())
                    continue;
                b->setBackColor(BoundBase::stateColour(BoundBase::State::Edit));
                // The name goes into the tag before the binding is emptied. findClauses() and
                // bindAgain() both depend on it.
                b->setTag(b->DataField());
                // Unbound before the value is cleared, so that the clearing does not act on the
                // field of the current record.
                b->setDataField(QString());
                b->clearValue();
                b->setDataChanged(false);
                b->setState(BoundBase::State::Edit);
            }
        }))
        return;
    // the fields of the table's indexes are shown as such
    const QString indexed = d->host().indexedTable();
    if (!indexed.isEmpty() && !step(kOops, n, [&] {
            DatabasePtr db = ds->Database();
            if (!db)
                return;
            const TableDef table = db->TableDefs(indexed);
            for (const IndexDef &index : table.Indexes) {
                for (const QString &field : index.Fields) {
                    for (BoundBase *b : std::as_const(d->bound)) {
                        // Compared with the tag because DataField is already empty; this step
                        // therefore has to follow the unbinding.
                        if (b->Tag().compare(field, Qt::CaseInsensitive) == 0)
                            b->setBackColor(formcolours::highlight3D());
                    }
                }
            }
        }))
        return;
    if (!step(kOops, n, [&] {
            // The data source is switched off while the boxes hold search values and not the
            // values of a record.
            ds->setEnabled(false);
            ds->setCaption(QString());
        }))
        return;
    // The search actions switched by this state are what the other methods read to recognise find
    // mode.
    if (!step(kOops, n, [&] { d->apply(command::FormState::FindEntered); }))
        return;
    step(kOops, n, [&] { d->listTab(false); });
    if (d->c.firstField)
        d->c.firstField->setFocus(Qt::OtherFocusReason);
    emit stateChanged();
}

void DataForm::cmdSearch_Click()
{
    BusyPointer busy;
    QString c;
    // the clauses, in control order; one that fails leaves find mode waiting for criteria
    if (runWithErrorBox(QStringLiteral("Fehler beim Suchen"), QStringLiteral("cmdSearch_Click"),
                        [&] { c = d->findClauses(); })
        != Answer::OK) {
        d->apply(command::FormState::FindFailed);
        emit stateChanged();
        return;
    }
    // Each clause ends in " And ", so the last four characters are cut: "A And B And " becomes "A
    // And B ". A text of three characters or fewer holds no clause, and the criteria of the last
    // find are used again.
    searchWith(c.size() > 3 ? c.left(c.size() - 4) : d->criteria());
}

// Runs a find with ready-made criteria, past the search boxes. A find mode already active is left
// first, so that the new one starts from the whole record source.
void DataForm::findByCriteria(const QString &criteria)
{
    if (findModeActive()) {
        cmdSearchExit_Click();
        if (findModeActive())
            return;  // leaving it failed, and said so
    }
    // The set shown is read again first: what the criteria name was counted from the catalogue
    // as it is now (the disks window's list), and songs another program stored since are found
    // too.
    p_RefreshData();
    cmdSearchEnter_Click();
    const FormCommands &k = d->c.commands;
    // Enter off and Exit on is the sign that find mode has started; anything else means that the
    // step was aborted.
    if (isOn(k.cmdSearchEnter) || !isOn(k.cmdSearchExit))
        return;  // find mode did not start, and said why
    searchWith(criteria);
}

void DataForm::searchWith(const QString &criteriaNow)
{
    BusyPointer busy;
    const QString m = QStringLiteral("Fehler beim Suchen");
    const QString n = QStringLiteral("cmdSearch_Click");
    DataSource *ds = d->c.dataSource;
    // A find that fails leaves no found set behind, whatever the answer in the error box: the
    // set shown stays, the boxes keep their search values unbound for correction, and find
    // mode waits for criteria again. Going on after the failed step would bind the search
    // values to the record shown and present the whole set as found.
    auto waitAgain = [&] {
        d->apply(command::FormState::FindFailed);
        emit stateChanged();
    };
    // A reference to the stored criteria. It is written only after the find has succeeded, so a
    // failed one keeps the last good text.
    QString &criteria = d->criteria();
    RecordsetPtr result;
    if (runWithErrorBox(m, n,
                        [&] {
                            RecordsetPtr r = d->open();
                            // The filter is set on the record set that is still shown, so the old
                            // one is put back if opening the result fails.
                            const QString before = r->Filter();
                            r->setFilter(criteriaNow);
                            try {
                                result = r->OpenRecordset();
                                if (result->RecordCount() > 0) {
                                    result->MoveLast();
                                    result->MoveFirst();
                                }
                            } catch (...) {
                                // The result may already be open when a move fails; it is dropped
                                // so that no half-read set is left.
                                result.reset();
                                r->setFilter(before);
                                throw;
                            }
                        })
        != Answer::OK) {
        waitAgain();
        return;
    }
    criteria = criteriaNow;
    // bound again; the tags keep the names, so find mode goes on
    if (!step(m, n, [&] {
            // Bound before the new set is put in, so the fields take their values from it.
            // foundSet has to be true before p_CheckDataForm, which reads it for the found
            // records' commands.
            d->bindAgain();
            ds->setRecordset(result);
            d->foundSet = true;
        }))
        return;
    p_CheckDataForm();
    // Laid over the browsing state that p_CheckDataForm has just applied, hence the order.
    if (!step(m, n, [&] { d->apply(command::FormState::FindDone); }))
        return;
    // The result text replaces the position text: five hits in the main window give "5 Records
    // found". The next move writes the position again.
    const int found = d->recordCount();
    if (found > 1) {
        ds->setCaption(QString::number(found) + QString::fromUtf8(d->texts().manyFound));
    } else if (found == 1) {
        ds->setCaption(QString::number(found) + QString::fromUtf8(d->texts().oneFound));
    } else {
        ds->setCaption(QStringLiteral(" "));
        prompts().message(QStringLiteral("No entries found"), Buttons::OK, Icon::Exclamation,
                          QStringLiteral("tuneVAULT32 Find"));
        // An empty result is not kept on show: leaving find mode reads the whole record source
        // again.
        cmdSearchExit_Click();
    }
    d->listTab(true);
    emit stateChanged();
}

void DataForm::cmdSearchExit_Click()
{
    BusyPointer busy;
    const QString n = QStringLiteral("cmdSearchExit_Click");
    if (!step(kOops, n, [&] {
            // Settled first, because the refresh further down replaces the record set that holds
            // the pending change.
            if (bfEdit(d->rs().get()))
                saveOrDrop();
        }))
        return;
    if (!step(kOops, n, [&] { d->bindAgain(); }))
        return;
    d->foundSet = false;
    if (!step(kOops, n, [&] {
            // Applied before the refresh, so the captions written while it moves through the
            // records are those of the whole set.
            d->apply(command::FormState::FindLeft);
            d->host().p_PlaymodeBtnEnable();
        }))
        return;
    p_RefreshData();
    p_CheckDataForm();
    step(kOops, n, [&] {
        d->listTab(true);
        // Cleared at the end together with the caption: a save or cancel at the start of this
        // method still writes " FindMode", which the plain name now replaces.
        d->host().setFindModeShown(false);
        d->caption(kAppName);
    });
    emit stateChanged();
}

}  // namespace tv
