#pragma once
// Fixtures of the data form tests: a temporary catalogue with a few songs, styles and classes, and
// a window of the main kind on the data form framework.

#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "forms/boundwidgets.h"
#include "forms/dataform.h"
#include "forms/menuindex.h"
#include "support/tempcatalogue.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMap>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace tv::test {

namespace menu = tv::menu;

struct Song {
    QString title;
    QString author;
    QString longName;
    int tempo = 120;
    QDateTime lastDate;
    bool lyrics = false;
    QVariant styleId;
    QVariant classId;
};

// Adds a song with the given facts to the catalogue's tabData.
inline void addSong(const TempCatalogue &cat, const Song &s)
{
    tv::DatabasePtr db = cat.open();
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    QVariantMap values{
        {QStringLiteral("Title"), s.title},
        {QStringLiteral("LongName"), s.longName.isEmpty() ? QStringLiteral("/music/") + s.title + QStringLiteral(".mid") : s.longName},
        {QStringLiteral("DiskVolume"), QStringLiteral("MUSIC")},
        {QStringLiteral("Tempo"), s.tempo},
        {QStringLiteral("FileSize"), 1234},
        {QStringLiteral("LastDate"), s.lastDate.isValid() ? s.lastDate : QDateTime(QDate(1997, 12, 31), QTime(12, 30))},
        {QStringLiteral("Lyrics"), s.lyrics},
        {QStringLiteral("NumberOfTracks"), 3},
        {QStringLiteral("MidiFormat"), 1},
        {QStringLiteral("TimeSign"), QStringLiteral(" 4 / 4")},
        {QStringLiteral("KeySign"), QStringLiteral("C")}};
    if (!s.author.isEmpty())
        values.insert(QStringLiteral("Author"), s.author);
    if (!s.styleId.isNull())
        values.insert(QStringLiteral("StyleID"), s.styleId);
    if (!s.classId.isNull())
        values.insert(QStringLiteral("ClassID"), s.classId);
    TempCatalogue::addRecord(*rs, values);
}

// The usual content: five songs, three styles, two classes.
inline void seed(const TempCatalogue &cat, qint64 *pop = nullptr, qint64 *rock = nullptr, qint64 *live = nullptr)
{
    const qint64 p = cat.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Pop"));
    const qint64 r = cat.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Rock"));
    cat.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Jazz"));
    const qint64 l = cat.addLookup(QStringLiteral("tabClass"), QStringLiteral("Live"));
    cat.addLookup(QStringLiteral("tabClass"), QStringLiteral("Studio"));
    addSong(cat, {QStringLiteral("Pop Song"), QStringLiteral("Anna"), {}, 120, {}, true, p, l});
    addSong(cat, {QStringLiteral("Popular Tune"), QStringLiteral("Bert"), {}, 96, QDateTime(QDate(2001, 5, 4), QTime(8, 15)), false, p, {}});
    addSong(cat, {QStringLiteral("Rock On"), QStringLiteral("Anna"), {}, 140, {}, false, r, l});
    addSong(cat, {QStringLiteral("Don't Stop"), QString(), {}, 120, {}, true, r, {}});
    addSong(cat, {QStringLiteral("Slow Dance"), QStringLiteral("Carl"), {}, 60, {}, false, {}, {}});
    if (pop)
        *pop = p;
    if (rock)
        *rock = r;
    if (live)
        *live = l;
}

