#pragma once

namespace pipeline {

// Runs on the consumer's thread between its check that the list is not empty and the fresh
// count it shows. Does nothing; the seam lets a test change the list at that moment, which
// otherwise only a race between threads can do.
void BetweenCounts();

using BetweenCountsFunction = void (*)();

// Puts function in place of doing nothing; nullptr restores nothing.
void SetBetweenCountsFunction(BetweenCountsFunction function);

}  // namespace pipeline
