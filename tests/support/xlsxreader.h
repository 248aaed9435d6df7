#pragma once
// A spreadsheet workbook read back by a reader written elsewhere (Debian's python3-openpyxl,
// run by the system's own interpreter): every sheet's cells with the value and the kind the
// reader gives them.
//
//   const tv::test::Workbook book = tv::test::readXlsx(path);
//   QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
//   QCOMPARE(book.sheets[0].rows[1][6].kind, "text");

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tv::test {

struct XlsxCell {
    QString kind;   // "text", "int", "real", "bool", "datetime", "time" or "empty"
    QString value;  // the text; a number as the reader prints it; a date in ISO 8601
    QString numberFormat;
};

struct XlsxSheet {
    QString title;
    QList<QList<XlsxCell>> rows;
};

struct Workbook {
    QString error;  // empty when the reader read it
    QList<XlsxSheet> sheets;
};

inline Workbook readXlsx(const QString &path)
{
    static const char script[] = R"(
import datetime, json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in book.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None: k, t = 'empty', ''
            elif isinstance(v, bool): k, t = 'bool', 'true' if v else 'false'
            elif isinstance(v, int): k, t = 'int', str(v)
            elif isinstance(v, float): k, t = 'real', repr(v)
            elif isinstance(v, datetime.datetime): k, t = 'datetime', v.isoformat()
            elif isinstance(v, datetime.time): k, t = 'time', v.isoformat()
            elif isinstance(v, str): k, t = 'text', v
            else: k, t = type(v).__name__, str(v)
            cells.append([k, t, c.number_format])
        rows.append(cells)
    out.append({'title': ws.title, 'rows': rows})
json.dump(out, sys.stdout)
)";
    Workbook book;
    QProcess p;
    // By its path: a python3 earlier on PATH may be a build without Debian's modules.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        book.error = QStringLiteral("openpyxl did not read %1 (install python3-openpyxl): %2")
                         .arg(path, QString::fromUtf8(p.readAllStandardError()) + p.errorString());
        return book;
    }
    const QJsonArray sheets = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const QJsonValue &s : sheets) {
        XlsxSheet sheet;
        sheet.title = s[QStringLiteral("title")].toString();
        for (const QJsonValue &r : s[QStringLiteral("rows")].toArray()) {
            QList<XlsxCell> row;
            for (const QJsonValue &c : r.toArray())
                row << XlsxCell{c[0].toString(), c[1].toString(), c[2].toString()};
            sheet.rows << row;
        }
        book.sheets << sheet;
    }
    return book;
}

}  // namespace tv::test
