/*
 * Makes a directory in a cgroup hierarchy and works it through its control files. A constructor
 * that fails does not throw: it leaves directory_ empty and the reason in why_, so check Made()
 * before SetMax, Current or Enter, which build their paths from directory_. Destroy a nested group
 * before its parent, whose rmdir fails while a child group exists.
 */
#include "pids_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Compares whole words, split at whitespace; a file that cannot be opened holds none.
bool Has(const fs::path& file, const std::string& word) {
    std::ifstream in(file);
    for (std::string item; in >> item;) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

// The root of a hierarchy where the pids controller counts a new group's tasks: cgroup v2's
// where it offers the controller to its children, or v1's pids hierarchy; empty where none is.
std::string PidsRoot() {
    for (const char* v2 : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        const fs::path root(v2);
        if (Has(root / "cgroup.controllers", "pids")) {
            std::ofstream(root / "cgroup.subtree_control") << "+pids";
            // The write above goes unchecked, so reading the file back decides whether the
            // controller is on.
            if (Has(root / "cgroup.subtree_control", "pids")) {
                return root;
            }
        }
    }
    const fs::path v1("/sys/fs/cgroup/pids");
    return fs::exists(v1 / "tasks") ? v1.string() : std::string();
}

void WriteTo(const std::string& file, const std::string& text) {
    std::ofstream out(file);
    // Without the flush, a write the kernel refuses would fail only in the destructor, after the
    // test below.
    out << text << std::flush;
    if (!out) {
        throw std::runtime_error("could not write " + text + " to " + file);
    }
}

}  // namespace

PidsGroup::PidsGroup(const std::string& name) {
    if (geteuid() != 0) {
        why_ = "making a control group needs root";
        return;
    }
    const std::string root = PidsRoot();
    if (root.empty()) {
        why_ = "no pids controller: neither cgroup v2 offers it nor is v1's pids hierarchy mounted";
        return;
    }
    // The process id keeps test processes running at once from colliding in mkdir.
    const std::string directory = root + "/" + name + "-" + std::to_string(getpid());
    if (mkdir(directory.c_str(), 0755) != 0) {
        why_ = "could not make " + directory + ": " + std::generic_category().message(errno);
        return;
    }
    directory_ = directory;
    parent_ = root;
}

PidsGroup::PidsGroup(const PidsGroup& parent, const std::string& name) {
    why_ = parent.why_;
    if (parent.Made()) {
        directory_ = parent.directory_ + "/" + name;
        if (mkdir(directory_.c_str(), 0755) != 0) {
            why_ = "could not make " + directory_ + ": " + std::generic_category().message(errno);
            // Keeps Made() false, so the destructor leaves alone a directory this object did not
            // make.
            directory_.clear();
        }
        parent_ = parent.parent_;
    }
}

PidsGroup::~PidsGroup() {
    if (!Made()) {
        return;
    }
    // A group with processes in it cannot be removed: this one's go back to the root. Processes
    // that ended may take moments to leave it.
    std::ifstream procs(directory_ + "/cgroup.procs");
    // The kernel takes one pid per write, hence a fresh stream for each.
    for (std::string pid; procs >> pid;) {
        std::ofstream(parent_ + "/cgroup.procs") << pid << std::flush;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only EBUSY is worth waiting out; after 10 s the group is left behind.
    while (rmdir(directory_.c_str()) != 0 && errno == EBUSY &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PidsGroup::SetMax(long max) const { WriteTo(directory_ + "/pids.max", std::to_string(max)); }

long PidsGroup::Current() const {
    // Stays -1 if the file cannot be opened.
    long current = -1;
    std::ifstream(directory_ + "/pids.current") >> current;
    if (current < 0) {
        throw std::runtime_error("could not read " + directory_ + "/pids.current");
    }
    return current;
}

// The kernel reads 0 as the writing process itself.
void PidsGroup::Enter() const { WriteTo(directory_ + "/cgroup.procs", "0"); }
