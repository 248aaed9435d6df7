/*
 * Ties the controls of a data form to the fields of a record. In the input controls showValue puts
 * in a field's value and clears the changed flag, input by the user sets the flag, and boundValue
 * gives the value to store; criteriaClause turns the same contents into a search condition. The
 * navigator and the grid move the record set of their DataSource and follow its signals back.
 * Because feeding a control and typing in it can raise the same Qt signals, guard flags mark what
 * the program does itself, and new code that sets a text, an index or a row has to respect them.
 */
#include "boundwidgets.h"

#include "app/sharedvalues.h"
#include "catalogue/fieldtypes.h"
#include "catalogue/recordsetmodel.h"
#include "criteriaclauses.h"
#include "desktop/errorreport.h"
#include "fieldchecks.h"
#include "platform/tverror.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Two nulls are equal, and a null equals nothing else. Values that both read as numbers are
// compared as numbers, so the text "07" matches the integer 7; otherwise the texts must be the
// same, letter case included.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false;
    bool okB = false;
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}

// The role under which a lookup entry keeps the bookmark of its row. Qt::UserRole itself is taken:
// addItem stores the bound value there.
constexpr int kBookmarkRole = Qt::UserRole + 1;

// A move the user asks for (a navigator button, a row of the grid) runs inside an event
// handler: a failure (a changed field the record refuses, a catalogue that cannot be read) is
// reported in the error report box of the data forms, Retry moves again, and the record stays
// where it was otherwise. False when the move failed.
bool moveReported(DataSource *source, const std::function<void()> &move)
{
    const QString name = source->objectName().isEmpty() ? QStringLiteral("DataSource") : source->objectName();
    return runWithErrorBox(kOops, name + QStringLiteral("_Reposition"), move) == Answer::OK;
}

}  // namespace

// ---- BoundBase -------------------------------------------------------------------------------

void BoundBase::setState(State state) { widget()->setEnabled(state == State::Edit); }

SystemColour BoundBase::stateColour(State state)
{
    return state == State::Edit ? formcolours::windowBackground() : formcolours::inactiveBorder();
}

// The colour is kept as a system colour, not as a resolved QColor, so that applyBackColor can look
// it up again when the desktop's scheme changes.
void BoundBase::setBackColor(SystemColour color)
{
    m_backColor = color;
    applyBackColor();
}

void BoundBase::applyBackColor()
{
    const formcolours::Scheme &scheme = formcolours::current();
    const QColor background = scheme.background(m_backColor);
    const QColor text = scheme.text(m_backColor);
    // setPalette sends a palette change event straight back to the widget, which arrives in
    // followPalette; without this flag the two would call each other without end.
    m_applyingColours = true;
    for (QWidget *w : colouredWidgets()) {
        if (!w)
            continue;
        QPalette p = w->palette();
        // a field switched off for browsing stays as legible as a locked one
        const QColor label = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
        // The three groups get the same colours, so the state colour holds whether the window is
        // active or not and the control is enabled or not.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (auto role : backgroundRoles())
                p.setColor(group, role, roleBackground(role, background, text));
            for (auto role : textRoles())
                p.setColor(group, role, text);
            p.setColor(group, QPalette::WindowText, label);
        }
        w->setPalette(p);
    }
    m_applyingColours = false;
}

// A palette set on a widget holds finished colours and does not follow a new scheme by itself, so
// the control's colour is worked out again after a change that came from elsewhere.
void BoundBase::followPalette(const QEvent *event)
{
    if (m_applyingColours)
        return;
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyBackColor();
}

// ---- DataTextBox -----------------------------------------------------------------------------

