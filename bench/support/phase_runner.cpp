/*
 * Runs benchmark phases as child processes and reads back the lines they print, or times how long
 * a child takes to end. RunTogether starts every command before it reads any, then collects their
 * output and statuses in turn. On the child's side, BecomePhase comes first, the Print functions
 * write lines to standard output, and LeavePhase flushes them and exits. TimeEndMs and BusyLoops
 * fork without running another program, and both wait for their children through Reap.
 */
#include "bench/support/phase_runner.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {
namespace {

constexpr unsigned kPhaseDeadlineSeconds = 300;

FILE* Start(const Command& command) {
    // exec replaces the shell with the command, so the command is this process's direct child: its
    // parent-death signal follows this process, and pclose sees its own wait status.
    std::string line = "exec";
    // Each word single-quoted for the shell that popen runs; none of them holds a quote.
    for (const auto& word : command) {
        line.append(" '").append(word).append("'");
    }
    std::fflush(stdout);
    return popen(line.c_str(), "r");
}

// Reads what it wrote until it ends; nullopt unless it ended with status 0. One that fills its
// pipe meanwhile waits, which delays only its end, since a phase writes once it has measured.
std::optional<std::vector<std::string>> Finish(FILE* output) {
    std::vector<std::string> lines;
    char* line = nullptr;
    std::size_t size = 0;
    for (ssize_t got = 0; (got = getline(&line, &size, output)) > 0;) {
        lines.emplace_back(line, static_cast<std::size_t>(got - (line[got - 1] == '\n' ? 1 : 0)));
    }
    std::free(line);
    const int status = pclose(output);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::optional<std::vector<std::vector<std::string>>> RunTogether(
    const std::vector<Command>& commands) {
    std::vector<FILE*> started;
    started.reserve(commands.size());
    for (const auto& command : commands) {
        started.push_back(Start(command));
    }
    bool failed = false;
    std::vector<std::vector<std::string>> outputs;
    for (FILE* output : started) {
        // Goes on after a failure, so that each started process is still read to its end and
        // closed.
        auto lines = output != nullptr ? Finish(output) : std::nullopt;
        failed |= !lines;
        outputs.push_back(lines.value_or(std::vector<std::string>{}));
    }
    return failed ? std::nullopt : std::optional(outputs);
}

void BecomePhase() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The alarm's default action kills the process, which Finish sees as no normal exit and
    // reports as a failure.
    alarm(kPhaseDeadlineSeconds);
}

void PrintExact(const std::string& name, double value, const std::string& unit) {
    std::printf("%s %.17g %s\n", name.c_str(), value, unit.c_str());
}

void PrintSample(const std::string& name, double value, const std::string& unit) {
    PrintExact(std::string(kSamplePrefix) + name, value, unit);
}

void LeavePhase(int status) {
    // _Exit does not flush stdio buffers.
    std::fflush(stdout);
    std::_Exit(status);
}

int Reap(pid_t child) {
    int status = -1;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::optional<double> TimeEndMs(const std::function<void(int mark_fd)>& child) {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        child(fds[1]);
        // Reached only when child returns: it must end the process itself, with status 0, for a
        // time to come back.
        std::_Exit(2);
    }
    // With the parent's copy of the write end closed, read returns 0 rather than blocking when the
    // child ends without a mark.
    close(fds[1]);
    // One process's steady clock is every process's on the machine.
    std::chrono::steady_clock::time_point requested;
    const bool marked = pid > 0 && read(fds[0], &requested, sizeof requested) == sizeof requested;
    close(fds[0]);
    const int status = pid > 0 ? Reap(pid) : -1;
    const auto ended = std::chrono::steady_clock::now();
    if (!marked || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(ended - requested).count();
}

void MarkNow(int mark_fd) {
    const auto now = std::chrono::steady_clock::now();
    if (write(mark_fd, &now, sizeof now) != sizeof now) {
        std::_Exit(2);
    }
}

BusyLoops::BusyLoops(int count) {
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Nor does it hold the output of a phase it runs beside.
            close(STDOUT_FILENO);
            volatile unsigned long spins = 0;
            for (;;) {
                spins = spins + 1;
            }
        }
        // Only real pids are kept: a failed fork's -1, passed to kill, would signal every process
        // this one may signal.
        if (child > 0) {
            children_.push_back(child);
        }
    }
}

BusyLoops::~BusyLoops() {
    for (const pid_t child : children_) {
        kill(child, SIGKILL);
        Reap(child);
    }
}

}  // namespace bench
