#include "readahead.h"

#include "platform/filesystem.h"

#include <QElapsedTimer>

#include <QFile>

#include <algorithm>
#include <iterator>
#include <pthread.h>
#include <sched.h>

namespace tv {

namespace {

bool g_enabled = true;
int g_runThreads = 1;
ReadAheadWatch *g_watch = nullptr;

std::ptrdiff_t ruleSlots()
{
    return std::clamp<std::ptrdiff_t>(ReadAhead::usableCores(), 1, ReadAhead::kReadsInFlight);
}

// A spinning thread's breath: tells the core it waits (and its sibling thread may run).
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The busy time of the cores in set, in clock ticks, from the system's counters (-1: unknown).
qint64 busyTicks(const cpu_set_t &set)
{
    FILE *f = std::fopen("/proc/stat", "re");
    if (!f)
        return -1;
    qint64 busy = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu = -1;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (std::sscanf(line, "cpu%d %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal)
                == 9
            && cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &set))
            busy += user + nice + system + irq + softirq + steal;
    }
    std::fclose(f);
    return busy;
}

qint64 processCpuNs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The folder of a file's path ("/" for a file at the root).
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

int ReadAhead::usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

void setReadAheadEnabled(bool on) { g_enabled = on; }

void setRunThreads(int threads) { g_runThreads = std::max(1, threads); }

void setReadAheadWatch(ReadAheadWatch *watch) { g_watch = watch; }

ReadAhead::ReadAhead(Kind kind)
    : m_kind(kind), m_enabled(g_enabled), m_watch(g_watch), m_settles(g_enabled && g_watch && g_watch->settles()),
      m_cores(usableCores()), m_runThreads(g_runThreads), m_rules(ruleSlots())
{
    m_freeCores = m_cores;
    m_active = workerLimit();
    CPU_ZERO(&m_coreSet);
    if (::sched_getaffinity(0, sizeof m_coreSet, &m_coreSet) != 0)
        for (int i = 0; i < m_cores && i < CPU_SETSIZE; ++i)
            CPU_SET(i, &m_coreSet);
    if (m_enabled && m_kind != Exists)
        m_changes = std::make_unique<FolderChanges>();
    if (m_enabled) {
        m_loadBusy = busyTicks(m_coreSet);
        m_loadOwnNs = processCpuNs();
        m_loadClock.start();
    }
}

void ReadAhead::noteLoad()
{
    // The cores the others use: what the cores this process may run on were busy with, less
    // this process's own time, over the last tenth of a second or more.
    constexpr qint64 kIntervalNs = 100000000;
    if (m_loadBusy < 0 || m_loadClock.nsecsElapsed() < kIntervalNs)
        return;
    const qint64 wall = m_loadClock.nsecsElapsed();
    const qint64 busy = busyTicks(m_coreSet);
    const qint64 own = processCpuNs();
    if (busy < 0)
        return;
    const double tickNs = 1e9 / double(::sysconf(_SC_CLK_TCK));
    const double others = std::max(0.0, double(busy - m_loadBusy) * tickNs - double(own - m_loadOwnNs)) / double(wall);
    m_freeCores = std::max(0.0, double(m_cores) - others);
    m_loadBusy = busy;
    m_loadOwnNs = own;
    m_loadClock.start();
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_stopFlag.store(true, std::memory_order_relaxed);
        m_items.clear();
        m_unclaimed = 0;
    }
    m_wake.notify_all();
    m_park.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

void ReadAhead::wakeIfDue()
{
    // Sleeping workers are woken for a batch, not for every file: on a fast disk they read
    // a file in microseconds, and waking one for each would cost more than the read. One at a
    // time: a worker woken wakes the next once it runs, while a batch is still left for it; a
    // second call before it runs wakes nobody more.
    if (m_sleeping <= m_waking || m_waking > 0)
        return;
    const size_t inWindow = std::min<size_t>(m_unclaimed, kWindow);
    const size_t claimable = inWindow;
    const bool idle = std::min(int(m_workers.size()), m_active) == m_sleeping;  // nobody reads now
    if (claimable >= kBatch || (claimable > 0 && idle)) {
        ++m_waking;
        m_wake.notify_one();
    }
}

bool ReadAhead::serialWouldDo() const
{
    // No worker may read now (the others keep the cores busy), the disk answers fast, and
    // nothing added waits: the run reads its next files itself as a run without read-ahead,
    // without handing them through the queue.
    return !m_settles && !m_askedForWorkers && fastDisk() && m_active == 0 && m_pending.empty() && m_mine.empty()
           && m_items.empty();
}

bool ReadAhead::takeSkipped()
{
    if (m_skipped == 0)
        return false;
    --m_skipped;
    refill();  // the cores free now, and with them the workers that may read
    return true;
}

void ReadAhead::add(const QString &path)
{
    if (!m_enabled)
        return;
    // Files are skipped only while none waits in the queue, so that those skipped and not yet
    // taken always come before every file queued: the run takes its files in the order added.
    if (serialWouldDo()) {
        ++m_skipped;
        return;
    }
    auto item = std::make_shared<Item>();
    item->path = path;
    if (m_kind != Exists) {
        const QString folder = folderOf(path);
        if (!m_addFolder || m_addFolder->path() != folder) {
            m_addFolder = std::make_shared<const FolderHandle>(folder);
            // Watched only where a worker may read its files: the run's own reads need no check.
            m_addWatch = m_workers.empty() && workerLimit() == 0 ? nullptr : m_changes->watch(*m_addFolder);
        }
        item->folder = m_addFolder;
        item->watch = m_addWatch;
    }
    // Handed to the workers a batch at a time (or when the run takes its next file), so that
    // adding a folder's files does not take the workers' lock for each.
    m_pending.push_back(std::move(item));
    if (m_pending.size() >= size_t(kWindow) || m_settles) {
        std::lock_guard lock(m_mutex);
        publish();
    }
    if (m_settles)
        settle();
}

void ReadAhead::publish()
{
    if (m_pending.empty())
        return;
    m_unclaimed += m_pending.size();
    for (ItemPtr &item : m_pending)
        m_items.push_back(std::move(item));
    m_pending.clear();
    // The first worker starts with the first files; more join when the run finds its next
    // file not read yet (refill), so a fast disk is read by a few and a slow one by many.
    if (m_workers.empty())
        addWorker();
    noteClaimable();
    wakeIfDue();
}

void ReadAhead::noteRead(qint64 ns)
{
    // Reads held up now and then (the reader had no core for a while, a page fault) do not
    // make a fast disk look slow: each read counts at most twice the bound, and the last few
    // dozen count together.
    const double sample = std::min(double(ns), 2 * kFastReadNs);
    if (m_reads < kFirstReads) {
        // The first judgement is the middle one of the first reads: one that waited for a
        // core (the run's start, a page fault) does not make a fast disk look slow.
        m_firstNs[m_reads] = sample;
        if (m_reads + 1 == kFirstReads) {
            std::nth_element(m_firstNs, m_firstNs + kFirstReads / 2, m_firstNs + kFirstReads);
            m_averageNs = m_firstNs[kFirstReads / 2];
        }
    } else {
        m_averageNs = 0.96875 * m_averageNs + 0.03125 * sample;
    }
    ++m_reads;
}

int ReadAhead::workerLimit() const
{
    // On a fast disk the reads are work for a core: as many workers as the cores left free
    // beside the run (a core the others keep busy would only be shared with them). Tests that
    // wait for the workers have them on any machine.
    const int free = std::clamp(int(m_freeCores + 0.25) - m_runThreads, 0, kFastWorkers);
    const int fast = m_settles || m_askedForWorkers ? std::max(free, 1) : free;
    if (!diskKnown())
        return std::min(fast, 1);  // one, until the run knows how fast the disk answers
    return fastDisk() ? fast : kReadsInFlight;
}

void ReadAhead::addWorker()
{
    if (int(m_workers.size()) < workerLimit()) {
        try {
            const int index = int(m_workers.size());
            m_workers.emplace_back([this, index] { work(index); });
            // Named here as well as by the worker itself: the thread bears its name from the
            // moment it exists, not only once it has first run.
            ::pthread_setname_np(m_workers.back().native_handle(), kReadAheadThreadName);
        } catch (const std::exception &) {
            // No thread to be had (the process's tasks or address space at their limit): the
            // files no worker claims are read by the run itself.
        }
    }
}

void ReadAhead::drop()
{
    m_skipped = 0;
    m_pending.clear();
    m_mine.clear();
    std::lock_guard lock(m_mutex);
    m_items.clear();
    m_unclaimed = 0;
    m_firstFree = 0;
    noteClaimable();
}

void ReadAhead::settle()
{
    std::unique_lock lock(m_mutex);
    publish();
    // Asked for: the files are read by a worker, also where the run would do without one.
    m_askedForWorkers = true;
    if (m_workers.empty())
        addWorker();
    if (m_active == 0) {
        m_active = 1;
        m_park.notify_all();
    }
    if (m_workers.empty())
        return;  // no thread to be had
    m_wake.notify_all();
    ++m_settling;
    m_read.wait(lock, [this] {
        for (const ItemPtr &item : m_mine)
            if (item->claimed && !item->done.load(std::memory_order_acquire))
                return false;
        const size_t n = std::min<size_t>(m_items.size(), kWindow);
        for (size_t i = 0; i < n; ++i)
            if (!m_items[i]->done.load(std::memory_order_acquire))
                return false;
        return true;
    });
    --m_settling;
}

void ReadAhead::spinFor()
{
    // Called and returning under m_mutex; looks without it.
    m_mutex.unlock();
    QElapsedTimer spun;
    spun.start();
    bool found = false;
    for (int i = 1; !found && !m_stopFlag.load(std::memory_order_relaxed); ++i) {
        pause();
        found = m_claimable.load(std::memory_order_relaxed);
        if (i % 64 == 0 && spun.nsecsElapsed() >= kSpinNs)
            break;
    }
    m_mutex.lock();
}

ReadAhead::ItemPtr ReadAhead::claim()
{
    const size_t n = std::min<size_t>(m_items.size(), kWindow);
    for (size_t i = m_firstFree; i < n; ++i) {
        const ItemPtr &item = m_items[i];
        if (!item->claimed) {
            item->claimed = true;
            --m_unclaimed;
            m_firstFree = i + 1;
            noteClaimable();
            return item;
        }
    }
    m_firstFree = n;
    noteClaimable();
    return nullptr;
}

void ReadAhead::noteClaimable()
{
    const size_t n = std::min<size_t>(m_items.size(), kWindow);
    m_claimable.store(m_unclaimed > 0 && n > m_firstFree, std::memory_order_relaxed);
}

void ReadAhead::read(Item &item)
{
    // The item is its reader's own until done is set; the run only looks at it after.
    QElapsedTimer took;
    took.start();
    try {
        if (m_kind == Exists)
            item.lookup = lookUpFile(item.path);
        else
            item.facts = readFileFacts(item.path, m_kind == Scan, &m_rules, item.folder.get());
    } catch (...) {
        item.failed = true;
    }
    item.readNs = took.nsecsElapsed();
    item.done.store(true, std::memory_order_release);
    item.done.notify_one();
}

void ReadAhead::work(int index)
{
    ::pthread_setname_np(::pthread_self(), kReadAheadThreadName);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A worker beyond the cores free now waits until they are free again.
        while (!m_stop && index >= m_active)
            m_park.wait(lock);
        ItemPtr item;
        bool looked = false;
        while (!m_stop && index < m_active && !(item = claim())) {
            // On a fast disk the run hands on more files within microseconds: a worker that
            // looks again a few times, giving its core to whoever wants it meanwhile, is not
            // woken for them (a wake-up costs the run more than the worker's read). Whatever
            // it found, it claims under the lock before it sleeps.
            if (!looked && m_spin.load(std::memory_order_relaxed)) {
                looked = true;
                spinFor();
                continue;
            }
            looked = false;
            ++m_sleeping;
            m_wake.wait(lock);
            --m_sleeping;
            if (m_waking > 0)
                --m_waking;
        }
        if (m_stop)
            return;
        if (!item)
            continue;  // parked meanwhile
        wakeIfDue();
        std::vector<FileFacts> spent;
        spent.swap(m_graveyard);
        lock.unlock();
        read(*item);
        item.reset();
        spent.clear();  // after the read the run may be waiting for
        lock.lock();
        if (m_settling > 0)
            m_read.notify_all();
    }
}

