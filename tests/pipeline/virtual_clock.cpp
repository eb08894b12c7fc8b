#include "virtual_clock.h"

#include <sstream>
#include <stdexcept>

#include "own_process.h"
#include "pipeline/system_calls.h"

namespace {

// Real time: a step of the clock takes moments, even under a sanitizer on a loaded machine.
constexpr std::chrono::seconds kPatience{5};

}  // namespace

VirtualClock& VirtualClock::Instance() {
    // Workers stay paused on it when the test ends, so it is never destroyed.
    static auto& clock = *new VirtualClock;
    return clock;
}

VirtualClock& VirtualClock::Install() {
    ClaimProcess();
    pipeline::system_calls.pause.Replace(&VirtualClock::PauseHook);
    return Instance();
}

void VirtualClock::PauseHook(Ms duration) { Instance().Pause(duration); }

VirtualClock::Ms VirtualClock::Now() {
    std::lock_guard lock(lock_);
    return now_;
}

std::chrono::nanoseconds VirtualClock::Stamp() { return Instance().Now(); }

// The worker's side waits without a deadline: only the test moves the time, and it does so
// through the waits below, which have one. Workers stay here when their test ends.
void VirtualClock::Pause(Ms duration) {
    std::unique_lock lock(lock_);
    const Ms wakeup = now_ + duration;
    requests_.push_back({std::this_thread::get_id(), now_, duration});
    wakeups_.insert(wakeup);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= wakeup; });
    wakeups_.erase(wakeups_.find(wakeup));
    changed_.notify_all();
}

bool VirtualClock::AllPaused(std::size_t threads) const {
    return wakeups_.size() == threads && (wakeups_.empty() || *wakeups_.begin() > now_);
}

void VirtualClock::AwaitAllPaused(std::unique_lock<std::mutex>& lock, std::size_t threads,
                                  const char* during) {
    if (changed_.wait_for(lock, kPatience, [&] { return AllPaused(threads); })) {
        return;
    }
    std::ostringstream message;
    message << "virtual clock at " << now_.count() << " ms, " << during << ": waited "
            << kPatience.count() << " s for " << threads
            << " workers to be paused with none due; paused: " << wakeups_.size();
    if (!wakeups_.empty()) {
        message << ", the earliest due at " << wakeups_.begin()->count() << " ms";
    }
    message << " (a worker ended, hangs, or was never started)";
    throw std::runtime_error(message.str());
}

void VirtualClock::WaitUntilPaused(std::size_t threads) {
    std::unique_lock lock(lock_);
    AwaitAllPaused(lock, threads, "waiting for the workers to pause");
}

VirtualClock::Ms VirtualClock::Step(std::size_t threads) {
    std::unique_lock lock(lock_);
    AwaitAllPaused(lock, threads, "before a step");
    if (!wakeups_.empty()) {
        now_ = *wakeups_.begin();
        changed_.notify_all();
        AwaitAllPaused(lock, threads, "waiting for the workers due now to pause again");
    }
    return now_;
}

void VirtualClock::RunUntil(Ms until, std::size_t threads) {
    for (;;) {
        {
            std::unique_lock lock(lock_);
            AwaitAllPaused(lock, threads, "before a step");
            if (wakeups_.empty() || *wakeups_.begin() > until) {
                return;
            }
        }
        Step(threads);
    }
}

std::vector<VirtualClock::PauseRequest> VirtualClock::Requests() {
    std::lock_guard lock(lock_);
    return requests_;
}
