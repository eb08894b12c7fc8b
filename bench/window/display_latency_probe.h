#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/qt/label_display.h"
#include "pipeline/count_display.h"

class QLabel;

namespace bench {

// Stands between the consumers and the window's own display, a LabelDisplay on the window's
// label, from its making on, and passes every Show on to it unchanged. It also marks when each Show
// began and, once the display's own hand-over has been made, posts a check to the label's thread.
// Queued behind the hand-over, the check runs once the UI thread has handled it; if the label then
// holds that Show's text, the Show and every earlier one still waiting count as shown at that
// moment. A Show whose text is not there yet (a later Show's is, or the display holds it back)
// waits for the first later check that finds its own text, or for LookAtLabel to see the label
// change to its text or to a later Show's.
class DisplayLatencyProbe final : public pipeline::CountDisplay {
public:
    explicit DisplayLatencyProbe(QLabel& label);
    ~DisplayLatencyProbe() override;

    // Any thread: passes text on, and posts a check after it.
    void Show(std::string text) override;

    // The UI thread, after each event it handles, so that a display which applies texts other
    // than in the hand-over's own call is timed too.
    void LookAtLabel();

    // The UI thread. Each Show's milliseconds from its start to being shown.
    const std::vector<double>& LatenciesMs() const { return latencies_ms_; }
    // Shows not shown yet.
    std::size_t Unresolved() const { return unresolved_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Clock::time_point started;
        // A count's few digits, copied without allocating.
        std::string text;
    };

    void Check(const Waiting& show);
    // The first count Shows waiting are shown now.
    void Resolve(std::size_t count);

    QLabel& label_;
    app::LabelDisplay display_;

    // The UI thread's alone.
    std::deque<Waiting> unresolved_;
    QString last_seen_;
    std::vector<double> latencies_ms_;
};

}  // namespace bench
