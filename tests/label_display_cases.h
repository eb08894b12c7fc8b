#pragma once

// The label display's pacing as a table of scripted cases, shared by every front end's test of
// its display: each plays the scripts on its own display, on a clock of the test's own, with its
// own frame's timer, and all of them must agree.
//
// A script's steps, separated by spaces: a text is handed over on a worker's thread; "." lets the
// label's thread run what was posted to it; "+" lets a frame pass with its timer late; "|" lets a
// frame pass and its timer fire, and fails the case when no frame is open.

namespace label_display {

struct Case {
    const char* label;
    const char* script;
    // What each "." and "|" changed the label to, separated by spaces: "-" for nothing, "a+b"
    // for two changes.
    const char* changes;
    int calls;        // wake-ups the label's thread ran, frames' ends apart
    bool frame_open;  // at the end, the frame's timer runs
};

inline constexpr Case kCases[] = {
    {"a lone text is applied at once", "7 .", "7", 1, true},
    {"a burst within a frame costs one call, its end applies the newest", "3 . 2 1 0 . |", "3 - 0",
     1, true},
    {"a burst before the call lands as its newest", "3 2 1 .", "1", 1, true},
    {"texts that keep coming change the label once a frame, the last included", "9 . 8 | 7 | 6 | |",
     "9 8 7 6 -", 1, false},
    {"a quiet frame closes and keeps no timer running", "7 . |", "7 -", 1, false},
    {"after a quiet frame the next text is applied at once", "5 . | 4 .", "5 - 4", 2, true},
    {"a text a frame after the last change is applied at once, the timer late", "5 . + 4 . |",
     "5 4 -", 2, false},
};

}  // namespace label_display
