// Exporting the records the window shows (the found set in find mode, else the whole
// catalogue, in the shown order) to a CSV file (with a byte-order mark, so that spreadsheets
// read it as UTF-8), a spreadsheet workbook or an M3U playlist of the songs at hand, which
// says how many it left out and why. The file is written under a temporary name and takes its
// own name only when every record is in it, so a cancelled or failed export leaves no partial
// file behind.

#include "frmtabdata.h"

#include "app/prompts.h"
#include "catalogue/datasource.h"
#include "catalogue/volumenames.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"
#include "export/diskmap.h"
#include "export/recordwriter.h"
#include "platform/tverror.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

namespace tv {

namespace {

const QString kExportTitle = QStringLiteral("tuneVAULT32 Export found records");
const QString kExportFilter = QStringLiteral(
    "CSV-Files (*.csv)|*.csv|Playlists (*.m3u)|*.m3u;*.m3u8|UTF-8 playlists (*.m3u8)|*.m3u8"
    "|Excel workbooks (*.xlsx)|*.xlsx");
// Below this many records the export is over before a progress dialog could be read.
constexpr int kProgressFrom = 10000;
constexpr int kProgressStep = 500;

RecordFormat formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return RecordFormat::Xlsx;
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") ? RecordFormat::M3u : RecordFormat::Csv;
}

}  // namespace

bool frmtabData::exportFoundRecords(const QString &path)
{
    RecordsetPtr shown = m_dattabData->Recordset();
    if (!shown || !shown->isOpen())
        throw TvError(err::kNoCurrentRecord, QStringLiteral("No catalogue is open."));
    const RecordFormat format = formatOf(path);
    const DiskMap disks = format == RecordFormat::M3u
                              ? DiskMap::current(shown->database().givenVolumeNames(), cataloguedIn(shown->database()))
                              : DiskMap({});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TvError(err::kPermissionDenied, file.errorString());
    // Spreadsheets take a CSV file without the mark for their own locale's encoding.
    if (format == RecordFormat::Csv && file.write("\xEF\xBB\xBF") != 3)
        throw TvError(err::kDiskFull, file.errorString());
    const std::unique_ptr<RecordWriter> writer = makeRecordWriter(format, file, disks);
    QList<FieldDef> fields;
    for (int i = 0; i < shown->fieldCount(); ++i)
        fields << shown->fieldDef(i);
    const int n = shown->RecordCount();
    std::unique_ptr<QProgressDialog> progress;
    if (n > kProgressFrom) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Exporting %1 records...").arg(n),
                                                     QStringLiteral("Cancel"), 0, n, this);
        progress->setWindowTitle(kExportTitle);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
    }
    CellsFromValues cells;
    writer->begin(fields);
    for (int i = 0; i < n; ++i) {
        if (progress && i % kProgressStep == 0) {
            progress->setValue(i);  // a window-modal dialog lets its Cancel button be pressed here
            if (progress->wasCanceled()) {
                file.cancelWriting();
                return false;
            }
        }
        writer->record(cells.cells(shown->rowValues(i)));
    }
    writer->end();
    if (!file.commit())
        throw TvError(err::kDiskFull, file.errorString());
    // A playlist shorter than the set shown says why, once it is written; the songs of disks
    // that did not answer are among those left out, and those disks are named.
    QStringList lines;
    if (const QString leftOut = leftOutText(writer->leftOut(), n); !leftOut.isEmpty())
        lines << leftOut;
    const QStringList dead = disks.notAnswering();
    for (const QString &point : dead)
        lines << notAnsweringText(point);
    if (!lines.isEmpty())
        prompts().message(lines.join(QLatin1Char('\n')), Buttons::OK,
                          dead.isEmpty() ? Icon::Information : Icon::Exclamation, kExportTitle);
    return true;
}

void frmtabData::p_ExportFoundRecords()
{
    FileDialogRequest request;
    request.title = kExportTitle;
    request.filter = kExportFilter;
    request.defaultExt = QStringLiteral("csv");
    request.mustExist = false;
    request.save = true;
    request.initialDir = QDir::homePath();  // not the folder the program happened to start in
    const std::optional<QString> path = prompts().openFile(request);
    if (!path || path->isEmpty())
        return;
    runWithErrorBox(QStringLiteral("Error on export"), QStringLiteral("p_ExportFoundRecords"), [&] {
        BusyPointer busy;
        exportFoundRecords(*path);
    });
}

}  // namespace tv