DataTextBox::DataTextBox(Lines lines, QWidget *parent) : QWidget(parent), m_fieldType(FieldType::Text)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // One of m_plain and m_line is created and the other stays null; the methods below choose
    // their branch by testing m_plain.
    if (lines == Lines::Several) {
        m_plain = new QPlainTextEdit(this);
        m_plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_plain->setTabChangesFocus(true);
        layout->addWidget(m_plain);
        m_multiLine = true;
        // textChanged fires for text set by the program as well, so m_programSet has to tell the
        // two apart. The textEdited signal of a single line comes from the user's editing alone
        // and needs no such test.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_programSet)
                userEdited();
        });
    } else {
        m_line = new QLineEdit(this);
        layout->addWidget(m_line);
        connect(m_line, &QLineEdit::textEdited, this, [this] { userEdited(); });
    }
    QWidget *e = editor();
    // Focus given to the outer widget goes on to the editor inside it, which is where the event
    // filter watches for keys and focus changes.
    setFocusProxy(e);
    setFocusPolicy(Qt::StrongFocus);
    e->installEventFilter(this);
    if (m_plain)
        m_plain->viewport()->installEventFilter(this);
    applyBackColor();
}

DataTextBox::~DataTextBox() = default;

QWidget *DataTextBox::editor() const
{
    if (m_plain)
        return m_plain;
    return m_line;
}

// Zero or a negative length means no limit; 32767 is QLineEdit's own default. QPlainTextEdit knows
// no maximum, so text already in it is cut here, without setting the changed flag or emitting
// Change, and later edits are cut in userEdited.
void DataTextBox::setMaxLength(int length)
{
    m_maxLength = qMax(0, length);
    if (m_line)
        m_line->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
    else
        clipToMaxLength();
}

bool DataTextBox::Locked() const { return m_plain ? m_plain->isReadOnly() : m_line->isReadOnly(); }

void DataTextBox::setLocked(bool locked)
{
    if (m_plain)
        m_plain->setReadOnly(locked);
    else
        m_line->setReadOnly(locked);
}

QString DataTextBox::text() const { return m_plain ? m_plain->toPlainText() : m_line->text(); }

// Puts in a text on behalf of the program: the changed flag is not set and Change is not emitted.
// The guard gets its former value back rather than false, so that a call inside another guarded
// stretch does not end that one early.
void DataTextBox::setText(const QString &text)
{
    const bool was = m_programSet;
    m_programSet = true;
    if (m_plain) {
        m_plain->setPlainText(text);
    } else {
        // The limit is for typing: a longer value the program shows (a date in a long locale
        // form) is shown whole, and typing cannot make it longer.
        const int limit = m_maxLength > 0 ? m_maxLength : 32767;
        // The limit is raised before the text goes in, because QLineEdit would cut it otherwise.
        // With a limit of 10, a text of 14 characters makes it 14, and a following text of 8
        // characters brings it back to 10.
        m_line->setMaxLength(qMax(limit, int(text.size())));
        m_line->setText(text);
    }
    m_programSet = was;
}

void DataTextBox::selectAll()
{
    if (m_plain)
        m_plain->selectAll();
    else
        m_line->selectAll();
}

// The start of the selection or, with nothing selected, the place of the cursor. QLineEdit reports
// -1 as the selection start in that case, hence the separate question.
int DataTextBox::SelStart() const
{
    if (m_plain)
        return m_plain->textCursor().selectionStart();
    return m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
}