void ReadAhead::waitDone(const Item &item)
{
    if (item.done.load(std::memory_order_acquire))
        return;
    // On a fast disk the worker is done within microseconds: a short spin costs less than
    // sleeping and being woken. A worker that has no core now is not waited for spinning.
    if (fastDisk()) {
        QElapsedTimer spun;
        spun.start();
        const qint64 limit = qint64(std::min(4 * m_averageNs, kFastReadNs));
        for (int i = 1; !item.done.load(std::memory_order_acquire); ++i) {
            pause();
            if (i % 64 == 0 && spun.nsecsElapsed() > limit)
                break;
        }
    }
    item.done.wait(false, std::memory_order_acquire);
}

bool ReadAhead::refill()
{
    if (m_enabled && !m_settles)
        noteLoad();
    std::lock_guard lock(m_mutex);
    const int active = std::max(workerLimit(), 0);
    if (active != m_active) {
        if (active > m_active)
            m_park.notify_all();
        m_active = active;
    }
    // A worker out of files looks again for a while only where a core is left idle for it.
    m_spin.store(fastDisk() && m_freeCores >= m_active + m_runThreads + 1, std::memory_order_relaxed);
    publish();
    if (!m_spent.empty() && !m_workers.empty() && m_graveyard.size() < kSpentLimit) {
        if (m_graveyard.empty())
            m_graveyard.swap(m_spent);
        else
            std::move(m_spent.begin(), m_spent.end(), std::back_inserter(m_graveyard));
        m_spent.clear();
    }
    if (m_items.empty())
        return false;
    // The files workers have claimed, in one go; else the next one, which is the run's own.
    size_t moved = 0;
    while (!m_items.empty() && m_items.front()->claimed && moved < kBatch) {
        m_mine.push_back(std::move(m_items.front()));
        m_items.pop_front();
        ++moved;
    }
    const bool behind = moved == 0;
    if (behind) {
        m_mine.push_back(std::move(m_items.front()));
        m_items.pop_front();
        --m_unclaimed;
        moved = 1;
    }
    m_firstFree = m_firstFree > moved ? m_firstFree - moved : 0;
    // The run is ahead of the workers: the reads take longer than the run's own work.
    if ((behind || m_waited) && m_sleeping == 0)
        addWorker();
    m_waited = false;
    noteClaimable();
    wakeIfDue();
    return true;
}

