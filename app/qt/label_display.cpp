#include "app/qt/label_display.h"

#include <QLabel>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <cmath>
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

// Repaints the label at most about once a frame of its screen, while its text follows every
// change at once. A text applied after a quiet frame is painted at once; those that follow
// within the frame are applied with the label's updates held, and the frame's end repaints it
// with the newest. The label's child: it sees a frame out even when the display goes first, and
// goes with the label.
class LabelDisplay::FramePacer final : public QObject {
public:
    explicit FramePacer(QLabel& label) : QObject(&label), label_(label) {
        frame_.setSingleShot(true);
        connect(&frame_, &QTimer::timeout, this, &FramePacer::EndFrame);
    }

    void Apply(const QString& text) {
        if (!frame_.isActive()) {
            label_.setText(text);
            // Painted now, not when the window gets round to it: a paint still pending when the
            // updates are held would be skipped, leaving the label blank until the frame ends.
            label_.repaint();
            StartFrame();
            return;
        }
        if (!held_ && label_.updatesEnabled()) {
            label_.setUpdatesEnabled(false);
            held_ = true;
        }
        label_.setText(text);
    }

private:
    static constexpr int kFallbackFrameMs = 16;

    void StartFrame() {
        const QScreen* screen = label_.screen();
        const qreal rate = screen != nullptr ? screen->refreshRate() : 0;
        frame_.start(rate >= 1 ? static_cast<int>(std::ceil(1000 / rate)) : kFallbackFrameMs);
    }

    void EndFrame() {
        if (held_) {
            held_ = false;
            // Repaints the whole label; the next change waits for another frame.
            label_.setUpdatesEnabled(true);
            StartFrame();
        }
    }

    QLabel& label_;
    QTimer frame_;
    bool held_ = false;  // the updates are held by this pacer
};

LabelDisplay::LabelDisplay(QLabel& label) : newest_(std::make_shared<NewestText>()) {
    // The call that takes the text is a queued connection made here, before any worker can
    // reach this display, so that a worker writes nothing of it but the slot, which the lock
    // guards; a functor posted from the worker would be handed over by Qt's queue alone, which
    // the thread sanitizer cannot see.
    // The label is the context: calls still queued when it goes are dropped with it, unrun. The
    // call shares the slot and holds nothing of this display, which may be gone when it runs;
    // the pacer is the label's child, there as long as the label is.
    auto* pacer = new FramePacer(label);
    connect(
        this, &LabelDisplay::TextWaiting, &label,
        [pacer, newest = newest_] {
            if (auto taken = newest->Take()) {
                // QLabel tells accessibility clients that its name changed.
                pacer->Apply(QString::fromStdString(*taken));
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
