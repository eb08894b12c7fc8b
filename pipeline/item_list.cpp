#include "pipeline/item_list.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace pipeline {
namespace {

// On a line of its own: each operation then brings the lock and the list's state to its
// processor in one transfer, and shares the line with nothing else that workers write.
struct alignas(64) SharedList {
    std::mutex ListLock;
    ItemList current;  // guarded by ListLock, and so is replacing it
};
// glibc's mutex takes 40 bytes and the ring 24: no room to spare.
static_assert(sizeof(SharedList) == 64, "the list and its lock no longer fit one cache line");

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
    return shared.current.Size();
}

void Append(std::string text) {
    auto& shared = Shared();
    std::lock_guard lock(shared.ListLock);
    shared.current.PushBack(std::move(text));
}

bool RemoveFirst() {
    auto& shared = Shared();
    std::string removed;  // freed after the lock is released
    {
        std::lock_guard lock(shared.ListLock);
        if (shared.current.Size() == 0) {
            return false;
        }
        removed = shared.current.PopFront();
    }
    return true;
}

void ReplaceWithEmpty() {
    auto& shared = Shared();
    ItemList previous;  // discarded after the lock is released
    {
        std::lock_guard lock(shared.ListLock);
        previous.Swap(shared.current);
    }
}

std::vector<std::string> Snapshot() {
    auto& shared = Shared();
    std::lock_guard lock(shared.ListLock);
    std::vector<std::string> items;
    items.reserve(shared.current.Size());
    for (std::size_t i = 0; i < shared.current.Size(); ++i) {
        items.push_back(shared.current[i]);
    }
    return items;
}

void SetRunFlag() { RunFlag.store(true); }

bool ReadRunFlag() { return RunFlag.load(); }

}  // namespace pipeline
