#include "pipeline/thread_reserve.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

#include "pipeline/launch.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace pipeline {
namespace {

constexpr long kSmallestReserve = 1000;
constexpr long kReserveShare = 8;

std::atomic<ThreadIdUseFunction> replacement{nullptr};

// The number at the start of text, or -1.
long LeadingNumber(std::string_view text) {
    long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && value >= 0 ? value : -1;
}

#ifdef __linux__

// A file of /proc held open: reading it again from its start costs a third of opening it afresh.
class ProcFile {
public:
    explicit ProcFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;

    // Its whole text now, in buffer; empty where it cannot be read.
    std::string_view Read(char (&buffer)[128]) const {
        const ssize_t size = fd_ < 0 ? -1 : pread(fd_, buffer, sizeof buffer, 0);
        return size > 0 ? std::string_view(buffer, static_cast<std::size_t>(size)) : "";
    }

private:
    int fd_;
};

// A limit read, or kNoLimit where none could be read.
long LimitOrNone(long value) { return value >= 0 ? value : kNoLimit; }

#endif

}  // namespace

#ifdef __linux__

ThreadIdUse ReadThreadIdUse() {
    // Opened at the first press and never closed: every press reads them.
    static const ProcFile pid_max("/proc/sys/kernel/pid_max");
    static const ProcFile threads_max("/proc/sys/kernel/threads-max");
    static const ProcFile load_average("/proc/loadavg");
    char buffer[128];
    ThreadIdUse use;
    use.machine_threads = MachineThreadsOfLoadAverage(load_average.Read(buffer));
    if (use.machine_threads >= 0) {
        use.pid_limit = LimitOrNone(LeadingNumber(pid_max.Read(buffer)));
        use.machine_limit = LimitOrNone(LeadingNumber(threads_max.Read(buffer)));
    } else {
        use.machine_threads = 0;  // no count to hold the machine's limits to
    }
    rlimit user{};
    if (getrlimit(RLIMIT_NPROC, &user) == 0 && user.rlim_cur != RLIM_INFINITY &&
        user.rlim_cur < static_cast<rlim_t>(kNoLimit)) {
        use.user_limit = static_cast<long>(user.rlim_cur);
    }
    use.user_threads = WorkersLaunched();
    return use;
}

#else

ThreadIdUse ReadThreadIdUse() { return {}; }

#endif

long ThreadsToSpare(const ThreadIdUse& use) {
    const long smallest = std::min({use.pid_limit, use.machine_limit, use.user_limit});
    const long reserve = std::max(kSmallestReserve, smallest / kReserveShare);
    const long room =
        std::min({use.pid_limit - use.machine_threads, use.machine_limit - use.machine_threads,
                  use.user_limit - use.user_threads});
    return std::max(0L, room - reserve);
}

long MachineThreadsOfLoadAverage(std::string_view line) {
    const auto slash = line.find('/');
    return slash == std::string_view::npos ? -1 : LeadingNumber(line.substr(slash + 1));
}

void SetThreadIdUseFunction(ThreadIdUseFunction function) {
    replacement.store(function, std::memory_order_release);
}

long ThreadsToSpareNow() {
    const ThreadIdUseFunction function = replacement.load(std::memory_order_acquire);
    return ThreadsToSpare(function != nullptr ? function() : ReadThreadIdUse());
}

}  // namespace pipeline