ReadAhead::ItemPtr ReadAhead::waitFor(const QString &path, bool *own)
{
    *own = false;
    if (!m_enabled)
        return nullptr;
    ItemPtr item;
    for (;;) {
        if (m_mine.empty() && !refill())
            return nullptr;
        item = std::move(m_mine.front());
        m_mine.pop_front();
        if (item->path == path)
            break;
        // Added and passed by the run (a folder left early): forgotten.
    }
    if (!item->claimed) {
        *own = true;  // no worker has come to it: the run reads it itself, not waits
        return item;
    }
    // A worker is reading it: never read twice. Meanwhile, on a fast disk, the run reads the
    // next files no worker has claimed (read ahead as a worker reads them, checked when their
    // turn comes), so that a run that has caught up with its workers works beside them instead
    // of waiting. On a slow disk it waits: a read of its own would hold it up for as long as
    // the device takes, while the workers' reads come in one after another.
    while (!item->done.load(std::memory_order_acquire)) {
        ItemPtr next;
        if (fastDisk()) {
            std::lock_guard lock(m_mutex);
            next = claim();
        }
        if (!next) {
            m_waited = true;
            waitDone(*item);
            break;
        }
        read(*next);
    }
    noteRead(item->readNs);
    return item->failed ? nullptr : item;
}

