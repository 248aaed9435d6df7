#pragma once
// Read-ahead for the cataloguing runs. A folder scan, an update or a compare goes through its
// files one by one on the user-interface thread; on a USB stick, a memory card or a network
// share each file's system calls wait on the device, so a run of one file after another is
// bound by the device's latency. A ReadAhead reads the files a run will reach next on a small
// pool of worker threads, so that when the run reaches a file its facts are ready:
//
//   ReadAhead ahead(ReadAhead::Scan);
//   for (path : folder's files not yet catalogued) ahead.add(path);   // in the run's order
//   ...
//   scanFile(path, context, ahead.take(path));                          // on the run's thread
//
// The workers only read files (existence, the 320-byte start, size and dates, the lyrics
// companion) and apply the header rules; they never touch the catalogue, a widget or a shared
// value, and everything the run shows or stores happens on its own thread in its own order.
// Up to kReadsInFlight files are read at once on a slow disk whatever the number of cores (reads
// wait on the device, not on a core): workers are added, up to that many, while the run finds
// the next file still unread. On a disk that answers in microseconds (a read takes less than
// kFastReadNs) the reads are work for a core, and the workers are as many as the cores the
// process may run on leave beside the run's own (at most kFastWorkers, none where it may run on
// one core only: there a worker could only take turns with the run). A run that reaches a file
// no worker has begun reads it itself, so a worker that is not given a core never holds the
// run up; a file a worker is reading is waited for, never read twice. Sleeping workers are woken
// one at a time and only for a batch of files, so a fast run does not wake them for every file.
// The header rules run on at most as many workers as there are cores.
// At most kWindow files are read ahead of the one the run takes. The destructor joins the
// workers: none outlives the run.
//
// Requests: the run holds each folder of the files it adds open (FolderHandle) and the workers
// look its files up and open them by name there, so a slow device is asked once for the file's
// name, not once for every folder on its path; the lyrics companion is looked for in the walk's
// listing of the folder (rememberFolderListing) without the folder being asked again, and the
// run's check below tells whether the folder changed since that listing.
//
// A file that changes between its read-ahead and the run's turn: where the kernel reports the
// changes of the file's folder (FolderChanges: a disk of this machine), the folder is watched
// from before its files are read, and a file whose folder reported nothing since is as the
// worker read it, with no request to the disk; a file reached through another name (a symbolic
// link, one of several hard links) is looked at as below. Elsewhere, and for a folder that
// reported a change, take() looks the file up
// again on the run's thread (by its name in its folder held open) and compares its stamp
// (device, inode, mode, size, modification and change times to the nanosecond) with the one
// the worker read under, and its folder's stamp with the one the companion's answer holds for
// (a companion that comes or goes changes the folder); when they differ, or the file has come
// or gone, the file is read again there and then, so what is stored is what a run without
// read-ahead would have read at that point. The file's lookup asks the device; its attributes
// and the folder's are then taken as the system holds them (on a file system that caches
// nothing, as that lookup and the workers' left them), so a change made on this machine is
// always seen; a change made by another machine to a share shows as the share's cache shows
// it, as it would to a run without read-ahead that read the file a moment earlier. A compare's
// existence check is taken as the worker found it (at most kWindow records ahead): a compare
// stores nothing, and looking the file up again would be the whole of its work.
//
// Where no worker may read (the other programs keep every core this process may use busy) and
// the disk answers fast, files added while none waits in the queue are not queued at all: the
// run reads them as a run without read-ahead does, until a core is free again.
//
// Read-ahead is on unless switched off for the process (setReadAheadEnabled(false):
// `tunevault-cli scan --serial`, benchmarks, tests); then take() reads the file itself.

#include "midi/scandata.h"
#include "platform/filesystem.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <semaphore>
#include <thread>
#include <vector>