// A window of the main kind on the data form framework, with the kinds of controls and the
// commands the main window gives it: text boxes of one line and of several, numbers and a date,
// boxes locked for editing, the Lyrics check box, the Style and Class lists, a grid and a
// navigator, hidden command actions, menu entries by index and toolbar buttons by key. Its
// boxes are bound to the fields of tabData at the main window's control indexes (8 and up
// locked for editing), without the window's labels and length limits: the window's own field
// table is tested with the window (tests/mainwindow/tst_views.cpp).
class MainLikeWindow : public QWidget, public tv::DataFormHost {
    struct Field {
        int index;
        const char *name;
    };
    static constexpr Field kFields[] = {
        {0, "Title"},     {2, "Author"},     {7, "Comments"},     {8, "LongName"},         {9, "FileSize"},
        {10, "LastDate"}, {11, "Tempo"},     {12, "Length"},      {13, "NumberOfTracks"},  {14, "MidiFormat"},
        {15, "KeySign"},  {16, "TimeSign"},  {17, "LengthTime"},  {18, "CopyrightNotice"}, {19, "DiskVolume"}};

public:
    explicit MainLikeWindow(const QString &catalogue) : m_catalogue(catalogue)
    {
        // menu entries as the window starts
        for (int index : {menu::FileCopy, menu::FileMove, menu::FileRename, menu::FileDelete, menu::FileExit,
                          menu::NewRecord, menu::ScanFiles, menu::EditRecord, menu::CopyRecord, menu::DeleteRecord,
                          menu::FindActivate, menu::Configuration, menu::ViewLogfile, menu::CompactCatalogue,
                          menu::UpdateMidiInfo, menu::CompareFiles})
            menus[index] = true;
        for (int index : {menu::UndoEdit, menu::UpdateRecord, menu::FindRun, menu::CopyFound, menu::DeleteFound,
                          menu::FindDeactivate})
            menus[index] = false;
        for (const char *key : {"open", "scan", "find", "sort", "sequenzer", "mixer", "config", "viewlyrics", "TogglePlayMode", "exit"})
            toolbar[QString::fromLatin1(key)] = true;

        dattabData = new tv::DataSource(this);
        dattabStyle = new tv::DataSource(this);
        dattabStyle->setRecordSource(QStringLiteral("tabStyle"));
        dattabClass = new tv::DataSource(this);
        dattabClass->setRecordSource(QStringLiteral("tabClass"));

        auto *layout = new QVBoxLayout(this);
        tabAnsicht = new QTabWidget(this);
        auto *single = new QWidget;
        auto *fields = new QVBoxLayout(single);
        QList<tv::BoundBase *> controls;
        for (const Field &f : kFields) {
            auto *box = new tv::DataTextBox(f.index == 7 ? tv::DataTextBox::Lines::Several : tv::DataTextBox::Lines::One, single);
            box->setIndex(f.index);
            box->setDataField(QString::fromLatin1(f.name));
            // every box keeps its text readable in the browse state
            box->setMultiLine(true);
            fields->addWidget(box);
            txtFields[f.index] = box;
            controls << box;
        }
        chkFields1 = new tv::DataCheckBox(QStringLiteral("Lyrics"), single);
        chkFields1->setIndex(1);
        chkFields1->setDataField(QStringLiteral("Lyrics"));
        fields->addWidget(chkFields1);
        controls << chkFields1;
        for (int i = 0; i < 2; ++i) {
            auto *list = new tv::DataLookupList(single);
            list->setIndex(i);
            list->setDataField(i == 0 ? QStringLiteral("StyleID") : QStringLiteral("ClassID"));
            list->setListField(i == 0 ? QStringLiteral("STYLE") : QStringLiteral("CLASS"));
            list->setBoundColumn(QStringLiteral("ID"));
            list->setRowSource(i == 0 ? dattabStyle : dattabClass);
            fields->addWidget(list);
            cboFields[i] = list;
            controls << list;
        }
        tabAnsicht->addTab(single, QStringLiteral("Single View"));
        grdTable = new tv::DataGrid;
        grdTable->setDataSource(dattabData, {{QStringLiteral("Title"), QStringLiteral("Title"), true, false, {}},
                                             {QStringLiteral("Tempo"), QStringLiteral("Tempo"), true, true, {}}});
        tabAnsicht->addTab(grdTable, QStringLiteral("List View"));
        layout->addWidget(tabAnsicht);
        navigator = new tv::DataNavigator(this);
        navigator->setDataSource(dattabData);
        layout->addWidget(navigator);

        auto make = [this](const char *name) {
            auto *a = new QAction(QString::fromLatin1(name), this);
            a->setObjectName(QString::fromLatin1(name));
            return a;
        };
        tv::FormCommands k;
        k.cmdAdd = make("cmdAdd");
        k.cmdEdit = make("cmdEdit");
        k.cmdUpdate = make("cmdUpdate");
        k.cmdIgnore = make("cmdIgnore");
        k.cmdDelete = make("cmdDelete");
        k.cmdRefresh = make("cmdRefresh");
        k.cmdCancel = make("cmdCancel");
        k.cmdSearchEnter = make("cmdSearchEnter");
        k.cmdSearch = make("cmdSearch");
        k.cmdSearchExit = make("cmdSearchExit");
        k.cmdClipboard = make("cmdClipboard");
        k.cmdEditStyle = make("cmdEditStyle");
        k.cmdEditClass = make("cmdEditClass");
        commands = k;

        tv::DataFormConfig c;
        c.kind = tv::FormKind::MainWindow;
        c.window = this;
        c.dataSource = dattabData;
        c.recordSource = QStringLiteral("tabData");
        c.controls = controls;
        c.firstField = txtFields[0];
        for (const Field &f : kFields) {
            if (f.index >= 8)
                c.editLockedOnEdit << txtFields[f.index];
        }
        c.tabs = tabAnsicht;
        c.listViewTab = 1;
        c.grid = grdTable;
        c.commands = k;
        c.host = this;
        c.styleSource = dattabStyle;
        c.classSource = dattabClass;
        c.databaseName = [this] { return m_catalogue; };
        form = std::make_unique<tv::DataForm>(std::move(c), this);
    }

