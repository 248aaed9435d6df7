#include "frmtabdata.h"

#include "app/busypointer.h"
#include "app/errorbox.h"
#include "app/programfolder.h"
#include "app/programicon.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "app/startup.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "forms/boundwidgets.h"
#include "forms/lookupeditors.h"
#include "platform/tverror.h"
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
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// Opens the file read-only and reads the definitions of the tables the window shows: throws
// TvError for a file that is no catalogue of this program, or whose schema cannot be read.
// Nothing is written to the file.
void checkCatalogueFile(const QString &path)
{
    DatabasePtr db = Database::open(path, true);
    for (const QString &table : {QStringLiteral("tabData"), QStringLiteral("tabStyle"), QStringLiteral("tabClass")})
        db->TableDefs(table);
    db->Close();
}

// The menu bar, title by title: index, caption, shortcut; separators have no caption.
struct MenuEntryDef {
    int index;
    const char *caption;   // nullptr: separator
    const char *shortcut;
};

const MenuEntryDef kFileEntries[] = {
    {101, "&Copy file (no database action)", nullptr},
    {102, "&Move file and database entry", nullptr},
    {103, "&Rename file and database entry", nullptr},
    {104, "&Delete file and database entry", nullptr},
    {105, nullptr, nullptr},
    {106, "Export found records…", nullptr},
    {108, nullptr, nullptr},
    {109, "E&xit", nullptr},
};
const MenuEntryDef kEditEntries[] = {
    {201, "Ne&w Record", "Ctrl+N"},
    {202, "&Scan for Midi-Files", "Ctrl+O"},
    {203, nullptr, nullptr},
    {204, "&Edit Record", "F2"},
    {205, "&Undo Edit", "Ctrl+Z"},
    {206, "U&pdate Record", "Ctrl+S"},
    {207, "&Copy Record to Clipboard", "Ctrl+C"},
    {208, nullptr, nullptr},
    {209, "&Delete Record", "Shift+Del"},
    {210, nullptr, nullptr},
    {211, "&Acivate FindMode", "F3"},
    {212, "&Run find", "Ctrl+F"},
    {213, "Copy all/selected records to clipboard", nullptr},
    {214, "Delete all/selected records", nullptr},
    {215, "Deac&tivate FindMode", "Ctrl+F3"},
};
const MenuEntryDef kOptionsEntries[] = {
    {401, "&Configuration", nullptr},
    {402, "&View logfile", nullptr},
    {404, nullptr, nullptr},
    {405, "&Repair and compact tuneVAULT32", "Ctrl+R"},
    {408, nullptr, nullptr},
    {409, "Update &Midi-Info", "Ctrl+U"},
    {410, "Compare Files / tuneVAULT32", nullptr},
};
const MenuEntryDef kHelpEntries[] = {
    {501, "&Help Contents", "F1"},
    {502, "&Search for help on...", nullptr},
    {504, nullptr, nullptr},
    {505, "&About", nullptr},
};

// Disabled at start; hidden and disabled at start.
const int kDisabledAtStart[] = {205, 206, 212, 213, 214, 215, 502};
const int kHiddenAtStart[] = {213, 502};

// The toolbar: key, tool tip, check button; an empty key is a separator.
struct ToolbarDef {
    const char *key;
    const char *tip;
    bool check;
};
const ToolbarDef kToolbar[] = {
    {"open", "New record", false},
    {"scan", "Scan for midifiles", false},
    {"", nullptr, false},
    {"find", "Find mode", false},
    {"sort", "Toggle sort-mode asc/desc", true},
    {"", nullptr, false},
    {"sequenzer", "Load current file in sequencer", false},
    {"mixer", "Mixer", false},
    {"config", "Configure tuneVAULT32", false},
    {"viewlyrics", "View lyrics", false},
    {"TogglePlayMode", "Play-mode on/off", true},
    {"", nullptr, false},
    {"exit", "Exit tuneVAULT32", false},
};

