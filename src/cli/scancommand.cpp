// tunevault-cli scan FOLDER [--catalogue FILE] [--volume LABEL] [--time] [--serial]: the scan
// window's walk and GetScanData without a window, for collections too big to click through and
// for scripts.
//
// --volume names the disk where it has no name of its own (neither label nor UUID, not a
// network share, which is named by its source): a tmpfs, a FUSE folder, a device without
// either. The catalogue remembers which file system the name was given to (kTabVolumeNames), so
// the disk is known by it when it is mounted again, and later scans of it need no --volume.
// A disk that has a name of its own is refused one (exit 2). Without --volume the folder's
// disk must have a name, as in the window. --time measures playing times as
// the setting ScanFlag does. On a terminal a progress line shows the files done and the files
// per second; --serial reads one file after the other on the walk's thread (no read-ahead, for
// comparing both; what is stored is the same); Ctrl+C stops the walk at the next folder boundary, keeping everything stored so
// far. At the end a summary on standard output: added, already catalogued, failed; each failure
// on standard error with the file or folder it concerns.
//
// Exit code 0 when nothing failed, 1 when something failed or the catalogue cannot be used,
// 2 for a command line not understood, 130 after Ctrl+C.

#include "clicommand.h"

#include "app/activitylog.h"
#include "app/scriptedprompts.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "midi/folderwalk.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"
#include "midi/volumecheck.h"
#include "platform/midimeasure.h"
#include "platform/tverror.h"
#include "platform/volume.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <variant>

namespace tv::cli {

namespace {

int runScan(const QStringList &args);
const Registration kScanCommand({"scan", "scan FOLDER [--catalogue FILE] [--volume LABEL] [--time] [--serial]",
                                 runScan});

// The progress line and the commits of the stored records keep the same pace.
constexpr int kProgressMs = RecordBatch::kDefaultMilliseconds;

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
    QList<WalkFailure> failed;  // path or folder (or none), reason
    qint64 notStored = 0;       // files lost with a failure of the catalogue
    QString notStoredReason;    // that failure
    // Failed files: each failure listed and each file of a batch that was lost.
    qint64 failedFiles() const { return failed.size() + notStored; }
};

// One file of the walk as the writer gets it.
struct HandedFile {
    QString path;
    bool catalogued = false;                       // found catalogued: nothing is written
    std::optional<ScanValues> values;              // the record to write
    ScanOutcome outcome = ScanOutcome::Duplicate;  // without values
    QString reason;                                // the message of a file that failed (outcome Failed)
};
using Handed = std::variant<HandedFile, WalkFailure>;

// The records of a scan written on a thread of their own beside the walk, which hands them on
// through a bounded queue: the batches, their commits, the summary and the progress line are
// this thread's, and it alone uses the catalogue's connection (the walk asks it which files are
// catalogued). What the walk handed on after a failure of the catalogue is dropped unseen, as
// the walk would have stopped before it.
class RecordWriter {
public:
    // threaded: on a thread of its own; else each item is written as it is handed on.
    RecordWriter(Recordset &rs, bool progress, bool threaded)
        : m_db(&rs.database()), m_batch(rs), m_progress(progress), m_threaded(threaded)
    {
        m_context.recordset = &rs;
        m_context.prompts = &m_prompts;
        m_context.throwCatalogueFailures = true;
        m_clock.start();
        m_lastLine.start();
        if (m_threaded)
            m_thread = std::thread([this] { run(); });
    }
    ~RecordWriter() { finish(); }
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Hands item on; waits while the queue is full.
    void hand(Handed item)
    {
        if (!m_threaded) {
            std::visit([this](auto &i) { take(i); }, item);
            return;
        }
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_queue.size() < kQueueSize; });
        m_queue.push_back(std::move(item));
        const bool wake = m_waiting && m_queue.size() >= kWakeSize;
        lock.unlock();
        if (wake)
            m_notEmpty.notify_one();
    }
    // FolderFiles::cataloguedFiles. With a thread of its own the catalogue held nothing below
    // the walk's folder on its disk when the walk began, and the records written since are of
    // folders walked before: no folder of the walk has catalogued files.
    std::optional<QSet<QString>> cataloguedFiles(const QString &folder)
    {
        if (m_threaded)
            return QSet<QString>();
        return FolderFiles::cataloguedFiles(*m_db, folder);
    }
    bool catalogued(const QString &path) { return !m_threaded && alreadyCatalogued(*m_db, path); }
    bool threaded() const { return m_threaded; }
    // True once a failure of the catalogue ended the writing: the walk stops.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // Writes and commits everything handed on, prints the progress line one last time and
    // ends the thread.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        if (!m_threaded) {
            endWriting();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_notEmpty.notify_one();
        m_thread.join();
    }
    // After finish().
    const Summary &summary() const { return m_stored; }
    // The failure of the catalogue itself that ended the walk.
    const std::optional<TvError> &catalogueFailure() const { return m_failure; }

