#pragma once

#include <QEvent>

#include <array>
#include <cstddef>
#include <vector>

#include "bench/window/observed_application.h"

class QObject;

namespace bench {

// The time the UI thread spends in the events it is handed, summed by kind, and how many of
// each kind it ran. Events to the benchmark's own timers can be left out, so that what is left
// of the queued calls and timers is the program's hand-over.
class EventTally {
public:
    enum Kind : std::size_t {
        // Queued calls (QEvent::MetaCall): how texts reach the label from other threads.
        kQueuedCall,
        // Repaints (QEvent::UpdateRequest, QEvent::Paint).
        kRepaint,
        kTimer,
        kOther,
        kKinds
    };

    void Add(const QObject* receiver, QEvent::Type type, EventTime time);

    // Leaves out the events to receiver until told otherwise.
    void Ignore(const QObject* receiver);
    void StopIgnoring(const QObject* receiver);

    // Wall time, and the UI thread's processor time.
    double Seconds(Kind kind) const { return seconds_[kind]; }
    double CpuSeconds(Kind kind) const { return cpu_seconds_[kind]; }
    long Events(Kind kind) const { return events_[kind]; }
    double AllSeconds() const;

private:
    std::array<double, kKinds> seconds_{};
    std::array<double, kKinds> cpu_seconds_{};
    std::array<long, kKinds> events_{};
    std::vector<const QObject*> ignored_;
};

}  // namespace bench
