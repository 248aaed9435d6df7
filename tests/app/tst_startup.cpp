// Locating the catalogue file, centring windows, the splash window.

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "app/startup.h"

#include "support/appsandbox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using tv::ScriptedPrompts;
using tv::test::AppSandbox;

namespace {
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { tv::frmSplash::closeActive(); }
    void firstStartFindsDefaultWithoutDialog();
    void firstStartOfInstalledCopyUsesTemplate();
    void storedNameOfDeletedFileAsksAndStores();
    void dialogShownAgainUntilAFileExists();
    void cancelGivesEmptyAndKeepsSetting();
    void emptyNameAsksWithoutPreset();
    void centreOverParentAndOnScreen();
    void splashIsTopmostAndTimed();
    void splashTimerClosesItAndShowsMainWindow();
};

void TestStartup::firstStartFindsDefaultWithoutDialog()
{
    AppSandbox box;
    ScriptedPrompts p;
    touch(tv::DefaultDatabasePath());
    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath()), tv::DefaultDatabasePath());
    QCOMPARE(p.count(), 0);
}

void TestStartup::firstStartOfInstalledCopyUsesTemplate()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString tmpl = box.filePath(QStringLiteral("shipped.mdb"));
    touch(tmpl);
    tv::setCatalogueTemplateOverride(tmpl);
    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath()), tv::DefaultDatabasePath());
    QVERIFY(QFileInfo(tv::DefaultDatabasePath()).isFile());
    QCOMPARE(p.count(), 0);

    // with a name stored the template is left alone, even where that name has gone
    QFile::remove(tv::DefaultDatabasePath());
    tv::SaveSetting(tv::key::DatabaseName, box.filePath(QStringLiteral("gone.mdb")));
    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath()), QString());
    QVERIFY(!QFile::exists(tv::DefaultDatabasePath()));
    QCOMPARE(p.count(), 1);
}

void TestStartup::storedNameOfDeletedFileAsksAndStores()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString gone = box.filePath(QStringLiteral("old catalogue.mdb"));
    const QString chosen = box.filePath(QStringLiteral("songs.mdb"));
    touch(chosen);
    touch(tv::DefaultDatabasePath());   // not used: a stored name wins over the default
    tv::SaveSetting(tv::key::DatabaseName, gone);

    tv::frmSplash *splash = tv::frmSplash::showSplash();
    QVERIFY(splash->isVisible());
    bool splashUpAtDialog = true;
    p.setOnAsk([&](const ScriptedPrompts::Ask &) { splashUpAtDialog = tv::frmSplash::active() != nullptr; });
    p.answerText(chosen);

    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath(), true), chosen);
    QVERIFY(!splashUpAtDialog);
    QCOMPARE(p.count(), 1);
    const ScriptedPrompts::Ask &ask = p.last();
    QCOMPARE(ask.kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(ask.title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(ask.filter, QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"));
    QCOMPARE(ask.defaultExt, QStringLiteral("MDB"));
    QCOMPARE(ask.fileName, gone);
    QCOMPARE(tv::GetSetting(tv::key::DatabaseName), chosen);
}

void TestStartup::dialogShownAgainUntilAFileExists()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString missing = box.filePath(QStringLiteral("typo.mdb"));
    const QString real = box.filePath(QStringLiteral("real.mdb"));
    touch(real);
    p.answerText(missing);
    p.answerText(real);
    QCOMPARE(tv::sfGetDatabaseName(box.filePath(QStringLiteral("default.mdb"))), real);
    QCOMPARE(p.count(), 2);
    QCOMPARE(p.asks().at(1).fileName, missing);   // preset with the name just looked for
    QCOMPARE(tv::GetSetting(tv::key::DatabaseName), real);
}

void TestStartup::cancelGivesEmptyAndKeepsSetting()
{
    AppSandbox box;
    ScriptedPrompts p;
    const QString gone = box.filePath(QStringLiteral("gone.mdb"));
    tv::SaveSetting(tv::key::DatabaseName, gone);
    p.cancel();
    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath()), QString());
    QCOMPARE(p.count(), 1);
    QCOMPARE(tv::GetSetting(tv::key::DatabaseName), gone);
}

void TestStartup::emptyNameAsksWithoutPreset()
{
    AppSandbox box;
    ScriptedPrompts p;
    tv::SaveSetting(tv::key::DatabaseName, QString());
    const QString real = box.filePath(QStringLiteral("real.mdb"));
    touch(real);
    p.answerText(real);
    QCOMPARE(tv::sfGetDatabaseName(tv::DefaultDatabasePath()), real);
    QCOMPARE(p.last().fileName, QString());
}

void TestStartup::centreOverParentAndOnScreen()
{
    QWidget parent;
    parent.resize(600, 400);
    parent.move(100, 50);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QWidget child;
    child.resize(201, 101);
    tv::CenterForm(&child, &parent);
    const QRect pf = parent.frameGeometry();
    QCOMPARE(child.pos(), QPoint(pf.left() + (pf.width() - 201) / 2, pf.top() + (pf.height() - 101) / 2));

    QWidget alone;
    alone.resize(300, 200);
    tv::CenterForm(&alone);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(alone.pos(), QPoint(s.left() + (s.width() - 300) / 2, s.top() + (s.height() - 200) / 2));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestStartup::splashIsTopmostAndTimed()
{
    tv::frmSplash *s = tv::frmSplash::showSplash();
    QPointer<tv::frmSplash> guard(s);
    QVERIFY(s->isVisible());
    QVERIFY(s->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(s->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(s->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(s->Timer1()->isActive());
    QVERIFY(s->Timer1()->isSingleShot());
    QCOMPARE(s->Timer1()->interval(), 3000);
    QCOMPARE(tv::frmSplash::active(), s);
    // closed early on a click
    QTest::mouseClick(s, Qt::LeftButton);
    QVERIFY(!tv::frmSplash::active());
    QTRY_VERIFY(guard.isNull());   // deleted once closed
}

void TestStartup::splashTimerClosesItAndShowsMainWindow()
{
    QWidget mainWindow;
    tv::frmSplash *s = tv::frmSplash::showSplash(&mainWindow);
    QSignalSpy closed(s, &tv::frmSplash::splashClosed);
    QVERIFY(!mainWindow.isVisible());
    s->Timer1()->start(1);   // the same timer, made short for the test
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!tv::frmSplash::active());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