// The text boxes of the single view: index, label caption, bound field, maximum length (0: no
// limit).
struct FieldDefRow {
    int index;
    const char *label;
    const char *field;
    int maxLength;
};
const FieldDefRow kTextFields[] = {
    {0, "Title:", "Title", 255},
    {2, "Artist:", "Author", 255},
    {5, "Style:", "Style", 255},
    {6, "Class:", "Class", 255},
    {7, "Comment:", "Comments", 0},
    // Paths are kept up to the platform's limit.
    {8, "LongName:", "LongName", 4096},
    {9, "File Size:", "FileSize", 11},
    {10, "Date:", "LastDate", 19},
    {11, "Tempo:", "Tempo", 6},
    {12, "Ppqn:", "Length", 11},
    {13, "Tracks:", "NumberOfTracks", 6},
    {14, "Format:", "MidiFormat", 6},
    {15, "Key Sign:", "KeySign", 255},
    {16, "Time Sign:", "TimeSign", 255},
    {17, "Time:", "LengthTime", 19},
    {18, "CopyrightNotice:", "CopyrightNotice", 255},
    {19, "Disk-Volume:", "DiskVolume", 255},
};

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
    m_dattabStyle->setRecordSource(QStringLiteral("tabStyle"));
    m_dattabClass = new DataSource(this);
    m_dattabClass->setObjectName(QStringLiteral("dattabClass"));
    m_dattabClass->setRecordSource(QStringLiteral("tabClass"));

    buildHiddenCommands();
    buildMenus();
    buildToolbar();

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
    m_tmrStatusbar = new QTimer(this);
    m_tmrStatusbar->setObjectName(QStringLiteral("tmrStatusbar"));

    // Sorts start from the record set the last refresh or find opened.
    connect(m_dattabData, &DataSource::recordsetChanged, this, [this] { takeBaseRecordset(); });

    buildDataForm();

    // A fixed border: the window keeps one size, wide enough for every field at the font in
    // use, and as high as its rows need.
    adjustSize();
    const QSize minimum = minimumSizeHint();
    setFixedSize(qMax(minimum.width(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * 122),
                 qMax(minimum.height(), fontMetrics().height() * 37));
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

template <class Editor>
void frmtabData::openEditor()
{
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
        const QString key = QString::fromLatin1(def.key);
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
    for (const FieldDefRow &f : kTextFields) {
        const bool several = f.index == 7;
        auto *box = new DataTextBox(several ? DataTextBox::Lines::Several : DataTextBox::Lines::One, page);
        box->setObjectName(QStringLiteral("txtFields(%1)").arg(f.index));
        box->setIndex(f.index);
        box->setDataField(QString::fromLatin1(f.field));
        box->setMaxLength(f.maxLength);
        // Every text box of this window stays scrollable and selectable while browsing.
        box->setMultiLine(true);
        m_txtFields.insert(f.index, box);
        auto *label = new QLabel(QString::fromLatin1(f.label), page);
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(f.index));
        label->setBuddy(box->editor());
        m_labels.insert(f.index, label);
    }
    m_chkLyrics = new DataCheckBox(QString(), page);
    m_chkLyrics->setObjectName(QStringLiteral("chkFields(1)"));
    m_chkLyrics->setIndex(1);
    m_chkLyrics->setDataField(QStringLiteral("Lyrics"));
    m_labels.insert(1, new QLabel(QStringLiteral("Lyrics:"), page));
    m_labels.value(1)->setObjectName(QStringLiteral("lblLabels(1)"));

    m_cboStyle = new DataLookupList(page);
    m_cboStyle->setObjectName(QStringLiteral("cboFields(0)"));
    m_cboStyle->setIndex(0);
    m_cboStyle->setDataField(QStringLiteral("StyleID"));
    m_cboStyle->setRowSource(m_dattabStyle);
    m_cboStyle->setListField(QStringLiteral("STYLE"));
    m_cboStyle->setBoundColumn(QStringLiteral("ID"));
    m_cboClass = new DataLookupList(page);
    m_cboClass->setObjectName(QStringLiteral("cboFields(1)"));
    m_cboClass->setIndex(1);
    m_cboClass->setDataField(QStringLiteral("ClassID"));
    m_cboClass->setRowSource(m_dattabClass);
    m_cboClass->setListField(QStringLiteral("CLASS"));
    m_cboClass->setBoundColumn(QStringLiteral("ID"));
    m_labels.insert(3, new QLabel(QStringLiteral("Style:"), page));
    m_labels.value(3)->setObjectName(QStringLiteral("lblLabels(3)"));
    m_labels.insert(4, new QLabel(QStringLiteral("Class:"), page));
    m_labels.value(4)->setObjectName(QStringLiteral("lblLabels(4)"));
    m_labels.value(3)->setBuddy(m_cboStyle);
    m_labels.value(4)->setBuddy(m_cboClass);
    m_labels.value(1)->setBuddy(m_chkLyrics);

    m_cmdEditStyle = new QPushButton(page);
    m_cmdEditStyle->setObjectName(QStringLiteral("cmdEditStyle"));
    m_cmdEditClass = new QPushButton(page);
    m_cmdEditClass->setObjectName(QStringLiteral("cmdEditClass"));
    bindButton(m_cmdEditStyle, m_cmd.cmdEditStyle);
    bindButton(m_cmdEditClass, m_cmd.cmdEditClass);
    for (QPushButton *b : {m_cmdEditStyle, m_cmdEditClass}) {
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 18);
    }
    // While browsing the lists are switched off like the other fields; they then look like the
    // locked text boxes, their names as readable as the boxes' values.
    for (DataLookupList *list : {m_cboStyle, m_cboClass}) {
        QPalette p = list->palette();
        for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
        p.setColor(QPalette::Disabled, QPalette::Button, FormColors::inactiveBorder());
        list->setPalette(p);
    }
    {
        // likewise the lyrics tick
        QPalette p = m_chkLyrics->palette();
        for (auto role : {QPalette::Text, QPalette::WindowText})
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
        m_chkLyrics->setPalette(p);
    }

    for (QLabel *label : std::as_const(m_labels))
        label->installEventFilter(this);
    for (DataTextBox *box : std::as_const(m_txtFields))
        box->editor()->installEventFilter(this);

    // The hidden boxes of the text forms of style and class.
    for (int i : {5, 6}) {
        m_txtFields.value(i)->setVisible(false);
        m_labels.value(i)->setVisible(false);
    }

    // A cell: the label above its control.
    auto cell = [](QLabel *label, QWidget *control, QWidget *extra = nullptr) {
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
    };
    auto chars = [page](int n) { return page->fontMetrics().horizontalAdvance(QLatin1Char('0')) * n + 14; };

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);

    // Rows 1 to 3: title, artist with lyrics, class and style on the left; the comment on the
    // right, as high as the three rows.
    // The three rows spread over the comment's height, the lists level with its bottom edge.
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addLayout(cell(m_labels.value(0), m_txtFields.value(0)));
    left->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(12);
    row2->addLayout(cell(m_labels.value(2), m_txtFields.value(2)), 1);
    auto *lyrics = new QVBoxLayout;
    lyrics->setSpacing(2);
    lyrics->addWidget(m_labels.value(1));
    lyrics->addWidget(m_chkLyrics, 0, Qt::AlignHCenter);
    lyrics->addStretch(1);
    row2->addLayout(lyrics);
    left->addLayout(row2);
    left->addStretch(1);
    auto *row3 = new QHBoxLayout;
    row3->setSpacing(12);
    row3->addLayout(cell(m_labels.value(4), m_cboClass, m_cmdEditClass), 1);
    row3->addLayout(cell(m_labels.value(3), m_cboStyle, m_cmdEditStyle), 1);
    left->addLayout(row3);
    grid->addLayout(left, 0, 0);
    auto *comment = cell(m_labels.value(7), m_txtFields.value(7));
    grid->addLayout(comment, 0, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);

    // The two-tone divider.
    auto *divider = new QFrame(page);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 1, 0, 1, 2);

    // Row 4: the file and its disk.
    auto *row4 = new QHBoxLayout;
    row4->setSpacing(12);
    row4->addLayout(cell(m_labels.value(8), m_txtFields.value(8)), 4);
    row4->addLayout(cell(m_labels.value(19), m_txtFields.value(19)), 1);
    grid->addLayout(row4, 2, 0, 1, 2);

    // Row 5: the MIDI facts.
    auto *row5 = new QHBoxLayout;
    row5->setSpacing(8);
    const struct {
        int index;
        int width;   // in digits
    } facts[] = {{9, 10}, {10, 17}, {11, 5}, {12, 8}, {13, 5}, {14, 5}, {15, 10}, {16, 7}, {17, 8}};
    for (const auto &f : facts) {
        m_txtFields.value(f.index)->setMinimumWidth(chars(f.width));
        row5->addLayout(cell(m_labels.value(f.index), m_txtFields.value(f.index)), f.width);
    }
    grid->addLayout(row5, 3, 0, 1, 2);

    // Row 6: the copyright notice.
    grid->addLayout(cell(m_labels.value(18), m_txtFields.value(18)), 4, 0, 1, 2);
    // Height beyond what the rows need goes to the comment box.
    grid->setRowStretch(0, 1);

    // The comment box is as high as the three rows beside it, no higher.
    m_txtFields.value(7)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_txtFields.value(7)->setMinimumHeight(m_txtFields.value(0)->sizeHint().height() * 3);
    m_txtFields.value(19)->setMinimumWidth(chars(14));
    m_txtFields.value(0)->setMinimumWidth(chars(30));
}

