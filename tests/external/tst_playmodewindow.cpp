// Play mode in the real main window: the toolbar's "TogglePlayMode" plays a real short song
// through the real device (an output that needs no sound card); while it plays the commands of
// play mode are off; when the song has ended the button springs back by itself and they are on
// again. Also the missing file through the window.

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "external/launchers.h"
#include "external/playmid.h"
#include "forms/boundwidgets.h"
#include "mainwindow/frmtabdata.h"
#include "support/appsandbox.h"
#include "support/midibuilder.h"
#include "support/silentoutput.h"
#include "support/tempcatalogue.h"
#include "synth/fluidsequencer.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace tv;
using namespace tv::test;

class TestPlayModeWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void songPlaysToItsEndAndCommandsComeBack();
    void missingFileSpringsBack();
    void sequencerButtonAfterItsProgramFollowsTheWindow();

private:
    // The commands play mode switches, as enabled flags in one line for a readable failure.
    QString playModeCommands() const
    {
        QStringList out;
        for (int i : {menu::NewRecord, menu::ScanFiles})
            out << QStringLiteral("%1=%2").arg(i).arg(m_w->menuEntry(i)->isEnabled());
        for (int t : {frmtabData::mnuFile, frmtabData::mnuOptions})
            out << QStringLiteral("menu%1=%2").arg(t).arg(m_w->menu(t)->menuAction()->isEnabled());
        for (const char *k : {"open", "scan", "sequenzer"})
            out << QStringLiteral("%1=%2").arg(QLatin1String(k)).arg(m_w->toolbarButton(QLatin1String(k))->isEnabled());
        return out.join(QLatin1Char(' '));
    }
    void load(const QString &songPath)
    {
        createDatabase(defaultDatabasePath());
        DatabasePtr db = Database::open(defaultDatabasePath());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        TempCatalogue::addRecord(*rs, {{QStringLiteral("LongName"), songPath},
                                       {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")},
                                       {QStringLiteral("Title"), QStringLiteral("Short song")}});
        rs->Close();
        db->Close();
        m_w = std::make_unique<frmtabData>();
        m_device = std::make_unique<FluidSequencer>(silentOutput());
        m_player = std::make_unique<PlayMid>(*m_w, *m_device);
        m_w->commands().EnablePlayMid = [this](bool on) { m_player->EnablePlayMid(on); };
        QVERIFY(m_w->Form_Load());
        m_w->show();
    }

    std::unique_ptr<AppSandbox> m_sandbox;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<frmtabData> m_w;
    std::unique_ptr<FluidSequencer> m_device;
    std::unique_ptr<PlayMid> m_player;
};

