#include "readahead.h"

#include "platform/filesystem.h"

#include <algorithm>

namespace tv {

namespace {

bool g_enabled = true;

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

bool ReadAheadEnabled()
{
    return g_enabled;
}

ReadAhead::ReadAhead(Kind kind) : m_kind(kind), m_enabled(g_enabled), m_rules(ruleSlots()) {}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_items.clear();
    }
    m_wake.notify_all();
    for (std::thread &t : m_workers)
        t.join();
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
        // Workers start with the first file and stay until the run ends.
        if (int(m_workers.size()) < kReadsInFlight && int(m_items.size()) > int(m_workers.size()))
            m_workers.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
}

void ReadAhead::drop()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
}

void ReadAhead::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ItemPtr item;
        m_wake.wait(lock, [&] {
            if (m_stop)
                return true;
            const size_t n = std::min<size_t>(m_items.size(), kWindow);
            for (size_t i = 0; i < n; ++i) {
                if (!m_items[i]->started) {
                    item = m_items[i];
                    return true;
                }
            }
            return false;
        });
        if (m_stop)
            return;
        item->started = true;
        lock.unlock();
        // The item is the worker's own until done is set; the run only looks at it after.
        FileFacts facts;
        bool found = false, failed = false;
        try {
            if (m_kind == Exists)
                found = FileExists(item->path);
            else
                facts = ReadFileFacts(item->path, m_kind == Scan, &m_rules);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        item->facts = std::move(facts);
        item->found = found;
        item->failed = failed;
        item->done = true;
        m_ready.notify_all();
    }
}

ReadAhead::ItemPtr ReadAhead::waitFor(const QString &path)
{
    if (!m_enabled)
        return nullptr;
    std::unique_lock lock(m_mutex);
    // Files added and passed by the run (a folder left early) are forgotten.
    while (!m_items.empty() && m_items.front()->path != path)
        m_items.pop_front();
    if (m_items.empty())
        return nullptr;
    ItemPtr item = m_items.front();
    m_items.pop_front();
    if (!item->started) {
        // No worker has come to it yet: the run reads it itself rather than wait.
        item->started = true;
        m_wake.notify_one();
        return nullptr;
    }
    m_ready.wait(lock, [&] { return item->done; });
    // The window moved on by one.
    m_wake.notify_one();
    return item->failed ? nullptr : item;
}

FileFacts ReadAhead::take(const QString &path)
{
    const bool withTitle = m_kind == Scan;
    ItemPtr item = waitFor(path);
    if (!item)
        return ReadFileFacts(path, withTitle);
    // The file as it is now against the file the worker read: the same stamp, or absent both
    // times. Anything else is read again here.
    const std::optional<FileStamp> now = m_stamps.stampOf(path);
    if (now == item->facts.stamp() && (now || !item->facts.found))
        return std::move(item->facts);
    ++m_rereads;
    return ReadFileFacts(path, withTitle);
}

bool ReadAhead::exists(const QString &path)
{
    ItemPtr item = waitFor(path);
    return item ? item->found : FileExists(path);
}

}  // namespace tv