FileFacts ReadAhead::take(const QString &path)
{
    const bool withTitle = m_kind == Scan;
    if (m_settles)
        settle();
    bool own = false;
    const bool skipped = takeSkipped();
    ItemPtr item = skipped ? nullptr : waitFor(path, &own);
    if (!item || own) {
        QElapsedTimer took;
        took.start();
        const FolderHandle *folder = item ? item->folder.get() : nullptr;
        if (skipped) {
            // Read as the run reads the files it comes to first, by name in the folder held.
            const QString inFolder = folderOf(path);
            if (!m_takeFolder || m_takeFolder->path() != inFolder)
                m_takeFolder = std::make_shared<const FolderHandle>(inFolder);
            folder = m_takeFolder.get();
        }
        if (folder && folder->isOpen()) {
            // Read here as a worker reads, by its name in the folder held and with the walk's
            // listing for the companion, which holds when the folder is as it was listed.
            FileFacts facts = readFileFacts(path, withTitle, nullptr, folder);
            noteRead(took.nsecsElapsed());
            if (!facts.folderStamp || facts.folderStamp == folder->cachedStamp())
                return facts;
        }
        FileFacts facts = readFileFacts(path, withTitle);
        if (m_enabled && !folder)
            noteRead(took.nsecsElapsed());
        return facts;
    }
    // The file as it is now against the file the worker read: the same stamp, or absent both
    // times. Anything else is read again here.
    const FolderHandle *folder = item->folder.get();
    if (item->watch && !item->facts.head.aliased && !item->facts.readError && !m_changes->changedSince(*item->watch)
        && (!item->facts.folderStamp || item->facts.folderStamp == FolderChanges::folderStamp(*item->watch))) {
        // Nothing in the folder changed since before the worker read the file.
        if (m_watch)
            m_watch->served();
        return std::move(item->facts);
    }
    if (folder && folder->isOpen()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const std::optional<FileStamp> now = folder->cachedStampOf(QFile::encodeName(path.mid(slash + 1)));
        if (now == item->facts.stamp() && (now || !item->facts.found)
            && (!item->facts.folderStamp || item->facts.folderStamp == folder->cachedStamp())) {
            if (m_watch)
                m_watch->served();
            return std::move(item->facts);
        }
    }
    if (m_watch)
        m_watch->reread();
    return readFileFacts(path, withTitle);
}

void ReadAhead::recycle(FileFacts &&spent)
{
    // Let go here where no worker reads now (none started, or all parked while other programs
    // keep the cores busy), or where the workers are behind with letting go.
    if (!m_enabled || m_workers.empty() || m_active == 0 || m_spent.size() >= kSpentLimit)
        return;
    m_spent.push_back(std::move(spent));
}

FileLookup ReadAhead::lookUp(const QString &path)
{
    if (m_settles)
        settle();
    bool own = false;
    ItemPtr item = takeSkipped() ? nullptr : waitFor(path, &own);
    if (!item || own) {
        QElapsedTimer took;
        took.start();
        FileLookup lookup = lookUpFile(path);
        if (m_enabled)
            noteRead(took.nsecsElapsed());
        return lookup;
    }
    if (m_watch)
        m_watch->served();
    return item->lookup;
}

}  // namespace tv
