// Every #include of src/ against the layer map src/layers.txt: a folder includes only its own
// files, the folders the map lets it, and headers of the Qt modules the map names for it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// What one line of the map allows. The folder itself need not be among its folders, as
// includesFollowTheMap lets a file include its own folder anyway.
struct Layer {
    QSet<QString> folders;
    QSet<QString> qtModules;
};

QString sourceDir() { return qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/src"); }

// folder: folder ... | Module ...
QHash<QString, Layer> readMap(QString *error)
{
    // On an error the map comes back with the lines read so far, so the caller must look at *error
    // first. It is not cleared on success and has to be empty beforehand.
    QHash<QString, Layer> map;
    QFile f(sourceDir() + QStringLiteral("/layers.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = f.errorString();
        return map;
    }
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        // Keeps what stands before the first #, so a comment may fill a line or end one.
        const QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // A missing colon gives -1 and a missing folder name 0; a missing bar is -1 and so lies
        // before the colon. "app: core" is refused for want of a bar, even when no Qt module is
        // needed.
        if (colon <= 0 || bar < colon) {
            *error = QStringLiteral("layers.txt:%1: not \"folder: folders | Qt modules\"").arg(number);
            return map;
        }
        Layer layer;
        // For "app: core | Core Widgets" the colon is at 3 and the bar at 10, so mid(4, 6) yields
        // the folder core, and the rest from 11 the modules Core and Widgets.
        for (const QString &d : line.mid(colon + 1, bar - colon - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            layer.folders.insert(d);
        for (const QString &m : line.mid(bar + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            layer.qtModules.insert(m);
        map.insert(line.left(colon).trimmed(), layer);
    }
    return map;
}

// The module of a Qt header ("QLabel" -> "Widgets"), from the installed headers; empty when
// the name is no Qt header.
QString qtModuleOf(const QString &header)
{
    // Kept for the whole run, names that are no Qt header included, as the same few headers recur
    // in many files and each search goes through the module folders on disk.
    static QHash<QString, QString> known;
    if (const auto it = known.constFind(header); it != known.cend())
        return *it;
    QString module;
    const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
    for (const QString &dir : headers.entryList({QStringLiteral("Qt*")}, QDir::Dirs)) {
        if (QFileInfo::exists(headers.filePath(dir + QLatin1Char('/') + header))) {
            // Drops the "Qt" of the folder name: QtWidgets becomes Widgets, the form the map uses.
            module = dir.mid(2);
            break;
        }
    }
    known.insert(header, module);
    return module;
}

// Only folders with a .cpp or .h directly in them count; one that holds nothing but subfolders or
// other files needs no line in the map.
QStringList sourceFolders()
{
    QStringList out;
    for (const QFileInfo &d : QDir(sourceDir()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!QDir(d.filePath()).entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files).isEmpty())
            out << d.fileName();
    return out;
}

}  // namespace

class TestLayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFolderIsInTheMap();
    void includesFollowTheMap_data();
    void includesFollowTheMap();

private:
    QHash<QString, Layer> m_map;
};

void TestLayers::initTestCase()
{
    QString error;
    m_map = readMap(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A file of nothing but comments is read without an error, yet gives an empty map.
    QVERIFY(!m_map.isEmpty());
    // QString stands for all the headers: were they missing, qtModuleOf would find no module for
    // any name, and includesFollowTheMap would let every Qt include pass.
    QVERIFY2(!qtModuleOf(QStringLiteral("QString")).isEmpty(), "the Qt headers are not installed");
}

void TestLayers::everyFolderIsInTheMap()
{
    const QStringList folders = sourceFolders();
    for (const QString &d : folders)
        QVERIFY2(m_map.contains(d), qPrintable(QStringLiteral("src/%1 has no line in layers.txt").arg(d)));
    // The other direction: a line left behind after its folder was removed or renamed fails, and
    // so does a misspelt folder among those allowed.
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        QVERIFY2(folders.contains(it.key()),
                 qPrintable(QStringLiteral("layers.txt names src/%1, which holds no sources").arg(it.key())));
        for (const QString &d : it->folders)
            QVERIFY2(
                m_map.contains(d),
                qPrintable(QStringLiteral("layers.txt: %1 may include %2, which it does not name").arg(it.key(), d)));
    }
}

void TestLayers::includesFollowTheMap_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    for (const QString &d : sourceFolders()) {
        QDirIterator files(sourceDir() + QLatin1Char('/') + d, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files);
        QStringList paths;
        while (files.hasNext())
            paths << files.next();
        // QDirIterator promises no order; sorting keeps the rows the same from run to run.
        paths.sort();
        for (const QString &p : paths)
            QTest::newRow(qPrintable(d + QLatin1Char('/') + QFileInfo(p).fileName())) << d << p;
    }
}

void TestLayers::includesFollowTheMap()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    const Layer layer = m_map.value(folder);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // The first group tells the kind of include, the second the name: #include "app/versioninfo.h"
    // gives a quote and app/versioninfo.h. An include behind // does not match, as only blanks may
    // precede the #.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    // Gathered rather than failed at once, so one run reports every wrong include of the file.
    QStringList wrong;
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        const QRegularExpressionMatch m = include.match(QString::fromUtf8(f.readLine()));
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(2);
        const QString where = QStringLiteral("line %1: %2").arg(number).arg(name);
        if (m.captured(1) == QLatin1String("<")) {
            // Only plain names such as QLabel are held against the modules; <vector> or
            // <sqlite3.h> are no concern of the map.
            if (!name.startsWith(QLatin1Char('Q')) || name.contains(QLatin1Char('/')))
                continue;
            const QString module = qtModuleOf(name);
            // An empty module means a name with Q that is not Qt's, which is let through.
            if (!module.isEmpty() && !layer.qtModules.contains(module))
                wrong << where + QStringLiteral(" (Qt %1)").arg(module);
        } else if (name.contains(QLatin1Char('/'))) {
            // The part before the first slash is the folder: app/versioninfo.h belongs to app.
            const QString other = name.section(QLatin1Char('/'), 0, 0);
            if (other != folder && !layer.folders.contains(other))
                wrong << where;
        } else if (!name.startsWith(QLatin1String("ui_")) && !QFileInfo::exists(QFileInfo(path).dir().filePath(name))) {
            // A name without a folder is a file of the same folder (or a form's generated header).
            wrong << where + QStringLiteral(" (no file of src/%1)").arg(folder);
        }
    }
    QVERIFY2(
        wrong.isEmpty(),
        qPrintable(QStringLiteral("%1 includes against layers.txt: %2").arg(folder, wrong.join(QStringLiteral("; ")))));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