void frmtabData::buildListView(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    m_grid = new DataGrid(page);
    m_grid->setObjectName(QStringLiteral("grdTable"));
    QList<DataGrid::Column> columns;
    const struct {
        const char *caption;
        const char *field;
        bool shown;
        bool right;
    } defs[] = {
        {"Volume", "DiskVolume", false, true},
        {"PfadFileName", "PfadFileName", false, false},
        {"LongName", "LongName", true, false},
        {"FileSize", "FileSize", false, true},
        {"LastDate", "LastDate", false, true},
        {"Tempo", "Tempo", true, true},
        {"Title", "Title", true, false},
        {"Author", "Author", true, false},
        {"Style", "Style", false, false},
        {"Length", "Length", true, true},
        {"Comments", "Comments", false, false},
        {"Class", "Class", false, false},
        {"CopyrightNotice", "CopyrightNotice", true, false},
        {"NumberOfTracks", "NumberOfTracks", true, true},
        {"MidiFormat", "MidiFormat", true, true},
        {"TimeSign", "TimeSign", true, false},
        {"KeySign", "KeySign", true, false},
        {"Lyrics", "Lyrics", true, true},
        {"LengthTime", "LengthTime", true, true},
        {"DuplicateTitle", "DuplicateTitle", false, true},
        {"StyleID", "StyleID", true, true},
        {"ClassID", "ClassID", true, true},
    };
    for (const auto &d : defs) {
        DataGrid::Column c;
        c.caption = QString::fromLatin1(d.caption);
        c.field = QString::fromLatin1(d.field);
        c.visible = d.shown;
        c.rightAligned = d.right;
        if (c.field == QLatin1String("Lyrics"))
            c.format = [](const QVariant &v) {
                if (!v.isValid() || v.isNull())
                    return QString();
                return v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
            };
        columns.append(c);
    }
    m_grid->setDataSource(m_dattabData, columns);
    // One line per record; each column wide enough for its caption and its usual values.
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    QHeaderView *header = m_grid->horizontalHeader();
    const QFontMetrics fm = header->fontMetrics();
    const int digit = m_grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QMap<QString, int> valueChars = {
        {QStringLiteral("LongName"), 44}, {QStringLiteral("Title"), 26}, {QStringLiteral("Author"), 18},
        {QStringLiteral("CopyrightNotice"), 22}, {QStringLiteral("LengthTime"), 9}, {QStringLiteral("KeySign"), 9},
    };
    for (int i = 0; i < columns.size(); ++i) {
        QFont bold = header->font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(columns.at(i).caption) + 3 * fm.height() / 2;
        header->resizeSection(i, qMax(caption, digit * valueChars.value(columns.at(i).field, 6)));
    }
    m_grid->horizontalHeader()->setSectionsClickable(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { grdTable_HeadClick(column); });
    layout->addWidget(m_grid);
}

