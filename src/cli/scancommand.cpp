// tunevault-cli scan FOLDER --catalogue FILE [--volume LABEL] [--time]: the scan window's walk
// and GetScanData without a window, for collections too big to click through and for scripts.
//
// --volume names the disk where it has no name of its own (a network share); without it the
// folder's disk must have a label or UUID, as in the window. --time measures playing times as
// the setting ScanFlag does. On a terminal a progress line shows the files done and the files
// per second; Ctrl+C stops the walk at the next folder boundary, keeping everything stored so
// far. At the end a summary: added, already catalogued, failed, with the reasons.
//
// Exit code 0 when nothing failed, 1 when something failed or the catalogue cannot be used,
// 2 for a command line not understood, 130 after Ctrl+C.

#include "clicommand.h"

#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "midi/folderwalk.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"
#include "midi/volumecheck.h"
#include "platform/fluidsequencer.h"
#include "platform/tverror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace tv::cli {

namespace {

int runScan(const QStringList &args);
const Registration scanCommand({"scan", "scan FOLDER --catalogue FILE [--volume LABEL] [--time]", runScan});

constexpr int ExitInterrupted = 130;
// The progress line and the commits of the stored records keep the same pace.
constexpr int kProgressMs = RecordBatch::kDefaultMilliseconds;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

void catchInterrupt()
{
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;   // a second Ctrl+C ends the program at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// The messages the procedures would show in a window: kept as the reasons of failures.
class CollectingPrompts : public Prompts {
public:
    Answer message(const QString &text, Buttons buttons, Icon, const QString &) override
    {
        m_texts.append(text);
        return ScriptedPrompts::defaultAnswer(buttons);
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogRequest &) override { return std::nullopt; }
    std::optional<QString> folder(const QString &, const QString &) override { return std::nullopt; }

    int count() const { return int(m_texts.size()); }
    QString text(int i) const { return m_texts.at(i); }

private:
    QStringList m_texts;
};

struct Summary {
    qint64 added = 0;
    qint64 already = 0;
    QList<QPair<QString, QString>> failed;   // path or folder, reason
};

class CliWalk final : public FolderWalk {
public:
    CliWalk(Recordset &rs, SequencerDevice *device, CollectingPrompts &prompts, bool progress)
        : m_db(&rs.database()), m_batch(m_db), m_prompts(prompts), m_progress(progress)
    {
        m_context.recordset = &rs;
        m_context.device = device;
        m_context.prompts = &m_prompts;
        m_clock.start();
        m_lastLine.start();
    }

    // Commits what is open and prints the progress line one last time.
    void finish()
    {
        commitNow();
        if (m_progress && m_linesShown)
            err(QStringLiteral("\n"));
    }
    const Summary &summary() const { return m_stored; }

protected:
    void yieldToEvents() override
    {
        if (g_interrupted)
            shared().bRunning = false;
    }
    bool handFile(const QString &path, int) override
    {
        yieldToEvents();
        SharedValues &sv = shared();
        sv.bLogWritten = false;
        const int asked = m_prompts.count();
        bool duplicate = AlreadyCatalogued(*m_db, path);
        if (!duplicate) {
            m_batch.beforeRecord();
            duplicate = GetScanData(path, m_context);
        }
        if (duplicate)
            ++m_pending.already;
        else if (m_prompts.count() > asked)
            m_pending.failed.append({path, m_prompts.text(m_prompts.count() - 1)});
        else if (sv.bLogWritten)
            m_pending.failed.append({path, QStringLiteral("File not found (it went while the folder was walked)")});
        else
            ++m_pending.added;
        ++m_pendingFiles;
        if (m_lastLine.elapsed() >= kProgressMs)
            commitNow();
        return true;
    }
    void walkError(const TvError &error) override
    {
        commitNow();
        m_stored.failed.append({QString(), error.description()});
    }

private:
    // Only what is committed counts as stored and shows in the progress line.
    void commitNow()
    {
        try {
            m_batch.commit();
            m_stored.added += m_pending.added;
            m_stored.already += m_pending.already;
            m_done += m_pendingFiles;
        } catch (const TvError &e) {
            m_stored.failed.append({QString(), QStringLiteral("%1 files not stored: %2").arg(m_pendingFiles).arg(e.description())});
        }
        m_stored.failed += m_pending.failed;
        m_pending = Summary();
        m_pendingFiles = 0;
        m_lastLine.start();
        if (m_progress) {
            const double seconds = qMax<qint64>(1, m_clock.elapsed()) / 1000.0;
            err(QStringLiteral("\r%1 files done, %2 files per second   ")
                    .arg(m_done)
                    .arg(qint64(double(m_done) / seconds)));
            m_linesShown = true;
        }
    }

    Database *m_db;
    RecordBatch m_batch;
    CollectingPrompts &m_prompts;
    ScanContext m_context;
    bool m_progress;
    bool m_linesShown = false;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastLine;
    Summary m_stored;
    Summary m_pending;
    qint64 m_pendingFiles = 0;
    qint64 m_done = 0;
};

int runScan(const QStringList &args)
{
    QString folder, catalogue, volume;
    bool haveVolume = false, measure = false, options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--catalogue") || a == QLatin1String("--volume"))) {
            if (i + 1 >= args.size())
                return usageError(scanCommand.command, QStringLiteral("%1 needs a value").arg(a));
            (a == QLatin1String("--catalogue") ? catalogue : volume) = args.at(++i);
            haveVolume = haveVolume || a == QLatin1String("--volume");
        } else if (options && a == QLatin1String("--time")) {
            measure = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(scanCommand.command, QStringLiteral("unknown option \"%1\"").arg(a));
        } else if (folder.isEmpty()) {
            folder = a;
        } else {
            return usageError(scanCommand.command, QStringLiteral("one folder only"));
        }
    }
    if (folder.isEmpty() || catalogue.isEmpty())
        return usageError(scanCommand.command, QStringLiteral("scan needs a folder and --catalogue FILE"));
    if (haveVolume && volume.trimmed().isEmpty())
        return usageError(scanCommand.command, QStringLiteral("--volume needs a name"));

