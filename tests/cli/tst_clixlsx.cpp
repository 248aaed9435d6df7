// tunevault-cli find --format xlsx: the workbook read back by readers written elsewhere
// (openpyxl, and LibreOffice where it is installed) holds every value as it is stored: texts
// that look like numbers or formulas as texts, numbers as numbers, dates and times as dates and
// times, empty fields empty; a text no cell can hold and a terminal as the output are refused.

#include "catalogue/database.h"
#include "catalogue/recordset.h"

#include "support/clirun.h"
#include "support/csvreader.h"
#include "support/tempcatalogue.h"
#include "support/xlsxreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tv;

namespace {

// Most tests here share one run of the program. initTestCase fills a temporary catalogue with two
// records, exports it once and keeps the workbook both as raw bytes and as parsed cells.
// valuesReadBackAsStored then looks up one parsed cell per table row, while
// libreOfficeShowsTheValues writes the bytes to a file again and has them converted to CSV.
// refusals starts the program anew, with a catalogue of its own for the text that is too long and
// the shared one for the terminal. QtTest runs initTestCase first; if it fails or skips, the other
// tests do not run.
const QString kHyperlink = QStringLiteral("=HYPERLINK(\"https://example.org/\",\"click\")");
// Letters outside ASCII and a line break in one value: the CSV read back later must keep the break
// inside the field.
const QString kUmlauts = QStringLiteral("Größe Ärger, Öl – naïve\nzweite Zeile");

// The header's column of a field.
int column(const test::XlsxSheet &sheet, const QString &field)
{
    // value(0) gives an empty row when the sheet has no rows, so the loop is not entered and
    // rows[0] is not touched.
    for (int i = 0; i < sheet.rows.value(0).size(); ++i)
        if (sheet.rows[0][i].value == field)
            return i;
    // Callers must test for -1 before using the column: value(-1) on a row gives a default cell
    // instead of an error.
    return -1;
}

// The program run with its standard output through a pipe, read as bytes (not as JSON lines).
test::CliRun runBinary(const QStringList &args)
{
    QProcess p;
    p.start(test::cliPath(), args);
    test::CliRun r;
    // False on a failed start as well as after 60 seconds. The result then keeps the initial
    // values of CliRun, and a program still running is killed when p is destroyed.
    if (!p.waitForFinished(60000))
        return r;
    // An exit code has no meaning after a crash, so a crash becomes -1, which no test here
    // expects.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.stdOut = p.readAllStandardOutput();
    r.stdErr = p.readAllStandardError();
    return r;
}

}  // namespace

class TestCliXlsx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void valuesReadBackAsStored_data();
    void valuesReadBackAsStored();
    void libreOfficeShowsTheValues();
    void refusals();

private:
    // A member, because refusals still exports from this path long after initTestCase has
    // returned.
    test::TempCatalogue m_catalogue;
    // initTestCase checks that there is one sheet with three rows, so the tests index into it
    // without checks of their own.
    test::Workbook m_book;
    // Kept in memory because the temporary folder holding the file is deleted when initTestCase
    // returns.
    QByteArray m_xlsx;
};

