// The catalogue's own entries of the File menu: a new, empty catalogue, another catalogue
// opened (checked as at start-up), and a backup of the open one taken through the engine's
// backup interface, with a progress dialog that can cancel it for a large catalogue. The
// status bar names the open catalogue's file.

#include "frmtabdata.h"

#include "app/prompts.h"
#include "app/settings.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "desktop/busypointer.h"
#include "desktop/startup.h"
#include "platform/tverror.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStatusBar>

namespace tv {

namespace {

const QString kNewTitle = QStringLiteral("tuneVAULT32 New catalogue");
const QString kBackupTitle = QStringLiteral("tuneVAULT32 Back up catalogue");
const QString kCatalogueFilter = QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*");
// Below this many pages (8 MB at the usual page size) a backup is over before a progress
// dialog could be read.
constexpr qint64 kProgressFromPages = 2048;

// A save dialog for a catalogue file, in the user's home folder.
FileDialogRequest saveCatalogueRequest(const QString &title, const QString &fileName = QString())
{
    FileDialogRequest request;
    request.title = title;
    request.filter = kCatalogueFilter;
    request.defaultExt = QStringLiteral("mdb");
    request.mustExist = false;
    request.save = true;
    request.initialDir = QDir::homePath();
    request.fileName = fileName;
    return request;
}

}  // namespace

void frmtabData::buildCatalogueName()
{
    m_catalogueName = new QLabel(m_statusBar);
    m_catalogueName->setObjectName(QStringLiteral("catalogueName"));
    m_statusBar->addPermanentWidget(m_catalogueName);
    connect(m_dattabData, &DataSource::recordsetChanged, this, [this] { showCatalogueName(); });
}

void frmtabData::showCatalogueName()
{
    const QString name = m_dattabData->DatabaseName();
    const QFileInfo fi(name);
    const QFontMetrics fm = m_catalogueName->fontMetrics();
    m_catalogueName->setText(
        name.isEmpty() ? QString()
                       : fm.elidedText(fi.fileName(), Qt::ElideMiddle, fm.horizontalAdvance(QLatin1Char('0')) * 40));
    m_catalogueName->setToolTip(name.isEmpty() ? QString() : fi.absoluteFilePath());
}

void frmtabData::loadCatalogue(const QString &path)
{
    BusyPointer busy;
    saveSetting(key::DatabaseName, QFileInfo(path).absoluteFilePath());
    m_form->p_RefreshData();
    m_form->p_CheckDataForm();
    showCatalogueName();
    emit catalogueOpened(m_dattabData->DatabaseName());
}

void frmtabData::p_NewDatabase()
{
    endFindMode();
    const std::optional<QString> path = prompts().openFile(saveCatalogueRequest(kNewTitle));
    if (!path || path->isEmpty())
        return;
    // The save dialog asks before it names a file that is there; the catalogue is still never
    // made over it.
    if (QFileInfo::exists(*path) || QFileInfo(*path).isSymLink())
        throw TvError(err::kFileAlreadyExists,
                      QStringLiteral("File already exists: '%1'. A new catalogue is never made over a file: choose a "
                                     "new name.")
                          .arg(*path));
    createDatabase(*path);
    loadCatalogue(*path);
}

void frmtabData::p_OpenDatabase()
{
    endFindMode();
    const QString path = sfChooseDatabase(m_dattabData->DatabaseName(), catalogueChoice());
    if (!path.isEmpty())
        loadCatalogue(path);
}

void frmtabData::p_BackupDatabase()
{
    endFindMode();
    const QFileInfo open(m_dattabData->DatabaseName());
    if (m_dattabData->DatabaseName().isEmpty())
        throw TvError(err::kNoCurrentRecord, QStringLiteral("No catalogue is open."));
    const QString suggested = QStringLiteral("%1-backup-%2.%3")
                                  .arg(open.completeBaseName(), QDate::currentDate().toString(Qt::ISODate),
                                       open.suffix().isEmpty() ? QStringLiteral("mdb") : open.suffix());
    const std::optional<QString> path = prompts().openFile(
        saveCatalogueRequest(kBackupTitle, QDir::home().filePath(suggested)));
    if (!path || path->isEmpty())
        return;
    // A file there: the save dialog asked whether to replace it.
    if (!backupDatabase(*path, QFileInfo(*path).isFile()))
        return;  // cancelled: nothing was written
    prompts().message(QStringLiteral("The catalogue is backed up to '%1'.").arg(*path), Buttons::OK, Icon::Information,
                      kBackupTitle);
}

bool frmtabData::backupDatabase(const QString &path, bool replace)
{
    BusyPointer busy;
    std::unique_ptr<QProgressDialog> progress;
    const BackupProgress shown = [&](qint64 copied, qint64 total) {
        if (!progress && total > kProgressFromPages && copied < total) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Backing up the catalogue..."),
                                                         QStringLiteral("Cancel"), 0, int(total), this);
            progress->setWindowTitle(kBackupTitle);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
        }
        if (!progress)
            return true;
        progress->setValue(int(copied));  // a window-modal dialog lets its Cancel button be pressed here
        return !progress->wasCanceled();
    };
    // Through the open catalogue, which may hold its file for this program alone.
    if (const DatabasePtr db = m_dattabData->Database(); db && db->isOpen())
        return db->backup(path, replace, shown, kBackupPagesPerStep);
    return tv::backupDatabase(m_dattabData->DatabaseName(), path, replace, shown);
}

}  // namespace tv
