#pragma once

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
// status 0. Each phase needs its own process: the workers it starts never stop.
std::optional<std::vector<std::vector<std::string>>> RunTogether(
    const std::vector<Command>& commands);

// The same for one command.
std::optional<std::vector<std::string>> RunProgram(const Command& command);

}  // namespace bench