    const QFileInfo info(folder);
    if (!info.isDir()) {
        err(QStringLiteral("tunevault-cli: \"%1\" is not a folder\n").arg(folder));
        return ExitFailed;
    }
    CollectingPrompts collected;
    setPrompts(&collected);
    struct Restore {
        ~Restore() { setPrompts(nullptr); }
    } restore;

    SharedValues &sv = shared();
    sv.sSearchPath = QDir::cleanPath(info.absoluteFilePath());
    if (haveVolume) {
        sv.sDiskVolume = volume;
        sv.bVolumeOK = true;
    } else {
        CheckDiskVolume();
        if (!sv.bVolumeOK) {
            err(QStringLiteral("tunevault-cli: %1\n").arg(collected.count() ? collected.text(collected.count() - 1)
                                                                          : QStringLiteral("no volume")));
            if (collected.count() && collected.text(collected.count() - 1) == kNoVolumeMessage)
                err(QStringLiteral("tunevault-cli: name the disk with --volume LABEL\n"));
            return ExitFailed;
        }
    }

    DatabasePtr db;
    RecordsetPtr rs;
    try {
        db = Database::open(catalogue);
        rs = db->OpenRecordset(QStringLiteral("tabData"));
    } catch (const TvError &e) {
        err(QStringLiteral("tunevault-cli: %1: %2\n").arg(catalogue, e.description()));
        return ExitFailed;
    }

    std::unique_ptr<FluidSequencer> device;
    if (measure)
        device = std::make_unique<FluidSequencer>();
    sv.bScanFlag = measure;
    sv.bUpdateMode = false;

    g_interrupted = 0;
    catchInterrupt();
    CliWalk walk(*rs, device.get(), collected, ::isatty(STDERR_FILENO) == 1);
    walk.DirDiver(sv.sSearchPath, QString());
    walk.finish();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    const Summary &s = walk.summary();
    QString text = QStringLiteral("added: %1\nalready catalogued: %2\nfailed: %3\n")
                       .arg(s.added)
                       .arg(s.already)
                       .arg(s.failed.size());
    for (const auto &f : s.failed)
        text += QStringLiteral("  ") + (f.first.isEmpty() ? f.second : f.first + QStringLiteral(": ") + f.second)
                + QLatin1Char('\n');
    if (g_interrupted)
        text += QStringLiteral("interrupted: the walk stopped at a folder boundary; everything above is stored\n");
    out(text);
    if (g_interrupted)
        return ExitInterrupted;
    return s.failed.isEmpty() ? ExitOk : ExitFailed;
}

}  // namespace

}  // namespace tv::cli
