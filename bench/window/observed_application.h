#pragma once

#include <QApplication>
#include <QEvent>

#include <functional>
#include <thread>

class QObject;

namespace bench {

// How long the UI thread took over one event: wall time, and its own processor time.
struct EventTime {
    double wall_seconds = 0;
    double cpu_seconds = 0;
};

// The application object, telling an observer of each event (and its receiver) that it delivers
// on its own thread and that no other delivery there encloses, once it has been delivered, with
// how long that took: what the event loop itself hands out, with all the work done inside it
// (filters, nested sends, the slot of a queued call). The receiver may be gone by then: it is for
// comparing only.
class ObservedApplication final : public QApplication {
public:
    using Observer =
        std::function<void(const QObject* receiver, QEvent::Type type, EventTime time)>;

    ObservedApplication(int& argc, char** argv);

    // The application's thread only; an empty observer stops the telling.
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::thread::id own_thread_;
    Observer observer_;
    int depth_ = 0;
};

}  // namespace bench