void frmtabData::buildDataForm()
{
    DataFormConfig c;
    c.kind = FormKind::MainWindow;
    c.window = this;
    c.dataSource = m_dattabData;
    c.recordSource = QStringLiteral("tabData");
    // Control order: the single view from top left to bottom right, the hidden boxes last.
    c.controls = {m_txtFields.value(0), m_txtFields.value(7), m_txtFields.value(2), m_chkLyrics, m_cboClass,
                  m_cboStyle};
    for (int i : {8, 19, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 5, 6})
        c.controls.append(m_txtFields.value(i));
    c.firstField = m_txtFields.value(0);
    for (int i = 8; i <= 19; ++i)
        c.editLockedOnEdit.append(m_txtFields.value(i));
    c.tabs = m_tabs;
    c.listViewTab = 1;
    c.grid = m_grid;   // the data form enables it only while its tab is chosen
    c.commands = m_cmd;
    c.host = this;
    c.styleSource = m_dattabStyle;
    c.classSource = m_dattabClass;
    c.databaseName = [this] {
        CatalogueChoice choice;
        // the empty first catalogue, while the window loads only
        if (m_loading)
            choice.create = [](const QString &path) { CreateDatabase(path); };
        choice.check = [](const QString &path) { checkCatalogueFile(path); };
        choice.refused = [](const TvError &e) { return ShowErrorBox(kOops, QStringLiteral("Form_Load"), e); };
        return sfGetDatabaseName(DefaultDatabasePath(), true, choice);
    };
    m_form = std::make_unique<DataForm>(c, this);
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
    bool okX = false;
    bool okY = false;
    const double x = GetSetting(key::XPos).toDouble(&okX);
    const double y = GetSetting(key::YPos).toDouble(&okY);
    if (!okX || !okY) {
        CenterForm(this);
        return;
    }
    const QPoint pos(qRound(x), qRound(y));
    // A position saved on a screen that is gone would put the window out of reach.
    bool visible = false;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(QRect(pos, QSize(120, 40))))
            visible = true;
    if (visible)
        move(pos);
    else
        CenterForm(this);
}