int DataTextBox::SelLength() const
{
    if (m_plain) {
        const QTextCursor c = m_plain->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    return int(m_line->selectedText().size());
}

// The order matters to those who listen to Change: by then the text is within its limit and the
// box already counts as changed.
void DataTextBox::userEdited()
{
    clipToMaxLength();
    setDataChanged(true);
    emit Change();
}

// Cuts a text of several lines that has grown past the limit, as a paste can make it. The end of
// the text is dropped, not the part put in: with a limit of 5, pasting "XY" after "ab" in "abcde"
// gives "abXYcde" and leaves "abXYc".
void DataTextBox::clipToMaxLength()
{
    if (!m_plain || m_maxLength <= 0)
        return;
    const QString t = m_plain->toPlainText();
    if (t.size() <= m_maxLength)
        return;
    const bool was = m_programSet;
    // setPlainText raises textChanged, which would lead through userEdited back into this method.
    m_programSet = true;
    QTextCursor c = m_plain->textCursor();
    const int pos = qMin(c.position(), m_maxLength);
    m_plain->setPlainText(t.left(m_maxLength));
    // setPlainText has moved the cursor to the start, so it goes back to where the user was
    // typing, or to the end of the cut text if that place is gone.
    c = m_plain->textCursor();
    c.setPosition(pos);
    m_plain->setTextCursor(c);
    m_programSet = was;
}

// Sees the events of the editor before the editor does. Returning true drops a key; focus and
// palette events are only observed and go on to the editor.
bool DataTextBox::eventFilter(QObject *watched, QEvent *event)
{
    if (m_plain && watched == m_plain->viewport())
        followPalette(event);
    if (watched == editor()) {
        followPalette(event);
        switch (event->type()) {
        // In a full box of several lines, codes below 32 such as Backspace still pass, and so does
        // typing over a selection, since it replaces text. Whatever gets too long that way, a line
        // break for instance, is cut afterwards by clipToMaxLength.
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString t = key->text();
            // Keys without text, such as the arrows, do not reach the filter, while Backspace (8)
            // and Enter (13) do. The filter gets the first character's code and drops the key by
            // returning 0; with another result the key goes on as typed, not replaced by that
            // result.
            if (!t.isEmpty() && m_keyFilter) {
                const int code = t.at(0).unicode();
                if (m_keyFilter(this, code) == 0)
                    return true;  // the key is dropped
            }
            // a box of several lines stops at its maximum length as a line does
            if (m_plain && m_maxLength > 0 && !t.isEmpty() && t.at(0).unicode() >= 32
                && !m_plain->textCursor().hasSelection() && m_plain->toPlainText().size() >= m_maxLength)
                return true;
            break;
        }
        case QEvent::FocusIn:
            focusCameBack();
            selectAll();
            break;
        case QEvent::FocusOut: {
            // Losing the focus to another window, a popup or the menu bar does not count as
            // leaving the box. The check is put off and a watch is started, because the focus may
            // go on from there to another control.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
                || reason == Qt::MenuBarFocusReason) {
                focusAwayForAMoment();
                break;
            }
            // The box is really left: a watch still running is ended first, so that it cannot ask
            // for the same check again.
            focusCameBack();
            checkLostFocus();
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataTextBox::checkLostFocus()
{
    // checked once the focus has arrived where it goes, so the check may take it back
    if (!m_lostFocus)
        return;
    // The handler may show a message, and the box may be gone when it returns, so self is tested
    // again after the call. m_lostFocus is tested a second time as well, because unhookInput may
    // have cleared it before the timer ran.
    QPointer<DataTextBox> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_lostFocus)
            return;
        self->m_lostFocus(self);
        // A check that took the focus back (after its message) selects the whole
        // text, so typing replaces it: while the window is not active again yet,
        // the box becomes its focus widget without a focus-in event, and a desktop
        // that hands the keys back without activating the window sends none.
        if (self && self->editor()->window()->focusWidget() == self->editor())
            self->selectAll();
    });
}

// Watches where the focus goes after the box lost it for the moment. If the user opens a menu and
// its entry puts the focus in another field of the window, the box sees no second focus-out event;
// the watch notices the new field and runs the check then. There is one watch at a time, as two
// would run the check twice.
void DataTextBox::focusAwayForAMoment()
{
    if (m_awayWatch)
        return;
    m_awayWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == editor()) {
            focusCameBack();
            return;
        }
        // Still away: the window has no focus, or a menu, popup or other window has it.
        if (!now || now->window() != editor()->window() || qobject_cast<QMenuBar *>(now))
            return;
        // From the menu bar (or on activation) to another control of the window: the box is
        // left now.
        focusCameBack();
        checkLostFocus();
    });
}