void TestCliXlsx::initTestCase()
{
    if (!QFileInfo(test::cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
    // db and rs stay in scope to the end of the function, so the program reads the catalogue while
    // this process still has it open.
    DatabasePtr db = Database::open(m_catalogue.path());
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    // Several texts are ones a spreadsheet converts when they are typed in: 007 loses its zeros,
    // 1e3 becomes 1000, 3/4 a date, and a leading = starts a formula. LengthTime is a time on
    // 1899-12-30, day zero of the date count, so only 00:03:07 of it counts.
    test::TempCatalogue::addRecord(*rs, {{"Title", "007"},
                                         {"Author", kHyperlink},
                                         {"CopyrightNotice", "=SUM(A1:A2)"},
                                         {"Comments", kUmlauts},
                                         {"KeySign", "1e3"},
                                         {"TimeSign", "3/4"},
                                         {"DiskVolume", "DISK1"},
                                         {"LongName", "/music/007.mid"},
                                         {"FileSize", 1234567890},
                                         {"Tempo", 120},
                                         {"LastDate", QDateTime(QDate(1991, 9, 11), QTime(12, 33, 5))},
                                         {"LengthTime", QDateTime(QDate(1899, 12, 30), QTime(0, 3, 7))},
                                         {"Lyrics", true}});
    // A record of little more than its name: every other field is empty.
    test::TempCatalogue::addRecord(
        *rs,
        {{"Title", "Ärger\x1b]0;x\x07"}, {"DiskVolume", "DISK2"}, {"LongName", "/music/b.mid"}, {"Lyrics", false}});
    // The sort fixes the row numbers the tests use: 007 comes before Ärger, so the full record is
    // row 1 and the nearly empty one row 2.
    const test::CliRun run = runBinary(
        {"find", "--catalogue", m_catalogue.path(), "--format", "xlsx", "--sort", "[Title]"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stdErr, QByteArray());
    QVERIFY(run.stdOut.startsWith("PK\x03\x04"));  // a zip, through a pipe
    m_xlsx = run.stdOut;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("found.xlsx")));
    // write returns the number of bytes taken, or -1, so comparing it with the size catches a
    // partial write too.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_xlsx) == m_xlsx.size());
    // Closing flushes the buffered bytes; the reader opens the file by name and would otherwise
    // find it incomplete.
    file.close();
    m_book = test::readXlsx(file.fileName());
    QVERIFY2(m_book.error.isEmpty(), qPrintable(m_book.error));
    // QCOMPARE leaves the function when it fails, so sheets[0] below is reached only if it exists.
    QCOMPARE(m_book.sheets.size(), 1);
    QCOMPARE(m_book.sheets[0].title, QStringLiteral("Records"));
    QCOMPARE(m_book.sheets[0].rows.size(), 3);  // the header and two records
}

void TestCliXlsx::valuesReadBackAsStored_data()
{
    // Row 0 is the header, 1 and 2 are the records. The value is given as text whatever the kind,
    // so one comparison serves numbers, dates and yes/no fields alike.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::newRow("header") << 0 << "Title"
                            << "text"
                            << "Title";
    QTest::newRow("leading zeros") << 1 << "Title"
                                   << "text"
                                   << "007";
    QTest::newRow("a formula's text") << 1 << "CopyrightNotice"
                                      << "text"
                                      << "=SUM(A1:A2)";
    QTest::newRow("a link formula's text") << 1 << "Author"
                                           << "text" << kHyperlink;
    QTest::newRow("umlauts and a line break") << 1 << "Comments"
                                              << "text" << kUmlauts;
    QTest::newRow("a number's look") << 1 << "KeySign"
                                     << "text"
                                     << "1e3";
    QTest::newRow("a date's look") << 1 << "TimeSign"
                                   << "text"
                                   << "3/4";
    QTest::newRow("a large number") << 1 << "FileSize"
                                    << "int"
                                    << "1234567890";
    QTest::newRow("number") << 1 << "Tempo"
                            << "int"
                            << "120";
    // The reader gives the ISO form with a T. How the cell displays the value depends on its
    // number format, which the test compares separately.
    QTest::newRow("date and time") << 1 << "LastDate"
                                   << "datetime"
                                   << "1991-09-11T12:33:05";
    // The day 1899-12-30 in the stored value must not come through: the kind is time, not
    // datetime.
    QTest::newRow("playing time") << 1 << "LengthTime"
                                  << "time"
                                  << "00:03:07";
    QTest::newRow("yes") << 1 << "Lyrics"
                         << "bool"
                         << "true";
    // A stored false has to differ from a field never set, which reads back as empty in the rows
    // below.
    QTest::newRow("no") << 2 << "Lyrics"
                        << "bool"
                        << "false";
    // The title was stored with the control characters 0x1b and 0x07. Each comes back as one
    // U+FFFD, while the printable characters between them, ]0;x, stay as they were.
    QTest::newRow("terminal controls replaced") << 2 << "Title"
                                                << "text" << QStringLiteral("Ärger\uFFFD]0;x\uFFFD");
    // From here on, one unset field of each type: a 0 or a day-zero date written in its place
    // would not have the kind empty.
    QTest::newRow("empty text") << 2 << "Author"
                                << "empty"
                                << "";
    QTest::newRow("empty number") << 2 << "Tempo"
                                  << "empty"
                                  << "";
    QTest::newRow("empty date") << 2 << "LastDate"
                                << "empty"
                                << "";
    QTest::newRow("empty time") << 2 << "LengthTime"
                                << "empty"
                                << "";
}

void TestCliXlsx::valuesReadBackAsStored()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    const test::XlsxSheet &sheet = m_book.sheets[0];
    const int col = column(sheet, field);
    QVERIFY2(col >= 0, qPrintable(field));
    // value() also covers a row shorter than the header: it gives a default cell where [] would go
    // out of range.
    const test::XlsxCell cell = sheet.rows[row].value(col);
    QCOMPARE(cell.kind, kind);
    QCOMPARE(cell.value, value);
    // A workbook stores a date as a plain number, and only the number format makes it show as a
    // date, so the format is compared as well.
    if (kind == QLatin1String("datetime"))
        QCOMPARE(cell.numberFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    if (kind == QLatin1String("time"))
        QCOMPARE(cell.numberFormat, QStringLiteral("hh:mm:ss"));
}

// LibreOffice opens the workbook and saves it as CSV: what it shows is what was stored, no text
// taken for a number or run as a formula.
void TestCliXlsx::libreOfficeShowsTheValues()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice is not installed (soffice not on PATH)");
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("found.xlsx"));
    QFile file(xlsx);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_xlsx) == m_xlsx.size());
    file.close();
    // In the filter options below, 44 and 34 are the character codes of the comma and the double
    // quote.
    QProcess p;
    // A profile of its own, so that no running LibreOffice and no user setting takes part.
    p.start(office,
            {QStringLiteral("-env:UserInstallation=")
                 + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(), xlsx});
    QVERIFY(p.waitForFinished(180000));
    // The converter keeps the base name and changes the suffix: found.xlsx becomes found.csv in
    // the folder given with --outdir.
    QFile csvFile(dir.filePath(QStringLiteral("found.csv")));
    QVERIFY2(csvFile.open(QIODevice::ReadOnly), p.readAllStandardError().constData());
    const QList<QStringList> rows = test::csvRows(csvFile.readAll());
    // One header and two records. The line break inside Comments must not be counted as the end of
    // a row.
    QCOMPARE(rows.size(), 3);
    // Finds the column by its header text in row 0, so the tests do not depend on the order of the
    // columns.
    auto at = [&](int row, const char *field) { return rows[row].value(int(rows[0].indexOf(QLatin1String(field)))); };
    QCOMPARE(at(1, "Title"), QStringLiteral("007"));
    QCOMPARE(at(1, "CopyrightNotice"), QStringLiteral("=SUM(A1:A2)"));
    QCOMPARE(at(1, "Author"), kHyperlink);
    QCOMPARE(at(1, "Comments"), kUmlauts);
    QCOMPARE(at(1, "KeySign"), QStringLiteral("1e3"));
    QCOMPARE(at(1, "TimeSign"), QStringLiteral("3/4"));
    QCOMPARE(at(1, "FileSize"), QStringLiteral("1234567890"));
    // The number format is applied here, so a space stands where the workbook reader gives a T.
    QCOMPARE(at(1, "LastDate"), QStringLiteral("1991-09-11 12:33:05"));
    QCOMPARE(at(1, "LengthTime"), QStringLiteral("00:03:07"));
    QCOMPARE(at(2, "Title"), QStringLiteral("Ärger\uFFFD]0;x\uFFFD"));
    QCOMPARE(at(2, "Tempo"), QString());
}

