#include "winseek.h"
#include "ui_winseek.h"

#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/prompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "desktop/startup.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"
#include "midi/volumecheck.h"
#include "platform/tverror.h"
#include "runwindows/observerpause.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cerrno>
#include <sys/stat.h>

namespace tv {

namespace {

const QString kSearch = QStringLiteral("&Search");
const QString kReset = QStringLiteral("&Reset");
const QString kExit = QStringLiteral("E&xit");
const QString kCancel = QStringLiteral("&Cancel");
const QString kSearchpath = QStringLiteral("Searchpath ");
constexpr int kCaptionIntervalMs = 16;

QPointer<frmWinSeek> g_active;

// The listing goes to the chosen folder: a folder that is gone, or whose disk is, fails this
// step with the system's error.
void listingFolder(const QString &folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        throw errorFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        throw errorFromErrno(ENOTDIR);
}

QString dirDiverLocation() { return errorLocation(QStringLiteral("frmWinSeek"), QStringLiteral("DirDiver")); }

}  // namespace

// The walk of the window: every step of DirDiver shown in the window's controls.
class frmWinSeek::Walk final : public FolderWalk {
public:
    Walk(frmWinSeek &w, RecordsetPtr rs)
        : m_w(w), m_rs(std::move(rs)), m_location(dirDiverLocation()), m_batch(*m_rs),
          m_showing([&w] { w.showProgress(true); }), m_prompts(m_batch, &m_showing), m_files(m_rs->database())
    {
        m_context.recordset = m_rs.get();
        m_context.device = w.m_device;
        m_context.prompts = &m_prompts;
        m_context.throwCatalogueFailures = true;
    }

    // Commits what is still open; a failing commit ends the run as any failure of the
    // catalogue does.
    void finish()
    {
        if (const std::optional<CatalogueStop> stop = commitBatch(m_batch))
            catalogueFailed(*stop);
    }

protected:
    void yieldToEvents() override { m_w.yieldDue(); }
    void folderEntered(const QString &) override { m_w.m_ui->lblfound->setText(QStringLiteral("Files")); }
    void searchingFolder(const QString &subfolder) override
    {
        m_w.showSearching(QStringLiteral("...searching ") + subfolder);
    }
    void filesListed(const QString &folder, const QStringList &files) override
    {
        // Shown with the folder's first file.
        m_w.m_progressMax = int(files.size());
        m_w.m_progress = 0;
        m_files.listed(folder, files);
    }
    // The next folder is listed, and its files read ahead, while this folder's are catalogued.
    bool listAhead() const override { return true; }
    void filesAhead(const QString &folder, const QStringList &files) override
    {
        m_files.listedAhead(folder, files, FolderFiles::cataloguedFiles(m_rs->database(), folder));
    }
    bool handFile(const QString &path, int index) override
    {
        if (m_failed)
            return false;
        if (m_w.m_found.size() >= m_w.m_capacity) {
            m_prompts.message(TvError(err::kOutOfMemory, QStringLiteral("Out of memory")).description()
                                  + QStringLiteral("Listfield full") + m_location,
                              Buttons::OK, Icon::None, kAppName);
            shared().bRunning = false;
            return false;
        }
        m_w.m_found.append(path);
        m_w.m_path = path;
        m_w.m_progress = index + 1;
        ++m_w.m_count;
        // At screen rate; a folder's first file at once, so that the window never shows the
        // last folder's file and progress while a new folder's files are catalogued.
        m_w.showProgress(index == 0);
        m_w.yieldDue();
        emit m_w.fileHanded(path, m_w.m_count);
        // A file found catalogued when its folder was listed is skipped silently (the unique
        // index would refuse it anyway); the others come with what was read ahead.
        const std::optional<CatalogueStop> stop = scanInBatch(m_batch, [&] {
            if (m_files.catalogued(path))
                return ScanOutcome::Duplicate;
            FileFacts facts = m_files.take(path);
            const ScanOutcome outcome = scanFile(path, m_context, facts);
            m_files.recycle(std::move(facts));
            return outcome;
        });
        if (stop) {
            catalogueFailed(*stop);
            return false;
        }
        return true;
    }
    void walkError(const TvError &error) override
    {
        if (m_failed)
            return;
        m_w.showProgress(true);
        m_prompts.message(error.description() + m_location, Buttons::OK, Icon::None, kAppName);
        if (m_batch.failure())
            catalogueFailed(*commitBatch(m_batch));
    }
    // One box for all the names of a folder, not one for each.
    void walkErrors(const QList<TvError> &errors) override
    {
        constexpr int kShown = 10;
        QStringList lines;
        for (int i = 0; i < errors.size() && i < kShown; ++i)
            lines << errors.at(i).description();
        if (errors.size() > kShown)
            lines << QStringLiteral("(and %1 more)").arg(errors.size() - kShown);
        walkError(TvError(errors.first().number(), lines.join(QLatin1Char('\n'))));
    }

private:
    // A failure of the catalogue itself: every later file would fail the same way. One
    // message says what failed and how many of the files shown were lost with it; the walk
    // then ends as after Cancel.
    void catalogueFailed(const CatalogueStop &stop)
    {
        m_failed = true;
        shared().bRunning = false;
        m_w.showProgress(true);
        m_prompts.message(catalogueFailureText(stop.error, stop.notStored, m_location), Buttons::OK, Icon::None,
                          kAppName);
    }

