#include "app/qt/display_startup.h"

#include <QMessageLogger>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {
namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    std::string file;
    std::string function;
    int line;
    QString text;
};

struct Watch {
    std::mutex lock;
    std::string program;            // guarded by lock
    QtMessageHandler previous{};    // guarded by lock
    std::vector<HeldMessage> held;  // guarded by lock
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

std::string_view FileName(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

const char* SetValue(const char* name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once start-up has failed; nothing sets it then.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Names what the window system was to be found by, which is what a person can put right.
std::string NoDisplayLine(std::string_view program) {
    std::string details;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = SetValue(name)) {
            details += details.empty() ? "" : ", ";
            details += name;
            details += '=';
            details += value;
        }
    }
    if (SetValue("WAYLAND_DISPLAY") == nullptr && SetValue("DISPLAY") == nullptr) {
        details += details.empty() ? "" : "; ";
        details += "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    std::string line(program);
    line += ": could not open a display (";
    line += details;
    line += ")\n";
    return line;
}

void HoldBack(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    auto& watch = TheWatch();
    std::scoped_lock lock(watch.lock);
    if (type == QtFatalMsg) {
        // Only the platform plugin's start-up fails fatally here, and Qt would abort next.
        const std::string line = NoDisplayLine(watch.program);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    watch.held.push_back({type, context.category != nullptr ? context.category : "",
                          context.file != nullptr ? context.file : "",
                          context.function != nullptr ? context.function : "", context.line, text});
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void PassOn(const HeldMessage& message) {
    const QMessageLogger logger(OrNull(message.file), message.line, OrNull(message.function),
                                message.category.empty() ? "default" : message.category.c_str());
    const QByteArray text = message.text.toUtf8();
    switch (message.type) {
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.critical("%s", text.constData());
            break;
    }
}

}  // namespace

DisplayStartup::DisplayStartup(const char* program) {
    auto& watch = TheWatch();
    std::scoped_lock lock(watch.lock);
    watch.program = FileName(program != nullptr ? program : "");
    if (watch.program.empty()) {
        watch.program = "threadtest";
    }
    watch.held.clear();
    watch.previous = qInstallMessageHandler(HoldBack);
}

DisplayStartup::~DisplayStartup() { Done(); }

void DisplayStartup::Done() {
    if (!watching_) {
        return;
    }
    watching_ = false;
    auto& watch = TheWatch();
    std::vector<HeldMessage> held;
    {
        std::scoped_lock lock(watch.lock);
        qInstallMessageHandler(watch.previous);
        held = std::exchange(watch.held, {});
    }
    for (const auto& message : held) {
        PassOn(message);
    }
}

}  // namespace app