    ~MainLikeWindow() override
    {
        form.reset();
        grdTable->setDataSource(nullptr, {});
        navigator->setDataSource(nullptr);
    }

    // Start-up: bind the data source, then settle the form.
    void load()
    {
        form->p_RefreshData();
        form->p_CheckDataForm();
    }

    // DataFormHost
    void setMenuEntryEnabled(int index, bool enabled) override { menus[index] = enabled; }
    bool menuEntryEnabled(int index) const override { return menus.value(index); }
    void setToolbarButtonEnabled(const QString &key, bool enabled) override { toolbar[key] = enabled; }
    void p_PlaymodeBtnDisable() override { playMode(false); }
    void p_PlaymodeBtnEnable() override { playMode(true); }
    void setFormCaption(const QString &text) override { caption = text; }
    void closeForm() override
    {
        if (form->queryClose())
            closed = true;
    }

    void playMode(bool on)
    {
        menus[menu::NewRecord] = on;
        menus[menu::ScanFiles] = on;
        for (const char *key : {"open", "scan", "sequenzer"})
            toolbar[QString::fromLatin1(key)] = on;
    }

    QMap<int, bool> menus;
    QMap<QString, bool> toolbar;
    QString caption = QStringLiteral("tuneVAULT32");
    bool closed = false;

    tv::DataSource *dattabData;
    tv::DataSource *dattabStyle;
    tv::DataSource *dattabClass;
    tv::DataTextBox *txtFields[20] = {};
    tv::DataCheckBox *chkFields1;
    tv::DataLookupList *cboFields[2];
    QTabWidget *tabAnsicht;
    tv::DataGrid *grdTable;
    tv::DataNavigator *navigator;
    tv::FormCommands commands;
    std::unique_ptr<tv::DataForm> form;

private:
    QString m_catalogue;
};

// Shows a window as the active one, so focus changes take place as for the user.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Types into a box as the user does on entering it: the content is selected, the keys go
// through the key filter and replace it.
inline void typeInto(tv::DataTextBox *box, const QString &text)
{
    box->SelectAll();
    for (const QChar c : text) {
        if (c.unicode() < 0x100) {
            QTest::keyClicks(box->editor(), QString(c));
            continue;
        }
        // a character no key of the test keyboard has: the key event carries it as its text
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box->editor(), &release);
    }
}

}  // namespace tv::test
