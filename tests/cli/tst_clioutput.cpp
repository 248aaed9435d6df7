// tunevault-cli's output as it reaches its reader: every command checks that its standard
// output was written and closed, names that are not UTF-8 reach the file system as given or
// are refused (never a look-alike), and text reports cannot turn the terminal's line around.

#include "catalogue/database.h"
#include "catalogue/recordset.h"

#include "support/clirun.h"
#include "support/midibuilder.h"
#include "support/tempcatalogue.h"
#include "support/tempfolder.h"
#include "support/tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tv;
using namespace tv::test::midi;

namespace {

QByteArray song(const QByteArray &title)
{
    return smf(0, 96, {meta(0x03, title) + tempo(500000) + noteOn(0, 60, 90) + noteOff(0, 60, 96) + endOfTrack()});
}

// Two records of one song on a disk that is not mounted: every report has a line to write.
void addTwins(const QString &catalogue, const QString &disk = QStringLiteral("NOT-MOUNTED-TV"),
              const QString &name = QStringLiteral("same"))
{
    DatabasePtr db = Database::open(catalogue);
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    for (const char *folder : {"a", "b"})
        test::TempCatalogue::addRecord(*rs,
                                       {{"Title", QStringLiteral("Twice")},
                                        {"FileSize", 500},
                                        {"DiskVolume", disk},
                                        {"LongName", QStringLiteral("/%1/%2.mid").arg(QLatin1String(folder), name)}});
}

struct NativeRun {
    int exitCode = -1;
    QByteArray stdErr;
};

// The program with arguments as bytes (no text could carry a name that is not UTF-8), LANG set
// to lang or, when lang is empty, unset.
NativeRun runNative(const QList<QByteArray> &args, const QByteArray &lang, const QString &folder)
{
    const QByteArray program = QFile::encodeName(test::cliPath());
    const QByteArray errFile = QFile::encodeName(folder + QStringLiteral("/stderr.txt"));
    QList<QByteArray> env;
    for (const QString &e : QProcess::systemEnvironment())
        if (!e.startsWith(QLatin1String("LANG=")) && !e.startsWith(QLatin1String("LC_")))
            env << QFile::encodeName(e);
    if (!lang.isEmpty())
        env << "LANG=" + lang;
    std::vector<char *> argv{const_cast<char *>(program.constData())}, envp;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    for (const QByteArray &e : env)
        envp.push_back(const_cast<char *>(e.constData()));
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errFile.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0 || ::chdir(dir.constData()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    NativeRun r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return r;
    r.exitCode = WEXITSTATUS(status);
    QFile f(QFile::decodeName(errFile));
    if (f.open(QIODevice::ReadOnly))
        r.stdErr = f.readAll();
    return r;
}

// The names in a folder as the system lists them.
QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    const QString all = QStringLiteral("*");
    for (const QString &n :
         QDir(folder).entryList(QStringList{all}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        names << QFile::encodeName(n);
    return names;
}

}  // namespace

class TestCliOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outputThatIsLostIsAFailure_data();
    void outputThatIsLostIsAFailure();
    void namesNotUtf8_data();
    void namesNotUtf8();
    void textReportsEscapeBidiControls_data();
    void textReportsEscapeBidiControls();
    void textReportsShowSizesAsPeopleReadThem();

private:
    QTemporaryDir m_dir;
};

void TestCliOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!QFileInfo(test::cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
}

void TestCliOutput::outputThatIsLostIsAFailure_data()
{
    QTest::addColumn<QString>("target");    // "full": /dev/full; "tmpfs": a file on a full tmpfs
    QTest::addColumn<QStringList>("args");  // CAT: a catalogue with two records; SONG, FOLDER
    QTest::addColumn<bool>("writes");       // the command writes to standard output
    const QList<QPair<const char *, QStringList>> commands = {
        {"find json", {"find", "--catalogue", "CAT"}},
        {"find csv", {"find", "--catalogue", "CAT", "--format", "csv"}},
        {"disks", {"disks", "--catalogue", "CAT"}},
        {"disks text", {"disks", "--catalogue", "CAT", "--format", "text"}},
        {"duplicates", {"duplicates", "--catalogue", "CAT"}},
        {"duplicates text", {"duplicates", "--catalogue", "CAT", "--format", "text"}},
        {"info", {"info", "SONG"}},
        {"scan", {"scan", "FOLDER", "--catalogue", "CAT", "--volume", "TEST"}},
        {"--help", {"--help"}},
        {"--version", {"--version"}},
        {"help", {"help"}},
        {"help find", {"help", "find"}},
        {"find --help", {"find", "--help"}},
    };
    for (const char *target : {"full", "tmpfs"}) {
        for (const auto &c : commands)
            QTest::addRow("%s: %s", c.first, target) << QString::fromLatin1(target) << c.second << true;
        // Nothing written, nothing lost.
        QTest::addRow("create: %s", target) << QString::fromLatin1(target) << QStringList{"create", "NEW"} << false;
    }
}

// A short output that does not reach its file (a full disk) is a failure with its reason, as
// a long one is; a command that writes nothing is not troubled by it.
void TestCliOutput::outputThatIsLostIsAFailure()
{
    QFETCH(QString, target);
    QFETCH(QStringList, args);
    QFETCH(bool, writes);
    QTemporaryDir dir;
    test::TempCatalogue catalogue;
    addTwins(catalogue.path());
    const QString folder = dir.filePath(QStringLiteral("songs"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/one.mid"), song("One")));
    for (QString &a : args) {
        if (a == QLatin1String("CAT"))
            a = catalogue.path();
        else if (a == QLatin1String("SONG"))
            a = folder + QStringLiteral("/one.mid");
        else if (a == QLatin1String("FOLDER"))
            a = folder;
        else if (a == QLatin1String("NEW"))
            a = dir.filePath(QStringLiteral("new.mdb"));
    }

    QString output = QStringLiteral("/dev/full");
    std::unique_ptr<test::TmpfsMount> disk;
    if (target == QLatin1String("tmpfs")) {
        const QString at = dir.filePath(QStringLiteral("small"));
        disk = std::make_unique<test::TmpfsMount>(at, "size=64k");
        if (!disk->mounted())
            QSKIP(qPrintable(test::TmpfsMount::skipReason()));
        output = at + QStringLiteral("/out.txt");
        QFile out(output);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        // Filled to the last byte.
        QFile filler(at + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
    }
    QProcess p;
    p.setStandardOutputFile(output);
    p.start(test::cliPath(), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (!writes) {
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.endsWith(QStringLiteral("tunevault-cli: standard output: %1\n")
                              .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)).toLower())),
             qPrintable(err));
    if (disk)
        QCOMPARE(QFileInfo(output).size(), 0);
}

void TestCliOutput::namesNotUtf8_data()
{
    QTest::addColumn<QByteArray>("lang");  // empty: LANG unset
    QTest::addColumn<QString>("command");
    for (const char *lang : {"", "C.UTF-8"}) {
        const QByteArray l(lang);
        const char *shown = *lang ? lang : "LANG unset";
        for (const char *command : {"create", "scan catalogue", "scan folder", "find", "disks", "duplicates"})
            QTest::addRow("%s, %s", command, shown) << l << QString::fromLatin1(command);
    }
}

// A catalogue or folder named by bytes that are not UTF-8 is refused with that reason: the
// decoded text (U+FFFD for each such byte) names another file, which is never used or made.
// Beside it stands the look-alike, an existing catalogue or folder whose name holds U+FFFD.
void TestCliOutput::namesNotUtf8()
{
    QFETCH(QByteArray, lang);
    QFETCH(QString, command);
    test::TempFolder dir;  // QDir cannot name what goes in it
    const QString root = dir.path();
    const QByteArray nativeRoot = QFile::encodeName(root);
    // The look-alikes: a catalogue and a folder with a song, named as the lossy text names them.
    test::TempCatalogue catalogue;
    const QString lookAlike = root + QString::fromUtf8("/\xef\xbf\xbd.mdb");
    QVERIFY(QFile::copy(catalogue.path(), lookAlike));
    addTwins(lookAlike);
    QVERIFY(QDir().mkpath(root
                          + QString::fromUtf8("/\xef\xbf\xbd"
                                              "dir")));
    QVERIFY(writeFile(root
                          + QString::fromUtf8("/\xef\xbf\xbd"
                                              "dir/one.mid"),
                      song("One")));
    // The real ones, by their bytes.
    const QByteArray badCatalogue = nativeRoot + "/\xff.mdb";
    const QByteArray badFolder = nativeRoot
                                 + "/\xe4"
                                   "dir";
    QVERIFY(QFile::copy(catalogue.path(), root + QStringLiteral("/plain.mdb")));
    QCOMPARE(::rename(QFile::encodeName(root + QStringLiteral("/plain.mdb")).constData(), badCatalogue.constData()), 0);
    QCOMPARE(::mkdir(badFolder.constData(), 0755), 0);
    const QByteArray bytes = song("Two");
    const int fd = ::open((badFolder + "/two.mid").constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    const QList<QByteArray> before = namesIn(root);
    const qint64 lookAlikeSize = QFileInfo(lookAlike).size();

    QList<QByteArray> args;
    QByteArray shown;  // the name as the message shows it
    const QByteArray good = QFile::encodeName(catalogue.path());
    if (command == QLatin1String("create")) {
        args = {"create", nativeRoot + "/new\xe4.mdb"};
        shown = nativeRoot + "/new\\xE4.mdb";
    } else if (command == QLatin1String("scan catalogue")) {
        args = {"scan",
                QFile::encodeName(root
                                  + QString::fromUtf8("/\xef\xbf\xbd"
                                                      "dir")),
                "--catalogue",
                badCatalogue,
                "--volume",
                "TEST"};
        shown = nativeRoot + "/\\xFF.mdb";
    } else if (command == QLatin1String("scan folder")) {
        args = {"scan", badFolder, "--catalogue", good, "--volume", "TEST"};
        shown = nativeRoot + "/\\xE4dir";
    } else {
        args = {command.toLatin1(), "--catalogue=" + badCatalogue};
        shown = nativeRoot + "/\\xFF.mdb";
    }
    const NativeRun r = runNative(args, lang, root);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.stdErr, "tunevault-cli: " + shown + ": file name is not valid UTF-8\n");
    QList<QByteArray> after = namesIn(root);
    after.removeAll("stderr.txt");
    QCOMPARE(after, before);
    QCOMPARE(QFileInfo(lookAlike).size(), lookAlikeSize);
    QCOMPARE(test::TempCatalogue::storedValues(catalogue.path(), QStringLiteral("LongName")).size(), 0);
}

void TestCliOutput::textReportsEscapeBidiControls_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QChar>("control");
    const QList<QPair<const char *, char16_t>> controls = {
        {"LRE", 0x202A}, {"RLE", 0x202B}, {"PDF", 0x202C}, {"LRO", 0x202D}, {"RLO", 0x202E}, {"LRI", 0x2066},
        {"RLI", 0x2067}, {"FSI", 0x2068}, {"PDI", 0x2069}, {"LRM", 0x200E}, {"RLM", 0x200F}, {"ALM", 0x061C}};
    for (const char *command : {"disks", "duplicates"})
        for (const auto &c : controls)
            QTest::addRow("%s: %s", command, c.first) << QString::fromLatin1(command) << QChar(c.second);
}

// A disk or file name holding a bidirectional control shows it as an escape, as the control
// characters are shown: the rest of the line keeps its direction. Letters of right-to-left
// scripts stay as they are.
void TestCliOutput::textReportsEscapeBidiControls()
{
    QFETCH(QString, command);
    QFETCH(QChar, control);
    test::TempCatalogue catalogue;
    const QString name = QStringLiteral("evil") + control + QString::fromUtf8("\xd7\x90") + QStringLiteral("dim.mid");
    addTwins(catalogue.path(), QStringLiteral("NOT-MOUNTED-TV") + control, name);
    const test::CliRun r = test::runCli({command, "--catalogue", catalogue.path(), "--format", "text"});
    QCOMPARE(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.stdOut);
    QVERIFY2(!text.contains(control), qPrintable(text));
    const QString escape = QStringLiteral("\\u%1").arg(control.unicode(), 4, 16, QLatin1Char('0'));
    QVERIFY2(text.contains(QStringLiteral("NOT-MOUNTED-TV") + escape), qPrintable(text));
    if (command == QLatin1String("duplicates"))
        QVERIFY2(text.contains(QStringLiteral("evil") + escape + QString::fromUtf8("\xd7\x90")), qPrintable(text));
}

void TestCliOutput::textReportsShowSizesAsPeopleReadThem()
{
    test::TempCatalogue catalogue;
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        const QList<QPair<QString, qint64>> files = {{"SMALL", 999},  {"KILO", 1400},       {"MEGA", 1440000},
                                                     {"MEGA", 20000}, {"GIGA", 1600000000}, {"GIGA", 1610000000}};
        int n = 0;
        for (const auto &f : files)
            test::TempCatalogue::addRecord(
                *rs,
                {{"DiskVolume", f.first}, {"FileSize", f.second}, {"LongName", QStringLiteral("/m/%1.mid").arg(++n)}});
    }
    const test::CliRun text = test::runCli({"disks", "--catalogue", catalogue.path(), "--format", "text"});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.stdOut);
    for (const char *line : {"SMALL\t1 songs\t999 bytes\t", "KILO\t1 songs\t1.4 kB\t", "MEGA\t2 songs\t1.5 MB\t",
                             "GIGA\t2 songs\t3.2 GB\t"})
        QVERIFY2(out.contains(QString::fromLatin1(line)), qPrintable(out));
    // The JSON keeps the bytes.
    const test::CliRun json = test::runCli({"disks", "--catalogue", catalogue.path()});
    bool found = false;
    for (const QJsonObject &o : json.lines)
        if (o.value("DiskVolume").toString() == QLatin1String("GIGA"))
            found = o.value("TotalSize").toDouble() == 3210000000.0;
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_clioutput.moc"
