#pragma once

namespace pipeline {

// Reseeds the generator from the clock, sets the run flag, installs a new empty list and
// launches a consumer and the "test1" and "test2" producers, in that order. Returns at once.
// A launch that fails, or that would leave the machine fewer thread ids than its reserve
// (ThreadsToSpare), is passed over silently; the remaining ones are still tried.
void StartCommand();

}  // namespace pipeline
