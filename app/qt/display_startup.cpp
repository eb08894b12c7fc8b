#include "app/qt/display_startup.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace app {
namespace {

// Qt's own messages from a release build of Qt carry a category but no file or function.
struct Held {
    QtMsgType type;
    std::string category;
    QString text;
};

std::mutex lock;
QtMessageHandler previous = nullptr;  // guarded by lock, as are the three below
std::string program;
std::vector<Held> held;
bool no_display = false;

std::string Variables() {
    std::string set;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): start-up has failed; nothing sets it now.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            set += (set.empty() ? "" : ", ") + std::string(name) + '=' + value;
        }
    }
    return set.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : set;
}

void PassOnHeld() {
    for (const auto& [type, category, text] : std::exchange(held, {})) {
        previous(type, {nullptr, 0, nullptr, category.c_str()}, text);
    }
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::scoped_lock guard(lock);
    held.push_back({type, context.category != nullptr ? context.category : "default", text});
    // What the X and Wayland plugins say when no display answers where they are sent.
    no_display = no_display || text.startsWith(QLatin1String("could not connect to display")) ||
                 text.startsWith(QLatin1String("Failed to create wl_display"));
    if (type == QtFatalMsg) {
        // Qt would abort next, as a crash does.
        if (no_display) {
            std::fprintf(stderr, "%s: could not open a display (%s)\n", program.c_str(),
                         Variables().c_str());
        } else {
            PassOnHeld();
        }
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace

void BeginDisplayStartup(const char* path) {
    const std::scoped_lock guard(lock);
    const std::string whole = path != nullptr && *path != '\0' ? path : "threadtest";
    program = whole.substr(whole.find_last_of('/') + 1);
    previous = qInstallMessageHandler(Hold);
}

void EndDisplayStartup() {
    const std::scoped_lock guard(lock);
    qInstallMessageHandler(previous);
    PassOnHeld();
}

}  // namespace app
