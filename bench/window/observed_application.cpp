/*
 * Wraps Qt's event delivery to time the queued calls and timer events handled on the thread that
 * built the application. The depth count picks out outermost deliveries, so time spent in nested
 * ones is counted once, within the event that caused them.
 */
#include "bench/window/observed_application.h"

#include <QEvent>
#include <QObject>

#include <chrono>
#include <cstdlib>

namespace bench {
namespace {

// Before the application object reads them: the platform, and a command line of its name alone.
int& OffscreenArgc() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps a reference to argc, which must live as long as it does.
    static int argc = 1;
    return argc;
}

char** Argv() {
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    return argv;
}

bool IsHandOver(const QObject* receiver, const QEvent* event) {
    const auto type = event->type();
    return (type == QEvent::MetaCall || type == QEvent::Timer || type == QEvent::ZeroTimerEvent) &&
           receiver->objectName() != QLatin1String(kBenchObject);
}

}  // namespace

ObservedApplication::ObservedApplication()
    : QApplication(OffscreenArgc(), Argv()), own_thread_(std::this_thread::get_id()) {}

bool ObservedApplication::notify(QObject* receiver, QEvent* event) {
    // The members below are plain, unlocked data, so deliveries on other threads must not touch
    // them.
    if (std::this_thread::get_id() != own_thread_) {
        return QApplication::notify(receiver, event);
    }
    const bool outermost = depth_ == 0;
    // Decided before delivery, since the handler may delete the receiver or switch tallying.
    const bool tallied = outermost && tallying_ && IsHandOver(receiver, event);
    const auto start =
        tallied ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    if (tallied) {
        hand_over_seconds_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++hand_over_events_;
    }
    if (outermost && observer_) {
        observer_();
    }
    return handled;
}

}  // namespace bench
