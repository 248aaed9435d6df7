#pragma once
// A main window for the windows and procedures that reach it through MainHost: a real data
// source on a catalogue file (tabData), a plain widget as the window, the play-mode button as
// a checkable action, and a record of the command states and captions it was given.
//
//   tv::test::TempCatalogue cat;
//   tv::test::FakeMainHost host(cat.path());
//   host.addRecord({{"LongName", path}, {"DiskVolume", "DISK1"}});
//   tv::p_FileMove(host);
//   QCOMPARE(host.value("LongName").toString(), target);

#include "app/mainhost.h"
#include "app/scriptedprompts.h"
#include "catalogue/datasource.h"
#include "catalogue/recordset.h"
#include "support/appsandbox.h"
#include "support/tempcatalogue.h"

#include <QAction>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QWidget>

namespace tv::test {

class FakeMainHost : public MainHost {
public:
    explicit FakeMainHost(const QString &catalogue) : m_catalogue(catalogue)
    {
        m_source.setDatabaseName(catalogue);
        m_source.setRecordSource(QStringLiteral("tabData"));
        m_source.Refresh();
        playModeButton.setCheckable(true);
    }
    ~FakeMainHost() override { m_source.closeDatabase(); }
    FakeMainHost(const FakeMainHost &) = delete;
    FakeMainHost &operator=(const FakeMainHost &) = delete;

    // Adds a record and makes it the current one.
    void addRecord(const QVariantMap &values)
    {
        RecordsetPtr rs = m_source.Recordset();
        rs->setBookmark(TempCatalogue::addRecord(*rs, values));
    }
    // A field of the current record, as the record set holds it now.
    QVariant value(const QString &field) const { return m_source.Recordset()->Value(field); }
    // The values of field in every record of the catalogue file, as another connection reads
    // them, in the table's order.
    QVariantList storedValues(const QString &field) const { return TempCatalogue::storedValues(m_catalogue, field); }
    int recordCount() const { return m_source.Recordset()->RecordCount(); }

    // MainHost
    QWidget *hostWindow() override { return &window; }
    DataSource &catalogueSource() override { return m_source; }
    std::shared_ptr<Recordset> currentRecordset() override { return m_source.Recordset(); }
    void p_RefreshData() override { m_source.Refresh(); }
    void p_CheckDataForm() override {}
    void setProcessWindowOpen(bool open) override { processWindowOpen = open; }
    void p_PlaymodeBtnDisable() override
    {
        commandsDisabled = true;
        log << QStringLiteral("disable");
    }
    void p_PlaymodeBtnEnable() override
    {
        if (m_bMode) {
            p_PlaymodeBtnDisable();
            return;
        }
        commandsDisabled = false;
        log << QStringLiteral("enable");
    }
    void setWindowCaption(const QString &text) override
    {
        caption = text;
        captions << text;
    }
    bool bMode() const override { return m_bMode; }
    void setPlayModeButton(bool pressed) override
    {
        playModeButton.setChecked(pressed);
        m_bMode = pressed;
    }

    // The user presses or releases the play-mode button: the state the main window's router
    // reads before it calls EnablePlayMid.
    void pressPlayMode(bool pressed) { setPlayModeButton(pressed); }

    QWidget window;
    QAction playModeButton;
    bool commandsDisabled = false;
    bool processWindowOpen = false;
    QString caption = QStringLiteral("tuneVAULT32");
    QStringList captions;
    QStringList log;  // "disable", "enable" in the order they came

private:
    QString m_catalogue;
    DataSource m_source;
    bool m_bMode = false;
};

}  // namespace tv::test

namespace tv::test {

// What a test of a procedure that works through the main window needs, in a sandbox: the
// program folder and settings, a folder for song files, a fresh catalogue with the stand-in
// window on it, and scripted prompts. Made in init(), dropped in cleanup().
struct HostedCatalogue {
    AppSandbox sandbox;
    QTemporaryDir dir;
    TempCatalogue catalogue;
    FakeMainHost host{catalogue.path()};
    ScriptedPrompts prompts;
};

}  // namespace tv::test