void frmtabData::savePosition()
{
    SaveSetting(key::XPos, QString::number(x()));
    SaveSetting(key::YPos, QString::number(y()));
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
        prompts().message(QStringLiteral("Please terminate first your scan, update or compare process, then exit tuneVAULT32!"),
                          Buttons::OK, Icon::Exclamation, kAppName);
        return false;
    }
    return true;
}

void frmtabData::unloadForm()
{
    if (m_commands.CloseHelp)
        m_commands.CloseHelp();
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

void frmtabData::closeForm()
{
    close();
}

// ---------------------------------------------------------------------------------------------
// Routing

QAction *frmtabData::toolbarButton(const QString &key) const
{
    return m_toolbarButtons.value(key);
}

QStringList frmtabData::toolbarKeys() const
{
    return m_toolbarOrder;
}

bool frmtabData::bSort() const
{
    return m_bSort;
}

bool frmtabData::bMode() const
{
    return m_bMode;
}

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
    const QString location = ErrorLocation(QString::fromLatin1(module), QString::fromLatin1(procedure));
    try {
        slot();
    } catch (const TvError &e) {
        ShowPlainError(e, location);
    } catch (const std::exception &e) {
        ShowPlainError(TvError(0, QString::fromLocal8Bit(e.what())), location);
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
    QAction *button = toolbarButton(key);
    if (key == QLatin1String("open")) {
        runCommand(m_commands.AddOneFile, "modTuneVault", "AddOneFile");
    } else if (key == QLatin1String("scan")) {
        runCommand(m_commands.BrowseDialog, "modTuneVault", "BrowseDialog");
    } else if (key == QLatin1String("find")) {
        m_form->command(&DataForm::cmdSearchEnter_Click);
    } else if (key == QLatin1String("sort")) {
        m_bSort = button && button->isChecked();
    } else if (key == QLatin1String("sequenzer")) {
        runCommand(m_commands.StartSequenzer, "frmtabData", "StartSequenzer");
    } else if (key == QLatin1String("mixer")) {
        runCommand(m_commands.StartMixer, "frmtabData", "StartMixer");
    } else if (key == QLatin1String("config")) {
        runCommand(m_commands.frmConfig, "frmConfig", "fDlgConfig");
    } else if (key == QLatin1String("viewlyrics")) {
        runCommand(m_commands.ShowLyrics, "frmtabData", "ShowLyrics");
    } else if (key == QLatin1String("TogglePlayMode")) {
        m_bMode = button && button->isChecked();
        if (m_commands.EnablePlayMid) {
            const bool on = m_bMode;
            runCommand([this, on] { m_commands.EnablePlayMid(on); }, "frmtabData", "EnablePlayMid");
        } else {
            setPlayModeButton(false);
            runCommand({}, "frmtabData", "EnablePlayMid");
        }
    } else if (key == QLatin1String("exit")) {
        m_form->command(&DataForm::cmdCancel_Click);
    }
}

void frmtabData::p_MenuCommand(int index)
{
    switch (index) {
    case 101: runCommand(m_commands.p_FileCopy, "modFileHandling", "p_FileCopy"); break;
    case 102: runCommand(m_commands.p_FileMove, "modFileHandling", "p_FileMove"); break;
    case 103: runCommand(m_commands.p_FileRename, "modFileHandling", "p_FileRename"); break;
    case 104: runCommand(m_commands.p_FileDelete, "modFileHandling", "p_FileDelete"); break;
    case 106:
        runWithErrorBox(QStringLiteral("Error on export"), QStringLiteral("p_ExportFoundRecords"), [this] { p_ExportFoundRecords(); });
        break;
    case 109: m_form->command(&DataForm::cmdCancel_Click); break;
    case 201: runCommand(m_commands.AddOneFile, "modTuneVault", "AddOneFile"); break;
    case 202: runCommand(m_commands.BrowseDialog, "modTuneVault", "BrowseDialog"); break;
    case 204: m_form->command(&DataForm::cmdEdit_Click); break;
    case 205: m_form->command(&DataForm::cmdIgnore_Click); break;
    case 206: m_form->command(&DataForm::cmdUpdate_Click); break;
    case 207:
        runWithErrorBox(kOops, QStringLiteral("cmdClipboard_Click"), [this] { cmdClipboard_Click(); });
        break;
    case 209: m_form->command(&DataForm::cmdDelete_Click); break;
    case 211: m_form->command(&DataForm::cmdSearchEnter_Click); break;
    case 212: m_form->command(&DataForm::cmdSearch_Click); break;
    case 214:
        runWithErrorBox(QStringLiteral("Error on delete"), QStringLiteral("p_DeleteMoreRecords"), [this] { p_DeleteMoreRecords(); });
        break;
    case 215: m_form->command(&DataForm::cmdSearchExit_Click); break;
    case 401: runCommand(m_commands.frmConfig, "frmConfig", "fDlgConfig"); break;
    case 402: runCommand(m_commands.ViewLogfile, "modTuneVault", "ViewLogfile"); break;
    case 405: runCommand(m_commands.CompactTuneVault, "modTuneVault", "CompactTuneVault"); break;
    case 409:
        if (shared().bFoundRecords)
            runCommand(m_commands.frmUpdate, "modTuneVault", "UpdateMidi_Init");
        else
            prompts().message(QStringLiteral("First activate find mode, select the files you want, then update selected files"),
                              Buttons::OK, Icon::Exclamation, QStringLiteral("tuneVAULT32 Update midi info"));
        break;
    case 410:
        if (shared().bFoundRecords)
            runCommand(m_commands.frmCompare, "modTuneVault", "CompareFiles");
        else
            prompts().message(QStringLiteral("First activate find mode, select the files you want, then compare selected files"),
                              Buttons::OK, Icon::Exclamation, QStringLiteral("tuneVAULT32 Compare files"));
        break;
    case 501: runCommand(m_commands.HelpContents, "frmtabData", "HelpContents"); break;
    case 505: runCommand(m_commands.frmAbout, "frmtabData", "frmAbout"); break;
    default: break;   // separators and the hidden entries
    }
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
    m_entryEnabled.insert(106, !m_entryEnabled.value(205) && !m_entryEnabled.value(212));
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it)
        it.value()->menuAction()->setEnabled(titleOn(it.key()));
    for (auto it = m_menuEntries.cbegin(); it != m_menuEntries.cend(); ++it) {
        const int title = it.key() / 100 * 100;
        it.value()->setEnabled(titleOn(title) && m_entryEnabled.value(it.key()));
    }
    // The toolbar's "open" and "scan" do what "Ne&w Record" and "&Scan for Midi-Files" do and
    // follow them.
    if (QAction *b = toolbarButton(QStringLiteral("open")))
        b->setEnabled(m_entryEnabled.value(201) && !m_playDisabled);
    if (QAction *b = toolbarButton(QStringLiteral("scan")))
        b->setEnabled(m_entryEnabled.value(202) && !m_playDisabled);
}

