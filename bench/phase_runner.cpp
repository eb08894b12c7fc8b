/*
 * Runs a program in a child process and collects its standard output through a pipe. The parent
 * reads to the end of the output before it waits for the child, since a child blocked on a full
 * pipe would never exit. Only then are the status checked and the text split into lines.
 */
#include "bench/phase_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench {

std::optional<std::vector<std::string>> RunProgram(const std::string& path,
                                                   std::vector<std::string> words) {
    // These pointers reach into words, which must stay unchanged until execv has used them.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0) {
        return std::nullopt;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; the status 127 makes the parent return nullopt.
        _exit(127);
    }
    // While the parent held a write end too, read would never report the end.
    close(ends[1]);

    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(ends[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        // "a\n\nb\n" gives "a", "" and "b": the last newline adds no empty line.
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace bench
