#pragma once

#include <QTimer>

#include <chrono>
#include <vector>

namespace bench {

// How late a 10 ms precise timer fires on the thread the probe lives on. The timer is single
// shot and armed again each time it fires, so that every lateness is measured from its own
// arming and none is carried into the next. Its timer is one of the benchmark's own objects.
class LoopLagProbe {
public:
    LoopLagProbe();

    void Start();
    void Stop();

    // Milliseconds past the 10 ms, one per firing while started.
    const std::vector<double>& LatenessMs() const { return lateness_ms_; }

private:
    using Clock = std::chrono::steady_clock;

    void Fired();

    QTimer timer_;
    Clock::time_point armed_;
    std::vector<double> lateness_ms_;
};

}  // namespace bench
