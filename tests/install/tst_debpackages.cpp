// The Debian packages cpack makes from this build: the window's package and the command line's,
// each holding exactly its own files, depending on what its binary links (the command line's on
// nothing of the window's), at the program's version, usable once unpacked, and passed by
// lintian where lintian is installed.

#include "app/versioninfo.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using tv::test::runTool;
using tv::test::ToolRun;

// "libc6 (>= 2.34), libjack-jackd2-0 | libjack-0.125" -> {"libc6", "libjack-jackd2-0", "libjack-0.125"}
QStringList packageNames(const QString &depends)
{
    // Takes all alternatives, not just the first, so a caller sees each package that could be
    // pulled in. Trimming comes before the cut at the blank, because an entry after a comma starts
    // with one and would otherwise give an empty name.
    QStringList names;
    for (const QString &entry : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString &alternative : entry.split(QLatin1Char('|')))
            names << alternative.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

}  // namespace

// The packages are built once, in initTestCase(), and the other tests only read them. Those tests
// do not depend on each other's order.
class TestDebPackages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contents_data();
    void contents();
    void fields_data();
    void fields();
    void unpacked_data();
    void unpacked();
    void lintian();

private:
    // Holds the built packages for the whole run and is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_arch;
    QString deb(const QString &package) const
    {
        // Debian's pattern of name, version and architecture joined by underscores. A package
        // built with another version is not found under this name, so the first check after the
        // build already fails.
        return m_dir.filePath(QStringLiteral("%1_%2_%3.deb").arg(package, tv::version::versionText(), m_arch));
    }
    QString field(const QString &package, const QString &name) const
    {
        // dpkg-deb ends the value with a line break; trimming it allows exact comparison.
        return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb(package), name}).out.trimmed();
    }
};

void TestDebPackages::initTestCase()
{
    // The dependencies are worked out by dpkg-shlibdeps, of dpkg-dev.
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        // A skip in initTestCase() skips all the tests of this class, which is right here because
        // each of them needs the packages.
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (package dpkg-dev)").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    // Asked of dpkg because the file names use Debian's own architecture names, such as amd64,
    // which differ from those of the compiler or kernel.
    m_arch = runTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    QVERIFY(!m_arch.isEmpty());
    // The build folder comes from the environment and the cpack command from a definition made at
    // compile time, so both must be set by whatever builds and runs the test.
    const QString config = QDir(qEnvironmentVariable("TV_BINARY_DIR")).filePath(QStringLiteral("CPackConfig.cmake"));
    // The -B option sends the packages to the temporary folder, so a run leaves none in the build
    // tree.
    const ToolRun r = runTool(QStringLiteral(TV_CPACK_COMMAND),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"), config,
                               QStringLiteral("-B"), m_dir.path()},
                              m_dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
    // An exit code of 0 does not prove that both packages were made or that they have the expected
    // names.
    for (const QString &package : {QStringLiteral("tunevault32"), QStringLiteral("tunevault-cli")})
        QVERIFY2(QFile::exists(deb(package)), qPrintable(deb(package) + QLatin1Char('\n') + r.out));
}

// The complete list of files for each package, sorted, with the leading "./" that dpkg-deb prints.
// A newly installed file has to be added here at its sorted place.
void TestDebPackages::contents_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("window") << QStringLiteral("tunevault32")
                            << QStringList{"./usr/bin/tunevault32",
                                           "./usr/share/applications/com.kelvoware.tunevault32.desktop",
                                           "./usr/share/doc/tunevault32/changelog.gz",
                                           "./usr/share/doc/tunevault32/copyright",
                                           "./usr/share/doc/tunevault32/html/tunevault32.html",
                                           "./usr/share/icons/hicolor/scalable/apps/tunevault32.svg",
                                           "./usr/share/man/man1/tunevault32.1.gz",
                                           "./usr/share/metainfo/com.kelvoware.tunevault32.metainfo.xml"};
    QTest::newRow("cli") << QStringLiteral("tunevault-cli")
                         << QStringList{"./usr/bin/tunevault-cli", "./usr/share/doc/tunevault-cli/changelog.gz",
                                        "./usr/share/doc/tunevault-cli/copyright",
                                        "./usr/share/man/man1/tunevault-cli.1.gz"};
}

// Every file a package holds, and no other: folders aside, in dpkg-deb's order (sorted).
void TestDebPackages::contents()
{
    QFETCH(QString, package);
    QFETCH(QStringList, files);
    const ToolRun r = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb(package)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QStringList held;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "-rwxr-xr-x root/root 1234 2027-01-03 02:28 ./usr/bin/tunevault32"
        const QString path = line.section(QLatin1Char(' '), -1);
        // Folders end with a slash in the listing and are left out. The path is what follows the
        // last blank of the line, so this works only for paths without blanks.
        if (!path.endsWith(QLatin1Char('/')))
            held << path;
        // Part 1 is the owner, the second column. Empty parts are skipped because the columns are
        // padded with several blanks. Files owned by the building user would be installed with the
        // wrong owner.
        QVERIFY2(line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty) == QStringLiteral("root/root"),
                 qPrintable(line));
    }
    // Sorted with Qt's own order, so the result does not hang on the order of the listing.
    held.sort();
    QCOMPARE(held, files);
}