// Ends the watch, if there is one. It is also called when the box is left for good, and from
// within the watch itself.
void DataTextBox::focusCameBack()
{
    if (m_awayWatch)
        disconnect(m_awayWatch);
    m_awayWatch = {};
}

// A box of several lines draws on its viewport, which a desktop's change of scheme gives a
// palette of its own (the box's own palette then no longer reaches it): the viewport takes the
// colours as well, and a palette given to it is followed as the box's is.
QList<QWidget *> DataTextBox::colouredWidgets()
{
    if (m_plain)
        return {m_plain, m_plain->viewport()};
    return {m_line};
}

// The text is formatted for the field type known at this moment, so takeFieldType has to come
// before the value.
void DataTextBox::showValue(const QVariant &value)
{
    setText(displayText(value, m_fieldType));
    setDataChanged(false);
}

// An empty box gives null, not an empty text. Text and memo fields get the text as typed, so "007"
// keeps its zeros and blanks are not trimmed; for other types it is converted first.
QVariant DataTextBox::boundValue() const
{
    const QString t = text();
    if (t.isEmpty())
        return QVariant();
    if (m_fieldType == FieldType::Text || m_fieldType == FieldType::Memo)
        return t;
    if (const auto v = convertToFieldType(m_fieldType, t))
        return *v;
    return t;  // the engine refuses what does not fit its field
}

void DataTextBox::clearValue() { setText(QString()); }

// Outside editing a single line is disabled, while a box of several lines is only locked, so that
// its text can still be scrolled and selected. Going to Edit also lifts a lock set through
// setLocked.
void DataTextBox::setState(State state)
{
    if (state == State::Edit) {
        setEnabled(true);
        setLocked(false);
        return;
    }
    setEnabled(false);
    if (m_multiLine) {
        setEnabled(true);
        setLocked(true);
    }
}

// A box holding nothing but blanks sets no condition. The blanks around other text are passed on,
// and the field's type is taken from records, not from m_fieldType.
QString DataTextBox::criteriaClause(const Recordset *records) const
{
    const QString v = text();
    if (v.trimmed().isEmpty())
        return QString();
    return criteria::textClause(criteria::fieldType(records, m_tag), m_tag, v);
}

// Text already shown is not formatted again here; true tells the caller that the type has changed.
bool DataTextBox::takeFieldType(int type)
{
    if (m_fieldType == type)
        return false;
    m_fieldType = type;
    return true;
}

void DataTextBox::hookInput(QObject *context, const InputHooks &hooks)
{
    if (hooks.changed)
        connect(this, &DataTextBox::Change, context, hooks.changed);
    if (hooks.keyFilter)
        setKeyFilter([f = hooks.keyFilter](DataTextBox *box, int key) { return f(box, key); });
    // The text is read when the check runs, after the focus has moved, not at the moment the box
    // is left.
    if (hooks.lostFocus)
        setLostFocusHandler([f = hooks.lostFocus](DataTextBox *box) { f(box, box->text()); });
}

// Clears the two handlers that the box holds itself and that do not end with the context object.
// The connection to Change stays until the box or the context is destroyed.
void DataTextBox::unhookInput()
{
    setKeyFilter({});
    setLostFocusHandler({});
}

// ---- DataCheckBox ----------------------------------------------------------------------------

DataCheckBox::DataCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    // clicked is not emitted when the program sets the state, so showValue and clearValue do not
    // mark the box as changed.
    connect(this, &QCheckBox::clicked, this, [this] {
        setDataChanged(true);
        emit Change();
    });
    applyBackColor();
}

bool DataCheckBox::event(QEvent *event)
{
    // The base class goes first, so that the control's colours are laid over whatever it did with
    // the new palette.
    const bool done = QCheckBox::event(event);
    followPalette(event);
    return done;
}

