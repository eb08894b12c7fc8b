#pragma once

#include <chrono>
#include <memory>

#include "app/qt/form1.h"

class QLabel;

namespace bench {

// The program's window as its entry builds it: identity applied, the form made and shown.
// Needs the application object. Presses go through the real start button.
class ProgramWindow {
public:
    ProgramWindow();

    QLabel& Label() const;

    // Presses start presses times, one pass of the event loop after each, as clicks come.
    void Press(int presses);

    // Closes the window as its title bar's close button does, which ends the event loop.
    void Close();

private:
    std::unique_ptr<app::TForm1> form_;
};

// Runs this thread's event loop for duration.
void RunEventLoopFor(std::chrono::milliseconds duration);

}  // namespace bench
