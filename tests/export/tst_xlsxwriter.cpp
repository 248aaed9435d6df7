// The workbook writer on its own: values no catalogue test makes (reals, a number beyond a
// sheet's range, dates a sheet cannot hold, a date field holding other text) and more records
// than a sheet has rows, read back by openpyxl.

#include "catalogue/fieldtypes.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"

#include "support/xlsxreader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace tv;

namespace {

FieldDef field(const char *name, int type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// Cells of each kind, as a query gives them.
RecordCell integer(qint64 v)
{
    RecordCell c;
    c.kind = RecordCell::Integer;
    c.integer = v;
    return c;
}
RecordCell real(double v)
{
    RecordCell c;
    c.kind = RecordCell::Real;
    c.real = v;
    return c;
}
RecordCell text(QByteArrayView v)
{
    RecordCell c;
    c.kind = RecordCell::Text;
    c.text = v;
    return c;
}

}  // namespace

class TestXlsxWriter : public QObject {
    Q_OBJECT
private slots:
    void valuesASheetCannotHoldAsTheirText();
    void recordsContinueOnAFurtherSheet();
};

void TestXlsxWriter::valuesASheetCannotHoldAsTheirText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.xlsx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const DiskMap disks({});
        const auto writer = makeRecordWriter(RecordFormat::Xlsx, file, disks);
        writer->begin({field("Value", FieldType::Double), field("LastDate", FieldType::Date),
                       field("LengthTime", FieldType::Date)});
        const RecordCell a[] = {real(2.5), text("1850-01-02T03:04:05"), text("1899-12-30 01:02:03")};
        const RecordCell b[] = {real(std::numeric_limits<double>::infinity()), text("some day"), text("soon")};
        const RecordCell c[] = {integer(-7), text("9999-12-31 23:59:59"), RecordCell()};
        writer->record(a);
        writer->record(b);
        writer->record(c);
        writer->end();
    }
    const test::Workbook book = test::readXlsx(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QList<QList<test::XlsxCell>> &rows = book.sheets.value(0).rows;
    QCOMPARE(rows.size(), 4);
    auto cell = [&](int row, int col) { return QStringList{rows[row].value(col).kind, rows[row].value(col).value}; };
    QCOMPARE(cell(1, 0), QStringList({"real", "2.5"}));
    QCOMPARE(cell(1, 1), QStringList({"text", "1850-01-02T03:04:05"}));  // before a sheet's first day
    QCOMPARE(cell(1, 2), QStringList({"time", "01:02:03"}));
    QCOMPARE(cell(2, 0), QStringList({"text", "inf"}));  // as the CSV writes it
    QCOMPARE(cell(2, 1), QStringList({"text", "some day"}));
    QCOMPARE(cell(2, 2), QStringList({"text", "soon"}));
    QCOMPARE(cell(3, 0), QStringList({"int", "-7"}));
    QCOMPARE(cell(3, 1), QStringList({"datetime", "9999-12-31T23:59:59"}));
    QCOMPARE(cell(3, 2), QStringList({"empty", ""}));
}

void TestXlsxWriter::recordsContinueOnAFurtherSheet()
{
    // A sheet holds 1,048,576 rows, its header among them.
    constexpr qint64 kRecords = 1048576;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xlsx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const DiskMap disks({});
        const auto writer = makeRecordWriter(RecordFormat::Xlsx, file, disks);
        writer->begin({field("N", FieldType::Long)});
        for (qint64 i = 1; i <= kRecords; ++i) {
            const RecordCell cell = integer(i);
            writer->record(&cell);
        }
        writer->end();
    }
    // The first sheet's extent as the reader takes it from the file, and the second sheet whole.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\n"
                            "book = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                            "print(book.sheetnames)\n"
                            "print(book['Records'].max_row)\n"
                            "print(list(book['Records 2'].values))\n"),
             path});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("['Records', 'Records 2']\n1048576\n[('N',), (1048576,)]\n"));
}

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