private:
    // Room for the files the walk hands on while a commit writes the journal back into the
    // catalogue (tens of milliseconds every few commits), so that the walk does not wait for it.
    static constexpr std::size_t kQueueSize = 4096;
    static constexpr std::size_t kWakeSize = 64;

    void run()
    {
        std::deque<Handed> items;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (m_queue.empty() && !m_closed) {
                    m_waiting = true;
                    m_notEmpty.wait_for(lock, std::chrono::milliseconds(kProgressMs),
                                        [this] { return m_queue.size() >= kWakeSize || m_closed; });
                    m_waiting = false;
                }
                if (m_queue.empty() && m_closed)
                    break;
                items.swap(m_queue);
            }
            m_notFull.notify_one();
            for (Handed &item : items)
                std::visit([this](auto &i) { take(i); }, item);
            items.clear();
            if (m_pendingFiles && m_lastLine.elapsed() >= kProgressMs)
                commitNow();
        }
        endWriting();
    }
    void endWriting()
    {
        commitNow();
        if (m_progress && m_linesShown)
            err(QStringLiteral("\n"));
    }
    void take(const WalkFailure &failure)
    {
        if (m_failure)
            return;
        commitNow();
        m_stored.failed.append(failure);
    }
    void take(HandedFile &file)
    {
        if (m_failure)
            return;
        const int asked = m_prompts.count();
        try {
            ScanOutcome outcome = file.outcome;
            if (!file.catalogued) {
                m_batch.beforeRecord();
                if (file.values)
                    outcome = writeScanValues(*file.values, m_context);
                else if (outcome == ScanOutcome::NotFound)
                    logFileNotFound(kUpdateNotFound, file.path);
            }
            switch (outcome) {
            case ScanOutcome::Stored:
                m_batch.recordWritten();
                ++m_pending.added;
                break;
            case ScanOutcome::Duplicate: ++m_pending.already; break;
            case ScanOutcome::NotFound:
                m_pending.failed.append(
                    {file.path, QStringLiteral("File not found (it went while the folder was walked)")});
                break;
            case ScanOutcome::Failed:
                m_pending.failed.append({file.path, !file.values                ? file.reason
                                                    : m_prompts.count() > asked ? m_prompts.text(m_prompts.count() - 1)
                                                                                : QStringLiteral("not stored")});
                break;
            }
            ++m_pendingFiles;
        } catch (const TvError &e) {
            // A failure of the catalogue itself: the file in hand is not stored, and no later
            // file would be.
            ++m_pendingFiles;
            ++m_pending.notStored;
            stop(e);
            return;
        }
        if (m_lastLine.elapsed() >= kProgressMs || m_batch.full())
            commitNow();
    }

    // Only what is committed counts as stored and shows in the progress line. A failing
    // commit is a failure of the catalogue: the walk ends with it.
    void commitNow()
    {
        if (m_failure)
            return;
        try {
            m_batch.commit();
        } catch (const TvError &e) {
            stop(e);
            return;
        }
        count(m_pending);
    }
    // The walk ends with a failure of the catalogue itself: what the open batch held is kept
    // when the catalogue still takes it, else its files count as not stored.
    void stop(const TvError &failure)
    {
        const TvError e = m_batch.explain(failure);
        m_failure = e;
        m_failed.store(true, std::memory_order_relaxed);
        const int lost = m_batch.closeAfterFailure(failure);
        m_pending.added -= lost;
        m_pending.notStored += lost;
        count(m_pending);
        m_stored.notStoredReason = e.description();
    }
    void count(const Summary &committed)
    {
        m_stored.added += committed.added;
        m_stored.already += committed.already;
        m_stored.notStored += committed.notStored;
        m_stored.failed += committed.failed;
        m_done += m_pendingFiles;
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
    CollectingPrompts m_prompts;  // the messages of records that could not be written
    ScanContext m_context;
    bool m_progress;
    bool m_threaded;
    bool m_finished = false;
    bool m_linesShown = false;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastLine;
    Summary m_stored;
    Summary m_pending;
    qint64 m_pendingFiles = 0;
    qint64 m_done = 0;
    std::optional<TvError> m_failure;
    std::atomic<bool> m_failed = false;

    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::deque<Handed> m_queue;
    bool m_closed = false;
    bool m_waiting = false;
    std::thread m_thread;  // last: started when everything above is made
};

