#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// A clock that stands still until the test steps it. Workers paused on it wake strictly in
// the order of their wake-up times, so a test sees exact sequences however loaded the machine.
// Every wait of the test on it gives up after a few seconds of real time and throws, naming
// what it waited for, so a worker that stopped or never paused fails its test at once.
class VirtualClock {
public:
    using Ms = std::chrono::milliseconds;

    struct PauseRequest {
        std::thread::id thread;
        Ms start;
        Ms duration;
    };

    // Puts the one virtual clock in place of the workers' real sleep and returns it. Claims the
    // process: the workers paused on it outlive the test.
    static VirtualClock& Install();

    Ms Now();

    // The virtual time, as a display's time stamp.
    static std::chrono::nanoseconds Stamp();

    // Blocks until exactly `threads` workers are paused and none is due to wake.
    void WaitUntilPaused(std::size_t threads);

    // With `threads` workers paused, moves time to the earliest wake-up, lets the workers due
    // run, and returns once all of them are paused again. Returns the new time.
    Ms Step(std::size_t threads);

    // Steps until the next wake-up would be later than `until`.
    void RunUntil(Ms until, std::size_t threads);

    // Every pause asked for so far, in the order asked.
    std::vector<PauseRequest> Requests();

private:
    VirtualClock() = default;
    static VirtualClock& Instance();
    static void PauseHook(Ms duration);
    void Pause(Ms duration);
    bool AllPaused(std::size_t threads) const;  // needs lock_
    // Waits until AllPaused(threads); throws after the patience runs out. `during` says why.
    void AwaitAllPaused(std::unique_lock<std::mutex>& lock, std::size_t threads,
                        const char* during);

    std::mutex lock_;
    std::condition_variable changed_;
    Ms now_{0};
    std::multiset<Ms> wakeups_;  // one entry per paused worker, removed once it runs again
    std::vector<PauseRequest> requests_;
};
