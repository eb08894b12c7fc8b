#pragma once

namespace pipeline {

using ThreadEntry = void (*)();

// Starts entry on a new detached thread of the default stack size, at the workers' priority,
// through system_calls.launch. Throws std::system_error when the thread cannot be created.
void LaunchDetached(ThreadEntry entry);

// The threads LaunchDetached has started so far in this process, as far as the launcher in place
// says so by returning; they never end.
long WorkersLaunched();

}  // namespace pipeline
