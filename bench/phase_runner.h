#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// Runs the program at path, with words as its arguments, its name first, in a process of its
// own, and returns the lines it wrote to standard output; nullopt when it could not be run or
// did not end with status 0. Each phase needs its own process: the workers it starts never stop.
std::optional<std::vector<std::string>> RunProgram(const std::string& path,
                                                   std::vector<std::string> words);

}  // namespace bench
