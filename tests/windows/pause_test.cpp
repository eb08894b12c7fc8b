// The pause on Windows: the mechanism the system gets, real pauses never shorter than asked,
// and no processor time spent waiting. Under Wine sleeps are the host's, so only the lower bound
// and the choice show there; the gain over the 15.625 ms tick shows on Windows alone.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

#include "pipeline/pause.h"
#include "pipeline/system_sleep_windows.h"

namespace pipeline {

// Names the mechanism in failure messages.
void PrintTo(SleepMechanism mechanism, std::ostream* out) {
    *out << (mechanism == SleepMechanism::kHighResolutionTimer ? "high-resolution timer"
                                                               : "1 ms tick");
}

}  // namespace pipeline

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pipeline::SleepMechanism;

// The build number as the kernel reports it, which no manifest or compatibility shim changes.
DWORD WindowsBuild() {
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    if (proc == nullptr) {
        return 0;
    }
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // A cast through void (*)() is how a looked-up function gets its real type.
    reinterpret_cast<RtlGetVersion>(reinterpret_cast<void (*)()>(proc))(&info);
    return info.dwBuildNumber;
}

// Windows 10 1803 is build 17134, the first with high-resolution waitable timers.
constexpr DWORD kFirstBuildWithHighResolutionTimers = 17134;

TEST(SleepMechanism, HighResolutionTimerWhereTheSystemHasOne) {
    const DWORD build = WindowsBuild();
    const auto expected = build >= kFirstBuildWithHighResolutionTimers
                              ? SleepMechanism::kHighResolutionTimer
                              : SleepMechanism::kOneMillisecondTick;
    EXPECT_EQ(pipeline::ThreadSleepMechanism(), expected) << "Windows build " << build;
    // A thread of its own makes a timer of its own.
    std::async(std::launch::async, [&] {
        EXPECT_EQ(pipeline::ThreadSleepMechanism(), expected) << "on a second thread";
    }).get();
}

const std::vector<std::chrono::milliseconds> kDurations{1ms, 2ms, 10ms, 16ms, 25ms, 50ms};

TEST(RealPause, NeverEndsBeforeItsDurationWithEitherMechanism) {
    for (const auto mechanism :
         {SleepMechanism::kHighResolutionTimer, SleepMechanism::kOneMillisecondTick}) {
        for (const auto duration : kDurations) {
            const auto start = Clock::now();
            pipeline::SleepWith(mechanism, duration);
            EXPECT_GE(Clock::now() - start, duration)
                << testing::PrintToString(mechanism) << ", " << duration.count() << " ms";
        }
    }
}

TEST(RealPause, PauseSleepsAtLeastItsDuration) {
    for (const auto duration : kDurations) {
        const auto start = Clock::now();
        pipeline::Pause(duration);
        EXPECT_GE(Clock::now() - start, duration) << duration.count() << " ms";
    }
}

// The calling thread's own processor time, user and kernel, as the system counts it: what a
// loaded machine's other threads do not inflate, as they do wall time.
std::chrono::nanoseconds ThreadProcessorTime() {
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user) == 0) {
        ADD_FAILURE() << "GetThreadTimes failed: error " << GetLastError();
    }
    const auto hundreds_of_ns = [](FILETIME time) {
        return static_cast<std::int64_t>(
            ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
    };
    return std::chrono::nanoseconds(100 * (hundreds_of_ns(kernel) + hundreds_of_ns(user)));
}

constexpr std::chrono::milliseconds kPause{200};

TEST(RealPause, UsesWellUnderATenthOfItsDurationInProcessorTime) {
    constexpr auto kMostProcessorTime = kPause / 10;
    const struct {
        const char* name;
        void (*pause)();
    } ways[] = {
        {"the high-resolution timer",
         [] { pipeline::SleepWith(SleepMechanism::kHighResolutionTimer, kPause); }},
        {"the 1 ms tick", [] { pipeline::SleepWith(SleepMechanism::kOneMillisecondTick, kPause); }},
        {"Pause", [] { pipeline::Pause(kPause); }},
    };
    for (const auto& [name, pause] : ways) {
        // A thread of its own, which makes its timer before the pause that is measured.
        const auto used = std::async(std::launch::async, [pause = pause] {
                              pipeline::ThreadSleepMechanism();
                              const auto before = ThreadProcessorTime();
                              pause();
                              return ThreadProcessorTime() - before;
                          }).get();
        EXPECT_LT(used, kMostProcessorTime)
            << "a thread pausing " << kPause.count() << " ms with " << name << " used "
            << std::chrono::duration<double, std::milli>(used).count()
            << " ms of processor time: the pause busy-waits";
    }
}

TEST(RealPause, ThreadsPausingAtOnceEachWaitTheirOwnDuration) {
    constexpr int kPauses = 3;
    std::vector<std::future<Clock::duration>> slept;
    for (const auto duration : kDurations) {
        std::promise<Clock::duration> done;
        slept.push_back(done.get_future());
        // Detached, so that a thread that never wakes fails the test instead of hanging it.
        std::thread([duration, done = std::move(done)]() mutable {
            const auto start = Clock::now();
            for (int i = 0; i < kPauses; ++i) {
                pipeline::Pause(duration);
            }
            done.set_value(Clock::now() - start);
        }).detach();
    }
    for (std::size_t i = 0; i < kDurations.size(); ++i) {
        ASSERT_EQ(slept[i].wait_for(10s), std::future_status::ready)
            << "a thread pausing " << kDurations[i].count() << " ms never woke";
        EXPECT_GE(slept[i].get(), kPauses * kDurations[i]) << kDurations[i].count() << " ms";
    }
}

}  // namespace
