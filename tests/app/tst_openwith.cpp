// Song files opened from outside, with real processes of the window program (tv_openchild,
// the start entry's run on a sandbox catalogue, its questions asked on its standard streams):
// files of the command line found, offered for adding or refused; a later start on the same
// catalogue handing its files to the running one and ending, also while that one asks a
// question, and also where a crashed one left its socket behind; a start on another
// catalogue opening its own window.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "program/openwith.h"

#include "support/midibuilder.h"
#include "support/tempcatalogue.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;  // a deadline for a line that is due, never a pause

// A sandbox: its catalogue (tuneVAULT.mdb, one song catalogued on disk SESSION) and song files.
struct Sandbox {
    QTemporaryDir dir;
    QString catalogue() const { return dir.filePath(QStringLiteral("tuneVAULT.mdb")); }
    QString song(const QString &name) const { return dir.filePath(QStringLiteral("songs/") + name); }
    Sandbox()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("songs")));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        for (const char *name : {"known.mid", "new.mid", "declined.mid"})
            tv::test::midi::writeFile(song(QString::fromLatin1(name)), tv::test::midi::shortSong());
        QFile notes(song(QStringLiteral("notes.txt")));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("not a song\n");
        tv::createDatabase(catalogue());
        tv::DatabasePtr db = tv::Database::open(catalogue());
        tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        tv::test::TempCatalogue::addRecord(*rs, {{QStringLiteral("LongName"), song(QStringLiteral("known.mid"))},
                                                 {QStringLiteral("DiskVolume"), QStringLiteral("SESSION")}});
        // the same path on another disk is another song
        tv::test::TempCatalogue::addRecord(*rs, {{QStringLiteral("LongName"), song(QStringLiteral("new.mid"))},
                                                 {QStringLiteral("DiskVolume"), QStringLiteral("OTHER")}});
        rs->Close();
        db->Close();
    }
    QStringList songsCatalogued() const
    {
        QStringList names;
        tv::DatabasePtr db = tv::Database::open(catalogue(), true);
        tv::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        for (int i = 0; i < rs->RecordCount(); ++i) {
            const QVector<QVariant> row = rs->rowValues(i);
            names << QFileInfo(row.value(rs->fieldIndex(QStringLiteral("LongName"))).toString()).fileName()
                         + QLatin1Char('@') + row.value(rs->fieldIndex(QStringLiteral("DiskVolume"))).toString();
        }
        rs->Close();
        db->Close();
        names.sort();
        return names;
    }
};

// One run of tv_openchild.
class Child {
public:
    Child(const Sandbox &box, const QStringList &files, const QString &runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_p.setProcessEnvironment(env);
        m_p.setWorkingDirectory(box.dir.path());
        m_p.start(QStringLiteral(TV_OPEN_CHILD), QStringList{box.dir.path()} + files);
    }
    ~Child()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    // The next line it prints; empty when it ended first.
    QString line()
    {
        while (!m_p.canReadLine()) {
            if (m_p.state() == QProcess::NotRunning || !m_p.waitForReadyRead(kWaitMs))
                return m_p.canReadLine() ? QString::fromUtf8(m_p.readLine()).chopped(1) : QString();
        }
        return QString::fromUtf8(m_p.readLine()).chopped(1);
    }
    void answer(const QString &text) { m_p.write((text + QLatin1Char('\n')).toUtf8()); }
    // It ends by itself; its exit code, -1 when it did not.
    int exitCode()
    {
        if (!m_p.waitForFinished(kWaitMs) || m_p.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_p.exitCode();
    }
    QString rest() { return QString::fromUtf8(m_p.readAllStandardOutput() + m_p.readAllStandardError()); }
    // SIGTERM ends its session; true when it ended cleanly.
    bool terminate()
    {
        ::kill(pid_t(m_p.processId()), SIGTERM);
        return exitCode() == 0;
    }

private:
    QProcess m_p;
};

QString opened(const QString &path, const QString &caption, const QString &status, const QString &current)
{
    return QStringLiteral("opened %1 | %2 | %3 | %4").arg(path, caption, status, current);
}

const QString kSaveQuestion = QStringLiteral("ask: tuneVAULT32 Add new record | Save new record?");

}  // namespace

class TestOpenWith : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filesOfTheCommandLine();
    void secondStartHandsItsFilesOver();
    void socketOfACrashedProgramIsTakenOver();
    void anotherCatalogueGetsAWindowOfItsOwn();

private:
    QTemporaryDir m_runtime;  // the user's runtime folder of the children
};

void TestOpenWith::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFileInfo(QStringLiteral(TV_OPEN_CHILD)).isExecutable());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