void frmtabData::setMenuEntryEnabled(int index, bool enabled)
{
    if (!m_menuEntries.contains(index))
        return;
    m_entryEnabled.insert(index, enabled);
    updateMenuTitles();
}

bool frmtabData::menuEntryEnabled(int index) const
{
    return m_entryEnabled.value(index, false);
}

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
    if (open)
        showMinimized();
    else
        showNormal();
}

void frmtabData::p_PlaymodeBtnDisable()
{
    m_playDisabled = true;
    m_entryEnabled.insert(201, false);
    m_entryEnabled.insert(202, false);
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
    m_entryEnabled.insert(201, canAdd);
    m_entryEnabled.insert(202, canAdd);
    if (QAction *b = toolbarButton(QStringLiteral("sequenzer")))
        b->setEnabled(true);
    updateMenuTitles();
}

bool frmtabData::findWaitsForCriteria() const
{
    return !m_cmd.cmdSearchEnter->isEnabled() && m_cmd.cmdSearchExit->isEnabled();
}

void frmtabData::setWindowCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmtabData::setFormCaption(const QString &caption)
{
    setWindowTitle(caption);
}

std::shared_ptr<Recordset> frmtabData::currentRecordset()
{
    return m_dattabData->Recordset();
}

void frmtabData::p_RefreshData()
{
    m_form->p_RefreshData();
}

void frmtabData::p_CheckDataForm()
{
    m_form->p_CheckDataForm();
}

// ---------------------------------------------------------------------------------------------
// Status bar hints

void frmtabData::wireStatusHints()
{
    if (m_hints)
        return;
    m_hints = std::make_unique<clsStatusbar>();
    m_hints->setDisplayControl(m_statusBar);
    m_hints->setTimer(m_tmrStatusbar);
    for (auto it = m_txtFields.cbegin(); it != m_txtFields.cend(); ++it) {
        const QString text = hint::forTextField(it.key());
        if (!text.isEmpty())
            m_hints->attachHint(it.value()->editor(), text);
    }
    m_hints->attachHint(m_chkLyrics, hint::Lyrics);
    m_hints->attachHint(m_cmdEditClass, hint::forButton(QStringLiteral("cmdEditClass")));
    m_hints->attachHint(m_cmdEditStyle, hint::forButton(QStringLiteral("cmdEditStyle")));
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
