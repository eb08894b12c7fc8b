#include "pipeline/count_display.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace pipeline {
namespace {

struct DisplaySlot {
    // Held across Show so that detaching waits for every Show in flight; shared, so that
    // consumers show at once. Held whole, it queued thousands of consumers behind one that
    // waited inside Show for the display's own lock.
    std::shared_mutex lock;
    CountDisplay* attached = nullptr;  // guarded by lock
};

DisplaySlot& Slot() {
    // Consumers show counts until the process ends, so this must outlive static destruction.
    static auto& slot = *new DisplaySlot;
    return slot;
}

}  // namespace

void AttachCountDisplay(CountDisplay& display) {
    auto& slot = Slot();
    std::lock_guard lock(slot.lock);
    slot.attached = &display;
}

void DetachCountDisplay(CountDisplay& display) {
    auto& slot = Slot();
    std::lock_guard lock(slot.lock);
    if (slot.attached == &display) {
        slot.attached = nullptr;
    }
}

void ShowCount(std::string text) {
    auto& slot = Slot();
    std::shared_lock lock(slot.lock);
    if (slot.attached != nullptr) {
        slot.attached->Show(std::move(text));
    }
}

}  // namespace pipeline