// A song catalogued on its disk is found, a new one offered (Yes adds it, No does not, one at
// the same path on another disk counts as new), a file that is no song and one that is not
// there are refused with AddOneFile's form of failure.
void TestOpenWith::filesOfTheCommandLine()
{
    Sandbox box;
    const QString known = box.song(QStringLiteral("known.mid"));
    const QString added = box.song(QStringLiteral("new.mid"));
    const QString declined = box.song(QStringLiteral("declined.mid"));
    const QString notes = box.song(QStringLiteral("notes.txt"));
    const QString gone = box.song(QStringLiteral("gone.mid"));
    Child child(box, {known, added, declined, notes, gone}, m_runtime.path());
    QCOMPARE(child.line(), QStringLiteral("loaded"));
    QCOMPARE(child.line(),
             opened(known, QStringLiteral("tuneVAULT32 FindMode"), QStringLiteral("1 Record found"), known));
    QCOMPARE(child.line(), kSaveQuestion);
    child.answer(QStringLiteral("Yes"));
    const QString addedLine = child.line();
    QVERIFY2(addedLine.startsWith(QStringLiteral("opened ") + added + QStringLiteral(" | ")), qPrintable(addedLine));
    QCOMPARE(child.line(), kSaveQuestion);
    child.answer(QStringLiteral("No"));
    QVERIFY(child.line().startsWith(QStringLiteral("opened ") + declined + QStringLiteral(" | ")));
    QCOMPARE(child.line(),
             QStringLiteral("ask: tuneVAULT32 | 52 '%1' is not a song file (*.mid, *.rmi, *.orc)").arg(notes));
    child.answer(QStringLiteral("OK"));
    QVERIFY(child.line().startsWith(QStringLiteral("opened ") + notes + QStringLiteral(" | ")));
    QCOMPARE(child.line(), QStringLiteral("ask: tuneVAULT32 | 53 '%1': no such file").arg(gone));
    child.answer(QStringLiteral("OK"));
    QVERIFY(child.line().startsWith(QStringLiteral("opened ") + gone + QStringLiteral(" | ")));
    QVERIFY(child.terminate());
    QCOMPARE(box.songsCatalogued(), (QStringList{"known.mid@SESSION", "new.mid@OTHER", "new.mid@SESSION"}));
}

// A later start on the same catalogue ends with 0 and no window of its own; the running
// program opens the files, also those handed over while it waits for an answer, in turn.
void TestOpenWith::secondStartHandsItsFilesOver()
{
    Sandbox box;
    const QString known = box.song(QStringLiteral("known.mid"));
    const QString added = box.song(QStringLiteral("new.mid"));
    Child running(box, {}, m_runtime.path());
    QCOMPARE(running.line(), QStringLiteral("loaded"));

    Child second(box, {known}, m_runtime.path());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.rest(), QString());
    QCOMPARE(running.line(),
             opened(known, QStringLiteral("tuneVAULT32 FindMode"), QStringLiteral("1 Record found"), known));

    Child third(box, {added}, m_runtime.path());
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(running.line(), kSaveQuestion);
    // handed over while the question waits: opened after it
    Child fourth(box, {known}, m_runtime.path());
    QCOMPARE(fourth.exitCode(), 0);
    running.answer(QStringLiteral("Yes"));
    QVERIFY(running.line().startsWith(QStringLiteral("opened ") + added + QStringLiteral(" | ")));
    QCOMPARE(running.line(),
             opened(known, QStringLiteral("tuneVAULT32 FindMode"), QStringLiteral("1 Record found"), known));
    QVERIFY(running.terminate());
    QCOMPARE(box.songsCatalogued(), (QStringList{"known.mid@SESSION", "new.mid@OTHER", "new.mid@SESSION"}));
}

// A program that crashed left its socket: the next start takes it over and gets the files of
// the start after it.
void TestOpenWith::socketOfACrashedProgramIsTakenOver()
{
    Sandbox box;
    const QString socketPath = tv::instanceSocketPath(box.catalogue());
    QVERIFY(socketPath.startsWith(m_runtime.path() + QLatin1Char('/')));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);  // bound, never listened: nobody answers there
    }
    QVERIFY(QFileInfo::exists(socketPath));

    const QString known = box.song(QStringLiteral("known.mid"));
    Child running(box, {}, m_runtime.path());
    QCOMPARE(running.line(), QStringLiteral("loaded"));
    Child second(box, {known}, m_runtime.path());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(running.line(),
             opened(known, QStringLiteral("tuneVAULT32 FindMode"), QStringLiteral("1 Record found"), known));
    QVERIFY(running.terminate());
    QVERIFY(!QFileInfo::exists(socketPath));
}

void TestOpenWith::anotherCatalogueGetsAWindowOfItsOwn()
{
    Sandbox one;
    Sandbox two;
    QVERIFY(tv::instanceSocketPath(one.catalogue()) != tv::instanceSocketPath(two.catalogue()));
    Child first(one, {}, m_runtime.path());
    QCOMPARE(first.line(), QStringLiteral("loaded"));
    const QString known = two.song(QStringLiteral("known.mid"));
    Child second(two, {known}, m_runtime.path());
    QCOMPARE(second.line(), QStringLiteral("loaded"));
    QCOMPARE(second.line(),
             opened(known, QStringLiteral("tuneVAULT32 FindMode"), QStringLiteral("1 Record found"), known));
    QVERIFY(second.terminate());
    QVERIFY(first.terminate());
}

QTEST_GUILESS_MAIN(TestOpenWith)
#include "tst_openwith.moc"