int DataCheckBox::Value() const
{
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

// The value 2 greys the box and allows the third state; another value takes that state away again,
// 0 unticking the box and the rest ticking it. nextCheckState asks isTristate, so clicks can bring
// back the grey only after a 2.
void DataCheckBox::setValue(int value)
{
    if (value == 2) {
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
    } else {
        setTristate(false);
        setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
}

// A null is shown as unticked, not greyed, so feeding a record never allows the third state.
// boundValue then answers false for it, not null.
void DataCheckBox::showValue(const QVariant &value)
{
    setValue(!value.isNull() && value.toBool() ? 1 : 0);
    setDataChanged(false);
}

QVariant DataCheckBox::boundValue() const
{
    switch (checkState()) {
    case Qt::Checked: return true;
    case Qt::Unchecked: return false;
    default: return QVariant();
    }
}

// Greyed means "no condition" to criteriaClause, whereas an unticked box would ask for records
// whose field is 0.
void DataCheckBox::clearValue() { setValue(2); }

QString DataCheckBox::criteriaClause(const Recordset *records) const
{
    (void)records;
    if (Value() == 2)
        return QString();
    return criteria::clause(m_tag, QStringLiteral("="), QString::number(Value()));
}

void DataCheckBox::hookInput(QObject *context, const InputHooks &hooks)
{
    if (hooks.changed)
        connect(this, &DataCheckBox::Change, context, hooks.changed);
}

// A click ticks an unticked or greyed box and unticks a ticked one; while the third state is
// allowed (find mode) an unticked box goes back to greyed, so the user can take the
// condition back: greyed, ticked, unticked, greyed.
void DataCheckBox::nextCheckState()
{
    switch (checkState()) {
    case Qt::Unchecked: setCheckState(isTristate() ? Qt::PartiallyChecked : Qt::Checked); break;
    case Qt::Checked: setCheckState(Qt::Unchecked); break;
    case Qt::PartiallyChecked: setCheckState(Qt::Checked); break;
    }
}

// ---- DataLookupList --------------------------------------------------------------------------

DataLookupList::DataLookupList(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // currentIndexChanged fires for the program and the user alike and moves the lookup source.
    // activated comes only from the user, so it alone marks the list as changed; it also fires
    // when the entry already shown is picked again.
    connect(this, &QComboBox::currentIndexChanged, this, &DataLookupList::chosenChanged);
    connect(this, &QComboBox::activated, this, [this] {
        setDataChanged(true);
        emit Click();
    });
    applyBackColor();
}

bool DataLookupList::event(QEvent *event)
{
    const bool done = QComboBox::event(event);
    followPalette(event);
    return done;
}

DataLookupList::~DataLookupList() = default;

QColor DataLookupList::roleBackground(QPalette::ColorRole role, const QColor &background, const QColor &text) const
{
    return role == QPalette::Button ? formcolours::shadedFace(background, text) : background;
}

// The old source is disconnected first, so that its later changes cannot refill the list. A null
// source leaves the list empty.
void DataLookupList::setRowSource(DataSource *source)
{
    if (m_rowConnection)
        disconnect(m_rowConnection);
    m_rowSource = source;
    if (source)
        m_rowConnection = connect(source, &DataSource::recordsetChanged, this, &DataLookupList::reloadRows);
    reloadRows();
}

// Fills the list with one entry per row: the list field as text, the bound column as data, and the
// row's bookmark. Clearing the list, adding the first entry and selecting the bound one all change
// the index, and m_loading keeps chosenChanged from moving the lookup source meanwhile.
void DataLookupList::reloadRows()
{
    m_loading = true;
    clear();
    if (m_rowSource) {
        if (RecordsetPtr rs = m_rowSource->Recordset(); rs && rs->isOpen()) {
            const int list = rs->fieldIndex(m_listField);
            const int bound = rs->fieldIndex(m_boundColumn);
            const int n = rs->RecordCount();
            // Without the list field no entries are added. Without the bound column the entries
            // carry a null, which selectBound never matches.
            for (int pos = 0; pos < n && list >= 0; ++pos) {
                const QVector<QVariant> row = rs->rowValues(pos);
                const QVariant value = bound >= 0 && bound < row.size() ? row.at(bound) : QVariant();
                addItem(list < row.size() ? row.at(list).toString() : QString(), value);
                setItemData(count() - 1, rs->bookmarkAt(pos), kBookmarkRole);
            }
        }
    }
    // Looks up the value last fed by showValue, so a list that is filled after the record was
    // shown still comes to stand on the right entry.
    selectBound(m_fedValue);
    m_loading = false;
}

QVariant DataLookupList::BoundText() const
{
    const int i = currentIndex();
    return i >= 0 ? itemData(i) : QVariant();
}

// The first matching entry wins. A null, or a value that is not in the list, gives index -1:
// nothing is chosen, and BoundText is null.
void DataLookupList::selectBound(const QVariant &value)
{
    int found = -1;
    if (!value.isNull()) {
        for (int i = 0; i < count(); ++i) {
            if (sameValue(itemData(i), value)) {
                found = i;
                break;
            }
        }
    }
    setCurrentIndex(found);
}

void DataLookupList::chosenChanged(int index)
{
    // Index -1 has no bookmark to go to. shared().bRefreshingLookups lets other code hold off
    // these moves.
    if (m_loading || shared().bRefreshingLookups || index < 0 || !m_rowSource)
        return;
    // moves the lookup source to the chosen row; a failure on the way is of no consequence
    try {
        if (RecordsetPtr rs = m_rowSource->Recordset())
            rs->setBookmark(itemData(index, kBookmarkRole).toLongLong());
    } catch (...) {
    }
}

// The value is remembered for the next reloadRows. When the index changes, chosenChanged moves the
// lookup source along, so that source follows the record shown as well as the user's choice.
void DataLookupList::showValue(const QVariant &value)
{
    m_fedValue = value;
    selectBound(value);
    setDataChanged(false);
}

QVariant DataLookupList::boundValue() const { return BoundText(); }

void DataLookupList::clearValue()
{
    // Without this the next reloadRows would select the old value again.
    m_fedValue = QVariant();
    setCurrentIndex(-1);
}

// Turns the name shown into the key stored in the record: if "Jazz" is found in a lookup row whose
// bound column is 4, the clause asks for "4" in the field m_tag. The search runs on the lookup
// source's own record set and so moves its current record.
QString DataLookupList::criteriaClause(const Recordset *records) const
{
    const QString t = Text();
    RecordsetPtr lrs = m_rowSource ? m_rowSource->Recordset() : RecordsetPtr();
    if (t.isEmpty() || !lrs)
        return QString();
    const QString condition = criteria::lookupCondition(criteria::fieldType(lrs.get(), m_listField), m_listField, t);
    if (condition.isEmpty())
        return QString();
    lrs->FindFirst(condition);
    if (lrs->NoMatch())
        return QString();  // a name not in the list asks nothing
    return criteria::lookupClause(criteria::fieldType(records, m_tag), m_tag, lrs->Value(m_boundColumn).toString());
}

void DataLookupList::hookInput(QObject *context, const InputHooks &hooks)
{
    if (hooks.chosen)
        connect(this, &DataLookupList::Click, context, hooks.chosen);
}

// ---- DataLabel -------------------------------------------------------------------------------

DataLabel::DataLabel(QWidget *parent) : QLabel(parent) {}

// The value is kept beside its text, so that boundValue returns it with its own type and not as
// the text on show.
void DataLabel::showValue(const QVariant &value)
{
    m_value = value;
    setText(value.toString());
}

QVariant DataLabel::boundValue() const { return m_value; }

void DataLabel::clearValue()
{
    m_value = QVariant();
    setText(QString());
}

QString DataLabel::criteriaClause(const Recordset *records) const
{
    (void)records;
    return QString();
}

void DataLabel::hookInput(QObject *context, const InputHooks &hooks)
{
    (void)context;
    (void)hooks;
}

// ---- DataNavigator ---------------------------------------------------------------------------

DataNavigator::DataNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const char *faces[4] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(QString::fromLatin1(faces[i]));
        m_buttons[i]->setAutoRaise(false);
        // The faces stand in the order of four consecutive actions beginning with MoveFirst, so
        // ">" at i = 2 is MoveFirst + 2. button() does the same sum backwards; a change of order
        // has to be made in both.
        const int action = ValidateAction::MoveFirst + i;
        connect(m_buttons[i], &QToolButton::clicked, this, [this, action] {
            if (m_source)
                moveReported(m_source, [this, action] { m_source->navigate(action); });
        });
    }
    layout->addWidget(m_buttons[0]);
    layout->addWidget(m_buttons[1]);
    m_caption = new QLabel(this);
    m_caption->setFrameShape(QFrame::StyledPanel);
    m_caption->setMinimumWidth(200);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_buttons[2]);
    layout->addWidget(m_buttons[3]);
}

