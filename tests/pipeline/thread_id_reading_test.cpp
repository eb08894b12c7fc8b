/*
 * Checks the reading of thread limits and counts in two ways: against the real machine's files,
 * and against a tree of files in the test's temporary directory to which the system calls are
 * redirected. Each case of the table lays its own files over those of a common host, writes the
 * tree, reads once and compares. The retry test keeps a single tree and moves a fake clock
 * instead, to tell a result that was kept from a fresh one. The redirection goes through static
 * state, so only one fake system may exist at a time. Outside Linux only the parsing of the load
 * average is tested.
 */
#include "pipeline/thread_id_reading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <thread>

#include "pipeline/system_calls.h"
#endif

namespace pipeline {
namespace {

TEST(ThreadIdReading, MachineThreadsAreTheLoadAveragesCountOfAll) {
    EXPECT_EQ(MachineThreadsOfLoadAverage("0.52 0.58 0.59 2/3282 29603\n"), 3282)
        << "the machine's threads are the count after the slash, not the runnable ones before";
    // A text cut off after the slash, or an empty one, gives -1, which no real count can be.
    EXPECT_EQ(MachineThreadsOfLoadAverage("0.52 0.58 0.59 2/"), -1);
    EXPECT_EQ(MachineThreadsOfLoadAverage(""), -1);
}

#ifdef __linux__
// A file that cannot be opened leaves -1, since a failed stream never touches the value.
long FirstNumberIn(const char* path) {
    long value = -1;
    std::ifstream(path) >> value;
    return value;
}

TEST(ThreadIdReading, ReadsTheLimitsLinuxPublishes) {
    const ThreadIdUse use = ReadThreadIdUse();
    EXPECT_EQ(use.machine_limit, FirstNumberIn("/proc/sys/kernel/threads-max"));
    // At most, not equal: in a nested pid namespace the reading may hold pid_max down to the
    // kernel's default.
    EXPECT_LE(use.pid_limit, FirstNumberIn("/proc/sys/kernel/pid_max"));
    rlimit user{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &user), 0);
    // RLIM_INFINITY is the largest unsigned value, which a plain cast to long would turn into -1,
    // so it is matched to kNoLimit before the cast.
    EXPECT_EQ(use.user_limit,
              user.rlim_cur == RLIM_INFINITY ? kNoLimit : static_cast<long>(user.rlim_cur));
    EXPECT_GT(use.machine_threads, 0) << "this test's own thread runs on the machine";
    EXPECT_LE(use.machine_threads, use.machine_limit);
}

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Where a file's text says so, the file is a directory: it opens, and every read of it fails.
constexpr const char* kUnreadable = "(unreadable)";

// A tree of files that stands in for /proc and /sys: the reading's opens and links go to it, its
// clock and its user's limit are the test's. Files are named by their paths on the system.
class FakeSystem {
public:
    // The process id keeps test processes that run side by side out of each other's trees, and the
    // removal clears what an earlier process with the same id may have left. The replacements
    // below capture nothing and reach the tree and the clock through static members. A second
    // FakeSystem in this process would get the same root and delete the first one's files.
    FakeSystem() {
        root_ = fs::path(::testing::TempDir()) / ("thread-id-reading-" + std::to_string(getpid()));
        fs::remove_all(root_);
        system_calls.open_file.Replace([](const char* path) {
            return open((root_.string() + path).c_str(), O_RDONLY | O_CLOEXEC);
        });
        system_calls.read_link.Replace([](const char* path, char* buffer, std::size_t size) {
            return readlink((root_.string() + path).c_str(), buffer, size);
        });
        system_calls.monotonic_clock.Replace([] { return now.load(); });
        system_calls.user_thread_limit.Replace([](rlimit* limit) {
            *limit = {RLIM_INFINITY, RLIM_INFINITY};
            return 0;
        });
    }
    // A copy would remove the shared tree when it is destroyed, while the other object still
    // serves from it.
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;
    ~FakeSystem() { fs::remove_all(root_); }

    // An empty text removes the file; kUnreadable makes it a directory. A file that stays a file
    // keeps its inode, as one of /proc or /sys does, and so what is held open of it.
    static void Write(const std::string& path, const std::string& text) {
        // Joined as strings because `path` begins with a slash: fs::path's own `/` would drop the
        // root and name the real system's file.
        const fs::path file = root_.string() + path;
        // symlink_status does not follow links, so the pid link, whose target does not exist, is
        // seen as a link and removed first; create_symlink would fail on an existing one. A path
        // with nothing at it is harmless here, as remove_all accepts that.
        if (!fs::is_regular_file(fs::symlink_status(file)) || text.empty() || text == kUnreadable) {
            fs::remove_all(file);
        }
        if (!text.empty()) {
            fs::create_directories(file.parent_path());
            if (text == kUnreadable) {
                fs::create_directory(file);
            } else if (path == "/proc/self/ns/pid") {
                // The target, such as "pid:[4026531836]", names no file. That is enough, since the
                // redirected read_link returns the link's text without following it.
                fs::create_symlink(text, file);
            } else {
                std::ofstream(file) << text;
            }
        }
    }