namespace tv {

// The name of the workers' threads (as the system lists them).
inline constexpr char kReadAheadThreadName[] = "tv-readahead";

// Process-wide switch, read when a run begins (never by a worker).
void setReadAheadEnabled(bool on);
// The threads of a run whose cores the workers leave to it, read when a run begins: 1, the
// run's own (the default), 2 where its records are written on a thread beside it.
void setRunThreads(int threads);
// What a test watches of the read-ahead (the program puts none in place). Read when a run
// begins; called on the runs' thread.
class ReadAheadWatch {
public:
    virtual ~ReadAheadWatch() = default;
    // True: each add(), take() and exists() ends or begins by waiting until the workers have
    // read every file added (settle()), so a run's files are read ahead before the run reaches
    // them, and which files come from the workers and which are read again does not depend on
    // how fast this machine runs its threads.
    virtual bool settles() const { return false; }
    // A file's facts came from a worker as they were.
    virtual void served() {}
    // A file was read again because it changed after the worker read it.
    virtual void reread() {}
};
// Puts watch in place for the runs that begin after it (nullptr: none).
void setReadAheadWatch(ReadAheadWatch *watch);

class ReadAhead {
public:
    enum Kind {
        Scan,    // the facts with the title rule (a scan's add mode)
        Update,  // the facts without the title rule
        Exists,  // lookUpFile only (the compare)
    };
    static constexpr int kReadsInFlight = 16;
    static constexpr int kWindow = 64;
    static constexpr int kFastWorkers = 3;

    explicit ReadAhead(Kind kind);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    bool enabled() const { return m_enabled; }
    // Files the run will take next, in its order (nothing when read-ahead is off).
    void add(const QString &path);
    // Forgets every file added and not taken (a run that skips the rest of a folder).
    void drop();
    // Waits until the workers have read every file added and not taken (up to kWindow of
    // them), starting one where the run would have done without; at once when no worker
    // could be started.
    void settle();
    // Scan and Update: the facts of path. When path is the next file added, the worker's
    // facts, checked against the file as it is now; otherwise (or off) read here.
    FileFacts take(const QString &path);
    // Exists: lookUpFile(path), as the worker found it when path is the next file added.
    FileLookup lookUp(const QString &path);
    // Facts taken and used: let go by a worker. What a worker read was allocated on its
    // thread, and the allocator makes the thread that frees it wait for that thread's heap
    // whenever the worker allocates at the same moment.
    void recycle(FileFacts &&spent);

    // The cores this process may run on (its affinity), at least 1.
    static int usableCores();

private:
    struct Item {
        QString path;
        std::shared_ptr<const FolderHandle> folder;   // Scan and Update: the file's folder, held
        std::shared_ptr<FolderChanges::Watch> watch;  // and watched from before the file was read
        bool claimed = false;                         // a worker took it (under m_mutex)
        // Set by the worker once facts (or found) are in place; read by the run.
        std::atomic<bool> done{false};
        bool failed = false;  // the worker could not read it (out of memory): read on take()
        FileFacts facts;
        FileLookup lookup;  // Exists
        qint64 readNs = 0;  // how long the worker took
    };
    using ItemPtr = std::shared_ptr<Item>;

