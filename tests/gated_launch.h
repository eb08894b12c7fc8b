#pragma once

// A launch function whose threads stand in for workers and wait at a gate that the test opens,
// shared by every front end's test of two quick presses: a press that waited for what it launched
// would leave them to give up at the gate's deadline.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pipeline/launch.h"

namespace gated_launch {

struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int launched = 0;  // guarded by lock, as are the three below
    bool open = false;
    int let_through = 0;
    int gave_up = 0;
};

// Never destroyed: the detached threads may outlive a test.
inline Gate& TheGate() {
    static auto* gate = new Gate;
    return *gate;
}

// Starts a thread that waits at the gate for 10 s at most, then gives up and opens it itself.
inline void Launch(pipeline::ThreadEntry /*entry*/) {
    Gate& gate = TheGate();
    {
        std::lock_guard lock(gate.lock);
        ++gate.launched;
    }
    std::thread([&gate] {
        std::unique_lock lock(gate.lock);
        if (gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.open; })) {
            ++gate.let_through;
        } else {
            ++gate.gave_up;
            gate.open = true;
        }
        gate.changed.notify_all();
    }).detach();
}

// Opens the gate and waits, up to 30 s, for every thread launched to pass it or give up: false
// when some are still waiting.
inline bool OpenAndWaitForAll() {
    Gate& gate = TheGate();
    std::unique_lock lock(gate.lock);
    gate.open = true;
    gate.changed.notify_all();
    return gate.changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return gate.let_through + gate.gave_up == gate.launched; });
}

}  // namespace gated_launch
