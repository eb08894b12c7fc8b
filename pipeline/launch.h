#pragma once

namespace pipeline {

using ThreadEntry = void (*)();

// Starts entry on a new detached thread of the default stack size, at the workers' priority.
// Throws std::system_error when the thread cannot be created.
void LaunchDetached(ThreadEntry entry);

// The threads LaunchDetached has started so far in this process; they never end.
long WorkersLaunched();

using LaunchFunction = void (*)(ThreadEntry);

// Puts another launcher in place of the real one (tests make launches fail with it);
// nullptr restores the real one.
void SetLaunchFunction(LaunchFunction function);

}  // namespace pipeline
