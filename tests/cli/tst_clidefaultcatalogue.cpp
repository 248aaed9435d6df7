// tunevault-cli without --catalogue works on the catalogue the window uses: the one DatabaseName
// names in the window's settings file, else the one in the program's data folder; where that is
// not there every command refuses, saying where it looked and how to make it, and `create`
// without a path makes it. --catalogue still chooses another. Each case runs the program with a
// home of its own, so no user's catalogue is ever touched.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"

#include "support/clirun.h"
#include "support/midibuilder.h"
#include "support/tempcatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;

namespace {

enum class Source { Settings, DataFolder };

// The catalogue the window would use in home, made with one song "Pop" on disk "DISK1".
QString makeWindowCatalogue(const test::PrivateHome &home, Source source, const QString &elsewhere)
{
    QString path = home.defaultCatalogue();
    if (source == Source::Settings) {
        path = elsewhere;
        home.setDatabaseName(path);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    createDatabase(path);
    DatabasePtr db = Database::open(path);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    test::TempCatalogue::addSong(*rs, QStringLiteral("Pop"));
    rs->Close();
    db->Close();
    return path;
}

int records(const QString &path)
{
    DatabasePtr db = Database::open(path, true);
    return db->OpenRecordset(QStringLiteral("tabData"))->RecordCount();
}

}  // namespace

class TestCliDefaultCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsCatalogue_data();
    void windowsCatalogue();
    void missingRefused_data();
    void missingRefused();
    void createMakesTheWindowsCatalogue_data();
    void createMakesTheWindowsCatalogue();
    void catalogueOptionChoosesAnother();
};

void TestCliDefaultCatalogue::initTestCase()
{
    if (!QFileInfo(test::cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
}

void TestCliDefaultCatalogue::windowsCatalogue_data()
{
    QTest::addColumn<QStringList>("args");  // FOLDER: a folder with one song; BACKUP: an empty catalogue
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("recordsAfter");  // in the window's catalogue
    QTest::addColumn<QString>("out");       // a text standard output holds
    for (const Source source : {Source::Settings, Source::DataFolder}) {
        const char *from = source == Source::Settings ? "settings" : "data folder";
        const int s = int(source);
        QTest::addRow("find, %s", from) << QStringList{"find"} << s << 1 << "\"Title\": \"Pop\"";
        QTest::addRow("disks, %s", from) << QStringList{"disks", "--format", "text"} << s << 1 << "DISK1\t1 songs";
        QTest::addRow("duplicates, %s", from) << QStringList{"duplicates"} << s << 1 << "";
        QTest::addRow("scan, %s", from) << QStringList{"scan", "FOLDER", "--volume", "STICK"} << s << 2 << "added: 1";
        QTest::addRow("repair, %s", from) << QStringList{"repair"} << s << 1 << "backup: ";
        QTest::addRow("restore, %s", from) << QStringList{"restore", "BACKUP"} << s << 0 << "";
    }
}

// Each command works on the window's catalogue when no --catalogue is given.
void TestCliDefaultCatalogue::windowsCatalogue()
{
    QFETCH(QStringList, args);
    QFETCH(int, source);
    QFETCH(int, recordsAfter);
    QFETCH(QString, out);
    test::PrivateHome home;
    QTemporaryDir dir;
    const QString catalogue = makeWindowCatalogue(home, Source(source), dir.filePath(QStringLiteral("mine.mdb")));
    for (QString &a : args) {
        if (a == QLatin1String("FOLDER")) {
            a = dir.filePath(QStringLiteral("songs"));
            QDir().mkpath(a);
            QVERIFY(test::midi::writeFile(
                a + QStringLiteral("/a.mid"),
                test::midi::smf(0, 96, {test::midi::meta(0x03, "A") + test::midi::endOfTrack()})));
        } else if (a == QLatin1String("BACKUP")) {
            a = dir.filePath(QStringLiteral("empty.bak"));
            createDatabase(a);
        }
    }
    const test::CliRun r = test::runCli(args, home.environment());
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    QVERIFY2(QString::fromUtf8(r.stdOut).contains(out), r.stdOut.constData());
    QCOMPARE(records(catalogue), recordsAfter);
}

void TestCliDefaultCatalogue::missingRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("source");
    for (const Source source : {Source::Settings, Source::DataFolder}) {
        const char *from = source == Source::Settings ? "settings" : "data folder";
        const int s = int(source);
        QTest::addRow("find, %s", from) << QStringList{"find"} << s;
        QTest::addRow("disks, %s", from) << QStringList{"disks"} << s;
        QTest::addRow("duplicates, %s", from) << QStringList{"duplicates"} << s;
        QTest::addRow("scan, %s", from) << QStringList{"scan", "FOLDER", "--volume", "STICK"} << s;
        QTest::addRow("repair, %s", from) << QStringList{"repair"} << s;
        QTest::addRow("restore, %s", from) << QStringList{"restore", "FOLDER"} << s;
    }
}

// With no catalogue where the window would look, a command refuses with exit code 1: it says
// where it looked (the file, and the settings file that named it or named none) and how to
// make one. Nothing is made.
void TestCliDefaultCatalogue::missingRefused()
{
    QFETCH(QStringList, args);
    QFETCH(int, source);
    test::PrivateHome home;
    QTemporaryDir dir;
    const QString missing = Source(source) == Source::Settings ? dir.filePath(QStringLiteral("gone.mdb"))
                                                               : home.defaultCatalogue();
    if (Source(source) == Source::Settings)
        home.setDatabaseName(missing);
    args.replaceInStrings(QStringLiteral("FOLDER"), dir.path());
    const test::CliRun r = test::runCli(args, home.environment());
    QCOMPARE(r.exitCode, 1);
    const QString err = QString::fromUtf8(r.stdErr);
    QVERIFY2(err.startsWith(QStringLiteral("tunevault-cli: %1: no catalogue there").arg(missing)), qPrintable(err));
    QVERIFY2(err.contains(home.settingsFile()), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("'tunevault-cli create'")) && err.contains(QStringLiteral("tunevault32"))
                 && err.contains(QStringLiteral("--catalogue FILE")),
             qPrintable(err));
    QVERIFY(r.stdOut.isEmpty());
    QVERIFY(!QFileInfo::exists(missing));
}