// The walk: listing, the facts read ahead, the look-up again and the values of each record;
// the records go to the writer.
class CliWalk final : public FolderWalk {
public:
    CliWalk(Recordset &rs, SequencerDevice *device, CollectingPrompts &prompts, bool progress, bool writerThread)
        : m_prompts(prompts), m_files(rs.database()), m_writer(rs, progress, writerThread)
    {
        m_context.recordset = &rs;  // only checked for, never used here
        m_context.device = device;
        m_context.prompts = &m_prompts;
    }

    // Commits what is open and prints the progress line one last time.
    void finish() { m_writer.finish(); }
    const Summary &summary() const { return m_writer.summary(); }
    // The failure of the catalogue itself that ended the walk.
    const std::optional<TvError> &catalogueFailure() const { return m_writer.catalogueFailure(); }

protected:
    void yieldToEvents() override
    {
        if (interrupted() || m_writer.failed())
            shared().bRunning = false;
    }
    void filesListed(const QString &folder, const QStringList &files) override
    {
        m_files.listed(folder, files, m_writer.cataloguedFiles(folder));
    }
    // Where the catalogue holds nothing below the walk (the writer's own thread), the files of
    // the next folder are read ahead across the folders' boundary.
    bool listAhead() const override { return m_writer.threaded(); }
    void filesAhead(const QString &folder, const QStringList &files) override
    {
        m_files.listedAhead(folder, files, m_writer.cataloguedFiles(folder));
    }
    bool handFile(const QString &path, int) override
    {
        if (m_writer.failed())
            return false;
        yieldToEvents();
        HandedFile file;
        file.path = path;
        file.catalogued = m_files.checksEachFile() ? m_writer.catalogued(path) : m_files.catalogued(path);
        if (!file.catalogued) {
            const int asked = m_prompts.count();
            FileFacts facts = m_files.take(path);
            ScanRead read = readForScan(path, m_context, facts);
            m_files.recycle(std::move(facts));
            file.values = std::move(read.values);
            file.outcome = read.outcome;
            if (read.outcome == ScanOutcome::Failed)
                file.reason = m_prompts.count() > asked ? m_prompts.text(m_prompts.count() - 1)
                                                        : QStringLiteral("not stored");
        }
        m_writer.hand(std::move(file));
        return !m_writer.failed();
    }
    void walkError(const TvError &error) override { m_writer.hand(walkErrorParts(error)); }

private:
    CollectingPrompts &m_prompts;  // the messages of files that could not be read
    ScanContext m_context;
    FolderFiles m_files;
    RecordWriter m_writer;
};

