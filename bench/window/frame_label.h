#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace bench {

// A bare label of the window's size and place, alone in a shown window, whose text changes once
// a frame of its screen: what Qt itself needs of the UI thread to show a count that changes at
// the screen's rate, with nothing of the program's.
class FrameLabel {
public:
    FrameLabel();

    int Changes() const { return changes_; }

private:
    QWidget window_;
    QLabel* label_;
    QTimer frame_;
    int changes_ = 0;
};

}  // namespace bench