void TestCliDefaultCatalogue::createMakesTheWindowsCatalogue_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("named by the settings") << int(Source::Settings);
    QTest::newRow("in the data folder") << int(Source::DataFolder);
}

// `create` without a path makes the catalogue the window would open, says where, and refuses a
// second time as it refuses any existing file; the other commands then find it.
void TestCliDefaultCatalogue::createMakesTheWindowsCatalogue()
{
    QFETCH(int, source);
    test::PrivateHome home;
    QTemporaryDir dir;
    const QString expected = Source(source) == Source::Settings ? dir.filePath(QStringLiteral("new.mdb"))
                                                                : home.defaultCatalogue();
    if (Source(source) == Source::Settings)
        home.setDatabaseName(expected);
    const test::CliRun made = test::runCli({QStringLiteral("create")}, home.environment());
    QVERIFY2(made.exitCode == 0, made.stdErr.constData());
    QCOMPARE(QString::fromUtf8(made.stdOut), QStringLiteral("created: %1\n").arg(expected));
    QCOMPARE(records(expected), 0);
    const test::CliRun find = test::runCli({QStringLiteral("find")}, home.environment());
    QVERIFY2(find.exitCode == 0 && find.stdOut.isEmpty(), find.stdErr.constData());
    const test::CliRun again = test::runCli({QStringLiteral("create")}, home.environment());
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.stdErr.contains("file already exists"), again.stdErr.constData());
}

// --catalogue names another catalogue than the window's, and that one is used.
void TestCliDefaultCatalogue::catalogueOptionChoosesAnother()
{
    test::PrivateHome home;
    QTemporaryDir dir;
    makeWindowCatalogue(home, Source::Settings, dir.filePath(QStringLiteral("window.mdb")));
    test::TempCatalogue other;
    {
        DatabasePtr db = other.open();
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        test::TempCatalogue::addSong(*rs, QStringLiteral("Rock"));
    }
    const test::CliRun r = test::runCli({QStringLiteral("find"), QStringLiteral("--catalogue"), other.path()},
                                        home.environment());
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.first().value(QStringLiteral("Title")).toString(), QStringLiteral("Rock"));
}

QTEST_GUILESS_MAIN(TestCliDefaultCatalogue)
#include "tst_clidefaultcatalogue.moc"