// The needed names must match exactly, while the barred ones are beginnings: "libqt6gui" also
// covers libqt6gui6 and any other ending. The window bars nothing, so its list is empty.
void TestDebPackages::fields_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("needed");
    QTest::addColumn<QStringList>("barred");
    // libc6 and libstdc++6 with their versions are what dpkg-shlibdeps adds and no hand does;
    // the workbook's library is loaded when a workbook is written, so it is named by hand.
    QTest::newRow("window") << QStringLiteral("tunevault32")
                            << QStringList{"libc6",          "libstdc++6",     "libqt6core6",
                                           "libqt6gui6",     "libqt6widgets6", "libqt6network6",
                                           "libfluidsynth3", "libsqlite3-0",   "libxlsxwriter4"}
                            << QStringList{};
    QTest::newRow("cli") << QStringLiteral("tunevault-cli")
                         << QStringList{"libc6", "libstdc++6", "libqt6core6", "libsqlite3-0", "libxlsxwriter4"}
                         << QStringList{"libqt6gui", "libqt6widgets", "libqt6dbus", "libqt6network", "libfluidsynth",
                                        "libjack",   "libx11",        "libxcb",     "libgl",         "libegl"};
}

void TestDebPackages::fields()
{
    QFETCH(QString, package);
    QFETCH(QStringList, needed);
    QFETCH(QStringList, barred);
    QCOMPARE(field(package, QStringLiteral("Package")), package);
    QCOMPARE(field(package, QStringLiteral("Version")), tv::version::versionText());
    QCOMPARE(field(package, QStringLiteral("Architecture")), m_arch);
    QVERIFY(!field(package, QStringLiteral("Maintainer")).isEmpty());
    QVERIFY(!field(package, QStringLiteral("Description")).isEmpty());

    const QString depends = field(package, QStringLiteral("Depends"));
    const QStringList names = packageNames(depends);
    for (const QString &name : needed)
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" missing from: ") + depends));
    // The name alone is not enough; a minimum version must follow, as in "libc6 (>= 2.34)". The
    // first group ties the match to the start of an entry, so a longer name that ends in libc6
    // does not count.
    QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )libc6 \\(>= [0-9.]+\\)"))), qPrintable(depends));
    // Goes through the alternatives as well, so a barred library may not even appear as a second
    // choice.
    for (const QString &name : names) {
        for (const QString &prefix : barred)
            QVERIFY2(!name.startsWith(prefix), qPrintable(name + QStringLiteral(" in: ") + depends));
    }
    // The command line's International Components for Unicode, whatever their soname.
    if (package == QStringLiteral("tunevault-cli"))
        QVERIFY2(depends.contains(QRegularExpression(QStringLiteral("(^|, )libicu[0-9]+ "))), qPrintable(depends));
}

void TestDebPackages::unpacked_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("window") << QStringLiteral("tunevault32");
    QTest::newRow("cli") << QStringLiteral("tunevault-cli");
}

// Unpacked, the program tells its version and licence; the copyright file is in the
// machine-readable format, the manual page and the changelog read back compressed.
void TestDebPackages::unpacked()
{
    QFETCH(QString, package);
    // A fresh root for each package, so nothing left by the other can stand in for a file that is
    // absent.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The -x option only extracts: nothing is installed or registered and no root rights are
    // needed.
    ToolRun r = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb(package), root.path()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // Started by its full path inside the unpacked tree, so that a copy installed on the system is
    // not run by mistake.
    r = runTool(root.filePath(QStringLiteral("usr/bin/") + package), {QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    // Compared as a whole: the package's name, the program's name in brackets, the version, a line
    // break and then the licence notice, with nothing after it.
    QCOMPARE(r.out, QStringLiteral("%1 (tuneVAULT32) %2\n").arg(package, tv::version::versionText())
                        + tv::version::kLicenceNotice);

    QFile copyright(root.filePath(QStringLiteral("usr/share/doc/%1/copyright").arg(package)));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(copyright.readAll());
    QVERIFY(text.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    // The line break at the front ties the paragraph to the start of a line, and the following
    // lines must come directly after it in this order.
    QVERIFY(text.contains(QStringLiteral("\nFiles: *\nCopyright: kelvoWARE\nLicense: GPL-3.0-or-later\n")));
    QVERIFY(text.contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));

    // Writes the unpacked text to standard output and leaves the file in place.
    r = runTool(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), root.filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(package))});
    QCOMPARE(r.exitCode, 0);
    // The page's title line carries the name in capitals, so tunevault-cli must give ".TH
    // TUNEVAULT-CLI 1 ".
    QVERIFY(r.out.startsWith(QStringLiteral(".TH %1 1 ").arg(package.toUpper())));
    r = runTool(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), root.filePath(QStringLiteral("usr/share/doc/%1/changelog.gz").arg(package))});
    QCOMPARE(r.exitCode, 0);
    // The newest entry stands first in a Debian changelog, so this fails if the version was raised
    // without an entry for it.
    QVERIFY2(r.out.startsWith(QStringLiteral("%1 (%2) ").arg(package, tv::version::versionText())), qPrintable(r.out));
}

void TestDebPackages::lintian()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    // Skips only this test; the others do not need lintian.
    if (lintian.isEmpty())
        QSKIP("lintian is not installed (package lintian)");
    // With this option errors set the exit code, while warnings alone do not fail the test. Both
    // packages are checked in one run.
    const ToolRun r = runTool(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"),
                                        deb(QStringLiteral("tunevault32")), deb(QStringLiteral("tunevault-cli"))});
    QVERIFY2(r.exitCode == 0, qPrintable(r.all()));
    // Looks for error lines in the output as well. Without the multiline option the caret would
    // match only at the very start of the text and miss errors further down.
    QVERIFY2(!r.out.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
             qPrintable(r.out));
}

// Only runs tools and reads files, so an application object without a GUI is enough and the test
// needs no display.
QTEST_GUILESS_MAIN(TestDebPackages)
#include "tst_debpackages.moc"