    void work(int index);   // the worker index of those started
    void read(Item &item);  // by a worker, or by the run while it would wait
    // The item of path, read by a worker; *own: no worker claimed it, the run reads it.
    // nullptr when path was not added next (or read-ahead is off).
    ItemPtr waitFor(const QString &path, bool *own);
    // Wakes one sleeping worker when a batch of files waits for them (under m_mutex).
    void wakeIfDue();
    // The next file for a worker (under m_mutex), or nullptr.
    ItemPtr claim();
    // m_claimable from the queue (under m_mutex).
    void noteClaimable();
    // A worker with nothing to claim looks again for up to kSpinNs, until a file comes
    // (called and returning under m_mutex).
    void spinFor();
    // The files added and not yet handed to the workers, handed now (under m_mutex).
    void publish();
    // The run's next files from the workers' queue into m_mine; false when none was added.
    bool refill();
    // Waits until a worker has read item.
    void waitDone(const Item &item);
    void addWorker();  // under m_mutex
    // The run's thread's: whether its next file is read as without read-ahead (serialWouldDo,
    // when it is added), and the files so added and not yet taken.
    bool serialWouldDo() const;
    bool takeSkipped();
    size_t m_skipped = 0;
    std::shared_ptr<const FolderHandle> m_takeFolder;  // the folder of the last skipped file taken
    int workerLimit() const;
    // A read took ns; keeps the run's view of how fast the disk answers.
    void noteRead(qint64 ns);
    static constexpr int kFirstReads = 8;  // the reads the disk's speed is first judged by
    bool diskKnown() const { return m_reads >= kFirstReads; }
    bool fastDisk() const { return diskKnown() && m_averageNs < kFastReadNs; }
    static constexpr double kFastReadNs = 50000;
    static constexpr size_t kBatch = 16;
    static constexpr qint64 kSpinNs = 20000;
    static constexpr size_t kSpentLimit = 4 * kWindow;  // recycled facts waiting for a worker

    const Kind m_kind;
    const bool m_enabled;
    ReadAheadWatch *const m_watch;
    const bool m_settles;
    const int m_cores;  // the cores this process may run on
    const int m_runThreads;
    // The cores left free by the other processes (the run's thread's), from the counters of
    // the cores' busy time and this process's own, taken every tenth of a second.
    cpu_set_t m_coreSet;
    double m_freeCores = 1;
    qint64 m_loadBusy = -1;
    qint64 m_loadOwnNs = 0;
    QElapsedTimer m_loadClock;
    void noteLoad();
    int m_active = 0;                 // workers that may claim files (the others are parked), under m_mutex
    bool m_askedForWorkers = false;   // settle() was called: at least one worker, whatever the cores
    std::condition_variable m_park;   // parked workers: more may claim, or stop
    std::atomic<bool> m_spin{false};  // a worker out of files looks again before it sleeps
    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers: files to read, or stop
    std::condition_variable m_read;  // settle(): a worker has read a file
    // Added and not taken, in the run's order; workers claim the first unclaimed ones. A file
    // no worker claimed is the run's own when it comes to it.
    std::deque<ItemPtr> m_items;
    size_t m_unclaimed = 0;
    size_t m_firstFree = 0;  // the items up to here are all claimed
    bool m_waited = false;   // the run waited for a worker since its last refill
    // The run's thread's: files added and not yet handed to the workers, and files taken out
    // of the workers' queue and not yet by the run (claimed ones, and the run's own next).
    std::vector<ItemPtr> m_pending;
    std::vector<FileFacts> m_spent;      // the run's thread's: recycled, not yet handed to the workers
    std::vector<FileFacts> m_graveyard;  // recycled, for a worker to let go (under m_mutex)
    std::deque<ItemPtr> m_mine;
    int m_sleeping = 0;
    int m_waking = 0;    // workers woken that have not yet taken up work
    int m_settling = 0;  // settle() calls waiting
    bool m_stop = false;
    std::atomic<bool> m_stopFlag{false};   // m_stop, for a worker looking without the lock
    std::atomic<bool> m_claimable{false};  // a file a worker may claim is queued
    std::vector<std::thread> m_workers;
    std::counting_semaphore<> m_rules;
    std::shared_ptr<const FolderHandle> m_addFolder;   // the run's thread's: of the last file added
    std::shared_ptr<FolderChanges::Watch> m_addWatch;  // its watch
    std::unique_ptr<FolderChanges> m_changes;          // the run's thread's (Scan and Update)
    double m_averageNs = 0;                            // the run's thread's: of the reads of the last files
    int m_reads = 0;
    double m_firstNs[kFirstReads] = {};  // the first reads' times
};

}  // namespace tv
