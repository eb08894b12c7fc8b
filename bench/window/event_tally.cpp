/*
 * Sorts each event by kind and adds its wall time, processor time and a count to that kind's slot.
 * Ignored receivers are dropped first and reach no sum. They are matched by address alone, so an
 * entry left after its object is gone would also leave out a new object at that address.
 */
#include "bench/window/event_tally.h"

#include <algorithm>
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

void EventTally::Add(const QObject* receiver, QEvent::Type type, EventTime time) {
    if (std::find(ignored_.begin(), ignored_.end(), receiver) != ignored_.end()) {
        return;
    }
    const Kind kind = KindOf(type);
    seconds_[kind] += time.wall_seconds;
    cpu_seconds_[kind] += time.cpu_seconds;
    ++events_[kind];
}

void EventTally::Ignore(const QObject* receiver) { ignored_.push_back(receiver); }

void EventTally::StopIgnoring(const QObject* receiver) {
    // Removes duplicates too, so one call undoes repeated Ignore calls.
    ignored_.erase(std::remove(ignored_.begin(), ignored_.end(), receiver), ignored_.end());
}

double EventTally::AllSeconds() const {
    return std::accumulate(seconds_.begin(), seconds_.end(), 0.0);
}

}  // namespace bench
