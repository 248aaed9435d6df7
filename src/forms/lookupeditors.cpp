/*
 * Builds a small modal window for maintaining one lookup list, with the differences between the
 * two lists held in a table row. The constructor makes the data source and one action per command,
 * binds widgets to them and hands everything to a DataForm, which does the record work. A caller
 * uses showModal, which loads the records through Form_Load before it enters the modal loop.
 * closeForm, reject and the title bar all end in closeEvent, where the form may refuse and the
 * callback runs. m_unloaded is shared between loading and closing, so that the callback runs at
 * most once per load.
 */
#include "lookupeditors.h"

#include "catalogue/fieldnames.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// What tells the two editors apart.
struct EditorDef {
    const char *title;
    const char *sourceName;  // the data source's object name
    const char *recordSource;
    const char *caption;       // the name's label
    const char *field;         // the name's field
    const char *findTexts[3];  // Find activate, Find, Find cancel
    bool findMode;             // the find buttons are shown and follow their commands
    bool listView;             // the single view and a list view on tabs
    bool idLabel;              // the record's ID in a hidden label (lblFieldsCount(0))
};
const EditorDef kStyleEditor = {
    "tuneVAULT32 Style",
    "datqryStyle",
    tablename::qryStyle.data(),
    "Style:",
    fieldname::STYLE.data(),
    {"Find &activate", "&Find", "Find cancel"},
    true,
    true,
    false,
};
const EditorDef kClassEditor = {
    "tuneVAULT32 Class",
    "datqryClass",
    tablename::qryClass.data(),
    "Class:",
    fieldname::CLASS.data(),
    {"Suchen &aktivieren", "&Suchen", "Suchen aufheben"},
    false,
    false,
    true,
};

// The record commands, in the order the buttons are made: the command, its object name and
// text. The three find commands take their texts from the editor's EditorDef.
struct CommandDef {
    // A pointer to member, so one loop can fill the FormCommands and the layout code can pick
    // actions from it by table.
    QAction *FormCommands::*command;
    const char *name;
    const char *text;
};
// A null text takes the next entry of findTexts, so the null rows must stay three and in the order
// Find activate, Find, Find cancel; a fourth would read past the array.
const CommandDef kCommands[] = {
    {&FormCommands::cmdAdd, "cmdAdd", "&New"},          {&FormCommands::cmdEdit, "cmdEdit", "&Edit"},
    {&FormCommands::cmdUpdate, "cmdUpdate", "&Save"},   {&FormCommands::cmdIgnore, "cmdIgnore", "&Cancel"},
    {&FormCommands::cmdDelete, "cmdDelete", "&Delete"}, {&FormCommands::cmdRefresh, "cmdRefresh", "&Refresh"},
    {&FormCommands::cmdCancel, "cmdCancel", "&Back"},   {&FormCommands::cmdSearchEnter, "cmdSearchEnter", nullptr},
    {&FormCommands::cmdSearch, "cmdSearch", nullptr},   {&FormCommands::cmdSearchExit, "cmdSearchExit", nullptr},
};

// The bottom row: New, Edit, Save, Cancel, Delete, Refresh from the left, Back at the right.
QAction *FormCommands::*const kRowLeft[] = {&FormCommands::cmdAdd,    &FormCommands::cmdEdit,
                                            &FormCommands::cmdUpdate, &FormCommands::cmdIgnore,
                                            &FormCommands::cmdDelete, &FormCommands::cmdRefresh};
// The find buttons, in a column at the right of the single view.
QAction *FormCommands::*const kFindColumn[] = {&FormCommands::cmdSearchEnter, &FormCommands::cmdSearch,
                                               &FormCommands::cmdSearchExit};

}  // namespace

