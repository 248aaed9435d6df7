// `cmake --install` into a fresh prefix, as a packager runs it: the two programs, their manual
// pages, the AppStream metainfo and the desktop entry, each where a Linux desktop looks for it,
// valid, and telling the same version and the same commands as the programs.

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
    if (!QFileInfo::exists(path))
        return QString();
    const ToolRun r = runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    return r.exitCode == 0 ? r.out : QString();
}

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programs();
    void manualPages();
    void desktopEntry();
    void metainfo();

private:
    QTemporaryDir m_prefix;
    QString at(const QString &relative) const { return m_prefix.filePath(relative); }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const ToolRun r = runTool(QStringLiteral(TV_CMAKE_COMMAND),
                      {QStringLiteral("--install"), qEnvironmentVariable("TV_BINARY_DIR"), QStringLiteral("--prefix"),
                       m_prefix.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
}

void TestInstall::programs()
{
    for (const QString &name : {QStringLiteral("tunevault32"), QStringLiteral("tunevault-cli")}) {
        const QString path = at(QStringLiteral("bin/") + name);
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
        const ToolRun r = runTool(path, {QStringLiteral("--version")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("%1 (tuneVAULT32) %2\n").arg(name, tv::version::versionText()) + tv::version::LicenceNotice);
    }
}

// Both pages in section 1, headed with the program and version; the CLI's page describes
// every command the program lists, and no other.
void TestInstall::manualPages()
{
    for (const QString &name : {QStringLiteral("tunevault32"), QStringLiteral("tunevault-cli")}) {
        const QString page = readManualPage(at(QStringLiteral("share/man/man1/%1.1.gz").arg(name)));
        QVERIFY2(!page.isEmpty(), qPrintable(name));
        QVERIFY2(page.startsWith(QStringLiteral(".TH %1 1 ").arg(name.toUpper())), qPrintable(page.left(80)));
        QVERIFY(page.contains(QStringLiteral("\"tuneVAULT32 %1\"").arg(tv::version::versionText())));
        QVERIFY(page.contains(QStringLiteral(".SH NAME\n%1 \\- ").arg(name)));
        QVERIFY(page.contains(QStringLiteral("\\-\\-help")));
        QVERIFY(page.contains(QStringLiteral("\\-\\-version")));
        // man renders it without a complaint, where man is there.
        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        if (!man.isEmpty()) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
            p.setProcessEnvironment(env);
            p.start(man, {QStringLiteral("--warnings"), QStringLiteral("-l"),
                          at(QStringLiteral("share/man/man1/%1.1.gz").arg(name))});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
            QVERIFY(p.readAllStandardOutput().contains("SYNOPSIS"));
        }
    }

    const ToolRun help = runTool(at(QStringLiteral("bin/tunevault-cli")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const QString list = help.out.section(QStringLiteral("Commands:\n"), 1);
    QStringList listed;
    for (const QString &line : list.split(QLatin1Char('\n'))) {
        // A command's usage; what it does follows, indented further.
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            listed << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    QCOMPARE(listed, (QStringList{"backup", "create", "disks", "duplicates", "find", "help", "info", "repair", "restore", "scan"}));
    const QString page = readManualPage(at(QStringLiteral("share/man/man1/tunevault-cli.1.gz")));
    QStringList described;
    const QRegularExpression section(QStringLiteral("^\\.SS (\\S+)"), QRegularExpression::MultilineOption);
    for (auto it = section.globalMatch(page); it.hasNext();)
        described << it.next().captured(1);
    QCOMPARE(described, listed);
}

void TestInstall::desktopEntry()
{
    const QString entry = at(QStringLiteral("share/applications/tunevault32.desktop"));
    const QString text = readText(entry);
    QVERIFY(text.contains(QStringLiteral("\nExec=tunevault32\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=tunevault32\n")));
    QVERIFY(QFileInfo::exists(at(QStringLiteral("share/icons/hicolor/scalable/apps/tunevault32.svg"))));
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const ToolRun r = runTool(validate, {entry});
    QCOMPARE(r.all(), QString());
    QCOMPARE(r.exitCode, 0);
}

void TestInstall::metainfo()
{
    const QString file = at(QStringLiteral("share/metainfo/com.kelvoware.tunevault32.metainfo.xml"));
    const QString text = readText(file);
    QVERIFY(text.contains(QStringLiteral("<id>com.kelvoware.tunevault32</id>")));
    QVERIFY(text.contains(QStringLiteral("<launchable type=\"desktop-id\">tunevault32.desktop</launchable>")));
    QVERIFY(text.contains(QStringLiteral("<release version=\"%1\"").arg(tv::version::versionText())));
    QVERIFY(text.contains(QStringLiteral("<binary>tunevault32</binary>")));
    QVERIFY(text.contains(QStringLiteral("<binary>tunevault-cli</binary>")));
    QVERIFY(text.contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
    QVERIFY(text.contains(QStringLiteral("<metadata_license>CC0-1.0</metadata_license>")));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstream.isEmpty())
        QSKIP("appstreamcli is not installed (package appstream)");
    const ToolRun r = runTool(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
