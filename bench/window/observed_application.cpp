#include "bench/window/observed_application.h"

#include <chrono>

#include "bench/support/process_usage.h"

namespace bench {

ObservedApplication::ObservedApplication(int& argc, char** argv)
    : QApplication(argc, argv), own_thread_(std::this_thread::get_id()) {}

bool ObservedApplication::notify(QObject* receiver, QEvent* event) {
    if (std::this_thread::get_id() != own_thread_) {
        return QApplication::notify(receiver, event);
    }
    if (!observer_ || depth_ > 0) {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }
    // Read now: the event may be gone once delivered.
    const QEvent::Type type = event->type();
    ++depth_;
    const double cpu_start = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    const auto end = std::chrono::steady_clock::now();
    const double cpu_end = ThreadCpuSeconds();
    --depth_;
    observer_(receiver, type,
              {std::chrono::duration<double>(end - start).count(), cpu_end - cpu_start});
    return handled;
}

}  // namespace bench
