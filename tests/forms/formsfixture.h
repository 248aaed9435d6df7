#pragma once
// Fixtures of the data form tests: a temporary catalogue with a few songs, styles and classes, and
// the main window on it.

#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "forms/boundwidgets.h"
#include "forms/dataform.h"
#include "forms/menuindex.h"
#include "support/mainfixture.h"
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
        {QStringLiteral("LongName"),
         s.longName.isEmpty() ? QStringLiteral("/music/") + s.title + QStringLiteral(".mid") : s.longName},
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
    addSong(cat, {QStringLiteral("Popular Tune"),
                  QStringLiteral("Bert"),
                  {},
                  96,
                  QDateTime(QDate(2001, 5, 4), QTime(8, 15)),
                  false,
                  p,
                  {}});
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

// The main window on a catalogue of the tests, for the tests of the framework as the main
// window configures it: the window's own field table, menus, toolbar and start-up states, the
// command slots of the other subsystems recorded, the prompts the test's own. The members name
// the window's controls as the window does.
class MainWindow {
    MainSandbox m_sandbox;  // outlives the window

public:
    // The window opens this catalogue (through the settings of its sandbox) on load().
    explicit MainWindow(const QString &catalogue) : m_sandbox(false)
    {
        tv::saveSetting(tv::key::DatabaseName, catalogue);
    }

    // Start-up as the program does it: the window is loaded on the catalogue.
    void load()
    {
        window = m_sandbox.open();
        QVERIFY(m_sandbox.loaded);
        form = window->findChild<tv::DataForm *>();
        QVERIFY(form);
        dattabData = &window->dattabData();
        dattabStyle = &window->dattabStyle();
        chkFields1 = window->chkFields(1);
        grdTable = window->grdTable();
        tabAnsicht = window->tabAnsicht();
        navigator = window->navigator();
    }

    tv::DataTextBox *txtFields(int index) const { return window->txtFields(index); }
    tv::DataLookupList *cboFields(int index) const { return window->cboFields(index); }
    const tv::FormCommands &commands() const { return window->hiddenCommands(); }
    // Whether the user can choose the menu entry or the toolbar button.
    bool menuEntryOn(int index) const
    {
        const QAction *entry = window->menuEntry(index);
        return entry && entry->isEnabled();
    }
    bool toolbarButtonOn(const QString &key) const
    {
        const QAction *button = window->toolbarButton(key);
        return button && button->isEnabled();
    }
    QString caption() const { return window->windowTitle(); }

    std::unique_ptr<tv::frmtabData> window;
    tv::DataForm *form = nullptr;
    tv::DataSource *dattabData = nullptr;
    tv::DataSource *dattabStyle = nullptr;
    tv::DataCheckBox *chkFields1 = nullptr;
    tv::DataGrid *grdTable = nullptr;
    QTabWidget *tabAnsicht = nullptr;
    tv::DataNavigator *navigator = nullptr;
};

// The framework on a form of three text boxes of tabData, the main window's kind: Title (the
// first field), Author and LongName (locked on Edit) on a single view tab beside an empty list
// view tab, with no length limits of their own, so that a value the catalogue refuses can be
// typed, and closing only by the framework's own question.
// The host keeps what the framework asks of menu entries and toolbar buttons.
class ThreeFieldForm : public QWidget, public tv::MainFormHost {
public:
    explicit ThreeFieldForm(const QString &catalogue) : m_catalogue(catalogue)
    {
        auto *tabs = new QTabWidget(this);
        (new QVBoxLayout(this))->addWidget(tabs);
        auto *single = new QWidget;
        auto *fields = new QVBoxLayout(single);
        tabs->addTab(single, QStringLiteral("Single View"));
        tabs->addTab(new QWidget, QStringLiteral("List View"));
        QList<tv::BoundBase *> controls;
        for (const auto &[index, name] : {std::pair{0, "Title"}, std::pair{2, "Author"}, std::pair{8, "LongName"}}) {
            auto *box = new tv::DataTextBox(tv::DataTextBox::Lines::One, single);
            box->setIndex(index);
            box->setDataField(QString::fromLatin1(name));
            fields->addWidget(box);
            m_boxes.insert(index, box);
            controls << box;
        }
        dattabData = new tv::DataSource(this);
        auto make = [this](const char *name) {
            auto *a = new QAction(QString::fromLatin1(name), this);
            a->setObjectName(QString::fromLatin1(name));
            return a;
        };
        tv::FormCommands &k = m_commands;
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

        tv::DataFormConfig c;
        c.kind = tv::FormKind::MainWindow;
        c.window = this;
        c.dataSource = dattabData;
        c.recordSource = QStringLiteral("tabData");
        c.controls = controls;
        c.firstField = m_boxes.value(0);
        c.editLockedOnEdit << m_boxes.value(8);
        c.tabs = tabs;
        c.commands = k;
        c.host = this;
        c.databaseName = [this] { return m_catalogue; };
        m_form = std::make_unique<tv::DataForm>(std::move(c), this);
        form = m_form.get();
    }

    // Start-up: bind the data source, then settle the form.
    void load()
    {
        form->p_RefreshData();
        form->p_CheckDataForm();
    }

    tv::DataTextBox *txtFields(int index) const { return m_boxes.value(index); }
    const tv::FormCommands &commands() const { return m_commands; }
    bool menuEntryOn(int index) const { return m_menus.value(index); }
    bool toolbarButtonOn(const QString &key) const { return m_toolbar.value(key); }

    // DataFormHost
    void setMenuEntryEnabled(int index, bool enabled) override { m_menus[index] = enabled; }
    bool menuEntryEnabled(int index) const override { return m_menus.value(index); }
    void setToolbarButtonEnabled(const QString &key, bool enabled) override { m_toolbar[key] = enabled; }
    void closeForm() override
    {
        if (form->queryClose())
            closed = true;
    }

    tv::DataForm *form = nullptr;
    tv::DataSource *dattabData = nullptr;
    bool closed = false;

private:
    QString m_catalogue;
    QMap<int, tv::DataTextBox *> m_boxes;
    tv::FormCommands m_commands;
    QMap<int, bool> m_menus;
    QMap<QString, bool> m_toolbar;
    std::unique_ptr<tv::DataForm> m_form;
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
    box->selectAll();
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
