#pragma once

namespace pipeline {

// Reseeds the generator from the clock, sets the run flag, installs a new empty list and
// launches a consumer and the "test1" and "test2" producers, in that order. Returns at once.
// A launch that fails is passed over silently; the remaining ones are still made.
void StartCommand();

}  // namespace pipeline
