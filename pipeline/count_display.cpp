#include "pipeline/count_display.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace pipeline {
namespace {

struct DisplaySlot {
    // Held by one attaching or detaching at a time, across its wait, so that the Shows in
    // flight are always into the display attached last.
    std::mutex changing;
    // Held only to enter and leave a Show, never across it, so that consumers show at once.
    std::mutex lock;
    std::condition_variable drained;   // in_flight fell to 0 while closed
    CountDisplay* attached = nullptr;  // guarded by lock; null closes the slot to new Shows
    int in_flight = 0;                 // guarded by lock
};

DisplaySlot& Slot() {
    // Consumers show counts until the process ends, so this must outlive static destruction.
    static auto& slot = *new DisplaySlot;
    return slot;
}

// Closes the slot to new Shows and waits for those in flight; waits on no Show that enters later,
// since none can.
void CloseAndDrain(DisplaySlot& slot, std::unique_lock<std::mutex>& lock) {
    slot.attached = nullptr;
    slot.drained.wait(lock, [&] { return slot.in_flight == 0; });
}

// Counts a Show that entered the slot out of it again, on whichever way it leaves.
class ShowInFlight {
public:
    explicit ShowInFlight(DisplaySlot& slot) : slot_(slot) {}
    ShowInFlight(const ShowInFlight&) = delete;
    ShowInFlight& operator=(const ShowInFlight&) = delete;
    ~ShowInFlight() {
        std::lock_guard lock(slot_.lock);
        if (--slot_.in_flight == 0 && slot_.attached == nullptr) {
            slot_.drained.notify_all();
        }
    }

private:
    DisplaySlot& slot_;
};

}  // namespace

void AttachCountDisplay(CountDisplay& display) {
    auto& slot = Slot();
    std::lock_guard changing(slot.changing);
    std::unique_lock lock(slot.lock);
    CloseAndDrain(slot, lock);
    slot.attached = &display;
}

void DetachCountDisplay(CountDisplay& display) {
    auto& slot = Slot();
    std::lock_guard changing(slot.changing);
    std::unique_lock lock(slot.lock);
    if (slot.attached == &display) {
        CloseAndDrain(slot, lock);
    }
}

void ShowCount(std::string text) {
    auto& slot = Slot();
    CountDisplay* display = nullptr;
    {
        std::lock_guard lock(slot.lock);
        if (slot.attached == nullptr) {
            return;
        }
        display = slot.attached;
        ++slot.in_flight;
    }
    const ShowInFlight leaving(slot);  // an exception too leaves Show, and detaching waits for it
    display->Show(std::move(text));
}

}  // namespace pipeline
