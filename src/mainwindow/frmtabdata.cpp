#include "frmtabdata.h"

#include "app/programfolder.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "app/windowplace.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "catalogue/fieldnames.h"
#include "catalogue/privateindex.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"
#include "desktop/programicon.h"
#include "desktop/qtprompts.h"
#include "desktop/startup.h"
#include "forms/boundwidgets.h"
#include "forms/commandtable.h"
#include "forms/criteriaclauses.h"
#include "forms/lookupeditors.h"
#include "forms/menuindex.h"
#include "platform/tverror.h"
#include "frmdisks.h"
#include "statusbar.h"
#include "toolbaricons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tv {

// The strips of the single view, from the top (see kStrips).
enum class SingleViewStrip : int { Title, Artist, Lists, Comment, File, Facts, Copyright, Hidden };

namespace {

// Opens the file read-only and reads the definitions of the tables the window shows: throws
// TvError for a file that is no catalogue of this program, or whose schema cannot be read.
// Nothing is written to the file.
void checkCatalogueFile(const QString &path)
{
    DatabasePtr db = Database::open(path, true);
    for (const QLatin1StringView table : {tablename::tabData, tablename::tabStyle, tablename::tabClass})
        db->TableDefs(table);
    db->Close();
}

// The menu bar, title by title: index, caption, shortcut; separators have no caption.
struct MenuEntryDef {
    int index;
    const char *caption;  // nullptr: separator
    const char *shortcut;
};

const MenuEntryDef kFileEntries[] = {
    {menu::FileNewCatalogue, "&New catalogue…", nullptr},
    {menu::FileOpenCatalogue, "&Open catalogue…", nullptr},
    {menu::FileBackupCatalogue, "&Back up catalogue…", nullptr},
    {menu::FileSeparator0, nullptr, nullptr},
    {menu::FileCopy, "&Copy file (no database action)", nullptr},
    {menu::FileMove, "&Move file and database entry", nullptr},
    {menu::FileRename, "&Rename file and database entry", nullptr},
    {menu::FileDelete, "&Delete file and database entry", nullptr},
    {menu::FileSeparator1, nullptr, nullptr},
    {menu::FileExportFound, "Export found records…", nullptr},
    {menu::FileSeparator2, nullptr, nullptr},
    {menu::FileExit, "E&xit", nullptr},
};
const MenuEntryDef kEditEntries[] = {
    {menu::NewRecord, "Ne&w Record", "Ctrl+N"},
    {menu::ScanFiles, "&Scan for Midi-Files", "Ctrl+O"},
    {menu::EditSeparator1, nullptr, nullptr},
    {menu::EditRecord, "&Edit Record", "F2"},
    {menu::UndoEdit, "&Undo Edit", "Ctrl+Z"},
    {menu::UpdateRecord, "U&pdate Record", "Ctrl+S"},
    {menu::CopyRecord, "&Copy Record to Clipboard", "Ctrl+C"},
    {menu::EditSeparator2, nullptr, nullptr},
    {menu::DeleteRecord, "&Delete Record", "Shift+Del"},
    {menu::EditSeparator3, nullptr, nullptr},
    {menu::FindActivate, "&Acivate FindMode", "F3"},
    {menu::FindRun, "&Run find", "Ctrl+F"},
    {menu::CopyFound, "Copy all/selected records to clipboard", nullptr},
    {menu::DeleteFound, "Delete all/selected records", nullptr},
    {menu::FindDeactivate, "Deac&tivate FindMode", "Ctrl+F3"},
};
const MenuEntryDef kOptionsEntries[] = {
    {menu::Configuration, "&Configuration", nullptr},
    {menu::ViewLogfile, "&View logfile", nullptr},
    {menu::OptionsSeparator1, nullptr, nullptr},
    {menu::CompactCatalogue, "&Repair and compact tuneVAULT32", "Ctrl+R"},
    {menu::OptionsSeparator2, nullptr, nullptr},
    {menu::UpdateMidiInfo, "Update &Midi-Info", "Ctrl+U"},
    {menu::CompareFiles, "Compare Files / tuneVAULT32", nullptr},
    {menu::OptionsSeparator3, nullptr, nullptr},
    {menu::DiskList, "&Disks…", nullptr},
};
const MenuEntryDef kHelpEntries[] = {
    {menu::HelpContents, "&Help Contents", "F1"},
    {menu::HelpSearch, "&Search for help on...", nullptr},
    {menu::HelpSeparator, nullptr, nullptr},
    {menu::About, "&About", nullptr},
};

// Disabled at start; hidden and disabled at start.
const int kDisabledAtStart[] = {menu::UndoEdit,    menu::UpdateRecord,   menu::FindRun,   menu::CopyFound,
                                menu::DeleteFound, menu::FindDeactivate, menu::HelpSearch};
const int kHiddenAtStart[] = {menu::CopyFound, menu::HelpSearch};

// The toolbar: key, tool tip, check button; Key::None is a separator.
struct ToolbarDef {
    toolbar::Key key;
    const char *tip;
    bool check;
};
const ToolbarDef kToolbar[] = {
    {toolbar::Key::Open, "New record", false},
    {toolbar::Key::Scan, "Scan for midifiles", false},
    {toolbar::Key::None, nullptr, false},
    {toolbar::Key::Find, "Find mode", false},
    {toolbar::Key::Sort, "Toggle sort-mode asc/desc", true},
    {toolbar::Key::None, nullptr, false},
    {toolbar::Key::Sequenzer, "Load current file in sequencer", false},
    {toolbar::Key::Mixer, "Mixer", false},
    {toolbar::Key::Config, "Configure tuneVAULT32", false},
    {toolbar::Key::ViewLyrics, "View lyrics", false},
    {toolbar::Key::TogglePlayMode, "Play-mode on/off", true},
    {toolbar::Key::None, nullptr, false},
    {toolbar::Key::Exit, "Exit tuneVAULT32", false},
};

// The single view is laid out in strips: the title, the artist with the lyrics box and the
// two lookup lists on the left, beside the comment; under the divider the file with its
// disk, the MIDI facts and the copyright notice, each across the whole width. Every control
// has its label above it.
using Strip = SingleViewStrip;

// A strip's spacing between its cells, and the pixels a box's least width adds to its
// digits.
struct StripDef {
    Strip strip;
    int spacing;
    int padding;
};
const StripDef kStrips[] = {
    {Strip::Title, 12, 14}, {Strip::Artist, 12, 14}, {Strip::Lists, 12, 14},
    {Strip::File, 12, 14},  {Strip::Facts, 6, 10},   {Strip::Copyright, 12, 14},
};

// The text boxes of the single view, in control creation order (the tab order): index,
// label caption, bound field, maximum length (0: no limit), strip, share of the strip's
// width, least width in digits (0: what the box needs). The MIDI facts are each as wide as
// their usual values; their row sets the window's least width, so at 2x on a small screen
// the window still fits.
struct FieldDefRow {
    int index;
    const char *label;
    const char *field;
    int maxLength;
    Strip strip;
    int share;
    int digits;
};
const FieldDefRow kTextFields[] = {
    {0, "Title:", fieldname::Title.data(), 255, Strip::Title, 1, 30},
    {2, "Artist:", fieldname::Author.data(), 255, Strip::Artist, 1, 0},
    // the text forms of style and class, hidden
    {5, "Style:", fieldname::Style.data(), 255, Strip::Hidden, 0, 0},
    {6, "Class:", fieldname::Class.data(), 255, Strip::Hidden, 0, 0},
    {7, "Comment:", fieldname::Comments.data(), 0, Strip::Comment, 0, 0},
    // Paths are kept up to the platform's limit.
    {8, "LongName:", fieldname::LongName.data(), 4096, Strip::File, 4, 0},
    {9, "File Size:", fieldname::FileSize.data(), 11, Strip::Facts, 10, 10},
    {10, "Date:", fieldname::LastDate.data(), 19, Strip::Facts, 17, 17},
    {11, "Tempo:", fieldname::Tempo.data(), 6, Strip::Facts, 5, 5},
    {12, "Ppqn:", fieldname::Length.data(), 11, Strip::Facts, 8, 8},
    {13, "Tracks:", fieldname::NumberOfTracks.data(), 6, Strip::Facts, 5, 5},
    {14, "Format:", fieldname::MidiFormat.data(), 6, Strip::Facts, 5, 5},
    {15, "Key Sign:", fieldname::KeySign.data(), 255, Strip::Facts, 10, 10},
    {16, "Time Sign:", fieldname::TimeSign.data(), 255, Strip::Facts, 7, 7},
    {17, "Time:", fieldname::LengthTime.data(), 19, Strip::Facts, 8, 8},
    {18, "CopyrightNotice:", fieldname::CopyrightNotice.data(), 255, Strip::Copyright, 1, 0},
    {19, "Disk-Volume:", fieldname::DiskVolume.data(), 255, Strip::File, 1, 14},
};

// The lyrics check box (chkFields(1), beside the artist, centred under its label).
const FieldDefRow kLyricsField = {1, "Lyrics:", fieldname::Lyrics.data(), 0, Strip::Artist, 0, 0};

// The lookup lists cboFields(index) with their label's index, in creation order: bound field,
// the lookup table's list field (its bound column is ID), and the column of the lists' strip
// (class left, style right). The "..." button beside each opens its editor.
struct LookupDefRow {
    int index;
    int labelIndex;
    const char *label;
    const char *field;
    const char *listField;
    int column;
};
const LookupDefRow kLookupFields[] = {
    {0, 3, "Style:", fieldname::StyleID.data(), fieldname::STYLE.data(), 1},
    {1, 4, "Class:", fieldname::ClassID.data(), fieldname::CLASS.data(), 0},
};

// The list view's columns: caption, field, shown, right-aligned, and the usual width of the
// values in digits (the caption may ask for more). Lyrics shows "Yes" and "No".
struct ColumnDefRow {
    const char *caption;
    const char *field;
    bool shown;
    bool right;
    int digits;
};
const ColumnDefRow kListColumns[] = {
    {"Volume", fieldname::DiskVolume.data(), false, true, 6},
    {"PfadFileName", fieldname::PfadFileName.data(), false, false, 6},
    {"LongName", fieldname::LongName.data(), true, false, 44},
    {"FileSize", fieldname::FileSize.data(), false, true, 6},
    {"LastDate", fieldname::LastDate.data(), false, true, 6},
    {"Tempo", fieldname::Tempo.data(), true, true, 6},
    {"Title", fieldname::Title.data(), true, false, 26},
    {"Author", fieldname::Author.data(), true, false, 18},
    {"Style", fieldname::Style.data(), false, false, 6},
    {"Length", fieldname::Length.data(), true, true, 6},
    {"Comments", fieldname::Comments.data(), false, false, 6},
    {"Class", fieldname::Class.data(), false, false, 6},
    {"CopyrightNotice", fieldname::CopyrightNotice.data(), true, false, 22},
    {"NumberOfTracks", fieldname::NumberOfTracks.data(), true, true, 6},
    {"MidiFormat", fieldname::MidiFormat.data(), true, true, 6},
    {"TimeSign", fieldname::TimeSign.data(), true, false, 6},
    {"KeySign", fieldname::KeySign.data(), true, false, 9},
    {"Lyrics", fieldname::Lyrics.data(), true, true, 6},
    {"LengthTime", fieldname::LengthTime.data(), true, true, 9},
    {"DuplicateTitle", fieldname::DuplicateTitle.data(), false, true, 6},
    {"StyleID", fieldname::StyleID.data(), true, true, 6},
    {"ClassID", fieldname::ClassID.data(), true, true, 6},
};

// What the status bar says while the catalogue holds no song.
const QString kEmptyCatalogueHint = QStringLiteral(
    "The catalogue is empty. Add your songs: Edit > Scan for Midi-Files (Ctrl+O) catalogues a folder, "
    "Edit > New Record (Ctrl+N) adds one file.");

QString yesNo(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A cell: the label above its control (and a button beside the control).
QVBoxLayout *cell(QLabel *label, QWidget *control, QWidget *extra = nullptr)
{
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(label);
    if (extra) {
        auto *h = new QHBoxLayout;
        h->setSpacing(3);
        h->addWidget(control, 1);
        h->addWidget(extra);
        v->addLayout(h);
    } else {
        v->addWidget(control);
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

frmtabData::frmtabData(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmtabData"));
    setWindowTitle(kAppName);
    setWindowIcon(programIcon());
    // A fixed border and no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    m_dattabData = new DataSource(this);
    m_dattabData->setObjectName(QStringLiteral("dattabData"));
    m_dattabStyle = new DataSource(this);
    m_dattabStyle->setObjectName(QStringLiteral("dattabStyle"));
    m_dattabStyle->setRecordSource(tablename::tabStyle);
    m_dattabClass = new DataSource(this);
    m_dattabClass->setObjectName(QStringLiteral("dattabClass"));
    m_dattabClass->setRecordSource(tablename::tabClass);

    buildHiddenCommands();
    buildMenus();
    buildToolbar();

    buildCentralWidget();

    // Sorts start from the record set the last refresh or find opened.
    connect(m_dattabData, &DataSource::recordsetChanged, this, [this] { takeBaseRecordset(); });

    buildDataForm();

    // A fixed border: the window keeps one size, wide enough for every field at the font in
    // use, and as high as its rows need (smaller on a smaller screen, see fitToScreen).
    adjustSize();
    const QSize minimum = minimumSizeHint();
    m_usualSize = QSize(qMax(minimum.width(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * 122),
                        qMax(minimum.height(), fontMetrics().height() * 37));
    setFixedSize(m_usualSize);
}

void frmtabData::buildCentralWidget()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 6, 8, 4);
    layout->setSpacing(4);
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("tabAnsicht"));
    auto *single = new QWidget;
    single->setObjectName(QStringLiteral("singleView"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("listView"));
    m_tabs->addTab(single, QStringLiteral("Single View"));
    m_tabs->addTab(list, QStringLiteral("List View"));
    buildSingleView(single);
    buildListView(list);
    layout->addWidget(m_tabs, 1);

    m_navigator = new DataNavigator(central);
    m_navigator->setObjectName(QStringLiteral("navigator"));
    m_navigator->setDataSource(m_dattabData);
    auto *navRow = new QHBoxLayout;
    navRow->addStretch(1);
    navRow->addWidget(m_navigator);
    layout->addLayout(navRow);
    setCentralWidget(central);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("stbStatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    setStatusBar(m_statusBar);
    // A widget of the bar, not a message: a hint shown over it (and cleared) leaves it standing.
    m_emptyHint = new QLabel(kEmptyCatalogueHint, m_statusBar);
    m_emptyHint->setObjectName(QStringLiteral("lblEmptyCatalogue"));
    m_emptyHint->setVisible(false);
    m_statusBar->addWidget(m_emptyHint, 1);
    connect(m_statusBar, &QStatusBar::messageChanged, this, [this] { emptyCatalogueHintFollows(); });
    m_tmrStatusbar = new QTimer(this);
    m_tmrStatusbar->setObjectName(QStringLiteral("tmrStatusbar"));
    buildCatalogueName();
}

QMargins frmtabData::frameMargins() const
{
    // The window manager's frame is known once the window is shown; before, the title bar
    // and border a frame usually has stand in for it.
    if (isVisible() && frameGeometry() != geometry()) {
        const QRect f = frameGeometry();
        const QRect g = geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    return QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border);
}

void frmtabData::fitToScreen(const QRect &available)
{
    const QMargins m = frameMargins();
    const QSize room = available.size().shrunkBy(m);
    setFixedSize(m_usualSize.boundedTo(room).expandedTo(minimumSizeHint()));
}

frmtabData::~frmtabData()
{
    if (promptsParent() == this)
        setPromptsParent(nullptr);
}

void frmtabData::buildHiddenCommands()
{
    auto make = [this](const char *name, const char *caption) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_cmd.cmdAdd = make("cmdAdd", "&Neu");
    m_cmd.cmdEdit = make("cmdEdit", "&Editieren");
    m_cmd.cmdUpdate = make("cmdUpdate", "&Speichern");
    m_cmd.cmdIgnore = make("cmdIgnore", "&Verwerfen");
    m_cmd.cmdDelete = make("cmdDelete", "&Löschen");
    m_cmd.cmdRefresh = make("cmdRefresh", "&Neu einlesen");
    m_cmd.cmdSearchEnter = make("cmdSearchEnter", "Suchen &aktivieren");
    m_cmd.cmdSearch = make("cmdSearch", "&Suchen");
    m_cmd.cmdSearchExit = make("cmdSearchExit", "Suchen aufheben");
    m_cmd.cmdClipboard = make("cmdClipboard", "Kopieren");
    m_cmd.cmdCancel = make("cmdCancel", "&Beenden");
    m_cmd.cmdEditStyle = make("cmdEditStyle", "...");
    m_cmd.cmdEditClass = make("cmdEditClass", "...");
    m_cmd.cmdSearch->setEnabled(false);
    m_cmd.cmdSearchExit->setEnabled(false);
    connect(m_cmd.cmdClipboard, &QAction::triggered, this, [this] { cmdClipboard_Click(); });
    // The "..." buttons open the editors, modal; closing one rebinds the lookup lists.
    connect(m_cmd.cmdEditStyle, &QAction::triggered, this, [this] { openEditor<frmqryStyle>(); });
    connect(m_cmd.cmdEditClass, &QAction::triggered, this, [this] { openEditor<frmqryClass>(); });
}

template <class Editor> void frmtabData::openEditor()
{
    if (m_processOpen)
        return;  // no second activity on the catalogue while a run window is open
    runWithErrorBox(kOops, QStringLiteral("Form_Load"), [this] {
        Editor editor(this, m_form->config().databaseName, [this] { m_form->p_BackFromSubForm(); });
        editor.showModal();
    });
}

void frmtabData::buildMenus()
{
    auto addMenu = [this](int titleIndex, const char *title, const MenuEntryDef *begin, const MenuEntryDef *end) {
        QMenu *m = menuBar()->addMenu(QString::fromLatin1(title));
        m->setObjectName(titleIndex == mnuFile      ? QStringLiteral("mnuFile")
                         : titleIndex == mnuEdit    ? QStringLiteral("mnuEdit")
                         : titleIndex == mnuOptions ? QStringLiteral("mnuOptions")
                                                    : QStringLiteral("mnuHelp"));
        m_menus.insert(titleIndex, m);
        const QString arrayName = titleIndex == mnuFile      ? QStringLiteral("mnuFileAction")
                                  : titleIndex == mnuEdit    ? QStringLiteral("mnuEditAction")
                                  : titleIndex == mnuOptions ? QStringLiteral("mnuOptionsAction")
                                                             : QStringLiteral("mnuHelpAction");
        for (const MenuEntryDef *e = begin; e != end; ++e) {
            QAction *a = e->caption ? m->addAction(QString::fromUtf8(e->caption)) : m->addSeparator();
            a->setObjectName(QStringLiteral("%1(%2)").arg(arrayName).arg(e->index));
            a->setProperty("menuIndex", e->index);
            if (e->shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(e->shortcut)));
            a->setShortcutContext(Qt::WindowShortcut);
            const int index = e->index;
            connect(a, &QAction::triggered, this, [this, index] { p_MenuCommand(index); });
            m_menuEntries.insert(index, a);
            m_entryEnabled.insert(index, true);
        }
    };
    addMenu(mnuFile, "&File", std::begin(kFileEntries), std::end(kFileEntries));
    addMenu(mnuEdit, "&Edit", std::begin(kEditEntries), std::end(kEditEntries));
    addMenu(mnuOptions, "&Options", std::begin(kOptionsEntries), std::end(kOptionsEntries));
    addMenu(mnuHelp, "&Help", std::begin(kHelpEntries), std::end(kHelpEntries));
    for (int i : kHiddenAtStart)
        m_menuEntries.value(i)->setVisible(false);
    for (int i : kDisabledAtStart)
        m_entryEnabled.insert(i, false);
    updateMenuTitles();
}

void frmtabData::buildToolbar()
{
    m_toolbar = new QToolBar(QStringLiteral("tlbMain"), this);
    m_toolbar->setObjectName(QStringLiteral("tlbMain"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->toggleViewAction()->setVisible(false);
    for (const ToolbarDef &def : kToolbar) {
        const QString key = toolbar::name(def.key);
        if (key.isEmpty()) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction *a = m_toolbar->addAction(toolbarIcon(key), QString::fromLatin1(def.tip));
        a->setObjectName(key);
        a->setToolTip(QString::fromLatin1(def.tip));
        a->setCheckable(def.check);
        a->setProperty("key", key);
        connect(a, &QAction::triggered, this, [this, key] { tlbMain_ButtonClick(key); });
        m_toolbarButtons.insert(key, a);
        m_toolbarOrder.append(key);
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void frmtabData::buildSingleView(QWidget *page)
{
    buildSingleViewControls(page);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The three strips on the left spread over the comment's height, the lists level with
    // its bottom edge.
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addLayout(singleViewStrip(page, Strip::Title));
    left->addStretch(1);
    left->addLayout(singleViewStrip(page, Strip::Artist));
    left->addStretch(1);
    left->addLayout(singleViewStrip(page, Strip::Lists));
    grid->addLayout(left, 0, 0);
    grid->addLayout(cell(m_labels.value(7), m_txtFields.value(7)), 0, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // The two-tone divider.
    auto *divider = new QFrame(page);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 1, 0, 1, 2);
    int row = 2;
    for (Strip strip : {Strip::File, Strip::Facts, Strip::Copyright})
        grid->addLayout(singleViewStrip(page, strip), row++, 0, 1, 2);
    // Height beyond what the rows need goes to the comment box, which is as high as the three
    // strips beside it, no higher.
    grid->setRowStretch(0, 1);
    m_txtFields.value(7)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_txtFields.value(7)->setMinimumHeight(m_txtFields.value(0)->sizeHint().height() * 3);
}

void frmtabData::addFieldLabel(QWidget *page, int index, const char *caption, QWidget *buddy)
{
    auto *l = new QLabel(QString::fromLatin1(caption), page);
    l->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
    l->setBuddy(buddy);
    m_labels.insert(index, l);
}

void frmtabData::buildSingleViewControls(QWidget *page)
{
    for (const FieldDefRow &f : kTextFields) {
        const bool several = f.strip == Strip::Comment;
        auto *box = new DataTextBox(several ? DataTextBox::Lines::Several : DataTextBox::Lines::One, page);
        box->setObjectName(QStringLiteral("txtFields(%1)").arg(f.index));
        box->setIndex(f.index);
        box->setDataField(QString::fromLatin1(f.field));
        box->setMaxLength(f.maxLength);
        // Every text box of this window stays scrollable and selectable while browsing.
        box->setMultiLine(true);
        box->setStatusHint(hint::forTextField(f.index));
        m_txtFields.insert(f.index, box);
        addFieldLabel(page, f.index, f.label, box->editor());
    }
    m_chkLyrics = new DataCheckBox(QString(), page);
    m_chkLyrics->setObjectName(QStringLiteral("chkFields(%1)").arg(kLyricsField.index));
    m_chkLyrics->setIndex(kLyricsField.index);
    m_chkLyrics->setDataField(QString::fromLatin1(kLyricsField.field));
    m_chkLyrics->setStatusHint(hint::Lyrics);
    addFieldLabel(page, kLyricsField.index, kLyricsField.label, m_chkLyrics);
    buildLookupControls(page);

    for (QLabel *l : std::as_const(m_labels))
        l->installEventFilter(this);
    for (DataTextBox *box : std::as_const(m_txtFields))
        box->editor()->installEventFilter(this);
    for (const FieldDefRow &f : kTextFields) {
        if (f.strip == Strip::Hidden) {
            m_txtFields.value(f.index)->setVisible(false);
            m_labels.value(f.index)->setVisible(false);
        }
    }
}

void frmtabData::buildLookupControls(QWidget *page)
{
    QList<DataLookupList *> lists;
    for (const LookupDefRow &l : kLookupFields) {
        auto *list = new DataLookupList(page);
        list->setObjectName(QStringLiteral("cboFields(%1)").arg(l.index));
        list->setIndex(l.index);
        list->setDataField(QString::fromLatin1(l.field));
        list->setRowSource(l.index == 0 ? m_dattabStyle : m_dattabClass);
        list->setListField(QString::fromLatin1(l.listField));
        list->setBoundColumn(fieldname::ID);
        lists << list;
    }
    m_cboStyle = lists.at(0);
    m_cboClass = lists.at(1);
    for (const LookupDefRow &l : kLookupFields)
        addFieldLabel(page, l.labelIndex, l.label, lists.at(l.index));

    auto button = [page](const char *name, QAction *action) {
        auto *b = new QPushButton(page);
        b->setObjectName(QString::fromLatin1(name));
        bindButton(b, action);
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 18);
        return b;
    };
    m_cmdEditStyle = button("cmdEditStyle", m_cmd.cmdEditStyle);
    m_cmdEditClass = button("cmdEditClass", m_cmd.cmdEditClass);
    // After the buttons' own following of their commands: a progress window keeps them off.
    for (QAction *a : {m_cmd.cmdEditStyle, m_cmd.cmdEditClass})
        connect(a, &QAction::changed, this, [this] { lookupEditorButtonsFollow(); });
}

void frmtabData::lookupEditorButtonsFollow()
{
    if (m_cmdEditStyle)
        m_cmdEditStyle->setEnabled(!m_processOpen && m_cmd.cmdEditStyle->isEnabled());
    if (m_cmdEditClass)
        m_cmdEditClass->setEnabled(!m_processOpen && m_cmd.cmdEditClass->isEnabled());
}

QBoxLayout *frmtabData::singleViewStrip(QWidget *page, SingleViewStrip strip)
{
    const StripDef *def = std::find_if(std::begin(kStrips), std::end(kStrips),
                                       [strip](const StripDef &d) { return d.strip == strip; });
    const int digit = page->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    auto *row = new QHBoxLayout;
    row->setSpacing(def->spacing);
    for (const FieldDefRow &f : kTextFields) {
        if (f.strip != strip)
            continue;
        DataTextBox *box = m_txtFields.value(f.index);
        if (f.digits > 0)
            box->setMinimumWidth(digit * f.digits + def->padding);
        row->addLayout(cell(m_labels.value(f.index), box), f.share);
    }
    if (strip == kLyricsField.strip) {
        auto *lyrics = new QVBoxLayout;
        lyrics->setSpacing(2);
        lyrics->addWidget(m_labels.value(kLyricsField.index));
        lyrics->addWidget(m_chkLyrics, 0, Qt::AlignHCenter);
        lyrics->addStretch(1);
        row->addLayout(lyrics);
    }
    if (strip == Strip::Lists) {
        for (int column = 0; column < int(std::size(kLookupFields)); ++column) {
            for (const LookupDefRow &l : kLookupFields) {
                if (l.column == column)
                    row->addLayout(cell(m_labels.value(l.labelIndex), cboFields(l.index),
                                        l.index == 0 ? m_cmdEditStyle : m_cmdEditClass),
                                   1);
            }
        }
    }
    return row;
}

void frmtabData::buildListView(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    m_grid = new DataGrid(page);
    m_grid->setObjectName(QStringLiteral("grdTable"));
    QList<DataGrid::Column> columns;
    for (const ColumnDefRow &d : kListColumns) {
        DataGrid::Column c;
        c.caption = QString::fromLatin1(d.caption);
        c.field = QString::fromLatin1(d.field);
        c.visible = d.shown;
        c.rightAligned = d.right;
        if (c.field == fieldname::Lyrics)
            c.format = yesNo;
        columns.append(c);
    }
    m_grid->setDataSource(m_dattabData, columns);
    // One line per record; each column wide enough for its caption and its usual values.
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    QHeaderView *header = m_grid->horizontalHeader();
    const QFontMetrics fm = header->fontMetrics();
    QFont bold = header->font();
    bold.setBold(true);
    const int digit = m_grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < int(std::size(kListColumns)); ++i) {
        const int caption = QFontMetrics(bold).horizontalAdvance(columns.at(i).caption) + 3 * fm.height() / 2;
        header->resizeSection(i, qMax(caption, digit * kListColumns[i].digits));
    }
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { grdTable_HeadClick(column); });
    layout->addWidget(m_grid);
}

void frmtabData::buildDataForm()
{
    DataFormConfig c;
    c.kind = FormKind::MainWindow;
    c.window = this;
    c.dataSource = m_dattabData;
    c.recordSource = tablename::tabData;
    // Control order: the single view from top left to bottom right, the hidden boxes last.
    c.controls = {m_txtFields.value(0), m_txtFields.value(7), m_txtFields.value(2),
                  m_chkLyrics,          m_cboClass,           m_cboStyle};
    for (int i : {8, 19, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 5, 6})
        c.controls.append(m_txtFields.value(i));
    c.firstField = m_txtFields.value(0);
    for (int i = 8; i <= 19; ++i)
        c.editLockedOnEdit.append(m_txtFields.value(i));
    c.tabs = m_tabs;
    c.listViewTab = 1;
    c.grid = m_grid;  // the data form enables it only while its tab is chosen
    c.commands = m_cmd;
    c.host = this;
    c.styleSource = m_dattabStyle;
    c.classSource = m_dattabClass;
    c.databaseName = [this] { return sfGetDatabaseName(defaultDatabasePath(), true, catalogueChoice()); };
    m_form = std::make_unique<DataForm>(c, this);
    connect(m_form.get(), &DataForm::stateChanged, this, [this] { emptyCatalogueHintFollows(); });
    connect(m_dattabData, &DataSource::recordsetChanged, this, [this] { emptyCatalogueHintFollows(); });
    connect(m_dattabData, &DataSource::recordsChanged, this, [this] { emptyCatalogueHintFollows(); });
}

void frmtabData::emptyCatalogueHintFollows()
{
    if (!m_form)
        return;
    const RecordsetPtr rs = m_dattabData->Recordset();
    bool empty = false;
    try {
        empty = rs && rs->isOpen() && rs->RecordCount() == 0 && rs->Updatable() && !m_form->findModeActive();
    } catch (const TvError &) {
        // a catalogue that cannot be read says so itself
    }
    // under a hint or notice the bar shows (QStatusBar would show a widget set visible over it)
    m_emptyHint->setVisible(empty && m_statusBar->currentMessage().isEmpty());
}

CatalogueChoice frmtabData::catalogueChoice() const
{
    CatalogueChoice choice;
    // the empty first catalogue, while the window loads only
    if (m_loading) {
        choice.create = [](const QString &path) { createDatabase(path); };
        choice.copy = [](const QString &from, const QString &to) { copyDatabase(from, to); };
    }
    choice.check = [](const QString &path) { checkCatalogueFile(path); };
    choice.refused = [](const TvError &e) { return ShowErrorBox(kOops, QStringLiteral("Form_Load"), e); };
    return choice;
}

// ---------------------------------------------------------------------------------------------
// Loading and closing

bool frmtabData::Form_Load()
{
    setPromptsParent(this);
    BusyPointer busy;
    bool loaded = false;
    m_loading = true;
    struct Loading {
        bool &flag;
        ~Loading() { flag = false; }
    } loading{m_loading};
    runWithErrorBox(kOops, QStringLiteral("Form_Load"), [&] {
        wireStatusHints();
        SetToolbarFlat(m_toolbar, true);
        setWindowTitle(kAppName);
        restorePosition();
        m_form->p_RefreshData();
        if (m_dattabData->DatabaseName().isEmpty()) {
            // No catalogue chosen: the window unloads itself, which ends the program.
            m_unloaded = true;
            hide();
            emit unloaded();
            return;
        }
        m_form->p_CheckDataForm();
        loaded = true;
    });
    return loaded;
}

void frmtabData::restorePosition()
{
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    QScreen *primary = QGuiApplication::primaryScreen();
    restorePosition(screens, primary ? primary->availableGeometry() : QRect());
}

void frmtabData::restorePosition(const QList<QRect> &screens, const QRect &primaryArea)
{
    bool okX = false;
    bool okY = false;
    const double x = getSetting(key::XPos).toDouble(&okX);
    const double y = getSetting(key::YPos).toDouble(&okY);
    const bool saved = okX && okY;
    const QPoint pos(saved ? qRound(x) : 0, saved ? qRound(y) : 0);
    // The window takes the size the screen it goes on has room for, then a place where the
    // whole of it is on that screen: a position that only sticks out is moved in, one on a
    // screen that is gone (or none saved) is centred.
    const QSize usualFrame = m_usualSize.grownBy(frameMargins());
    const std::optional<QRect> screen = saved ? screenHolding(QRect(pos, usualFrame), screens) : std::nullopt;
    fitToScreen(screen.value_or(primaryArea));
    const std::optional<QPoint> place = saved ? placeOnScreens(pos, size().grownBy(frameMargins()), screens)
                                              : std::nullopt;
    if (place) {
        move(*place);
    } else {
        // centred as CenterForm does, and kept on the screen with the frame it will get
        const QSize shown = isVisible() ? frameGeometry().size() : size();
        const QPoint centred(primaryArea.left() + (primaryArea.width() - shown.width()) / 2,
                             primaryArea.top() + (primaryArea.height() - shown.height()) / 2);
        move(placeOnScreens(centred, size().grownBy(frameMargins()), {primaryArea}).value_or(centred));
    }
}

void frmtabData::savePosition()
{
    saveSetting(key::XPos, QString::number(x()));
    saveSetting(key::YPos, QString::number(y()));
}

bool frmtabData::queryUnload()
{
    if (m_sessionEnding)
        return true;
    const Answer a = prompts().message(QStringLiteral("Exit tuneVAULT32?"), Buttons::YesNo, Icon::Question,
                                       QStringLiteral("tuneVAULT32 by kelvoWARE"));
    if (a != Answer::Yes)
        return false;
    if (shared().bProcessActive) {
        prompts().message(
            QStringLiteral("Please terminate first your scan, update or compare process, then exit tuneVAULT32!"),
            Buttons::OK, Icon::Exclamation, kAppName);
        return false;
    }
    return true;
}

void frmtabData::unloadForm()
{
    if (m_commands.closeHelp)
        m_commands.closeHelp();
    if (!isMinimized())
        savePosition();
    m_unloaded = true;
    emit unloaded();
}

void frmtabData::endSession()
{
    if (m_unloaded || !isVisible())
        return;
    setSessionEnding(true);
    close();
}

void frmtabData::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    if (!queryUnload()) {
        event->ignore();
        return;
    }
    // Unsaved changes of the current record: the validate event of the data source, also at
    // the end of a session, so that no typed change is dropped unasked.
    if (!m_form->queryClose()) {
        event->ignore();
        return;
    }
    unloadForm();
    event->accept();
}

void frmtabData::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void frmtabData::closeForm() { close(); }

// ---------------------------------------------------------------------------------------------
// Routing

QAction *frmtabData::toolbarButton(const QString &key) const { return m_toolbarButtons.value(key); }

QStringList frmtabData::toolbarKeys() const { return m_toolbarOrder; }

bool frmtabData::bSort() const { return m_bSort; }

bool frmtabData::bMode() const { return m_bMode; }

void frmtabData::setPlayModeButton(bool pressed)
{
    if (QAction *b = toolbarButton(QStringLiteral("TogglePlayMode")))
        b->setChecked(pressed);
    m_bMode = pressed;
}

void frmtabData::runCommand(const std::function<void()> &slot, const char *module, const char *procedure)
{
    if (!slot) {
        prompts().message(kCommandNotAvailable, Buttons::OK, Icon::Information, kAppName);
        return;
    }
    // The commands of the other modules report their own failures; one that still comes
    // through is reported as they report theirs, the plain box with the location, and never
    // leaves the menu's or toolbar's handler.
    const QString location = errorLocation(QString::fromLatin1(module), QString::fromLatin1(procedure));
    try {
        slot();
    } catch (const TvError &e) {
        showPlainError(e, location);
    } catch (const std::exception &e) {
        showPlainError(TvError(0, QString::fromLocal8Bit(e.what())), location);
    }
}

void frmtabData::SetToolbarFlat(QToolBar *tlbTemp, bool FlatStyle)
{
    if (!tlbTemp)
        return;
    for (QToolButton *b : tlbTemp->findChildren<QToolButton *>())
        b->setAutoRaise(FlatStyle);
    tlbTemp->setProperty("flat", FlatStyle);
    tlbTemp->update();
}

void frmtabData::tlbMain_ButtonClick(const QString &key)
{
    if (const command::Route *route = command::forToolbarKey(key))
        runRoute(*route);
}

void frmtabData::p_MenuCommand(int index)
{
    if (const command::Route *route = command::forMenuEntry(index))
        runRoute(*route);
}

void frmtabData::runRoute(const command::Route &route)
{
    using command::Runs;
    switch (route.runs) {
    case Runs::Slot: runCommand(m_commands.*route.slot, route.module, route.procedure); break;
    case Runs::SlotOnFoundSet:
        if (shared().bFoundRecords)
            runCommand(m_commands.*route.slot, route.module, route.procedure);
        else
            prompts().message(QString::fromUtf8(route.notice), Buttons::OK, Icon::Exclamation,
                              QString::fromUtf8(route.noticeTitle));
        break;
    case Runs::Form: m_form->command(route.form); break;
    case Runs::Window: {
        const std::function<void()> handler = windowHandler(route);
        if (!route.procedure)
            handler();
        else
            runWithErrorBox(route.module ? QString::fromUtf8(route.module) : kOops,
                            QString::fromLatin1(route.procedure), handler);
        break;
    }
    }
    if (route.recheck)
        p_CheckDataForm();
}

std::function<void()> frmtabData::windowHandler(const command::Route &route)
{
    switch (route.menuIndex) {
    case menu::FileExportFound: return [this] { p_ExportFoundRecords(); };
    case menu::FileNewCatalogue: return [this] { p_NewDatabase(); };
    case menu::FileOpenCatalogue: return [this] { p_OpenDatabase(); };
    case menu::FileBackupCatalogue: return [this] { p_BackupDatabase(); };
    case menu::CopyRecord: return [this] { cmdClipboard_Click(); };
    case menu::DeleteFound: return [this] { p_DeleteMoreRecords(); };
    case menu::DiskList: return [this] { p_ShowDisks(); };
    default: break;
    }
    QAction *button = toolbarButton(toolbar::name(route.key));
    if (route.key == toolbar::Key::Sort)
        return [this, button] { m_bSort = button && button->isChecked(); };
    if (route.key == toolbar::Key::TogglePlayMode)
        return [this, button] {
            m_bMode = button && button->isChecked();
            if (m_commands.EnablePlayMid) {
                const bool on = m_bMode;
                runCommand([this, on] { m_commands.EnablePlayMid(on); }, "frmtabData", "EnablePlayMid");
            } else {
                setPlayModeButton(false);
                runCommand({}, "frmtabData", "EnablePlayMid");
            }
        };
    return [] {};
}

frmDisks *frmtabData::disksWindow() const { return m_disks; }

void frmtabData::p_ShowDisks()
{
    if (!m_disks) {
        m_disks = new frmDisks(
            this, [this] { return m_dattabData->Database(); }, [this](const QVariant &name) { showDiskSongs(name); });
        updateMenuTitles();
    }
    m_disks->refresh();
    m_disks->show();
    m_disks->raise();
    m_disks->activateWindow();
}

void frmtabData::showDiskSongs(const QVariant &name)
{
    if (m_processOpen || m_playDisabled)
        return;
    m_form->findByCriteria(criteria::equalsCondition(QString(fieldname::DiskVolume), name));
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Command states

void frmtabData::updateMenuTitles()
{
    // The menus switched off by a progress window or by play mode keep their entries inert as
    // well (shortcuts included); each entry comes back in the state it was last given.
    auto titleOn = [this](int title) {
        if (m_processOpen && title != mnuHelp)
            return false;
        if (m_playDisabled && (title == mnuFile || title == mnuOptions))
            return false;
        return true;
    };
    // The export takes the shown records as they are stored: not while a record is being
    // edited ("&Undo Edit" on) or find mode waits for criteria ("&Run find" on). A progress
    // window or play mode switches the whole File menu off.
    m_entryEnabled.insert(menu::FileExportFound,
                          !m_entryEnabled.value(menu::UndoEdit) && !m_entryEnabled.value(menu::FindRun));
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it)
        it.value()->menuAction()->setEnabled(titleOn(it.key()));
    for (auto it = m_menuEntries.cbegin(); it != m_menuEntries.cend(); ++it) {
        const int title = it.key() / 100 * 100;
        it.value()->setEnabled(titleOn(title) && m_entryEnabled.value(it.key()));
    }
    // A disk's songs are shown as a find shows them: not while a record is being edited, find
    // mode waits for criteria, a song plays (all of which keep play mode's switch off) or a
    // progress window is open.
    if (m_disks)
        m_disks->setShowAllowed(!m_processOpen && !m_playDisabled);
    // The toolbar's "open" and "scan" do what "Ne&w Record" and "&Scan for Midi-Files" do and
    // follow them.
    if (QAction *b = toolbarButton(QStringLiteral("open")))
        b->setEnabled(m_entryEnabled.value(menu::NewRecord) && !m_playDisabled);
    if (QAction *b = toolbarButton(QStringLiteral("scan")))
        b->setEnabled(m_entryEnabled.value(menu::ScanFiles) && !m_playDisabled);
}

void frmtabData::setMenuEntryEnabled(int index, bool enabled)
{
    if (!m_menuEntries.contains(index))
        return;
    m_entryEnabled.insert(index, enabled);
    updateMenuTitles();
}

bool frmtabData::menuEntryEnabled(int index) const { return m_entryEnabled.value(index, false); }

void frmtabData::setToolbarButtonEnabled(const QString &key, bool enabled)
{
    if (QAction *b = toolbarButton(key))
        b->setEnabled(enabled);
}

void frmtabData::setProcessWindowOpen(bool open)
{
    shared().bProcessActive = open;
    m_processOpen = open;
    m_toolbar->setEnabled(!open);
    updateMenuTitles();
    lookupEditorButtonsFollow();
    if (open)
        showMinimized();
    else
        showNormal();
}

void frmtabData::endFindMode()
{
    if (m_form->findModeActive())
        m_form->command(&DataForm::cmdSearchExit_Click);
}

bool frmtabData::takesOpenedSongs() const
{
    return !m_bMode && !shared().bProcessActive && !DataForm::bfEdit(m_dattabData->Recordset().get())
           && !findWaitsForCriteria();
}

void frmtabData::showFoundSongs(const QString &criteria)
{
    endFindMode();
    m_form->findByCriteria(criteria);
}

void frmtabData::p_PlaymodeBtnDisable()
{
    m_playDisabled = true;
    m_entryEnabled.insert(menu::NewRecord, false);
    m_entryEnabled.insert(menu::ScanFiles, false);
    if (QAction *b = toolbarButton(QStringLiteral("sequenzer")))
        b->setEnabled(false);
    updateMenuTitles();
}

void frmtabData::p_PlaymodeBtnEnable()
{
    // A record being changed and find mode waiting for criteria hold these commands off as
    // well; the end of a song in that time gives nothing back. Their own end runs this again.
    const RecordsetPtr rs = m_dattabData->Recordset();
    if (m_bMode || DataForm::bfEdit(rs.get()) || findWaitsForCriteria()) {
        p_PlaymodeBtnDisable();
        return;
    }
    // Songs are not added to a catalogue that cannot be changed.
    const bool canAdd = !rs || !rs->isOpen() || rs->Updatable();
    m_playDisabled = false;
    m_entryEnabled.insert(menu::NewRecord, canAdd);
    m_entryEnabled.insert(menu::ScanFiles, canAdd);
    if (QAction *b = toolbarButton(QStringLiteral("sequenzer")))
        b->setEnabled(true);
    updateMenuTitles();
}

bool frmtabData::findWaitsForCriteria() const
{
    return !m_cmd.cmdSearchEnter->isEnabled() && m_cmd.cmdSearchExit->isEnabled();
}

void frmtabData::setWindowCaption(const QString &caption) { setWindowTitle(caption); }

void frmtabData::setFormCaption(const QString &caption) { setWindowTitle(caption); }

std::shared_ptr<Recordset> frmtabData::currentRecordset() { return m_dattabData->Recordset(); }

void frmtabData::p_RefreshData() { m_form->p_RefreshData(); }

void frmtabData::p_CheckDataForm() { m_form->p_CheckDataForm(); }

// ---------------------------------------------------------------------------------------------
// Status bar hints

void frmtabData::wireStatusHints()
{
    if (m_hints)
        return;
    m_hints = std::make_unique<clsStatusbar>();
    m_hints->setDisplayControl(m_statusBar);
    m_hints->setTimer(m_tmrStatusbar);
    for (BoundBase *b : m_form->config().controls)
        m_hints->attachHint(b);
    m_hints->attachHint(m_cmdEditClass, hint::forButton(QStringLiteral("cmdEditClass")));
    m_hints->attachHint(m_cmdEditStyle, hint::forButton(QStringLiteral("cmdEditStyle")));
    // A catalogue in this program's use alone (a network share, a file system without shared
    // memory maps) is said once, when it is opened.
    connect(m_dattabData, &DataSource::recordsetChanged, this, [this] {
        const DatabasePtr db = m_dattabData->Database();
        if (!db || !db->exclusiveUse() || db->Name() == m_exclusiveNoticed)
            return;
        m_exclusiveNoticed = db->Name();
        m_statusBar->showMessage(privateIndexNotice(db->Name()));
    });
}

bool frmtabData::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The menu's shortcuts come before the text boxes' own (Ctrl+C, Ctrl+Z, Shift+Del)
        // while their entry is enabled; a disabled entry leaves the key to the box.
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *a : std::as_const(m_menuEntries))
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
            if (it.value() == watched) {
                lblLabels_DblClick(it.key());
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tv
