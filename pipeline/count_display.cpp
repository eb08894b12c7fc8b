#include "pipeline/count_display.h"

#include <mutex>
#include <utility>

namespace pipeline {
namespace {

struct DisplaySlot {
    // Held across Show so that detaching waits for a Show in flight. Show only hands the
    // text over, so consumers wait on each other for moments at most.
    std::mutex lock;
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
    std::lock_guard lock(slot.lock);
    if (slot.attached != nullptr) {
        slot.attached->Show(std::move(text));
    }
}

}  // namespace pipeline
