/*
 * Measures how long a program takes to get its window mapped, using one X connection that the
 * constructor opens and each launch reuses. A launch empties the event queue, starts the clock,
 * spawns the child and waits in WaitForMap, which yields the arrival time of the matching event or
 * nothing. The child is killed and reaped in both cases, so none runs on into the next launch.
 */
#include "bench/window/shown_timer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "bench/support/phase_runner.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kShowTimeout = std::chrono::seconds(10);
constexpr std::string_view kTitle = "Test";

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

ShownTimer::ShownTimer() {
    // The first screen: xvfb-run's server has one.
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, so the destructor can disconnect it
    // either way; watching_ stays false.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    // The programs started later must not inherit this connection.
    fcntl(xcb_get_file_descriptor(connection_), F_SETFD, FD_CLOEXEC);
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked request waits for the server's answer: a null error means the event mask was
    // accepted.
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(
            connection_, xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root,
            XCB_CW_EVENT_MASK, &mask)));
    watching_ = !error;
}

ShownTimer::~ShownTimer() { xcb_disconnect(connection_); }

bool ShownTimer::HasTitle(xcb_window_t window) {
    // Qt sets WM_NAME beside _NET_WM_NAME, in Latin-1 for a title such as this.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
        nullptr));
    // The property's value carries no terminating null, so its length bounds the comparison.
    return reply &&
           std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))) ==
               kTitle;
}

std::optional<double> ShownTimer::TimeLaunchMs(const std::string& program) {
    if (!watching_) {
        return std::nullopt;
    }
    // Everything the child needs is ready before the clock starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Actions run in the order added: stderr copies descriptor 1 after that has become /dev/null.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    // Events left from an earlier launch must not be matched against this one.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
    }
    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    const auto mapped = WaitForMap(child);
    // A child that already ended is still an unreaped zombie here, so its pid cannot have passed
    // to another process.
    kill(child, SIGKILL);
    Reap(child);
    if (!mapped) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(*mapped - start).count();
}

std::optional<Clock::time_point> ShownTimer::WaitForMap(pid_t child) {
    const auto deadline = Clock::now() + kShowTimeout;
    while (xcb_connection_has_error(connection_) == 0 && Clock::now() < deadline) {
        // Emptied before poll, because xcb may already have read events off the socket, for
        // instance while HasTitle waited for its reply, and poll would not report those.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            // Stamped on arrival; the title is asked for afterwards.
            const auto arrived = Clock::now();
            // The top bit marks an event sent by a client, so 0x93 and 0x13 both match as 19,
            // MapNotify.
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                HasTitle(reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window)) {
                return arrived;
            }
        }
        // Ended, but left for the caller to reap.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 while the child runs, leaving si_pid 0; hence the
        // zeroed info and the pid check.
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child) {
            return std::nullopt;
        }
        pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Woken every 100 ms at least, to notice a program that ended.
        poll(&wait, 1, 100);
    }
    return std::nullopt;
}

}  // namespace bench