// The signals tell only of later changes, so follow() is called once at the end to show the
// present state. Without a source the caption is empty and the buttons are off.
void DataNavigator::setDataSource(DataSource *source)
{
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &DataSource::captionChanged, this, &DataNavigator::follow);
        m_connections << connect(source, &DataSource::enabledChanged, this, &DataNavigator::follow);
    }
    follow();
}

QString DataNavigator::captionText() const { return m_caption->text(); }

QToolButton *DataNavigator::button(int action) const
{
    const int i = action - ValidateAction::MoveFirst;
    return i >= 0 && i < 4 ? m_buttons[i] : nullptr;
}

void DataNavigator::follow()
{
    m_caption->setText(m_source ? m_source->Caption() : QString());
    const bool on = m_source && m_source->Enabled();
    for (QToolButton *b : m_buttons)
        b->setEnabled(on);
}

// ---- DataGrid --------------------------------------------------------------------------------

namespace {

// The catalogue's grid model with the window's columns: captions, alignment and, where a
// column has one, its own text for a value.
class GridModel : public RecordsetModel {
public:
    QList<DataGrid::Column> cols;

    void setGridColumns(const QList<DataGrid::Column> &columns)
    {
        // Set before setColumns, because displayValue and columnAlignment look up cols by number
        // as soon as a view asks about the new columns.
        cols = columns;
        QStringList fields;
        for (const DataGrid::Column &c : columns)
            fields << c.field;
        setColumns(fields);
        for (int i = 0; i < columns.size(); ++i)
            setHeaderCaption(i, columns.at(i).caption);
    }

protected:
    QVariant displayValue(int column, const QVariant &value) const override
    {
        if (column >= 0 && column < cols.size() && cols.at(column).format)
            return cols.at(column).format(value);
        return RecordsetModel::displayValue(column, value);
    }
    Qt::Alignment columnAlignment(int column) const override
    {
        const bool right = column >= 0 && column < cols.size() && cols.at(column).rightAligned;
        return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
};

}  // namespace

struct DataGrid::Private {
    GridModel model;
    QPointer<DataSource> source;
    QList<QMetaObject::Connection> connections;
    // True while the grid sets its current row itself, so that this is not taken for the user
    // choosing a row and moving the record.
    bool following = false;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), d(new Private)
{
    // Has to come before the connection to selectionModel() below: setModel gives the view a new
    // selection model, and a connection to the former one would not hear its rows change.
    setModel(&d->model);
    // Rows the catalogue could not give are said in the data forms' error box; Retry reads
    // them again.
    connect(&d->model, &RecordsetModel::readFailed, this, [this](int number, const QString &description) {
        const QString name = d->source && !d->source->objectName().isEmpty() ? d->source->objectName()
                                                                             : QStringLiteral("DataSource");
        if (ShowErrorBox(kOops, name + QStringLiteral("_Reposition"), TvError(number, description)) == Answer::Retry)
            d->model.refresh();
    });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (d->following || !current.isValid() || !d->source)
            return;
        const int row = current.row();
        // When the move fails, the view already stands on the new row while the record set does
        // not. Reposition is then emitted from the event loop, once the view is done with its own
        // change, and the grid's follow step puts the row back; other listeners of the source hear
        // that signal too.
        const bool moved = moveReported(d->source, [this, row] {
            // Asked for inside the move, because Retry runs it again and the source may have
            // another record set by then.
            RecordsetPtr rs = d->source->Recordset();
            if (rs && rs->AbsolutePosition() != row)
                rs->setAbsolutePosition(row);
        });
        // the grid shows the record that stayed current
        if (!moved && d->source)
            QTimer::singleShot(0, d->source.data(), [s = d->source] {
                if (s)
                    emit s->Reposition();
            });
    });
}