    frmWinSeek &m_w;
    RecordsetPtr m_rs;
    const QString m_location;  // of every message of the walk
    RecordBatch m_batch;
    // Every message of the walk stands under the file it is about and its count.
    ShowingPrompts m_showing;
    CommittingPrompts m_prompts;
    ScanContext m_context;
    FolderFiles m_files;
    bool m_failed = false;
};

frmWinSeek *BrowseDialog(MainHost &host, SequencerDevice *device)
{
    if (frmWinSeek *open = frmWinSeek::active()) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    SharedValues &sv = shared();
    try {
        const std::optional<QString> chosen = prompts().folder(QString(), QStringLiteral("/"));
        if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isDir())
            return nullptr;
        sv.sSearchPath = QDir::cleanPath(*chosen);
        const std::shared_ptr<Recordset> shown = host.currentRecordset();
        CheckDiskVolume(shown && shown->isOpen() ? cataloguedIn(shown->database()) : CataloguedName());
        if (!sv.bVolumeOK) {
            sv.sSearchPath.clear();
            return nullptr;
        }
        auto *w = new frmWinSeek(host, device);
        w->show();
        return w;
    } catch (const TvError &e) {
        showPlainError(e, errorLocation(QStringLiteral("modTuneVault"), QStringLiteral("BrowseDialog")));
    }
    return nullptr;
}

frmWinSeek::frmWinSeek(MainHost &host, SequencerDevice *device)
    : ProcessWindow(host, QStringLiteral("frmWinSeek")), m_ui(std::make_unique<Ui::frmWinSeek>()), m_device(device)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    setPalette(pal);
    setAutoFillBackground(true);
    m_ui->setupUi(this);
    // What the form file cannot say: sizes that follow the labels' font. Labels of fixed size:
    // a new text is repainted without laying the window out again (a label whose size may
    // change asks its window for a new layout at every text).
    const QFontMetrics metrics(m_ui->lblFoundFiles->font());
    m_ui->lblFoundFiles->setFixedSize(qMax(420, metrics.averageCharWidth() * 52), 2 * metrics.lineSpacing() + 4);
    m_ui->lblfound->setFixedSize(metrics.horizontalAdvance(QStringLiteral("Files")) + 4, metrics.height());
    m_ui->lblCount->setFixedSize(
        metrics.horizontalAdvance(QStringLiteral(" ") + QString::number(kFoundFilesCapacity)) + 4, metrics.height());

    connect(m_ui->cmdSearch, &QPushButton::clicked, this, &frmWinSeek::cmdSearch_Click);
    connectClickAsPressed(m_ui->cmdExit, this, [this](const QString &caption) { exitAs(caption); });

    g_active = this;
    setCaption(kSearchpath + shared().sSearchPath);
    openOverHost();
}

QLabel *frmWinSeek::lblfound() const { return m_ui->lblfound; }
QLabel *frmWinSeek::lblCount() const { return m_ui->lblCount; }
QLabel *frmWinSeek::lblFoundFiles() const { return m_ui->lblFoundFiles; }
QPushButton *frmWinSeek::cmdSearch() const { return m_ui->cmdSearch; }
QPushButton *frmWinSeek::cmdExit() const { return m_ui->cmdExit; }
QProgressBar *frmWinSeek::prgSeek() const { return m_ui->prgSeek; }

