/*
 * Sorts Qt events into a few kinds and keeps a running time and count for each, in two arrays
 * indexed by the kind.
 */
#include "bench/event_tally.h"

#include <numeric>

namespace bench {
namespace {

EventTally::Kind KindOf(QEvent::Type type) {
    switch (type) {
        case QEvent::MetaCall:
            return EventTally::kQueuedCall;
        case QEvent::UpdateRequest:
        case QEvent::Paint:
            return EventTally::kRepaint;
        case QEvent::Timer:
        case QEvent::ZeroTimerEvent:
            return EventTally::kTimer;
        default:
            return EventTally::kOther;
    }
}

}  // namespace

void EventTally::Add(QEvent::Type type, double seconds) {
    const Kind kind = KindOf(type);
    seconds_[kind] += seconds;
    ++events_[kind];
}

double EventTally::AllSeconds() const {
    // The start value 0.0 makes the sum a double; with 0 each partial sum would be cut to an int.
    return std::accumulate(seconds_.begin(), seconds_.end(), 0.0);
}

}  // namespace bench