DataGrid::~DataGrid()
{
    // The model lives inside d, and the base class's destructor runs after this one, so the view
    // lets go of the model before d is deleted.
    setModel(nullptr);
    delete d;
}

void DataGrid::setDataSource(DataSource *source, const QList<Column> &columns)
{
    for (const auto &c : d->connections)
        disconnect(c);
    d->connections.clear();
    d->source = source;
    d->model.setDataSource(source);
    d->model.setGridColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        setColumnHidden(i, !columns.at(i).visible);
    if (!source)
        return;
    // the current row follows the current record and is scrolled into view
    auto follow = [this] {
        RecordsetPtr rs = d->source ? d->source->Recordset() : RecordsetPtr();
        const int pos = rs && rs->isOpen() ? rs->AbsolutePosition() : -1;
        d->following = true;
        if (pos >= 0 && pos < d->model.rowCount()) {
            // a view does not scroll to a cell of a hidden column (the first columns are)
            int column = currentIndex().isValid() ? currentIndex().column() : -1;
            // The user's column is kept while it is visible. With columns 0 and 1 hidden and no
            // current cell, column 2 is taken if it stands first among the visible ones; if all
            // are hidden, firstShownColumn gives -1 and qMax makes it 0.
            if (column < 0 || isColumnHidden(column))
                column = firstShownColumn();
            const QModelIndex index = d->model.index(pos, qMax(column, 0));
            setCurrentIndex(index);
            scrollTo(index);
        } else {
            selectionModel()->clearCurrentIndex();
        }
        d->following = false;
    };
    // The model is refreshed first, since follow compares the record's position with the model's
    // row count. Nothing is followed at the time of connecting: the row is set with the source's
    // next Reposition.
    d->connections << connect(source, &DataSource::Reposition, this, [this, follow] {
        // a record saved by an edit changes values without changing rows
        d->model.refresh();
        follow();
    });
}

int DataGrid::firstShownColumn() const
{
    const QHeaderView *header = horizontalHeader();
    // Goes by the order on screen, which differs from the model's once columns have been moved,
    // but returns the model's column number.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!isColumnHidden(logical))
            return logical;
    }
    return -1;
}

void DataGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // a record reached while the grid was out of sight (the other tab) comes into view now,
    // once the grid has its size
    QTimer::singleShot(0, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
}

DataSource *DataGrid::dataSource() const { return d->source; }

const QList<DataGrid::Column> &DataGrid::columns() const { return d->model.cols; }

QString DataGrid::cellText(int row, int column) const { return d->model.index(row, column).data().toString(); }

// ---- bindButton ------------------------------------------------------------------------------

void bindButton(QAbstractButton *button, QAction *action, bool followVisible)
{
    if (!button || !action)
        return;
    QPointer<QAbstractButton> b(button);
    auto follow = [b, action, followVisible] {
        if (!b)
            return;
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
        if (followVisible)
            b->setVisible(action->isVisible());
    };
    // Called once by hand, because the action's signals report only later changes.
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(action, &QAction::enabledChanged, button, follow);
    // The click goes through the action, so whatever is connected to the action runs the same way
    // from a menu and from the button.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

}  // namespace tv
