#pragma once
// The main window on a real catalogue in a sandbox: the program folder, settings and
// catalogue of a temporary folder, scripted prompts, and command slots that record what they
// were asked to do. MainSandbox is all of it but the prompts, for tests that bring their own.

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "support/appsandbox.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "forms/boundwidgets.h"
#include "mainwindow/frmtabdata.h"
#include "support/readonlybind.h"
#include "support/tempcatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>
#include <memory>

#include <unistd.h>

namespace tv::test {

class MainSandbox {
public:
    AppSandbox sandbox;
    QString catalogue;
    QStringList calls;  // the command slots run, in order

    // withCatalogue: the empty catalogue at the default place beside the program.
    explicit MainSandbox(bool withCatalogue = true) : catalogue(defaultDatabasePath())
    {
        if (withCatalogue)
            createDatabase(catalogue);
    }

    // Adds records to tabData (field -> value).
    void addRecords(const QList<QVariantMap> &records) const
    {
        DatabasePtr db = Database::open(catalogue);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        for (const QVariantMap &r : records)
            TempCatalogue::addRecord(*rs, r);
        rs->Close();
        db->Close();
    }
    // Adds a lookup row (tabStyle or tabClass); returns its ID.
    int addLookup(const QString &table, const QString &name) const
    {
        return int(TempCatalogue::addLookup(catalogue, table, name));
    }
    // Songs with a title, an artist and a tempo; the path is made from the title.
    static QVariantMap song(const QString &title, const QString &author = {}, const QVariant &tempo = {})
    {
        QVariantMap m = TempCatalogue::songRecord(title);
        if (!author.isEmpty())
            m.insert(QStringLiteral("Author"), author);
        if (tempo.isValid())
            m.insert(QStringLiteral("Tempo"), tempo);
        return m;
    }

    // Records of tabData in the catalogue file, as another connection sees them.
    int countRecords(const QString &criteria = {}) const
    {
        DatabasePtr db = Database::open(catalogue);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        int n = rs->RecordCount();
        if (!criteria.isEmpty()) {
            rs->setFilter(criteria);
            RecordsetPtr f = rs->OpenRecordset();
            n = f->RecordCount();
            f->Close();
        }
        rs->Close();
        db->Close();
        return n;
    }

    // The catalogue on a write-protected disk for the next open(): a read-only view of its
    // folder, which binds the superuser too; for other users the file's own permission does
    // (given back by open()). False when the machine does not let the test mount the view.
    bool writeProtect()
    {
        if (::geteuid() != 0) {
            QFile::setPermissions(catalogue, QFile::ReadOwner);
            m_permissionTaken = true;
            return true;
        }
        m_readOnlyView = std::make_unique<ReadOnlyBind>(sandbox.path(), sandbox.filePath(QStringLiteral("ro")));
        if (!m_readOnlyView->mounted())
            return false;
        saveSetting(key::DatabaseName, sandbox.filePath(QStringLiteral("ro/")) + QFileInfo(catalogue).fileName());
        return true;
    }

    // The window, loaded, with every command slot recording its name.
    std::unique_ptr<frmtabData> open()
    {
        auto w = std::make_unique<frmtabData>();
        recordSlots(*w);
        loaded = w->Form_Load();
        if (m_permissionTaken)
            QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
        return w;
    }
    bool loaded = false;

    void recordSlots(frmtabData &w)
    {
        MainCommands &c = w.commands();
        auto rec = [this](const char *name) { return [this, name] { calls.append(QString::fromLatin1(name)); }; };
        c.AddOneFile = rec("AddOneFile");
        c.BrowseDialog = rec("BrowseDialog");
        c.p_FileCopy = rec("p_FileCopy");
        c.p_FileMove = rec("p_FileMove");
        c.p_FileRename = rec("p_FileRename");
        c.p_FileDelete = rec("p_FileDelete");
        c.frmConfig = rec("frmConfig");
        c.ViewLogfile = rec("ViewLogfile");
        c.CompactTuneVault = rec("CompactTuneVault");
        c.frmUpdate = rec("frmUpdate");
        c.frmCompare = rec("frmCompare");
        c.StartSequenzer = rec("StartSequenzer");
        c.StartMixer = rec("StartMixer");
        c.ShowLyrics = rec("ShowLyrics");
        c.EnablePlayMid = [this](bool on) { calls.append(QStringLiteral("EnablePlayMid(%1)").arg(on ? 1 : 0)); };
        c.helpContents = rec("HelpContents");
        c.closeHelp = rec("CloseHelp");
        c.frmAbout = rec("frmAbout");
    }

    // The user types text into a text box of the window (a change, unlike setText).
    static void type(DataTextBox *box, const QString &text)
    {
        QWidget *editor = box->editor();
        QTest::keyClicks(editor, text);
    }

    // Titles of the records the window's data source shows, in its order.
    static QStringList shownTitles(frmtabData &w, const QString &field = QStringLiteral("Title"))
    {
        QStringList titles;
        RecordsetPtr rs = w.dattabData().Recordset();
        const int fi = rs->fieldIndex(field);
        for (int i = 0; i < rs->RecordCount(); ++i)
            titles.append(rs->rowValues(i).at(fi).toString());
        return titles;
    }

private:
    std::unique_ptr<ReadOnlyBind> m_readOnlyView;
    bool m_permissionTaken = false;
};

class MainFixture : public MainSandbox {
public:
    using MainSandbox::MainSandbox;
    ScriptedPrompts prompts;
};

}  // namespace tv::test
