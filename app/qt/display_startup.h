#pragma once

#include <string>

namespace app {

// Looks after the window system's start-up, which runs inside the application object's
// constructor. Where no display can be opened, Qt would print a page of messages and abort;
// instead the program says so in one line on stderr and exits with EXIT_FAILURE. The messages
// of a start-up that succeeds are held back until Done and then passed on unchanged.
// One at a time: it takes over the process's message handler while it watches.
class DisplayStartup {
public:
    // program: the program's path as started (argv[0]); the line on stderr begins with its
    // file name.
    explicit DisplayStartup(const char* program);
    DisplayStartup(const DisplayStartup&) = delete;
    DisplayStartup& operator=(const DisplayStartup&) = delete;
    ~DisplayStartup();

    // The application object exists: messages go where they went before, those held back first.
    void Done();

private:
    bool watching_ = true;
};

}  // namespace app
