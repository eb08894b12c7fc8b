#include "pipeline/thread_id_reading.h"

#include <charconv>
#include <string_view>
#include <system_error>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pipeline/launch.h"
#include "pipeline/system_calls.h"
#endif

namespace pipeline {
namespace {

// The number at the start of text, or -1.
long LeadingNumber(std::string_view text) {
    long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && value >= 0 ? value : -1;
}

#ifdef __linux__

using namespace std::chrono_literals;
using Nanoseconds = std::chrono::nanoseconds;
using Buffer = std::array<char, 128>;

// Soon enough to see within a press or two a file that came back (a descriptor freed, a group
// made), seldom enough that a file that stays away costs nothing.
constexpr Nanoseconds kRetryAfter = 1s;

// The kernel's default pid_max: 32,768, or 1,024 per processor where that is more.
constexpr long kDefaultPidMax = 32768;
constexpr long kDefaultPidsPerProcessor = 1024;

// The link of a process in the initial pid namespace, whose number the kernel fixes.
constexpr std::string_view kInitialPidNamespace = "pid:[4026531836]";

long LimitOrNone(long value) { return value >= 0 ? value : kNoLimit; }

// When a reading that failed may be tried again.
class Retry {
public:
    [[nodiscard]] bool Due(Nanoseconds now) const { return now >= next_; }
    void Failed(Nanoseconds now) { next_ = now + kRetryAfter; }

private:
    Nanoseconds next_ = Nanoseconds::min();
};

// A file of /proc or /sys held open: reading it again from its start costs a third of opening it
// afresh. One that cannot be opened or read is closed and opened again when its retry is due.
class HeldFile {
public:
    explicit HeldFile(std::string path) : path_(std::move(path)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Close(); }

