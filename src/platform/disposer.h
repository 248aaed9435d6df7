#pragma once
// Lets go of things on a thread of its own. Memory allocated on one thread and freed on another
// makes the freeing thread wait for the allocating thread's heap whenever that thread allocates
// at the same moment; a pipeline whose last stage frees what the stages before it made spends
// much of its time so. The stage hands what it is done with (a container of them at a time) to
// a Disposer instead, and goes on.
//
//   Disposer disposer;
//   disposer.letGo(std::move(items));   // items is left empty; freed on the disposer's thread
//
// The destructor lets go of everything handed on and joins the thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tv {

class Disposer {
public:
    Disposer();
    ~Disposer();
    Disposer(const Disposer &) = delete;
    Disposer &operator=(const Disposer &) = delete;

    // Takes things over (moved from; the caller's object is left as a moved-from one is).
    template <class T> void letGo(T &&things)
    {
        push(std::make_unique<Held<std::decay_t<T>>>(std::forward<T>(things)));
    }

private:
    struct Thing {
        virtual ~Thing() = default;
    };
    template <class T> struct Held final : Thing {
        explicit Held(T &&t) : held(std::move(t)) {}
        T held;
    };
    void push(std::unique_ptr<Thing> thing);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Thing>> m_things;  // under m_mutex
    bool m_stop = false;
    std::thread m_thread;  // last: started when everything above is made
};

}  // namespace tv
