#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/form1.h"

class QLabel;

namespace bench {

class EventTally;

// The program's window as its entry builds it: identity applied, the form made and shown.
// Needs the application object. Presses go through the real start button.
class ProgramWindow {
public:
    ProgramWindow();

    QLabel& Label() const { return *label_; }

    // Presses start presses times, one pass of the event loop after each, as clicks come.
    void Press(int presses);

private:
    std::unique_ptr<app::TForm1> form_;
    QLabel* label_ = nullptr;
};

// Runs this thread's event loop for duration; tally, if given, leaves out the timer that ends it.
void RunEventLoopFor(std::chrono::milliseconds duration, EventTally* tally = nullptr);

// Arguments for the application object of a phase. With no X display named, the offscreen
// platform, which needs no display and paints into memory within the process, so that the
// painting is counted with it; with one, the xcb platform on that display, as the program
// runs on X11. They must outlive the application object.
class PlatformArguments {
public:
    explicit PlatformArguments(const std::string& x_display = "");
    PlatformArguments(const PlatformArguments&) = delete;
    PlatformArguments& operator=(const PlatformArguments&) = delete;

    int& Argc() { return argc_; }
    char** Argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

}  // namespace bench