    // The replaced clock loads this at each call, so a test moves time on by assigning it.
    static inline std::atomic<std::chrono::nanoseconds> now{0s};

private:
    static inline fs::path root_;
};

// The user's slice as systemd names it, for the user running the test.
std::string UsersSlice() { return "user-" + std::to_string(getuid()) + ".slice"; }

// Turns "/user.slice/USER/pids.max" into "/user.slice/user-1000.slice/pids.max" for user id 1000.
// Each search starts from the beginning again, and the loop ends only because the replacement has
// no upper-case "USER" in it.
std::string WithUser(std::string text) {
    for (auto at = text.find("USER"); at != std::string::npos; at = text.find("USER")) {
        text.replace(at, 4, UsersSlice());
    }
    return text;
}

using Files = std::map<std::string, std::string>;

// The mounts of a systemd machine on cgroup v2 alone, and of one on v1 beside v2 ("hybrid").
constexpr const char* kVersion2Mounts =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// The pids controller has a mount of its own here. The case that uses this table writes its group
// files under that mount alone, so its limit cannot have come from the cgroup2 mount.
constexpr const char* kHybridMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "40 32 0:37 / /sys/fs/cgroup/pids rw,relatime shared:9 - cgroup cgroup rw,pids\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// What every case starts from: a host with its limits readable, in no group.
Files Host() {
    // A case replaces an entry by giving the same path, and takes a file away by giving it an
    // empty text. With this pid link pid_max is expected as read; the nested case links to another
    // number.
    return {{"/proc/sys/kernel/pid_max", "32768\n"},
            {"/proc/sys/kernel/threads-max", "192689\n"},
            {"/proc/loadavg", "0.52 0.58 0.59 2/3282 29603\n"},
            {"/proc/self/ns/pid", "pid:[4026531836]"},
            {"/proc/self/cgroup", "0::/\n"},
            {"/proc/self/mountinfo", kVersion2Mounts}};
}

// A case's files, followed by what the reading must make of them. Where no group sets a limit,
// group_limit is kNoLimit and group_tasks is 0, even if some group's pids.current can be read.
struct Reading {
    const char* name;
    Files files;  // over Host()'s; "USER" in a path stands for the user's slice
    long pid_limit;
    long machine_threads;
    long group_limit;
    long group_tasks;
    long user_threads;
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const Reading& reading, std::ostream* out) { *out << reading.name; }

class ReadingOf : public ::testing::TestWithParam<Reading> {
protected:
    // Built anew for each case, so no file of one case is left for the next.
    FakeSystem system;
};

// The kernel's default pid_max on this machine: 32,768, or 1,024 per processor where that is more.
long DefaultPidMax() {
    // Up to 32 processors the first value wins: 8 of them give only 8,192. With 64 the result is
    // 65,536. A hardware_concurrency of 0, meaning unknown, also ends at 32,768.
    return std::max(32768L, 1024L * static_cast<long>(std::thread::hardware_concurrency()));
}

TEST_P(ReadingOf, TheLimitsThatBindFirst) {
    Files files = Host();
    for (const auto& [path, text] : GetParam().files) {
        // The path is expanded before it serves as the key, so that a case's text takes the place
        // of the host's for the same file. Nothing is written until the two are merged.
        files[WithUser(path)] = WithUser(text);
    }
    for (const auto& [path, text] : files) {
        FakeSystem::Write(path, text);
    }
    const ThreadIdUse use = ReadThreadIdUse();
    // Room is the limit less the count. In SmallestRoomInTheMiddle /a/b/c has 3000 - 100 = 2900
    // left, /a/b has 4000 - 2500 = 1500 and /a has 9000 - 3000 = 6000. The middle group's pair is
    // expected, although its limit is not the smallest.
    EXPECT_EQ(use.group_limit, GetParam().group_limit)
        << "the group limit must be pids.max of the group with the least room, this process's "
           "or a parent's; \"max\" or a group that cannot be read is no limit";
    EXPECT_EQ(use.group_tasks, GetParam().group_tasks) << "that group's pids.current";
    // Where the pid link is missing, the NSpid line of the status file decides. Two numbers, 21892
    // and 2, mean a nested namespace, so 4194304 is held to the default; a single number leaves it
    // as read.
    EXPECT_EQ(use.pid_limit, GetParam().pid_limit)
        << "pid_max as read, or in a nested pid namespace no more than the kernel's default";
    // No case replaces threads-max, so one value holds for all of them, also where other files
    // fail.
    EXPECT_EQ(use.machine_limit, 192689) << "threads-max must be read on its own";
    EXPECT_EQ(use.machine_threads, GetParam().machine_threads);
    // The two cases with a user's slice expect its 900, even where the slice's limit is "max" and
    // group_tasks is therefore 0.
    EXPECT_EQ(use.user_threads, GetParam().user_threads)
        << "the user's threads must be its slice's pids.current where it has one";
}

// These must equal the mount points in the tables above, or the cases' files would lie outside the
// mounted groups.
const std::string kV2 = "/sys/fs/cgroup";
const std::string kV1 = "/sys/fs/cgroup/pids";

// In ContainersOwnGroupAtTheMountsRoot the mount's root is the process's own group, so nothing of
// the group's path remains to append and its files lie directly under kV2. In
// UnreadableGroupLeavesItsParents /a/b/c lacks its count and /a/b its limit. A group needs both to
// be weighed, so /a's 2000 and 700 are expected despite the smaller 1000 below it.
// UnreadableGroupListIsNoLimit leaves a pids.max of 300 in place, which must not be used while the
// process's group is unknown.
INSTANTIATE_TEST_SUITE_P(
    ThreadIdReading, ReadingOf,
    ::testing::Values(
        Reading{"InNoGroup", {}, 32768, 3282, kNoLimit, 0, 0},
        Reading{"CgroupVersion2SessionInTheUsersSlice",
                {{"/proc/self/cgroup", "0::/user.slice/USER/session-2.scope\n"},
                 {kV2 + "/user.slice/USER/session-2.scope/pids.max", "max\n"},
                 {kV2 + "/user.slice/USER/session-2.scope/pids.current", "12\n"},
                 {kV2 + "/user.slice/USER/pids.max", "10813\n"},
                 {kV2 + "/user.slice/USER/pids.current", "900\n"},
                 {kV2 + "/user.slice/pids.max", "max\n"},
                 {kV2 + "/user.slice/pids.current", "950\n"}},
                32768,
                3282,
                10813,
                900,
                900},
        Reading{"UsersSliceWithNoLimitStillCountsTheUser",
                {{"/proc/self/cgroup", "0::/user.slice/USER/session-2.scope\n"},
                 {kV2 + "/user.slice/USER/pids.max", "max\n"},
                 {kV2 + "/user.slice/USER/pids.current", "900\n"}},
                32768,
                3282,
                kNoLimit,
                0,
                900},
        Reading{"CgroupVersion1PidsBesideVersion2",
                {{"/proc/self/mountinfo", kHybridMounts},
                 {"/proc/self/cgroup",
                  "12:pids:/system.slice/app.service\n"
                  "4:cpu,cpuacct:/system.slice\n0::/system.slice/app.service\n"},
                 {kV1 + "/system.slice/app.service/pids.max", "1500\n"},
                 {kV1 + "/system.slice/app.service/pids.current", "400\n"},
                 {kV1 + "/system.slice/pids.max", "max\n"},
                 {kV1 + "/system.slice/pids.current", "600\n"}},
                32768,
                3282,
                1500,
                400,
                0},
        Reading{"SmallestRoomInTheMiddle",
                {{"/proc/self/cgroup", "0::/a/b/c\n"},
                 {kV2 + "/a/b/c/pids.max", "3000\n"},
                 {kV2 + "/a/b/c/pids.current", "100\n"},
                 {kV2 + "/a/b/pids.max", "4000\n"},
                 {kV2 + "/a/b/pids.current", "2500\n"},
                 {kV2 + "/a/pids.max", "9000\n"},
                 {kV2 + "/a/pids.current", "3000\n"}},
                32768,
                3282,
                4000,
                2500,
                0},
        Reading{"MaxIsNoLimit",
                {{"/proc/self/cgroup", "0::/a/b\n"},
                 {kV2 + "/a/b/pids.max", "max\n"},
                 {kV2 + "/a/b/pids.current", "100\n"},
                 {kV2 + "/a/pids.max", "max\n"},
                 {kV2 + "/a/pids.current", "3000\n"}},
                32768,
                3282,
                kNoLimit,
                0,
                0},
        Reading{"ContainersOwnGroupAtTheMountsRoot",
                {{"/proc/self/mountinfo",
                  "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                 {"/proc/self/cgroup", "0::/docker/abc\n"},
                 {kV2 + "/pids.max", "300\n"},
                 {kV2 + "/pids.current", "20\n"}},
                32768,
                3282,
                300,
                20,
                0},
        Reading{"UnreadableGroupLeavesItsParents",
                {{"/proc/self/cgroup", "0::/a/b/c\n"},
                 {kV2 + "/a/b/c/pids.max", "1000\n"},
                 {kV2 + "/a/b/c/pids.current", kUnreadable},
                 {kV2 + "/a/b/pids.max", kUnreadable},
                 {kV2 + "/a/b/pids.current", "10\n"},
                 {kV2 + "/a/pids.max", "2000\n"},
                 {kV2 + "/a/pids.current", "700\n"}},
                32768,
                3282,
                2000,
                700,
                0},
        Reading{"UnreadableGroupListIsNoLimit",
                {{"/proc/self/cgroup", ""}, {kV2 + "/pids.max", "300\n"}},
                32768,
                3282,
                kNoLimit,
                0,
                0},
        // With no count of the machine's threads, this process's own workers: none here.
        Reading{"UnreadableLoadAverageLeavesPidMax",
                {{"/proc/loadavg", kUnreadable}},
                32768,
                0,
                kNoLimit,
                0,
                0},
        Reading{
            "NestedPidNamespace",
            {{"/proc/self/ns/pid", "pid:[4026532175]"}, {"/proc/sys/kernel/pid_max", "4194304\n"}},
            DefaultPidMax(),
            3282,
            kNoLimit,
            0,
            0},
        Reading{"NestedPidNamespaceByItsPids",
                {{"/proc/self/ns/pid", ""},
                 {"/proc/self/status", "Name:\tthreadtest\nNSpid:\t21892\t2\nNSsid:\t1\n"},
                 {"/proc/sys/kernel/pid_max", "4194304\n"}},
                DefaultPidMax(),
                3282,
                kNoLimit,
                0,
                0},
        Reading{"InitialPidNamespaceByItsPids",
                {{"/proc/self/ns/pid", ""},
                 {"/proc/self/status", "Name:\tthreadtest\nNSpid:\t21892\nNSsid:\t1\n"},
                 {"/proc/sys/kernel/pid_max", "4194304\n"}},
                4194304,
                3282,
                kNoLimit,
                0,
                0}),
    [](const ::testing::TestParamInfo<Reading>& reading) {
        // gtest builds the test's name from this, so each name must be unique and free of spaces
        // and punctuation.
        return std::string(reading.param.name);
    });

// A reading that failed is tried again, at most about once a second.
TEST(ThreadIdReading, AFailedReadingIsTriedAgainASecondLater) {
    const FakeSystem system;
    Files files = Host();
    files["/proc/self/cgroup"] = "0::/a\n";
    files[kV2 + "/a/pids.max"] = "1500\n";
    files[kV2 + "/a/pids.current"] = "600\n";
    // Two kinds of failure are set up: these three paths cannot be opened at all, while
    // /proc/loadavg opens and then fails to be read.
    for (const auto& path :
         {"/proc/sys/kernel/pid_max", "/proc/self/cgroup", "/proc/self/ns/pid"}) {
        FakeSystem::Write(path, "");
    }
    FakeSystem::Write("/proc/loadavg", kUnreadable);
    // The clock still stands at 0 s, so this failed reading starts the wait of one second.
    ASSERT_EQ(ReadThreadIdUse().pid_limit, kNoLimit);
    EXPECT_EQ(ReadThreadIdUse().group_limit, kNoLimit);

    FakeSystem::now = 500ms;
    // Every file is good from here on, so a reading that still finds no limit shows that the files
    // were not tried again.
    for (const auto& [path, text] : files) {
        FakeSystem::Write(path, text);
    }
    EXPECT_EQ(ReadThreadIdUse().pid_limit, kNoLimit)
        << "a failed reading must not be tried again at every press";
    // Exactly one second after the failure at 0 s is late enough. The call at 500 ms must not have
    // restarted the wait, or the next try would come only at 1.5 s.
    FakeSystem::now = 1s;
    const ThreadIdUse use = ReadThreadIdUse();
    EXPECT_EQ(use.pid_limit, 32768) << "a file that could not be opened must be tried again";
    EXPECT_EQ(use.machine_threads, 3282) << "a file that could not be read must be tried again";
    EXPECT_EQ(use.group_limit, 1500) << "a group list that could not be read must be tried again";

    // A group's limit, read once a second.
    FakeSystem::Write(kV2 + "/a/pids.max", "1200\n");
    FakeSystem::Write(kV2 + "/a/pids.current", "700\n");
    // The limit was last read at 1 s and is due again now, so one reading at this time must bring
    // both the new count and the new limit.
    FakeSystem::now = 2s;
    EXPECT_EQ(ReadThreadIdUse().group_tasks, 700) << "a group's count must be read at every press";
    EXPECT_EQ(ReadThreadIdUse().group_limit, 1200) << "a group's limit must be read again";
}
#endif

}  // namespace
}  // namespace pipeline
