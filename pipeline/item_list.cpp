#include "pipeline/item_list.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace pipeline {
namespace {

struct SharedList {
    std::mutex ListLock;
    ItemList current;  // guarded by ListLock, and so is replacing it
};

SharedList& Shared() {
    // Detached workers run until the process ends, so this must outlive static destruction.
    static auto& shared = *new SharedList;
    return shared;
}

// Constant-initialised and trivially destroyed, so it is safe to read to the very end.
std::atomic<bool> RunFlag{false};

}  // namespace

std::size_t Count() {
    auto& shared = Shared();
    std::lock_guard lock(shared.ListLock);
    return shared.current.size();
}

void Append(std::string text) {
    auto& shared = Shared();
    std::lock_guard lock(shared.ListLock);
    shared.current.push_back(std::move(text));
}

bool RemoveFirst() {
    auto& shared = Shared();
    std::string removed;  // freed after the lock is released
    {
        std::lock_guard lock(shared.ListLock);
        if (shared.current.empty()) {
            return false;
        }
        removed = std::move(shared.current.front());
        shared.current.pop_front();
    }
    return true;
}

void ReplaceWithEmpty() {
    auto& shared = Shared();
    ItemList previous;  // discarded after the lock is released
    {
        std::lock_guard lock(shared.ListLock);
        previous.swap(shared.current);
    }
}

std::vector<std::string> Snapshot() {
    auto& shared = Shared();
    std::lock_guard lock(shared.ListLock);
    return {shared.current.begin(), shared.current.end()};
}

void SetRunFlag() { RunFlag.store(true); }

bool ReadRunFlag() { return RunFlag.load(); }

}  // namespace pipeline
