#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

// A program to run: its path, and its arguments, its name first.
struct Command {
    std::string path;
    std::vector<std::string> words;
};

// Runs every command at once, each in a process of its own, and returns the lines each wrote
// to standard output, in the order given; nullopt when one could not be run or did not end with
// status 0. Each phase needs its own process: the workers it starts never stop. A phase dies
// with the benchmark, and one still running after five minutes is ended.
std::optional<std::vector<std::vector<std::string>>> RunTogether(
    const std::vector<Command>& commands);

// Processes that do nothing but spin at the normal priority, count of them, from construction
// to destruction, which kills them: a processor-heavy job beside a phase, as a build is.
class BusyLoops {
public:
    explicit BusyLoops(int count);
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    ~BusyLoops();

private:
    std::vector<pid_t> children_;
};

// The same for one command.
std::optional<std::vector<std::string>> RunProgram(const Command& command);

}  // namespace bench
