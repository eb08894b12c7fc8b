#include "bench/window/shown_timer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kShowTimeout = std::chrono::seconds(10);
constexpr std::string_view kTitle = "Test";
constexpr auto kPaintLookEvery = std::chrono::microseconds(500);

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// This process's environment, but for the variables that choose the window system, which
// point the program at display on X11.
std::vector<std::string> ProgramEnvironment(const std::string& display) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") {
            entries.emplace_back(text);
        }
    }
    entries.push_back("DISPLAY=" + display);
    entries.emplace_back("QT_QPA_PLATFORM=xcb");
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reaps it if it has ended.
bool Ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void EndProgram(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ShownTimer::ShownTimer(const std::string& display) : display_(display) {
    int screen_number = 0;
    connection_ = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    // The programs started later must not inherit this connection.
    fcntl(xcb_get_file_descriptor(connection_), F_SETFD, FD_CLOEXEC);

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, screens.data->root,
                                                          XCB_CW_EVENT_MASK, &mask)));
    if (error) {
        return;
    }
    constexpr std::string_view kNetWmName = "_NET_WM_NAME";
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(kNetWmName.size()),
                        kNetWmName.data()),
        nullptr));
    if (atom) {
        net_wm_name_ = atom->atom;
    }
    const xcb_screen_t& screen = *screens.data;
    auto corner = Pixel(screen.root, static_cast<std::int16_t>(screen.width_in_pixels - 1),
                        static_cast<std::int16_t>(screen.height_in_pixels - 1));
    if (!corner) {
        return;
    }
    root_pixel_ = std::move(*corner);
    ready_ = true;
}

ShownTimer::~ShownTimer() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void ShownTimer::DiscardEvents() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
    }
}

bool ShownTimer::HasTitle(xcb_window_t window) {
    for (const xcb_atom_t property : {net_wm_name_, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
        if (property == XCB_ATOM_NONE) {
            continue;
        }
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr));
        if (!reply || reply->format != 8) {
            continue;
        }
        const std::string_view value(
            static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        if (value == kTitle) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> ShownTimer::Pixel(xcb_drawable_t drawable, std::int16_t x,
                                                           std::int16_t y) {
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, 1, 1, ~0U), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    return std::vector<std::uint8_t>(
        data, data + static_cast<std::size_t>(xcb_get_image_data_length(reply.get())));
}

std::optional<ShownTimer::Times> ShownTimer::TimeLaunch(const std::string& program) {
    if (!ready_) {
        return std::nullopt;
    }
    // Everything the child needs is ready before the clock starts.
    std::vector<std::string> words{program};
    std::vector<char*> argv = Pointers(words);
    std::vector<std::string> environment = ProgramEnvironment(display_);
    std::vector<char*> envp = Pointers(environment);
    DiscardEvents();

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    const auto since_start = [start](Clock::time_point then) {
        return std::chrono::duration<double, std::milli>(then - start).count();
    };

    std::optional<double> mapped_ms;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool ended = false;
    const auto deadline = start + kShowTimeout;
    const int fd = xcb_get_file_descriptor(connection_);
    while (!mapped_ms && xcb_connection_has_error(connection_) == 0) {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) {
                continue;
            }
            // Stamped on arrival; the title is asked for afterwards.
            const auto mapped = Clock::now();
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (HasTitle(map->window)) {
                mapped_ms = since_start(mapped);
                window = map->window;
                break;
            }
        }
        if (mapped_ms) {
            break;
        }
        if (Ended(child)) {
            ended = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        // Woken every 100 ms at least, to notice a program that ended.
        poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }

    std::optional<double> painted_ms;
    if (mapped_ms) {
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        const auto centre_x = static_cast<std::int16_t>(geometry ? geometry->width / 2 : 0);
        const auto centre_y = static_cast<std::int16_t>(geometry ? geometry->height / 2 : 0);
        while (geometry && Clock::now() < deadline) {
            const auto looked = Clock::now();
            const auto pixel = Pixel(window, centre_x, centre_y);
            if (!pixel) {
                break;  // the window is gone
            }
            if (*pixel != root_pixel_) {
                painted_ms = since_start(looked);
                break;
            }
            std::this_thread::sleep_for(kPaintLookEvery);
        }
    }
    if (!ended) {
        EndProgram(child);
    }
    if (!mapped_ms || !painted_ms) {
        return std::nullopt;
    }
    return Times{*mapped_ms, *painted_ms};
}

}  // namespace bench
