#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <utility>

#include "pipeline/launch.h"
#include "pipeline/thread_id_reading.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/types.h>
#endif

namespace pipeline {

// One call into the system, which a test may replace with its own: Replace(function) puts
// function in place, Replace(nullptr) restores the system's. Reading it costs one atomic load.
template <typename Function>
class Replaceable {
public:
    constexpr explicit Replaceable(Function system) noexcept : system_(system), in_use_(system) {}
    Replaceable(const Replaceable&) = delete;
    Replaceable& operator=(const Replaceable&) = delete;
    ~Replaceable() = default;

    template <typename... Arguments>
    decltype(auto) operator()(Arguments&&... arguments) const {
        return in_use_.load(std::memory_order_acquire)(std::forward<Arguments>(arguments)...);
    }

    void Replace(Function function) noexcept {
        in_use_.store(function != nullptr ? function : system_, std::memory_order_release);
    }

private:
    Function system_;
    std::atomic<Function> in_use_;
};

// Every call of the pipeline that a test may replace, in one table: the system's calls behind
// what the tests control (time, threads, the limits read), and one moment of the consumer's.
struct SystemCalls {
    // Blocks the calling thread for at least the duration: SystemSleep (system_sleep.h).
    Replaceable<void (*)(std::chrono::milliseconds)> pause;
    // Starts the entry on a new detached thread at the workers' priority; throws
    // std::system_error when the thread cannot be created.
    Replaceable<void (*)(ThreadEntry)> launch;
    // The high-resolution monotonic clock: it seeds the generator and times the retries of the
    // thread id readings that failed.
    Replaceable<std::chrono::nanoseconds (*)()> monotonic_clock;
    // Runs on the consumer's thread between its check that the list is not empty and the fresh
    // count it shows, and does nothing: a test changes the list there, which otherwise only a
    // race between threads can do.
    Replaceable<void (*)()> between_counts;
    // The limits on thread ids and the counts held to them: ReadThreadIdUse.
    Replaceable<ThreadIdUse (*)()> thread_id_use;
#ifdef __linux__
    // sched_setscheduler of the calling thread, no static priority: 0, or -1 with errno.
    Replaceable<int (*)(int policy)> set_policy;
    // open(path, O_RDONLY | O_CLOEXEC), by which the limits are read.
    Replaceable<int (*)(const char* path)> open_file;
    // readlink(path, buffer, size).
    Replaceable<ssize_t (*)(const char* path, char* buffer, std::size_t size)> read_link;
    // getrlimit(RLIMIT_NPROC, limit).
    Replaceable<int (*)(rlimit* limit)> user_thread_limit;
#endif
};

// Constant-initialised: workers may call it until the very end of the process.
extern constinit SystemCalls system_calls;

}  // namespace pipeline
