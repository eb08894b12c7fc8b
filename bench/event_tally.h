#pragma once

#include <QEvent>

#include <array>
#include <cstddef>

namespace bench {

// The time the UI thread spends in the events it is handed, summed by kind.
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

    void Add(QEvent::Type type, double seconds);

    double Seconds(Kind kind) const { return seconds_[kind]; }
    long Events(Kind kind) const { return events_[kind]; }
    double AllSeconds() const;

private:
    std::array<double, kKinds> seconds_{};
    std::array<long, kKinds> events_{};
};

}  // namespace bench
