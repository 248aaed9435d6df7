/*
 * Passes containers through a mutex-guarded list to one worker thread, which destroys them in
 * batches.
 */
#include "disposer.h"

#include <pthread.h>

namespace tv {

Disposer::Disposer() : m_thread([this] { run(); }) {}

Disposer::~Disposer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void Disposer::push(std::unique_ptr<Thing> thing)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = m_things.empty();
        m_things.push_back(std::move(thing));
    }
    // Things already queued mean an earlier push sent the wake, and the worker rechecks the list
    // before it sleeps.
    if (wake)
        m_wake.notify_one();
}

void Disposer::run()
{
    ::pthread_setname_np(::pthread_self(), "tv-dispose");
    std::vector<std::unique_ptr<Thing>> things;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_things.empty(); });
        if (m_things.empty())
            return;  // stopped, and everything let go
        things.swap(m_things);
        // Destructors run without the lock, so a push() meanwhile does not wait for them.
        lock.unlock();
        things.clear();
        lock.lock();
    }
}

}  // namespace tv