LookupEditor::LookupEditor(FormKind kind, QWidget *parent, std::function<QString()> databaseName,
                           std::function<void()> backFromSubForm)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_kind(kind), m_back(std::move(backFromSubForm))
{
    const EditorDef &def = kind == FormKind::StyleEditor ? kStyleEditor : kClassEditor;
    setWindowTitle(QString::fromLatin1(def.title));
    setModal(true);

    m_source = new DataSource(this);
    m_source->setObjectName(QString::fromLatin1(def.sourceName));

    FormCommands k;
    int find = 0;
    for (const CommandDef &c : kCommands) {
        // The counter moves only on null texts: cmdSearchEnter gets findTexts[0], cmdSearch [1]
        // and cmdSearchExit [2].
        const char *text = c.text ? c.text : def.findTexts[find++];
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(c.name));
        k.*c.command = a;
    }

    QList<BoundBase *> controls;
    // Both build calls must come before the config is filled: they set m_txt, m_idLabel, m_tabs
    // and m_grid, and the config copies those pointers as they are then.
    QWidget *single = buildSingleView(def.caption, def.field, def.idLabel, def.findMode, k, controls);
    buildFrame(single, def.listView ? def.field : nullptr, k);

    DataFormConfig config;
    config.kind = kind;
    config.window = this;
    config.dataSource = m_source;
    config.recordSource = QString::fromLatin1(def.recordSource);
    config.controls = controls;
    config.firstField = m_txt;
    config.tabs = m_tabs;
    // The list view is the second tab buildFrame adds, hence index 1. In the Class editor tabs and
    // grid are null.
    config.listViewTab = 1;
    config.grid = m_grid;
    config.commands = k;
    config.host = this;
    config.databaseName = std::move(databaseName);
    m_form = std::make_unique<DataForm>(std::move(config), this);
}

void LookupEditor::buildFrame(QWidget *single, const char *listField, const FormCommands &k)
{
    auto *outer = new QVBoxLayout(this);
    // Keeps the window at the size its layout asks for, so the user can't resize it and the
    // minimum sizes of the grid and text box decide how large it gets.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    if (listField) {
        m_tabs = new QTabWidget(this);
        m_tabs->setObjectName(QStringLiteral("tabAnsicht"));
        m_tabs->addTab(single, QStringLiteral("Single View"));
        m_grid = new DataGrid(this);
        m_grid->setObjectName(QStringLiteral("grdTable"));
        const QString field = QString::fromLatin1(listField);
        m_grid->setDataSource(m_source,
                              {{field, field, true, false, {}}, {QStringLiteral("ID"), fieldname::ID, true, true, {}}});
        m_grid->setMinimumSize(360, 200);
        m_tabs->addTab(m_grid, QStringLiteral("List View"));
        outer->addWidget(m_tabs);
    } else {
        outer->addWidget(single);
    }
    auto *row = new QHBoxLayout;
    for (QAction *FormCommands::*command : kRowLeft)
        row->addWidget(commandButton(k.*command, true));
    row->addStretch();
    row->addWidget(commandButton(k.cmdCancel, true));
    outer->addLayout(row);

    m_nav = new DataNavigator(this);
    m_nav->setDataSource(m_source);
    outer->addWidget(m_nav);
}

QWidget *LookupEditor::buildSingleView(const char *caption, const char *field, bool idLabel, bool findMode,
                                       const FormCommands &k, QList<BoundBase *> &controls)
{
    // the name, and the find buttons in a column at the right
    auto *single = new QWidget(this);
    auto *grid = new QGridLayout(single);
    auto *label = new QLabel(QString::fromLatin1(caption), single);
    m_txt = new DataTextBox(DataTextBox::Lines::One, single);
    m_txt->setObjectName(QStringLiteral("txtFields1"));
    m_txt->setIndex(1);
    m_txt->setDataField(QString::fromLatin1(field));
    m_txt->setMaxLength(50);
    m_txt->setMinimumWidth(260);
    label->setBuddy(m_txt);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_txt, 1, 0);
    controls << m_txt;
    if (idLabel) {
        auto *idCaption = new QLabel(QStringLiteral("ID:"), single);
        m_idLabel = new DataLabel(single);
        m_idLabel->setObjectName(QStringLiteral("lblFieldsCount0"));
        m_idLabel->setIndex(0);
        m_idLabel->setDataField(fieldname::ID);
        // Hidden explicitly, so both stay hidden when the window is shown, while the label remains
        // in controls as a bound field.
        idCaption->hide();
        m_idLabel->hide();
        grid->addWidget(idCaption, 2, 0);
        grid->addWidget(m_idLabel, 3, 0);
        controls << m_idLabel;
    }
    auto *findColumn = new QVBoxLayout;
    for (QAction *FormCommands::*command : kFindColumn) {
        // commandButton makes the button a child of the window; it is moved onto the single view
        // so that it belongs to that tab page.
        QPushButton *b = commandButton(k.*command, findMode);
        b->setParent(single);
        findColumn->addWidget(b);
        if (!findMode)
            b->hide();  // the Class editor offers no find mode
    }
    findColumn->addStretch();
    // Spans rows 0 to 3, beside the name and the ID rows; the stretch in row 4 takes spare height,
    // so the fields stay at the top.
    grid->addLayout(findColumn, 0, 1, 4, 1);
    grid->setRowStretch(4, 1);
    return single;
}

