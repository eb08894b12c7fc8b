#include "app/label_display.h"

#include <QLabel>
#include <QMetaObject>
#include <QString>

namespace app {

LabelDisplay::LabelDisplay(QLabel& label) : label_(label) { pipeline::AttachCountDisplay(*this); }

// Waits for a Show in flight; none starts afterwards.
LabelDisplay::~LabelDisplay() { pipeline::DetachCountDisplay(*this); }

void LabelDisplay::Show(std::string text) {
    // The label is the call's context: a call still queued when the label is destroyed goes
    // with it, unrun.
    QMetaObject::invokeMethod(
        &label_, [label = &label_, text = QString::fromStdString(text)] { label->setText(text); },
        Qt::QueuedConnection);
}

}  // namespace app
