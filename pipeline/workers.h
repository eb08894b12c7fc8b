#pragma once

#include <string_view>

namespace pipeline {

// While the run flag is set: pause 50 to 149 ms at random, then append text to the current list.
void Producer(std::string_view text);

// The two producer thread procedures, each with its text fixed in it: "test1" and "test2".
void Producer1();
void Producer2();

// Never returns. Every 300 ms drains the current list from its front, one item per 25 ms,
// showing the count, read afresh, before each removal.
[[noreturn]] void Consumer();

}  // namespace pipeline