QPushButton *LookupEditor::commandButton(QAction *action, bool followVisible)
{
    auto *b = new QPushButton(this);
    b->setObjectName(action->objectName());
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the text box
    // would then press one of them.
    b->setAutoDefault(false);
    bindButton(b, action, followVisible);
    m_buttons << b;
    return b;
}

LookupEditor::~LookupEditor()
{
    // The form goes first, while the source, the widgets and this host still exist. The grid and
    // navigator are then detached, because the source is a child of the window like them and could
    // be deleted before them.
    m_form.reset();
    if (m_grid)
        m_grid->setDataSource(nullptr, {});
    m_nav->setDataSource(nullptr);
}

bool LookupEditor::Form_Load()
{
    // Allows the window to be loaded again after a close; left true, closeEvent would skip both
    // the form's question and the callback.
    m_unloaded = false;
    bool loaded = false;
    {
        BusyPointer busy;
        runWithErrorBox(kOops, QStringLiteral("Form_Load"), [&] {
            m_form->p_RefreshData();
            if (m_source->DatabaseName().isEmpty())
                return;  // the user gave up choosing the catalogue: the window closes again
            m_form->p_CheckDataForm();
            loaded = true;
        });
    }
    // Only a missing catalogue closes the window. If loading fails with a catalogue name set, the
    // error box has been shown and the result is still true, so the window opens.
    if (!loaded && m_source->DatabaseName().isEmpty()) {
        m_unloaded = true;  // nothing was opened, nothing to give back
        QDialog::done(QDialog::Rejected);
        return false;
    }
    return true;
}

int LookupEditor::showModal()
{
    // Rejected is also what closeEvent passes on, so the result does not tell a missing catalogue
    // from an ordinary close.
    if (!Form_Load())
        return QDialog::Rejected;
    return exec();
}

QPushButton *LookupEditor::button(const QString &name) const
{
    // Finds hidden buttons too, such as the find buttons of the Class editor; an unknown name
    // gives null.
    for (QPushButton *b : m_buttons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void LookupEditor::closeForm() { close(); }

// QDialog calls this for Escape and would hide the window without a close event; close() makes
// sure the form is asked first.
void LookupEditor::reject() { close(); }

void LookupEditor::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded) {
        if (!m_form->queryClose()) {
            event->ignore();
            return;
        }
        // Set before the callback, so a further close arriving during it neither asks the form nor
        // calls back again.
        m_unloaded = true;
        // the main window's lists show what was changed here
        if (m_back)
            m_back();
    }
    event->accept();
    // Ends the modal loop. Calling reject() here would lead back into close().
    QDialog::done(QDialog::Rejected);
}

frmqryStyle::frmqryStyle(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm)
    : LookupEditor(FormKind::StyleEditor, parent, std::move(databaseName), std::move(backFromSubForm))
{
    setObjectName(QStringLiteral("frmqryStyle"));
}

// The ClassEditor kind selects kClassEditor, so grdTable() and tabAnsicht() return null here while
// lblFieldsCount0() is set.
frmqryClass::frmqryClass(QWidget *parent, std::function<QString()> databaseName, std::function<void()> backFromSubForm)
    : LookupEditor(FormKind::ClassEditor, parent, std::move(databaseName), std::move(backFromSubForm))
{
    setObjectName(QStringLiteral("frmqryClass"));
}

}  // namespace tv