void TestCliXlsx::refusals()
{
    // A text longer than a cell holds: refused, and nothing written, rather than a cut value.
    test::TempCatalogue longText;
    {
        // Both handles go out of scope at the end of this block, before the program is run on the
        // catalogue.
        DatabasePtr db = Database::open(longText.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        QVariantMap song = test::TempCatalogue::songRecord(QStringLiteral("Long"));
        // 40000 characters are 7233 more than the 32767 the message has to name.
        song[QStringLiteral("Comments")] = QString(40000, QLatin1Char('x'));
        test::TempCatalogue::addRecord(*rs, song);
    }
    const test::CliRun tooLong = runBinary({"find", "--catalogue", longText.path(), "--format", "xlsx"});
    QCOMPARE(tooLong.exitCode, 1);
    QVERIFY2(tooLong.stdErr.contains("Comments") && tooLong.stdErr.contains("32767"), tooLong.stdErr.constData());
    // Empty output shows that the text was found too long before any byte of the workbook went
    // out.
    QCOMPARE(tooLong.stdOut, QByteArray());
    // The same catalogue as CSV keeps the text whole.
    QCOMPARE(runBinary({"find", "--catalogue", longText.path(), "--format", "csv"}).exitCode, 0);

    // A terminal as standard output: the binary workbook is not written onto it.
    const QString python = QStringLiteral("/usr/bin/python3");
    // Skips only the terminal part; the checks on the long text have already run.
    if (!QFileInfo(python).isExecutable())
        QSKIP("no /usr/bin/python3 to give the program a terminal");
    // pty.fork gives the child a terminal for its standard streams, and execv turns that child
    // into the program. The parent collects what the terminal shows until the child's side closes,
    // which Linux reports as an OSError and other systems may report as an empty read. It then
    // ends with the program's own exit code.
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import os, pty, sys\n"
                                    "pid, fd = pty.fork()\n"
                                    "if pid == 0:\n"
                                    "    os.execv(sys.argv[1], sys.argv[1:])\n"
                                    "out = b''\n"
                                    "while True:\n"
                                    "    try: b = os.read(fd, 4096)\n"
                                    "    except OSError: break\n"
                                    "    if not b: break\n"
                                    "    out += b\n"
                                    "sys.stdout.buffer.write(out)\n"
                                    "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\n"),
                     test::cliPath(), QStringLiteral("find"), QStringLiteral("--catalogue"), m_catalogue.path(),
                     QStringLiteral("--format"), QStringLiteral("xlsx")});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray shown = p.readAllStandardOutput();  // the terminal shows both streams
    // The script passes the code on. It is 2 here, against 1 for the text that did not fit.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(shown.contains("binary") && shown.contains("redirect"), shown.constData());
    QVERIFY(!shown.contains("PK\x03\x04"));
}

// Creates a QCoreApplication only, so the test needs no display. The moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliXlsx)
#include "tst_clixlsx.moc"