void TestPlayModeWindow::init()
{
    m_sandbox = std::make_unique<AppSandbox>();
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void TestPlayModeWindow::cleanup()
{
    m_player.reset();
    m_device.reset();
    if (m_w)
        m_w->setSessionEnding(true);
    m_w.reset();
    m_prompts.reset();
    m_sandbox.reset();
}

void TestPlayModeWindow::songPlaysToItsEndAndCommandsComeBack()
{
    if (!QFile::exists(FluidOptions().soundFont))
        QSKIP("no General MIDI SoundFont installed");
    const QString song = m_sandbox->filePath(QStringLiteral("short song.mid"));
    QVERIFY(test::midi::writeFile(song, test::midi::shortSong(2, 96)));  // one second
    load(song);
    const QString allOn = QStringLiteral("201=1 202=1 menu100=1 menu400=1 open=1 scan=1 sequenzer=1");
    QCOMPARE(playModeCommands(), allOn);
    QAction *toggle = m_w->toolbarButton(QStringLiteral("TogglePlayMode"));

    toggle->trigger();

    QVERIFY(m_w->bMode());
    QVERIFY(toggle->isChecked());
    QCOMPARE(m_device->mode(), SequencerDevice::kModePlaying);
    QCOMPARE(m_w->windowTitle(), QStringLiteral("tuneVAULT32, playing Short song"));
    QCOMPARE(playModeCommands(), QStringLiteral("201=0 202=0 menu100=0 menu400=0 open=0 scan=0 sequenzer=0"));
    // The mixer, the lyrics and the record commands stay as they are.
    QVERIFY(m_w->toolbarButton(QStringLiteral("mixer"))->isEnabled());
    QVERIFY(m_w->menuEntry(menu::EditRecord)->isEnabled());
    // The first play stored the length in the record the window shows.
    QCOMPARE(m_w->dattabData().Recordset()->Value(QStringLiteral("Length")).toInt(), 8);
    // The single view shows it ("Ppqn:", "Time:") without waiting for the next record move.
    QCOMPARE(m_w->txtFields(12)->text(), QStringLiteral("8"));
    QCOMPARE(m_w->txtFields(17)->text(), QStringLiteral("00:00:01"));

    m_device->setUpdateInterval(100);  // instead of six seconds
    QTRY_VERIFY_WITH_TIMEOUT(!toggle->isChecked(), 10000);
    QVERIFY(!m_w->bMode());
    QCOMPARE(m_device->mode(), SequencerDevice::kModeNotOpen);
    QCOMPARE(m_w->windowTitle(), QStringLiteral("tuneVAULT32"));
    QCOMPARE(playModeCommands(), allOn);
    QCOMPARE(m_prompts->count(), 0);
}

void TestPlayModeWindow::missingFileSpringsBack()
{
    load(m_sandbox->filePath(QStringLiteral("gone.mid")));
    QAction *toggle = m_w->toolbarButton(QStringLiteral("TogglePlayMode"));

    toggle->trigger();

    QCOMPARE(m_prompts->messageTexts(), QStringList{QStringLiteral("File not found")});
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 MCI Error"));
    QVERIFY(!toggle->isChecked());
    QVERIFY(!m_w->bMode());
    QCOMPARE(playModeCommands(), QStringLiteral("201=1 202=1 menu100=1 menu400=1 open=1 scan=1 sequenzer=1"));
    QCOMPARE(m_w->windowTitle(), QStringLiteral("tuneVAULT32"));
}

void TestPlayModeWindow::sequencerButtonAfterItsProgramFollowsTheWindow()
{
    // The sequencer runs while the user starts editing the record: the button stays off for
    // the whole run, and after it as long as the edit holds play mode's commands off.
    const QString song = m_sandbox->filePath(QStringLiteral("song.mid"));
    QVERIFY(test::midi::writeFile(song, test::midi::shortSong(2, 96)));
    const QString program = m_sandbox->filePath(QStringLiteral("seq"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nwhile [ ! -e \"$1.go\" ]; do sleep 0.02; done\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    saveSetting(key::kActiveSequencer, key::Sequencer1);
    saveSetting(key::Sequencer1, program);
    load(song);
    QAction *button = m_w->toolbarButton(QStringLiteral("sequenzer"));
    m_w->commands().StartSequenzer = [this, button] { StartSequenzer(*m_w, button); };
    bool offWhileRunning = false;
    QTimer::singleShot(100, this, [&] {
        m_w->p_MenuCommand(menu::EditRecord);  // "&Edit Record"
        m_w->p_MenuCommand(menu::UndoEdit);    // "&Undo Edit": the edit's end gives the commands back
        offWhileRunning = !button->isEnabled();
        m_w->p_MenuCommand(menu::EditRecord);
        QFile go(song + QStringLiteral(".go"));
        go.open(QIODevice::WriteOnly);
    });

    button->trigger();

    QVERIFY(offWhileRunning);
    QVERIFY(!button->isEnabled());  // the record is still being edited
    m_w->p_MenuCommand(menu::UndoEdit);
    QVERIFY(button->isEnabled());
    QCOMPARE(m_prompts->count(), 0);
}

QTEST_MAIN(TestPlayModeWindow)
#include "tst_playmodewindow.moc"