frmWinSeek::~frmWinSeek()
{
    if (g_active == this)
        g_active = nullptr;
}

frmWinSeek *frmWinSeek::active() { return g_active.data(); }

void frmWinSeek::setCaption(const QString &caption)
{
    m_searching.clear();
    setWindowTitle(caption);
}

void frmWinSeek::showSearching(const QString &caption)
{
    // Each caption is a message to the window manager, which draws the title bar again: at
    // thousands of folders a second, that drew more than the walk did. Shown at screen rate
    // (the first of a run at once); showProgress draws the one due with the labels.
    if (m_captionShown.isValid() && m_captionShown.elapsed() < kCaptionIntervalMs) {
        m_searching = caption;
        return;
    }
    setCaption(caption);
    m_captionShown.start();
}

void frmWinSeek::showProgress(bool now)
{
    if (!now && isRunning() && !screenDue())
        return;
    if (!m_searching.isEmpty())
        setCaption(m_searching);
    m_ui->lblFoundFiles->setText(m_path);
    m_ui->lblCount->setText(m_count > 0 ? QStringLiteral(" ") + QString::number(m_count) : m_ui->lblCount->text());
    if (m_ui->prgSeek->maximum() != qMax(1, m_progressMax))
        m_ui->prgSeek->setMaximum(qMax(1, m_progressMax));
    m_ui->prgSeek->setValue(m_progress);
}

void frmWinSeek::cmdSearch_Click()
{
    if (isRunning())
        return;  // the walk yields to the event loop: no second walk inside the first
    if (m_ui->cmdSearch->text() == kReset) {
        ResetSearch();
        return;
    }
    SharedValues &sv = shared();
    try {
        listingFolder(sv.sSearchPath);
        m_ui->cmdExit->setText(kCancel);
        sv.bScanFlag = settingIsOn(getSetting(key::ScanFlag));
        runWalk();
    } catch (const TvError &e) {
        if (e.number() == err::kDeviceUnavailable)
            showDriveNotReady();
        else
            showPlainError(e, QStringLiteral("( frmWinSeek.cmdSearch_Click)"));
    }
    deliverPendingInput();
    m_ui->cmdSearch->setText(kReset);
    m_ui->cmdSearch->setFocus();
    setCaption(QStringLiteral("Searching done"));
    m_ui->cmdExit->setText(kExit);
    m_progress = 0;
    m_ui->prgSeek->setValue(0);
    setRunning(false);  // a close asked for during the walk happens now
    emit walkFinished();
}

void frmWinSeek::runWalk()
{
    RecordsetPtr rs = host().currentRecordset();
    if (!rs)
        throw TvError(91, QStringLiteral("Object variable or With block variable not set"));
    // The main window is minimised and locked: its bound controls and grid are not fed for
    // every record added; it re-reads the catalogue when the window closes.
    ObserverPause pause(host().catalogueSource(), rs);
    setRunning(true);
    m_captionShown.invalidate();
    {
        Walk walk(*this, rs);
        walk.DirDiver(shared().sSearchPath, QString());
        walk.finish();
    }
    showProgress(true);
}

void frmWinSeek::beforeUnlock()
{
    if (g_active == this)
        g_active = nullptr;
}

void frmWinSeek::cmdExit_Click() { exitAs(m_ui->cmdExit->text()); }

void frmWinSeek::exitAs(const QString &text)
{
    if (text == kCancel) {
        // A Cancel pressed as the walk ended has nothing left to stop.
        if (!isRunning())
            return;
        shared().bRunning = false;
        setCaption(QStringLiteral("Cancel request acknowledged"));
    } else if (text == kExit) {
        host().p_RefreshData();
        host().p_CheckDataForm();
        closeByProgram();
    }
}

void frmWinSeek::ResetSearch()
{
    SharedValues &sv = shared();
    setCaption(kSearchpath + sv.sSearchPath);
    m_found.clear();
    m_count = 0;
    m_path.clear();
    m_ui->lblCount->setText(QStringLiteral(" "));
    m_ui->lblFoundFiles->setText(QStringLiteral(" "));
    m_ui->lblfound->setText(QStringLiteral(" "));
    sv.bRunning = false;
    m_progress = 0;
    m_progressMax = 0;
    m_ui->prgSeek->setValue(0);
    m_ui->cmdSearch->setText(kSearch);
    m_ui->cmdExit->setText(kExit);
}

}  // namespace tv
