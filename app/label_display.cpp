#include "app/label_display.h"

#include <QLabel>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

namespace app {

// The newest text handed over and not yet taken by the label's thread. A text waits here
// exactly while a call to take it is queued: each call finds one, and a burst of texts costs
// the label's thread a single call.
class LabelDisplay::NewestText {
public:
    // Leaves text as the newest; true when no call to take it is queued yet.
    bool Put(std::string text) {
        std::lock_guard lock(mutex_);
        const bool call_queued = text_.has_value();
        text_ = std::move(text);
        return !call_queued;
    }

    std::optional<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;  // guarded by mutex_
};

LabelDisplay::LabelDisplay(QLabel& label) : newest_(std::make_shared<NewestText>()) {
    // The call that takes the text is a queued connection made here, before any worker can
    // reach this display, so that a worker writes nothing of it but the slot, which the lock
    // guards; a functor posted from the worker would be handed over by Qt's queue alone, which
    // the thread sanitizer cannot see.
    // The label is the context: calls still queued when it goes are dropped with it, unrun. The
    // call shares the slot and holds nothing of this display, which may be gone when it runs.
    connect(
        this, &LabelDisplay::TextWaiting, &label,
        [&label, newest = newest_] {
            if (auto taken = newest->Take()) {
                // QLabel tells accessibility clients that its name changed.
                label.setText(QString::fromStdString(*taken));
            }
        },
        Qt::QueuedConnection);
    pipeline::AttachCountDisplay(*this);
}

// Waits for a Show in flight; none starts afterwards.
LabelDisplay::~LabelDisplay() { pipeline::DetachCountDisplay(*this); }

void LabelDisplay::Show(std::string text) {
    if (newest_->Put(std::move(text))) {
        emit TextWaiting(QPrivateSignal());
    }
}

}  // namespace app
