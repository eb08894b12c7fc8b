#include "pipeline/system_sleep_windows.h"

#include <windows.h>

#include <mmsystem.h>

#include "pipeline/system_sleep.h"

namespace pipeline {
namespace {

using Clock = std::chrono::steady_clock;

// The documented flag, which the MinGW-w64 headers of Debian 12 lack.
#ifdef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD kHighResolutionFlag = CREATE_WAITABLE_TIMER_HIGH_RESOLUTION;
#else
constexpr DWORD kHighResolutionFlag = 0x00000002;
#endif

// One timer per thread, so that sleeping threads never share one; a thread that ends closes
// its own.
class ThreadTimer {
public:
    ThreadTimer()
        : handle_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionFlag, TIMER_ALL_ACCESS)) {
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }

    [[nodiscard]] HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE CallingThreadTimer() {
    // The workers are detached and never end: their timers last as long as the process does.
    thread_local const ThreadTimer timer;
    return timer.handle();
}

void RaiseTimerResolution() {
    // Once for the process (SleepMechanism::kOneMillisecondTick).
    static const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)raised;
}

// Waits once on the timer; false if the timer could not be set or waited on.
bool WaitOnTimer(HANDLE timer, Clock::duration remaining) {
    // Relative due times are negative, in 100 ns units; rounded up, so never short.
    const auto units =
        std::chrono::ceil<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(remaining);
    LARGE_INTEGER due{};
    due.QuadPart = -units.count();
    if (SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0) == 0) {
        return false;
    }
    return WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

void SleepAtOneMillisecondTick(Clock::duration remaining) {
    RaiseTimerResolution();
    Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count()));
}

}  // namespace

SleepMechanism ChooseSleepMechanism(bool high_resolution_timer_made) {
    return high_resolution_timer_made ? SleepMechanism::kHighResolutionTimer
                                      : SleepMechanism::kOneMillisecondTick;
}

SleepMechanism ThreadSleepMechanism() {
    return ChooseSleepMechanism(CallingThreadTimer() != nullptr);
}

void SleepWith(SleepMechanism mechanism, std::chrono::milliseconds duration) {
    // Either wait may end a little before the steady clock's deadline; the rest is waited
    // again, so a pause is never shorter than asked.
    const auto deadline = Clock::now() + duration;
    for (Clock::duration remaining = duration; remaining > Clock::duration::zero();
         remaining = deadline - Clock::now()) {
        if (mechanism == SleepMechanism::kHighResolutionTimer &&
            WaitOnTimer(CallingThreadTimer(), remaining)) {
            continue;
        }
        SleepAtOneMillisecondTick(remaining);
    }
}

void SystemSleep(std::chrono::milliseconds duration) {
    SleepWith(ThreadSleepMechanism(), duration);
}

}  // namespace pipeline
