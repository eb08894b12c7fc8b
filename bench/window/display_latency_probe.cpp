#include "bench/window/display_latency_probe.h"

#include <QLabel>
#include <QLatin1String>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace bench {

namespace {

bool Same(const std::string& text, const QString& label_text) {
    return label_text == QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DisplayLatencyProbe::DisplayLatencyProbe(QLabel& label) : label_(label), display_(label) {
    // In place of the display just made, which goes on doing the work.
    pipeline::AttachCountDisplay(*this);
    latencies_ms_.reserve(std::size_t{1} << 20);
}

DisplayLatencyProbe::~DisplayLatencyProbe() { pipeline::DetachCountDisplay(*this); }

void DisplayLatencyProbe::Show(std::string text) {
    const Waiting show{Clock::now(), text};
    display_.Show(std::move(text));
    // Consumers show at once, so a check may come after a later Show's; its Show then waits
    // as one the display holds back does.
    QMetaObject::invokeMethod(
        &label_, [this, show] { Check(show); }, Qt::QueuedConnection);
}

void DisplayLatencyProbe::Check(const Waiting& show) {
    unresolved_.push_back(show);
    if (Same(show.text, label_.text())) {
        Resolve(unresolved_.size());
    }
}

void DisplayLatencyProbe::LookAtLabel() {
    QString text = label_.text();
    if (text == last_seen_) {
        return;
    }
    last_seen_ = text;
    if (unresolved_.empty()) {
        return;
    }
    // The label changed since the last look: to the text of the newest waiting Show that has
    // it, which is shown with all before it; a text none of them has is a later Show's, whose
    // check is still to come, so all of them are.
    std::size_t shown = unresolved_.size();
    const auto found = std::find_if(unresolved_.rbegin(), unresolved_.rend(),
                                    [&text](const Waiting& show) { return Same(show.text, text); });
    if (found != unresolved_.rend()) {
        shown = static_cast<std::size_t>(unresolved_.rend() - found);
    }
    Resolve(shown);
}

void DisplayLatencyProbe::Resolve(std::size_t count) {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        latencies_ms_.push_back(
            std::chrono::duration<double, std::milli>(now - unresolved_[i].started).count());
    }
    unresolved_.erase(unresolved_.begin(), unresolved_.begin() + static_cast<long>(count));
}

}  // namespace bench
