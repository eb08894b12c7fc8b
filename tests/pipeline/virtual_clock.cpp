#include "virtual_clock.h"

#include "pipeline/pause.h"

VirtualClock& VirtualClock::Install() {
    // Workers stay paused on it when the test ends, so it is never destroyed.
    static auto& clock = *new VirtualClock;
    pipeline::SetPauseFunction(&VirtualClock::PauseHook);
    return clock;
}

void VirtualClock::PauseHook(Ms duration) { Install().Pause(duration); }

VirtualClock::Ms VirtualClock::Now() {
    std::lock_guard lock(lock_);
    return now_;
}

std::chrono::nanoseconds VirtualClock::Stamp() { return Install().Now(); }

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

void VirtualClock::WaitUntilPaused(std::size_t threads) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return AllPaused(threads); });
}

VirtualClock::Ms VirtualClock::Step(std::size_t threads) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return AllPaused(threads); });
    if (!wakeups_.empty()) {
        now_ = *wakeups_.begin();
        changed_.notify_all();
        changed_.wait(lock, [&] { return AllPaused(threads); });
    }
    return now_;
}

void VirtualClock::RunUntil(Ms until, std::size_t threads) {
    for (;;) {
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [&] { return AllPaused(threads); });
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
