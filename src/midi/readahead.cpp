#include "readahead.h"

#include "platform/filesystem.h"

#include <QElapsedTimer>

#include <algorithm>
#include <pthread.h>

namespace tv {

namespace {

bool g_enabled = true;
ReadAheadWatch *g_watch = nullptr;

std::ptrdiff_t ruleSlots()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::ptrdiff_t>(cores == 0 ? 1 : std::ptrdiff_t(cores), 1, ReadAhead::kReadsInFlight);
}

}  // namespace

void SetReadAheadEnabled(bool on)
{
    g_enabled = on;
}

void setReadAheadWatch(ReadAheadWatch *watch)
{
    g_watch = watch;
}

ReadAhead::ReadAhead(Kind kind)
    : m_kind(kind), m_enabled(g_enabled), m_watch(g_watch), m_settles(g_enabled && g_watch && g_watch->settles()),
      m_rules(ruleSlots())
{
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_items.clear();
        m_claimed = 0;
    }
    m_wake.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

void ReadAhead::wakeIfDue()
{
    // Sleeping workers are woken for a batch, not for every file: on a fast disk they read
    // a file in microseconds, and waking one for each would cost more than the read.
    constexpr size_t kBatch = 16;
    const size_t claimable = std::min<size_t>(m_items.size(), kWindow) - std::min(m_claimed, m_items.size());
    // One at a time: a worker woken wakes the next while a batch is still left for it.
    if (m_sleeping > 0 && (claimable >= kBatch || (claimable > 0 && m_claimed == 0)))
        m_wake.notify_one();
}

void ReadAhead::add(const QString &path)
{
    if (!m_enabled)
        return;
    auto item = std::make_shared<Item>();
    item->path = path;
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        // The first worker starts with the first file; more join when the run finds its next
        // file not read yet (waitFor), so a fast disk is read by a few and a slow one by many.
        if (m_workers.empty())
            addWorker();
        wakeIfDue();
    }
    if (m_settles)
        settle();
}

void ReadAhead::noteRead(qint64 ns)
{
    m_averageNs = m_reads == 0 ? double(ns) : 0.875 * m_averageNs + 0.125 * double(ns);
    ++m_reads;
}

void ReadAhead::addWorker()
{
    // On a fast disk two workers keep ahead of the run; more would only wait for the lock.
    if (int(m_workers.size()) < (fastDisk() ? 2 : kReadsInFlight)) {
        try {
            m_workers.emplace_back([this] { work(); });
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
    std::lock_guard lock(m_mutex);
    m_items.clear();
    m_claimed = 0;
}

void ReadAhead::settle()
{
    std::unique_lock lock(m_mutex);
    if (m_workers.empty())
        return;
    m_wake.notify_all();
    m_read.wait(lock, [this] {
        const size_t n = std::min<size_t>(m_items.size(), kWindow);
        for (size_t i = 0; i < n; ++i)
            if (!m_items[i]->done.load(std::memory_order_acquire))
                return false;
        return true;
    });
}

void ReadAhead::work()
{
    ::pthread_setname_np(::pthread_self(), kReadAheadThreadName);
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stop && !(m_claimed < m_items.size() && m_claimed < size_t(kWindow))) {
            ++m_sleeping;
            m_wake.wait(lock);
            --m_sleeping;
        }
        if (m_stop)
            return;
        const ItemPtr item = m_items[m_claimed++];
        wakeIfDue();
        lock.unlock();
        // The item is the worker's own until done is set; the run only looks at it after.
        QElapsedTimer took;
        took.start();
        try {
            if (m_kind == Exists)
                item->lookup = LookUpFile(item->path);
            else
                item->facts = ReadFileFacts(item->path, m_kind == Scan, &m_rules, true);
        } catch (...) {
            item->failed = true;
        }
        item->readNs = took.nsecsElapsed();
        item->done.store(true, std::memory_order_release);
        item->done.notify_one();
        lock.lock();
        m_read.notify_all();
    }
}

ReadAhead::ItemPtr ReadAhead::waitFor(const QString &path)
{
    if (!m_enabled)
        return nullptr;
    ItemPtr item;
    {
        std::lock_guard lock(m_mutex);
        // Files added and passed by the run (a folder left early) are forgotten.
        while (!m_items.empty() && m_items.front()->path != path) {
            m_items.pop_front();
            if (m_claimed > 0)
                --m_claimed;
        }
        if (m_items.empty())
            return nullptr;
        item = std::move(m_items.front());
        m_items.pop_front();
        const bool claimed = m_claimed > 0;
        if (claimed)
            --m_claimed;
        // The run is ahead of the workers: the reads take longer than the run's own work.
        if ((!claimed || !item->done.load(std::memory_order_acquire)) && m_sleeping == 0)
            addWorker();
        wakeIfDue();
        if (!claimed)
            return nullptr;   // no worker has come to it yet: the run reads it itself, not waits
    }
    if (!item->done.load(std::memory_order_acquire)) {
        if (fastDisk())
            return nullptr;   // quicker read again here than waited for
        item->done.wait(false, std::memory_order_acquire);
    }
    noteRead(item->readNs);
    return item->failed ? nullptr : item;
}

FileFacts ReadAhead::take(const QString &path)
{
    const bool withTitle = m_kind == Scan;
    if (m_settles)
        settle();
    ItemPtr item = waitFor(path);
    if (!item) {
        QElapsedTimer took;
        took.start();
        FileFacts facts = ReadFileFacts(path, withTitle);
        if (m_enabled)
            noteRead(took.nsecsElapsed());
        return facts;
    }
    // The file as it is now against the file the worker read: the same stamp, or absent both
    // times. Anything else is read again here.
    const std::optional<FileStamp> now = m_stamps.stampOf(path);
    if (now == item->facts.stamp() && (now || !item->facts.found)
        && (!item->facts.folderStamp || item->facts.folderStamp == m_stamps.folderStamp())) {
        if (m_watch)
            m_watch->served();
        return std::move(item->facts);
    }
    if (m_watch)
        m_watch->reread();
    return ReadFileFacts(path, withTitle);
}

FileLookup ReadAhead::lookUp(const QString &path)
{
    if (m_settles)
        settle();
    ItemPtr item = waitFor(path);
    if (!item) {
        QElapsedTimer took;
        took.start();
        FileLookup lookup = LookUpFile(path);
        if (m_enabled)
            noteRead(took.nsecsElapsed());
        return lookup;
    }
    if (m_watch)
        m_watch->served();
    return item->lookup;
}

}  // namespace tv
