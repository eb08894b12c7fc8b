#pragma once

#include <QApplication>

#include <functional>
#include <thread>
#include <utility>

class QEvent;
class QObject;

namespace bench {

// The name of the benchmark's own objects (its timers), whose events are not the program's.
inline constexpr char kBenchObject[] = "bench";

// The application object of a window phase, on the offscreen platform, which needs no display
// and paints into memory within the process, so that the painting is counted with it.
// While tallying, it sums the wall time the UI thread spends in the events that carry the
// hand-over, queued calls (a text from a worker) and timer events (a frame's end), and counts
// them, leaving out those to objects named kBenchObject. After each event it delivers on its own
// thread and that no other delivery there encloses, it calls the observer, on that thread.
class ObservedApplication final : public QApplication {
public:
    ObservedApplication();

    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void Tally(bool on) { tallying_ = on; }
    double HandOverSeconds() const { return hand_over_seconds_; }
    long HandOverEvents() const { return hand_over_events_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::thread::id own_thread_;
    std::function<void()> observer_;
    int depth_ = 0;
    bool tallying_ = false;
    double hand_over_seconds_ = 0;
    long hand_over_events_ = 0;
};

}  // namespace bench