// The name the catalogue remembers giving the file system of folder; empty: none (or the
// catalogue cannot tell, which the scan then reports itself).
QString givenName(const QString &catalogue, const QString &folder)
{
    try {
        const DatabasePtr db = Database::open(catalogue, true);
        const QHash<QString, QString> given = db->givenVolumeNames();
        return given.isEmpty() ? QString() : given.value(lookUpVolume(folder).identity);
    } catch (const TvError &) {
        return QString();
    }
}

int runScan(const QStringList &args)
{
    QString folder, catalogue, volume;
    bool haveCatalogue = false, haveVolume = false, measure = false, serial = false, options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--catalogue") || a == QLatin1String("--volume"))) {
            if (i + 1 >= args.size())
                return usageError(kScanCommand.command, QStringLiteral("%1 needs a value").arg(a));
            (a == QLatin1String("--catalogue") ? catalogue : volume) = args.at(++i);
            haveVolume = haveVolume || a == QLatin1String("--volume");
            haveCatalogue = haveCatalogue || a == QLatin1String("--catalogue");
        } else if (options && a == QLatin1String("--time")) {
            measure = true;
        } else if (options && a == QLatin1String("--serial")) {
            serial = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(kScanCommand.command, QStringLiteral("unknown option '%1'").arg(a));
        } else if (folder.isEmpty()) {
            folder = a;
        } else {
            return usageError(kScanCommand.command, QStringLiteral("one folder only"));
        }
    }
    if (folder.isEmpty())
        return usageError(kScanCommand.command, QStringLiteral("scan needs a folder"));
    if (haveCatalogue && catalogue.isEmpty())
        return usageError(kScanCommand.command, QStringLiteral("--catalogue needs a file"));
    if (haveVolume && volume.trimmed().isEmpty())
        return usageError(kScanCommand.command, QStringLiteral("--volume needs a name"));
    if (!faithfulName(folder))
        return kExitFailed;
    if (const int rc = catalogueToUse(haveCatalogue ? std::optional<QString>(catalogue) : std::nullopt, &catalogue);
        rc >= 0)
        return rc;

    const QFileInfo info(folder);
    if (!info.isDir()) {
        reportFailure(folder, QStringLiteral("not a folder"));
        return kExitFailed;
    }
    CollectingPrompts collected;
    setPrompts(&collected);
    struct Restore {
        ~Restore() { setPrompts(nullptr); }
    } restore;

    SharedValues &sv = shared();
    sv.sSearchPath = QDir::cleanPath(info.absoluteFilePath());
    // The file system a name is given to, or whose given name a scan without --volume uses.
    QString identity, ownName;
    if (haveVolume) {
        try {
            const VolumeInfo disk = lookUpVolume(sv.sSearchPath);
            ownName = disk.name();
            identity = disk.identity;
        } catch (const TvError &e) {
            err(QStringLiteral("tunevault-cli: %1: %2\n").arg(printable(folder), printable(e.description())));
            return kExitFailed;
        }
        sv.sDiskVolume = volume;
        sv.bVolumeOK = true;
    } else {
        // Opened only where a disk's serial may name it.
        DatabasePtr known;
        CheckDiskVolume([&](const QString &name) {
            try {
                if (!known)
                    known = Database::open(catalogue, true);
                return cataloguedIn(*known)(name);
            } catch (const TvError &) {
                return false;
            }
        });
        if (!sv.bVolumeOK && collected.count() && collected.text(collected.count() - 1) == kNoVolumeMessage)
            sv.sDiskVolume = givenName(catalogue, sv.sSearchPath);
        sv.bVolumeOK = sv.bVolumeOK || !sv.sDiskVolume.isEmpty();
        if (!sv.bVolumeOK) {
            reportFailure(folder,
                          collected.count() ? collected.text(collected.count() - 1) : QStringLiteral("no volume"));
            if (collected.count() && collected.text(collected.count() - 1) == kNoVolumeMessage)
                reportFailure(QString(), QStringLiteral("name the disk with --volume LABEL"));
            return kExitFailed;
        }
    }

    DatabasePtr db;
    RecordsetPtr rs;
    try {
        db = openCatalogue(catalogue, false);
        // A catalogue that cannot take a record is refused before the walk, not once for
        // every file: read-only, or (beginning a write) locked or not writable.
        if (db->readOnly())
            throw TvError(err::kNotUpdatable, QStringLiteral("Cannot update. Database or object is read-only."));
        db->BeginTrans();
        db->Rollback();
        // Refused once the catalogue is known to be usable, so a missing one is said first.
        if (haveVolume && !ownName.isEmpty()) {
            err(QStringLiteral(
                    "tunevault-cli: scan: the disk of '%1' has a name of its own, '%2': scan it without --volume\n")
                    .arg(printable(folder), printable(ownName)));
            return kExitUsage;
        }
        if (haveVolume && !identity.isEmpty()) {
            const QString earlier = db->giveVolumeName(identity, volume);
            if (earlier != volume) {
                err(QStringLiteral("tunevault-cli: scan: the disk of '%1' was named '%2' before: scan it with that "
                                   "name or without --volume\n")
                        .arg(printable(folder), printable(earlier)));
                return kExitUsage;
            }
        }
        // Only adds: the catalogue's records are not read (two million row ids take 0.1 s).
        rs = db->openAppendOnly(tv::tablename::tabData);
    } catch (const TvError &e) {
        reportFailure(catalogue, e.description());
        return kExitFailed;
    }

    std::unique_ptr<MeasuringSequencer> device;
    if (measure)
        device = std::make_unique<MeasuringSequencer>();
    sv.bScanFlag = measure;
    sv.bUpdateMode = false;

    setReadAheadEnabled(!serial);
    // Ctrl+C asks the walk to stop at the end of its folder.
    catchInterrupt();
    // A first scan of the folder on its disk (the catalogue holds nothing below it there) writes
    // its records on a thread of their own beside the walk; any other is written on the walk's
    // thread, which asks the catalogue at every folder which files it holds.
    bool firstScan = false;
    try {
        firstScan = !db->hasRecordsBelow(folderPrefix(sv.sSearchPath), sv.sDiskVolume);
    } catch (const TvError &) {
    }
    setRunThreads(firstScan ? 2 : 1);
    CliWalk walk(*rs, device.get(), collected, ::isatty(STDERR_FILENO) == 1, firstScan);
    walk.DirDiver(sv.sSearchPath, QString());
    walk.finish();
    releaseInterrupt();

    const Summary &s = walk.summary();
    QString text = QStringLiteral("added: %1\nalready catalogued: %2\nfailed: %3\n")
                       .arg(s.added)
                       .arg(s.already)
                       .arg(s.failedFiles());
    if (interrupted())
        text += QStringLiteral("interrupted: the walk stopped at a folder boundary; everything above is stored\n");
    out(text);
    // The failures on standard error, each with the file or folder it concerns.
    for (const WalkFailure &f : s.failed)
        reportFailure(f.path, f.reason);
    if (walk.catalogueFailure()) {
        reportFailure(catalogue, QStringLiteral("%1 files not stored: %2").arg(s.notStored).arg(s.notStoredReason));
        reportFailure(QString(), QStringLiteral("stopped: the catalogue failed; no later file was walked"));
    }
    if (interrupted())
        return kExitInterrupted;
    return s.failed.isEmpty() && s.notStored == 0 ? kExitOk : kExitFailed;
}

}  // namespace

}  // namespace tv::cli
