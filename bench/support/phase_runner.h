#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A program to run: its path first, then its arguments.
using Command = std::vector<std::string>;

// This program's own path, for a phase to run it again.
std::string SelfPath();

// Runs every command at once, each in a process of its own, and returns the lines each wrote
// to standard output, in the order given; nullopt when one could not be run or did not end with
// status 0. Each phase needs its own process: its workers never stop.
std::optional<std::vector<std::vector<std::string>>> RunTogether(
    const std::vector<Command>& commands);

// First thing in a phase's process: it dies with the process that started it, even when that
// is killed, since its workers would hold their thousands of threads; and no phase measures for
// five minutes, so one still running then is stuck and its alarm ends it.
void BecomePhase();

// Writes a figure with every digit: how a phase speaks to the run that started it.
void PrintExact(const std::string& name, double value, const std::string& unit);

// What a phase names the lines that carry one sample each, for the run that started it to pool
// across phases: `sample_NAME value unit`.
inline constexpr std::string_view kSamplePrefix = "sample_";
void PrintSample(const std::string& name, double value, const std::string& unit);

// Leaves a phase with status: its workers never stop and their state is never torn down, so
// nothing is unwound.
[[noreturn]] void LeavePhase(int status = 0);

// Waits for child to end; returns its wait status, -1 if it could not be waited for.
int Reap(pid_t child);

// Runs child in a process of its own that dies with this one, given a pipe's end to which it
// writes, by MarkNow, the moment it asks to end; returns the milliseconds from that moment to its
// end, as waiting for it sees it, or nullopt unless it wrote one and ended with status 0.
std::optional<double> TimeEndMs(const std::function<void(int mark_fd)>& child);
void MarkNow(int mark_fd);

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

// How many a phase that is measured on a busy machine runs beside it, as a build on two other
// cores is.
inline constexpr int kBusyLoops = 2;

}  // namespace bench
