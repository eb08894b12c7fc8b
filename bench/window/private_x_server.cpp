/*
 * Starts Xvfb as a child process and learns its display number through a pipe. Start forks, the
 * child becomes Xvfb, and the parent waits for the number before it builds the object. From then
 * on the object owns the process: its destructor asks it to end and waits until it has.
 */
#include "bench/window/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(10);

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads what Xvfb writes to its display descriptor: the number, then a newline once it
// accepts connections. Empty when it ended or took too long.
std::string ReadDisplayNumber(int from) {
    std::string number;
    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        // Worked out afresh on each pass, so interruptions and single bytes do not extend the
        // overall limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd wait{from, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return {};
        }
        // One byte at a time: "4", "2" and a newline give "42". End of file before the newline
        // gives an empty result, not a partial number.
        char got = 0;
        const ssize_t count = read(from, &got, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return {};
        }
        if (got == '\n') {
            return number;
        }
        number += got;
    }
}

}  // namespace

std::unique_ptr<PrivateXServer> PrivateXServer::Start() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return nullptr;
    }
    // Xvfb inherits the write end and writes its display number there.
    fcntl(ends[1], F_SETFD, 0);
    // Made before the fork, so the child need not allocate memory for it.
    std::string fd_text = std::to_string(ends[1]);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return nullptr;
    }
    if (child == 0) {
        // Its own output goes nowhere.
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        char xvfb[] = "Xvfb";
        char displayfd[] = "-displayfd";
        char nolisten[] = "-nolisten";
        char tcp[] = "tcp";
        char noreset[] = "-noreset";
        char screen[] = "-screen";
        char zero[] = "0";
        char geometry[] = "1024x768x24";
        char* argv[] = {xvfb,    displayfd, fd_text.data(), nolisten, tcp,
                        noreset, screen,    zero,           geometry, nullptr};
        execvp(xvfb, argv);
        // Reached only if Xvfb could not be run. Leaving closes the child's write end, so the
        // parent's read ends at once instead of waiting out the limit.
        _exit(127);
    }
    // The parent's copy must go, or its read would never see end of file when the child dies.
    close(ends[1]);
    std::string number = ReadDisplayNumber(ends[0]);
    close(ends[0]);
    if (number.empty()) {
        // Killed outright, then reaped, so that a failed start leaves no process or zombie behind.
        kill(child, SIGKILL);
        Reap(child);
        return nullptr;
    }
    return std::unique_ptr<PrivateXServer>(new PrivateXServer(child, ":" + number));
}

PrivateXServer::PrivateXServer(pid_t pid, std::string display)
    : pid_(pid), display_(std::move(display)) {}

PrivateXServer::~PrivateXServer() {
    kill(pid_, SIGTERM);
    Reap(pid_);
}

}  // namespace bench
