/*
 * Measures how long the event loop keeps a due timer waiting, by timing each firing against its
 * arming.
 */
#include "bench/window/loop_lag_probe.h"

#include "bench/window/observed_application.h"

namespace bench {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(10);

}  // namespace

LoopLagProbe::LoopLagProbe() {
    timer_.setObjectName(QLatin1String(kBenchObject));
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    timer_.setInterval(kInterval);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Fired(); });
    lateness_ms_.reserve(1U << 16);
}

void LoopLagProbe::Start() {
    armed_ = Clock::now();
    timer_.start();
}

void LoopLagProbe::Stop() { timer_.stop(); }

void LoopLagProbe::Fired() {
    const auto now = Clock::now();
    // Armed at 0 ms and fired at 13 ms gives 3; an early firing gives a negative value.
    lateness_ms_.push_back(
        std::chrono::duration<double, std::milli>(now - armed_ - kInterval).count());
    // The time read on entry, so storing the sample counts towards the next lateness.
    armed_ = now;
    timer_.start();
}

}  // namespace bench
