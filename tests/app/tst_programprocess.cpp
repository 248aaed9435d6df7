// The program as a process of its own: where a build-tree copy and an installed copy keep the
// user's catalogue and log, and the end of the session by SIGTERM while the start-up error
// box, a settings file that is a FIFO, or a running scan would hold it.

#include "app/programfolder.h"
#include "catalogue/database.h"
#include "catalogue/engine.h"

#include "support/midibuilder.h"
#include "support/specialfile.h"
#include "support/tempcatalogue.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>

namespace {

// A home of the tests' own: the XDG data and configuration folders in a temporary folder.
struct Home {
    QTemporaryDir dir;
    QString data() const { return dir.filePath(QStringLiteral("data")); }
    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString dataFolder() const { return data() + QStringLiteral("/tuneVAULT32"); }
    QString settingsFile() const { return config() + QStringLiteral("/tuneVAULT32/tuneVAULT32.ini"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    QVariant setting(const QString &key) const
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        return s.value(QStringLiteral("Config/") + key);
    }
    void store(const QString &key, const QString &value) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Config/") + key, value);
    }
};

// CPU time the process has used, in clock ticks; -1 when it has gone.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// Waits until the process has used no CPU time for a while: it waits in an event loop (its
// window's, or a dialog's).
bool waitUntilIdle(const QProcess &p, int timeoutMs = 20000)
{
    QElapsedTimer total;
    total.start();
    qint64 last = -2;
    QElapsedTimer still;
    still.start();
    QTest::qWait(300);
    while (total.elapsed() < timeoutMs) {
        const qint64 now = cpuTicks(p.processId());
        if (now < 0)
            return false;
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() >= 600) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// Sends SIGTERM and waits for the end; true when the process ended by itself, with code 0,
// within the time.
bool terminatesCleanly(QProcess &p, int timeoutMs = 5000)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int recordCount(const QString &catalogue)
{
    tv::DatabasePtr db = tv::Database::open(catalogue, true);
    tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    const int n = rs->RecordCount();
    rs->Close();
    db->Close();
    return n;
}

// A copy of the program's executable in folder (the libraries of the project are linked in).
QString copyProgram(const QString &folder)
{
    QDir().mkpath(folder);
    const QString exe = folder + QStringLiteral("/tunevault32");
    QFile::remove(exe);
    if (!QFile::copy(QStringLiteral(TV_PROGRAM), exe))
        return {};
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return exe;
}

}  // namespace

class TestProgramProcess : public QObject {
    Q_OBJECT
private slots:
    void dataLivesInTheUsersDataFolder_data();
    void dataLivesInTheUsersDataFolder();
    void catalogueLeftBesideTheProgramIsTakenOver();
    void sigtermWhileTheStartWaits_data();
    void sigtermWhileTheStartWaits();
    void sigtermDuringAScanStopsAtTheNextFile();
};

void TestProgramProcess::dataLivesInTheUsersDataFolder_data()
{
    QTest::addColumn<QString>("exeFolder");
    QTest::newRow("build tree") << "build";
    QTest::newRow("installed copy") << "prefix/bin";
}

// The first start makes the empty catalogue in the user's data folder without a dialog, and
// nothing beside the executable; the next start uses it again.
void TestProgramProcess::dataLivesInTheUsersDataFolder()
{
    QFETCH(QString, exeFolder);
    Home home;
    const QString bin = home.dir.filePath(exeFolder);
    const QString exe = copyProgram(bin);
    QVERIFY(!exe.isEmpty());
    if (exeFolder.contains(QLatin1String("prefix")))
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                       | QFile::ReadOther | QFile::ExeOther);
    const QString catalogue = home.dataFolder() + QStringLiteral("/tuneVAULT.mdb");

    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.setWorkingDirectory(home.dir.path());
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    QVERIFY(waitUntilIdle(p));
    QVERIFY2(QFileInfo(catalogue).isFile(), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    QVERIFY(terminatesCleanly(p));
    QVERIFY(tv::checkIntegrity(catalogue));
    QCOMPARE(recordCount(catalogue), 0);
    QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("tunevault32")});
    QVERIFY(!home.setting(QStringLiteral("DatabaseName")).isValid());
    QVERIFY(home.setting(QStringLiteral("XPos")).isValid());  // closed as at the end of a session

    // the next start opens the same catalogue
    {
        tv::DatabasePtr db = tv::Database::open(catalogue);
        tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        tv::test::TempCatalogue::addRecord(*rs, {{QStringLiteral("LongName"), QStringLiteral("/music/a.mid")},
                                                 {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
        rs->Close();
        db->Close();
    }
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    QVERIFY(waitUntilIdle(p));
    QVERIFY(terminatesCleanly(p));
    QCOMPARE(recordCount(catalogue), 1);
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An earlier build kept its catalogue and log beside the executable: with no DatabaseName
// stored, that catalogue is copied into the user's data folder and the copy recorded, and its
// log is taken over; the old files stay.
void TestProgramProcess::catalogueLeftBesideTheProgramIsTakenOver()
{
    Home home;
    const QString bin = home.dir.filePath(QStringLiteral("build"));
    const QString exe = copyProgram(bin);
    QVERIFY(!exe.isEmpty());
    const QString old = bin + QStringLiteral("/tuneVAULT.mdb");
    tv::createDatabase(old);
    {
        tv::DatabasePtr db = tv::Database::open(old);
        tv::test::TempCatalogue::addRecord(*db->OpenRecordset(QStringLiteral("tabData")),
                                           {{QStringLiteral("LongName"), QStringLiteral("/music/a.mid")},
                                            {QStringLiteral("DiskVolume"), QStringLiteral("DISK1")}});
        db->Close();
    }
    {
        QFile log(bin + QStringLiteral("/tuneVAULT.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("COMPARE - FILE NOT FOUND: 1/2/24, 1:02:03 PM, /music/gone.mid\r\n");
    }
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    QVERIFY(waitUntilIdle(p));
    QVERIFY(terminatesCleanly(p));
    const QString copy = home.dataFolder() + QStringLiteral("/tuneVAULT.mdb");
    QCOMPARE(home.setting(QStringLiteral("DatabaseName")).toString(), copy);
    QCOMPARE(recordCount(copy), 1);
    QCOMPARE(recordCount(old), 1);
    QFile log(home.dataFolder() + QStringLiteral("/tuneVAULT.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("/music/gone.mid"));
}

void TestProgramProcess::sigtermWhileTheStartWaits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("error box of a file that is no catalogue") << "no catalogue";
    QTest::newRow("settings file that is a FIFO") << "settings FIFO";
    QTest::newRow("catalogue path that is a FIFO") << "catalogue FIFO";
}

// The start waits for the user (the load's error box, the message about the settings file):
// SIGTERM ends the program at once, and the files it refused stay as they were.
void TestProgramProcess::sigtermWhileTheStartWaits()
{
    QFETCH(QString, kind);
    Home home;
    const QString bad = home.dir.filePath(QStringLiteral("songs.mdb"));
    QByteArray before;
    if (kind == QLatin1String("no catalogue")) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        before = "Title;Artist\r\n";
        f.write(before);
        f.close();
        home.store(QStringLiteral("DatabaseName"), bad);
    } else if (kind == QLatin1String("catalogue FIFO")) {
        QVERIFY(tv::test::makeSpecialFile(QStringLiteral("fifo"), bad));
        home.store(QStringLiteral("DatabaseName"), bad);
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile()).absolutePath()));
        QVERIFY(tv::test::makeSpecialFile(QStringLiteral("fifo"), home.settingsFile()));
    }
    const QString exe = copyProgram(home.dir.filePath(QStringLiteral("bin")));
    QVERIFY(!exe.isEmpty());
    QProcess p;
    p.setProcessEnvironment(home.environment());
    p.start(exe, {});
    QVERIFY(p.waitForStarted());
    QVERIFY(waitUntilIdle(p));
    QVERIFY2(terminatesCleanly(p), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    if (!before.isEmpty()) {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(bad + QStringLiteral("-wal")));
    }
    if (kind == QLatin1String("settings FIFO"))
        QVERIFY(tv::test::isSpecialFileOf(QStringLiteral("fifo"), home.settingsFile()));
    if (kind == QLatin1String("catalogue FIFO"))
        QVERIFY(tv::test::isSpecialFileOf(QStringLiteral("fifo"), bad));
}

// SIGTERM while the scan window walks a folder of many songs: the walk stops at the next file
// (not at the end of the folder), what it handed on is stored, and the program ends.
void TestProgramProcess::sigtermDuringAScanStopsAtTheNextFile()
{
    QTemporaryDir sandbox;
    QTemporaryDir songs;
    constexpr int kFiles = 1500;
    const QByteArray song = tv::test::midi::smf(
        0, 480, {tv::test::midi::track(tv::test::midi::meta(0x03, "Song") + tv::test::midi::endOfTrack())});
    for (int i = 0; i < kFiles; ++i) {
        QFile f(songs.filePath(QStringLiteral("song%1.mid").arg(i, 5, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(song);
    }
    const QString catalogue = sandbox.filePath(QStringLiteral("tuneVAULT.mdb"));
    tv::createDatabase(catalogue);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TV_SESSION_CHILD), {sandbox.path(), songs.path(), QStringLiteral("3")});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    auto lastCount = [&] {
        int last = 0;
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty() && line.at(0) >= '0' && line.at(0) <= '9')
                last = line.toInt();
        return last;
    };
    QElapsedTimer t;
    t.start();
    while (lastCount() < 100 && t.elapsed() < 20000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(lastCount() >= 100, out.right(200).constData());
    QVERIFY(terminatesCleanly(p));
    out += p.readAllStandardOutput();
    const int handed = lastCount();
    QVERIFY2(out.contains("walk ended\n") && out.endsWith("ended\n"), out.right(200).constData());
    QVERIFY2(handed < kFiles, qPrintable(QString::number(handed)));
    QVERIFY(tv::checkIntegrity(catalogue));
    QCOMPARE(recordCount(catalogue), handed);  // every file handed on is stored
}

QTEST_GUILESS_MAIN(TestProgramProcess)
#include "tst_programprocess.moc"