    // Its whole text now, in buffer; empty where it cannot be read now.
    std::string_view Read(Buffer& buffer, Nanoseconds now) {
        if (fd_ < 0 && retry_.Due(now)) {
            fd_ = system_calls.open_file(path_.c_str());
        }
        const ssize_t size = fd_ < 0 ? -1 : pread(fd_, buffer.data(), buffer.size(), 0);
        if (size > 0) {
            return {buffer.data(), static_cast<std::size_t>(size)};
        }
        if (fd_ >= 0 || retry_.Due(now)) {
            Close();
            retry_.Failed(now);
        }
        return {};
    }

private:
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    std::string path_;
    int fd_ = -1;
    Retry retry_;
};

// The whole text of a file read once; empty where it cannot be read.
std::string ReadWhole(const char* path) {
    const int fd = system_calls.open_file(path);
    if (fd < 0) {
        return {};
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (ssize_t size = 0; (size = read(fd, chunk.data(), chunk.size())) != 0;) {
        if (size < 0) {
            text.clear();
            break;
        }
        text.append(chunk.data(), static_cast<std::size_t>(size));
    }
    close(fd);
    return text;
}

// The next line of text, taken from its front.
std::string_view NextLine(std::string_view& text) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

// The next field of line, split at separator, taken from its front.
std::string_view NextField(std::string_view& line, char separator) {
    const auto end = std::min(line.find(separator), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(std::min(end + 1, line.size()));
    return field;
}

bool ListHas(std::string_view list, std::string_view item) {
    while (!list.empty()) {
        if (NextField(list, ',') == item) {
            return true;
        }
    }
    return false;
}

// The hierarchy that counts tasks: cgroup v2's, or cgroup v1's with the pids controller.
enum class Hierarchy { kVersion2, kPidsVersion1 };

// This process's group in the hierarchy, from /proc/self/cgroup ("0::/user.slice/..." on v2,
// "8:pids:/..." on v1); empty where it has none.
std::string_view GroupIn(std::string_view cgroups, Hierarchy hierarchy) {
    while (!cgroups.empty()) {
        std::string_view line = NextLine(cgroups);
        const std::string_view id = NextField(line, ':');
        const std::string_view controllers = NextField(line, ':');
        if (hierarchy == Hierarchy::kVersion2 ? id == "0" && controllers.empty()
                                              : ListHas(controllers, "pids")) {
            return line;
        }
    }
    return {};
}

// Where the hierarchy is mounted, from /proc/self/mountinfo: the group at the mount's root
// (a container may see its own group there) and the mount point; empty where it is not mounted.
std::pair<std::string_view, std::string_view> MountOf(std::string_view mounts,
                                                      Hierarchy hierarchy) {
    while (!mounts.empty()) {
        std::string_view line = NextLine(mounts);
        for (int skipped = 0; skipped < 3; ++skipped) {
            NextField(line, ' ');  // mount id, parent id, device
        }
        const std::string_view root = NextField(line, ' ');
        const std::string_view point = NextField(line, ' ');
        const auto tail = line.find(" - ");
        if (tail == std::string_view::npos) {
            continue;
        }
        line.remove_prefix(tail + 3);
        const std::string_view type = NextField(line, ' ');
        NextField(line, ' ');  // source
        if (hierarchy == Hierarchy::kVersion2 ? type == "cgroup2"
                                              : type == "cgroup" && ListHas(line, "pids")) {
            return {root, point};
        }
    }
    return {};
}

// The directories of the process's group in the hierarchy and of each parent up to the mount's
// root, innermost first; none where the group is not below the mount's root.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names the files it read.
std::vector<std::string> GroupDirectories(std::string_view cgroups, std::string_view mounts,
                                          Hierarchy hierarchy) {
    std::string_view group = GroupIn(cgroups, hierarchy);
    const auto [root, point] = MountOf(mounts, hierarchy);
    if (group.empty() || point.empty()) {
        return {};
    }
    if (root != "/") {
        if (group.substr(0, root.size()) != root ||
            (group.size() > root.size() && group[root.size()] != '/')) {
            return {};
        }
        group.remove_prefix(root.size());
    }
    std::vector<std::string> directories;
    for (;;) {
        while (!group.empty() && group.back() == '/') {
            group.remove_suffix(1);
        }
        directories.push_back(std::string(point).append(group));
        if (group.empty()) {
            return directories;
        }
        const auto slash = group.rfind('/');
        group = group.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// One group's limit and count, held open. Its limit is read again once a second: a group file
// costs a microsecond a read, and most groups have none, so that a press reads only the counts
// that are held to a limit.
class Group {
public:
    explicit Group(const std::string& directory)
        : users_slice_(directory.ends_with("/user-" + std::to_string(getuid()) + ".slice")),
          max_(directory + "/pids.max"),
          current_(directory + "/pids.current") {}

    [[nodiscard]] bool UsersSlice() const { return users_slice_; }

    // pids.max; kNoLimit for "max" or where it cannot be read.
    long Limit(Nanoseconds now) {
        if (now >= limit_due_) {
            Buffer buffer{};
            const std::string_view max = max_.Read(buffer, now);
            limit_ = max.starts_with("max") ? kNoLimit : LimitOrNone(LeadingNumber(max));
            limit_due_ = now + kRetryAfter;
        }
        return limit_;
    }

    // pids.current; -1 where it cannot be read.
    long Tasks(Nanoseconds now) {
        Buffer buffer{};
        return LeadingNumber(current_.Read(buffer, now));
    }

private:
    bool users_slice_;  // systemd's slice of all this user's sessions
    HeldFile max_;
    HeldFile current_;
    long limit_ = kNoLimit;
    Nanoseconds limit_due_ = Nanoseconds::min();
};

// Whether this process is in a nested pid namespace: its namespace is not the initial one, or
// its status lists a pid in more than one namespace (NSpid). -1 where neither can be read.
int InNestedPidNamespace() {
    std::array<char, 64> link{};
    const ssize_t size = system_calls.read_link("/proc/self/ns/pid", link.data(), link.size());
    if (size > 0) {
        return std::string_view(link.data(), static_cast<std::size_t>(size)) !=
               kInitialPidNamespace;
    }
    constexpr std::string_view kPidsLine = "\nNSpid:";
    const std::string status = ReadWhole("/proc/self/status");
    const auto start = status.find(kPidsLine);
    if (start == std::string::npos) {
        return -1;
    }
    std::string_view rest = std::string_view(status).substr(start + kPidsLine.size());
    std::string_view pids = NextLine(rest);
    int count = 0;
    while (!pids.empty()) {
        count += NextField(pids, '\t').find_first_not_of(' ') != std::string_view::npos;
    }
    return count > 1;
}

// The kernel's default pid_max on this machine (see kDefaultPidMax).
long DefaultPidMax() {
    return std::max(kDefaultPidMax, kDefaultPidsPerProcessor *
                                        static_cast<long>(std::thread::hardware_concurrency()));
}

// Reads the figures, keeping the files open and the failed readings' retries between calls.
class Reader {
public:
    ThreadIdUse Read() {
        const std::lock_guard guard(lock_);
        const Nanoseconds now = system_calls.monotonic_clock();
        ThreadIdUse use;
        ReadMachine(use, now);
        ReadUser(use);
        ReadGroups(use, now);
        return use;
    }

private:
    void ReadMachine(ThreadIdUse& use, Nanoseconds now) {
        Buffer buffer{};
        const long threads = MachineThreadsOfLoadAverage(load_average_.Read(buffer, now));
        use.machine_threads = threads >= 0 ? threads : WorkersLaunched();
        use.pid_limit = LimitOrNone(LeadingNumber(pid_max_.Read(buffer, now)));
        use.machine_limit = LimitOrNone(LeadingNumber(threads_max_.Read(buffer, now)));
        if (nested_ < 0 && namespace_retry_.Due(now)) {
            nested_ = InNestedPidNamespace();
            if (nested_ < 0) {
                namespace_retry_.Failed(now);
            }
        }
        if (nested_ == 1) {
            use.pid_limit = std::min(use.pid_limit, default_pid_max_);
        }
    }

    static void ReadUser(ThreadIdUse& use) {
        rlimit user{};
        if (system_calls.user_thread_limit(&user) == 0 && user.rlim_cur != RLIM_INFINITY &&
            user.rlim_cur < static_cast<rlim_t>(kNoLimit)) {
            use.user_limit = static_cast<long>(user.rlim_cur);
        }
        use.user_threads = WorkersLaunched();
    }

    void ReadGroups(ThreadIdUse& use, Nanoseconds now) {
        if (!groups_found_ && groups_retry_.Due(now)) {
            FindGroups(now);
        }
        for (const auto& group : groups_) {
            const long limit = group->Limit(now);
            if (limit == kNoLimit && !group->UsersSlice()) {
                continue;
            }
            const long tasks = group->Tasks(now);
            if (tasks < 0) {
                continue;  // no count: no limit it can be held to
            }
            if (group->UsersSlice()) {
                use.user_threads = std::max(use.user_threads, tasks);
            }
            if (limit != kNoLimit && limit - tasks < use.group_limit - use.group_tasks) {
                use.group_limit = limit;
                use.group_tasks = tasks;
            }
        }
    }

    // The groups are found once: a process is seldom moved to another.
    void FindGroups(Nanoseconds now) {
        const std::string cgroups = ReadWhole("/proc/self/cgroup");
        const std::string mounts = cgroups.empty() ? "" : ReadWhole("/proc/self/mountinfo");
        if (mounts.empty()) {
            groups_retry_.Failed(now);
            return;
        }
        for (const Hierarchy hierarchy : {Hierarchy::kVersion2, Hierarchy::kPidsVersion1}) {
            for (const auto& directory : GroupDirectories(cgroups, mounts, hierarchy)) {
                groups_.push_back(std::make_unique<Group>(directory));
            }
        }
        groups_found_ = true;
    }

    std::mutex lock_;
    const long default_pid_max_ = DefaultPidMax();  // the count of processors is a file's read
    HeldFile pid_max_{"/proc/sys/kernel/pid_max"};
    HeldFile threads_max_{"/proc/sys/kernel/threads-max"};
    HeldFile load_average_{"/proc/loadavg"};
    int nested_ = -1;  // as InNestedPidNamespace: -1 until known
    Retry namespace_retry_;
    std::vector<std::unique_ptr<Group>> groups_;  // innermost first, v2's then v1's
    bool groups_found_ = false;
    Retry groups_retry_;
};

#endif

}  // namespace

#ifdef __linux__

ThreadIdUse ReadThreadIdUse() {
    // Made at the first reading and never destroyed: a press may read it to the very end.
    static auto& reader = *new Reader;
    return reader.Read();
}

#else

ThreadIdUse ReadThreadIdUse() { return {}; }

#endif

long MachineThreadsOfLoadAverage(std::string_view line) {
    const auto slash = line.find('/');
    return slash == std::string_view::npos ? -1 : LeadingNumber(line.substr(slash + 1));
}

}  // namespace pipeline
