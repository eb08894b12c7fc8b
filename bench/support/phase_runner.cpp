#include "bench/support/phase_runner.h"

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

// No phase measures for this long: one still running then is stuck, and its alarm ends it.
constexpr unsigned kPhaseDeadlineSeconds = 300;

// In a child just forked: it dies with the benchmark, even when that is killed. A phase's
// workers never stop, so one left behind would hold its thousands of threads.
void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

struct Started {
    pid_t pid = -1;
    int output = -1;
};

// Starts command with its standard output on a pipe; pid -1 when it could not.
Started Start(const Command& command) {
    std::vector<std::string> words = command.words;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0) {
        return {};
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    if (child == 0) {
        DieWithParent();
        // An alarm outlives exec.
        alarm(kPhaseDeadlineSeconds);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execv(command.path.c_str(), argv.data());
        _exit(127);
    }
    close(ends[1]);
    return {child, ends[0]};
}

// Reads what it wrote until it ends, and reaps it. nullopt unless it ended with status 0.
std::optional<std::vector<std::string>> Finish(const Started& started) {
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(started.output, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(started.output);

    int status = 0;
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> RunTogether(
    const std::vector<Command>& commands) {
    std::vector<Started> started;
    started.reserve(commands.size());
    for (const auto& command : commands) {
        started.push_back(Start(command));
    }
    // Each is read to its end in turn; one that fills its pipe meanwhile waits, which delays
    // only its exit, since a phase writes once it has measured.
    bool failed = false;
    std::vector<std::vector<std::string>> outputs;
    for (const auto& one : started) {
        if (one.pid < 0) {
            failed = true;
            continue;
        }
        auto lines = Finish(one);
        failed |= !lines;
        outputs.push_back(lines ? std::move(*lines) : std::vector<std::string>{});
    }
    if (failed) {
        return std::nullopt;
    }
    return outputs;
}

BusyLoops::BusyLoops(int count) {
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            DieWithParent();
            volatile unsigned long spins = 0;
            for (;;) {
                spins = spins + 1;
            }
        }
        if (child > 0) {
            children_.push_back(child);
        }
    }
}

BusyLoops::~BusyLoops() {
    for (const pid_t child : children_) {
        kill(child, SIGKILL);
    }
    for (const pid_t child : children_) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<std::vector<std::string>> RunProgram(const Command& command) {
    auto outputs = RunTogether({command});
    if (!outputs) {
        return std::nullopt;
    }
    return std::move(outputs->front());
}

}  // namespace bench
