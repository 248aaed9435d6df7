// `cmake --install` into a fresh prefix, as a packager runs it: the two programs, their manual
// pages, the AppStream metainfo and the desktop entry, each where a Linux desktop looks for it,
// valid, and telling the same version and the same commands as the programs; the desktop
// entry named after the AppStream ID, the handler of MIDI files once installed.

#include "app/versioninfo.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using tv::test::runTool;
using tv::test::ToolRun;

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A manual page is installed compressed.
QString readManualPage(const QString &path)
{
    // A missing page ends up as an empty string without starting gzip, and so does one that gzip
    // rejects below. manualPages has to test for emptiness only once and can then name the program
    // whose page is absent.
    if (!QFileInfo::exists(path))
        return QString();
    // With -dc gzip writes the text to standard output and leaves the installed file as it is, so
    // manualPages can read the same page again later.
    const ToolRun r = runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    return r.exitCode == 0 ? r.out : QString();
}

}  // namespace

// Qt Test runs the slots in the order declared here, all on the one tree that initTestCase
// installs. If that install fails, the other slots are not run.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programs();
    void manualPages();
    void desktopEntry();
    void handlesMidiFiles();
    void metainfo();

private:
    // The directory is made with the test object and removed with it, so nothing of an earlier run
    // can stand in for a file the install forgot.
    QTemporaryDir m_prefix;
    QString at(const QString &relative) const { return m_prefix.filePath(relative); }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The cmake command is compiled in, as QStringLiteral needs a literal; the build directory
    // comes from the environment at run time.
    const ToolRun r = runTool(QStringLiteral(TV_CMAKE_COMMAND),
                              {QStringLiteral("--install"), qEnvironmentVariable("TV_BINARY_DIR"),
                               QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
}

void TestInstall::programs()
{
    for (const QString &name : {QStringLiteral("tunevault32"), QStringLiteral("tunevault-cli")}) {
        const QString path = at(QStringLiteral("bin/") + name);
        // Checked before the run, so that a program that was not installed fails with its path.
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
        const ToolRun r = runTool(path, {QStringLiteral("--version")});
        QCOMPARE(r.exitCode, 0);
        // The whole output must match, not just a part: for tunevault-cli a first line
        // "tunevault-cli (tuneVAULT32) " with the version, then the licence notice and nothing
        // after it.
        QCOMPARE(r.out, QStringLiteral("%1 (tuneVAULT32) %2\n").arg(name, tv::version::versionText())
                            + tv::version::kLicenceNotice);
    }
}

// Both pages in section 1, headed with the program and version; the CLI's page describes
// every command the program lists, and no other.
void TestInstall::manualPages()
{
    for (const QString &name : {QStringLiteral("tunevault32"), QStringLiteral("tunevault-cli")}) {
        // Only %1 is the placeholder here; the ".1" after it is the manual section, so
        // tunevault-cli gives tunevault-cli.1.gz.
        const QString page = readManualPage(at(QStringLiteral("share/man/man1/%1.1.gz").arg(name)));
        QVERIFY2(!page.isEmpty(), qPrintable(name));
        // The title is in capitals, as in ".TH TUNEVAULT-CLI 1 ". On failure the first 80
        // characters are enough to show that line.
        QVERIFY2(page.startsWith(QStringLiteral(".TH %1 1 ").arg(name.toUpper())), qPrintable(page.left(80)));
        // The quotes are part of the match: were the version 1.2, a page headed 1.20 would not
        // pass.
        QVERIFY(page.contains(QStringLiteral("\"tuneVAULT32 %1\"").arg(tv::version::versionText())));
        QVERIFY(page.contains(QStringLiteral(".SH NAME\n%1 \\- ").arg(name)));
        QVERIFY(page.contains(QStringLiteral("\\-\\-help")));
        QVERIFY(page.contains(QStringLiteral("\\-\\-version")));
        // man renders it without a complaint, where man is there.
        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        // Without man this part is passed over in silence. QSKIP would leave the whole function,
        // and the comparison of the commands below would never run.
        if (!man.isEmpty()) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
            p.setProcessEnvironment(env);
            p.start(man, {QStringLiteral("--warnings"), QStringLiteral("-l"),
                          at(QStringLiteral("share/man/man1/%1.1.gz").arg(name))});
            // This is false when man could not be started as well as when it takes longer than 30
            // seconds.
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            // man can warn and still exit with 0, so its error output has to be empty too.
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
            QVERIFY(p.readAllStandardOutput().contains("SYNOPSIS"));
        }
    }

    const ToolRun help = runTool(at(QStringLiteral("bin/tunevault-cli")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Everything after the heading. Without the heading this is empty, no command is listed, and
    // the comparison below fails.
    const QString list = help.out.section(QStringLiteral("Commands:\n"), 1);
    QStringList listed;
    // Exactly two leading blanks mark a command: "  find TEXT" gives "find", while a line with
    // three or more is skipped as description.
    for (const QString &line : list.split(QLatin1Char('\n'))) {
        // A command's usage; what it does follows, indented further.
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            listed << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    // The order counts as well as the names. A new command has to be entered here, in the help and
    // in the manual page, at the same place in each.
    QCOMPARE(listed, (QStringList{"backup", "create", "disks", "duplicates", "find", "help", "info", "repair",
                                  "restore", "scan"}));
    const QString page = readManualPage(at(QStringLiteral("share/man/man1/tunevault-cli.1.gz")));
    QStringList described;
    // MultilineOption lets ^ match at the start of every line; without it only the start of the
    // page would count.
    const QRegularExpression section(QStringLiteral("^\\.SS (\\S+)"), QRegularExpression::MultilineOption);
    for (auto it = section.globalMatch(page); it.hasNext();)
        described << it.next().captured(1);
    QCOMPARE(described, listed);
}

void TestInstall::desktopEntry()
{
    const QString entry = at(QStringLiteral("share/applications/com.kelvoware.tunevault32.desktop"));
    const QString text = readText(entry);
    // The line breaks on both sides make this a match of the whole line, so neither a longer key
    // ending in Exec nor further arguments would pass.
    QVERIFY(text.contains(QStringLiteral("\nExec=tunevault32 %F\n")));
    QVERIFY(text.contains(QStringLiteral("\nMimeType=audio/midi;audio/x-midi;\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=tunevault32\n")));
    // The entry gives its icon by bare name, which the desktop looks up in the icon theme, so the
    // file's base name must equal the Icon value.
    QVERIFY(QFileInfo::exists(at(QStringLiteral("share/icons/hicolor/scalable/apps/tunevault32.svg"))));
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The skip comes after the checks of the text, which therefore run on machines without the
    // validator too.
    if (validate.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const ToolRun r = runTool(validate, {entry});
    // Compared before the exit code, so a failure shows what the validator said. A mere hint that
    // leaves the exit code at 0 fails as well.
    QCOMPARE(r.all(), QString());
    QCOMPARE(r.exitCode, 0);
}

// After update-desktop-database on the prefix, GIO (which file managers ask) names the program
// as a handler of MIDI files, when the prefix is where the desktop looks and the user has
// chosen nothing.
void TestInstall::handlesMidiFiles()
{
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (update.isEmpty())
        QSKIP("update-desktop-database is not installed (package desktop-file-utils)");
    const ToolRun updated = runTool(update, {at(QStringLiteral("share/applications"))});
    QVERIFY2(updated.exitCode == 0, qPrintable(updated.all()));
    // update-desktop-database writes this file into the folder it is given; it maps each MIME type
    // to the entries that handle it.
    const QString cache = readText(at(QStringLiteral("share/applications/mimeinfo.cache")));
    for (const char *type : {"audio/midi", "audio/x-midi"})
        QVERIFY2(cache.contains(QStringLiteral("\n%1=com.kelvoware.tunevault32.desktop;").arg(QLatin1String(type))),
                 qPrintable(cache));

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed (package libglib2.0-bin)");
    // An empty home with its own data and config folders keeps the associations of whoever runs
    // the test out of the answer.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // This replaces the inherited list: the prefix is searched first, then the system's own data.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), at(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
    // GIO offers only programs it finds on the PATH.
    env.insert(QStringLiteral("PATH"),
               at(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    for (const QString &type : {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(gio, {QStringLiteral("mime"), type});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Cuts out the list between the two headings, so an entry named only as the default or
        // only as recommended does not count. What is left has one entry a line, each after a tab.
        const QString registered = out.section(QStringLiteral("Registered applications:\n"), 1)
                                       .section(QStringLiteral("Recommended"), 0, 0);
        QVERIFY2(registered.contains(QStringLiteral("\tcom.kelvoware.tunevault32.desktop\n")), qPrintable(out));
    }
}

void TestInstall::metainfo()
{
    const QString file = at(QStringLiteral("share/metainfo/com.kelvoware.tunevault32.metainfo.xml"));
    const QString text = readText(file);
    QVERIFY(text.contains(QStringLiteral("<id>com.kelvoware.tunevault32</id>")));
    QVERIFY(text.contains(
        QStringLiteral("<launchable type=\"desktop-id\">com.kelvoware.tunevault32.desktop</launchable>")));
    // The closing quote ends the version, but the tag is left open, since a release carries
    // further attributes such as its date.
    QVERIFY(text.contains(QStringLiteral("<release version=\"%1\"").arg(tv::version::versionText())));
    QVERIFY(text.contains(QStringLiteral("<binary>tunevault32</binary>")));
    QVERIFY(text.contains(QStringLiteral("<binary>tunevault-cli</binary>")));
    QVERIFY(text.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
    QVERIFY(text.contains(QStringLiteral("<metadata_license>CC0-1.0</metadata_license>")));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstream.isEmpty())
        QSKIP("appstreamcli is not installed (package appstream)");
    // With --no-net the links in the file are not fetched, so the result does not depend on a
    // connection.
    const ToolRun r = runTool(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), file});
    // Only the exit code decides here, unlike in desktopEntry: remarks that appstreamcli does not
    // count as failure are let through.
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
