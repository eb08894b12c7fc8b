#include "bench/window/window_phases.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/qt/form1.h"
#include "app/qt/identity.h"
#include "app/qt/label_display.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"
#include "bench/support/sleeper_floor.h"
#include "bench/window/display_latency_probe.h"
#include "bench/window/shown_timer.h"
#include "pipeline/item_list.h"
#include "pipeline/thread_priority.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The name of the benchmark's own objects (its timers), whose events are not the program's.
constexpr char kBenchObject[] = "bench";

// Before the application object reads them: the platform, a runtime directory, and a command
// line of its name alone. Without a runtime directory Qt makes one of its own in the temporary
// directory, with a warning that would stand among the figures; one named, it makes silently.
int& OffscreenArgc() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR",
                QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(geteuid()));
    }
    static int argc = 1;
    return argc;
}

char** Argv() {
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    return argv;
}

bool IsHandOver(const QObject* receiver, const QEvent* event) {
    const auto type = event->type();
    return (type == QEvent::MetaCall || type == QEvent::Timer || type == QEvent::ZeroTimerEvent) &&
           receiver->objectName() != QLatin1String(kBenchObject);
}

// The application object of a window phase, on the offscreen platform, which needs no display
// and paints into memory within the process, so that the painting is counted with it.
// While tallying, it sums the wall time the UI thread spends in the events that carry the
// hand-over, queued calls (a text from a worker) and timer events (a frame's end), and counts
// them, leaving out those to objects named kBenchObject. After each event it delivers on its own
// thread and that no other delivery there encloses, it calls the observer, on that thread.
class ObservedApplication final : public QApplication {
public:
    ObservedApplication() : QApplication(OffscreenArgc(), Argv()) {}

    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void Tally(bool on) { tallying_ = on; }
    double HandOverSeconds() const { return hand_over_seconds_; }
    long HandOverEvents() const { return hand_over_events_; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        const bool outermost = depth_ == 0;
        const bool tallied = outermost && tallying_ && IsHandOver(receiver, event);
        const auto start = tallied ? Clock::now() : Clock::time_point{};
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (tallied) {
            hand_over_seconds_ += std::chrono::duration<double>(Clock::now() - start).count();
            ++hand_over_events_;
        }
        if (outermost && observer_) {
            observer_();
        }
        return handled;
    }

private:
    std::function<void()> observer_;
    int depth_ = 0;
    bool tallying_ = false;
    double hand_over_seconds_ = 0;
    long hand_over_events_ = 0;
};

// Past the launches and every consumer's first 300 ms pause.
constexpr auto kSettle = 1s;
constexpr auto kSettleManyPresses = 2s;
// While samples are short, the loop runs on in steps of this, up to kMostStretch durations.
constexpr auto kStretchStep = 250ms;
constexpr int kMostStretch = 6;

constexpr auto kMinute = 60s;
constexpr auto kLookEvery = 100ms;
constexpr double kMostGrowthPercent = 5;

// The longest the list can get with presses consumers and twice as many producers: what the
// producers can append at their fastest (one item each per 50 ms) in the 325 ms a consumer
// can spend away from the list (its 300 ms pause and one 25 ms pause), that is 7 each. Once
// every consumer is draining, they take out one item each per 25 ms, as fast as twice as many
// producers can put in at their fastest, and twice as fast as they do on average.
long ListLengthBound(int presses) {
    constexpr long kItemsPerProducer = (300 + 25) / 50 + 1;
    return 2L * presses * kItemsPerProducer;
}

// The program's window as its entry builds it, identity applied before the form, with its start
// button pressed presses times, one pass of the event loop after each, as clicks come.
std::unique_ptr<app::TForm1> ShowProgramWindow(int presses) {
    app::ApplyIdentity();
    auto form = std::make_unique<app::TForm1>();
    form->show();
    auto* button = form->findChild<QPushButton*>(QStringLiteral("Button1"));
    for (int i = 0; i < presses; ++i) {
        button->click();
        QCoreApplication::processEvents();
    }
    return form;
}

QLabel& LabelOf(const QWidget& form) { return *form.findChild<QLabel*>(QStringLiteral("Label1")); }

void RunEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer end;
    end.setObjectName(QLatin1String(kBenchObject));
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(duration);
    loop.exec();
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The end of the name of a figure of phase: its presses, as "_k1000".
std::string PressesSuffix(const WindowPhase& phase) { return "_k" + std::to_string(phase.presses); }

// Runs the event loop for the phase's duration, then on while samples() is short, up to a bound.
template <typename Count>
void RunEventLoopAtLeast(const WindowPhase& phase, Count samples) {
    const auto start = Clock::now();
    RunEventLoopFor(phase.duration);
    while (samples() < phase.least_samples &&
           Clock::now() - start < kMostStretch * phase.duration) {
        RunEventLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(kStretchStep));
    }
}

// How late a 10 ms precise timer fires on this thread while the event loop runs for the phase.
// The timer is single shot and armed again each time it fires, so that every lateness is
// measured from its own arming and none is carried into the next.
void MeasureLag(const WindowPhase& phase) {
    constexpr auto kInterval = 10ms;
    std::vector<double> lateness_ms;
    lateness_ms.reserve(std::size_t{1} << 16);
    QTimer timer;
    timer.setObjectName(QLatin1String(kBenchObject));
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    auto armed = Clock::now();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        lateness_ms.push_back(
            std::chrono::duration<double, std::milli>(now - armed - kInterval).count());
        armed = now;
        timer.start(kInterval);
    });
    timer.start(kInterval);
    RunEventLoopAtLeast(phase, [&lateness_ms] { return lateness_ms.size(); });
    timer.stop();
    PrintExact("event_loop_lag_median_ms" + PressesSuffix(phase), Percentile(lateness_ms, 0.5),
               "ms");
    PrintExact("event_loop_lag_p99_ms" + PressesSuffix(phase), Percentile(lateness_ms, 0.99), "ms");
    PrintExact("event_loop_lag_samples" + PressesSuffix(phase),
               static_cast<double>(lateness_ms.size()), "count");
}

// From a thread of the workers' priority, a queued call once a frame that changes the label's
// text, as the window's thread is woken by the first Show once a frame has passed, at a moment
// none of its own timers sets. The label lives until the phase leaves its process.
void ChangeOnceAFrame(QLabel* label) {
    std::thread([label, frame = app::FrameOf(*label)] {
        pipeline::SetWorkerPriority();
        for (int changes = 0;; changes = (changes + 1) % 100) {
            std::this_thread::sleep_for(frame);
            QMetaObject::invokeMethod(
                label, [label, changes] { label->setText(QString::number(100 + changes)); },
                Qt::QueuedConnection);
        }
    }).detach();
}

}  // namespace

void RunDisplayLatencyPhase(const WindowPhase& phase) {
    ObservedApplication application;
    const auto window = ShowProgramWindow(phase.presses);
    RunEventLoopFor(kSettle);

    DisplayLatencyProbe display(LabelOf(*window));
    application.SetObserver([&display] { display.LookAtLabel(); });
    RunEventLoopAtLeast(phase,
                        [&display] { return display.LatenciesMs().size() + display.Unresolved(); });
    // Those begun by now, in order, once the last of them has had time to reach the label.
    const std::size_t timed = display.LatenciesMs().size() + display.Unresolved();
    RunEventLoopFor(500ms);
    const std::vector<double> latencies(
        display.LatenciesMs().begin(),
        display.LatenciesMs().begin() +
            static_cast<long>(std::min(timed, display.LatenciesMs().size())));
    PrintExact("display_latency_median_ms" + PressesSuffix(phase), Percentile(latencies, 0.5),
               "ms");
    PrintExact("display_latency_p99_ms" + PressesSuffix(phase), Percentile(latencies, 0.99), "ms");
    PrintExact("display_latency_samples" + PressesSuffix(phase),
               static_cast<double>(latencies.size()), "count");
    LeavePhase();
}

void RunUiLoadPhase(const WindowPhase& phase) {
    ObservedApplication application;
    const auto window = ShowProgramWindow(phase.presses);
    RunEventLoopFor(kSettleManyPresses);

    application.Tally(true);
    const auto start = Clock::now();
    MeasureLag(phase);
    const double wall = SecondsSince(start);
    application.Tally(false);
    PrintExact("ui_busy_fraction" + PressesSuffix(phase), application.HandOverSeconds() / wall,
               "fraction");
    PrintExact("handover_calls_per_second" + PressesSuffix(phase),
               static_cast<double>(application.HandOverEvents()) / wall, "1/s");
    LeavePhase();
}

void RunDrawingFloorPhase(const WindowPhase& phase, bool lag) {
    const ObservedApplication application;
    // A bare label of the window's size and place, alone in a shown window, whose text another
    // thread changes once a frame: what Qt itself needs of the UI thread to show a count that
    // changes at the screen's rate, with nothing of the program's.
    QWidget window;
    window.resize(135, 103);
    auto* label = new QLabel(QStringLiteral("Label1"), &window);
    label->setGeometry(4, 48, 109, 21);
    window.show();
    ChangeOnceAFrame(label);
    for (int i = 0; i < phase.presses; ++i) {
        FloorStart();
    }
    RunEventLoopFor(kSettleManyPresses);

    const double cpu_before = ProcessCpuSeconds();
    const auto start = Clock::now();
    if (lag) {
        MeasureLag(phase);
    } else {
        RunEventLoopFor(phase.duration);
    }
    const double wall = SecondsSince(start);
    PrintExact("cpu_per_wall" + PressesSuffix(phase), (ProcessCpuSeconds() - cpu_before) / wall,
               "s/s");
    LeavePhase();
}

void RunCpuPhase(const WindowPhase& phase) {
    ObservedApplication application;
    // The window's own display is the one attached: nothing of the benchmark's in between. The
    // hand-over's events are only counted, which costs the UI thread two clock reads each.
    const auto window = ShowProgramWindow(phase.presses);
    RunEventLoopFor(kSettle);

    application.Tally(true);
    const double cpu_before = ProcessCpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(phase.duration);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const double wall = SecondsSince(start);
    application.Tally(false);
    PrintExact("app_cpu_per_wall" + PressesSuffix(phase), cpu / wall, "s/s");
    // Every queued call and timer event left is the hand-over's, a take woken by a worker or one
    // at a frame's end.
    PrintExact("ui_wakeups_per_second" + PressesSuffix(phase),
               static_cast<double>(application.HandOverEvents()) / wall, "1/s");
    const QScreen* screen = LabelOf(*window).screen();
    PrintExact("screen_frame_rate_hz", screen != nullptr ? screen->refreshRate() : 0, "Hz");
    LeavePhase();
}

void RunClosePhase(const WindowPhase& phase, bool sleepers) {
    const auto close_ms = TimeEndMs([&phase, sleepers](int mark_fd) {
        if (sleepers) {
            for (int i = 0; i < phase.presses; ++i) {
                FloorStart();
            }
            std::this_thread::sleep_for(kSettleManyPresses);
            MarkNow(mark_fd);
        } else {
            const ObservedApplication application;
            const auto window = ShowProgramWindow(phase.presses);
            RunEventLoopFor(kSettleManyPresses);
            QTimer::singleShot(0, [&window, mark_fd] {
                MarkNow(mark_fd);
                window->close();
            });
            QApplication::exec();
        }
        // As the program's entry returns from main, with the workers running.
        std::exit(0);  // NOLINT(concurrency-mt-unsafe): what is measured.
    });
    if (close_ms) {
        PrintExact("close_ms" + PressesSuffix(phase), *close_ms, "ms");
    }
    LeavePhase(close_ms ? 0 : 2);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names both.
void RunStartupPhase(int runs, int launches) {
    ShownTimer timer;
    const std::vector<std::pair<const char*, std::string>> programs = {
        {THREADTEST_BENCH_PROGRAM, ""}, {THREADTEST_BENCH_BARE_WINDOW, "bare_widgets_"}};
    bool failed = false;
    for (const auto& program : programs) {
        failed |= !timer.TimeLaunchMs(program.first);
    }
    for (const auto& run : RunSuffixes(runs)) {
        // In turn, so that a drift in the machine's load weighs on both alike.
        std::vector<std::vector<double>> shown_ms(programs.size());
        for (int i = 0; i < launches * 2; ++i) {
            const auto which = static_cast<std::size_t>(i % 2);
            const auto shown = timer.TimeLaunchMs(programs[which].first);
            failed |= !shown;
            shown_ms[which].push_back(shown.value_or(0));
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            PrintExact(programs[i].second + "startup_shown_median_ms" + run,
                       Percentile(shown_ms[i], 0.5), "ms");
        }
    }
    LeavePhase(failed ? 2 : 0);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names both.
void RunSoak(int presses, int minutes) {
    Report report("window_bench --soak");
    const ObservedApplication application;
    const auto window = ShowProgramWindow(presses);
    std::size_t longest_this_minute = 0;
    std::size_t longest = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&longest_this_minute] {
        longest_this_minute = std::max(longest_this_minute, pipeline::Count());
    });
    look.start(kLookEvery);
    double resident_first = 0;
    double resident = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        RunEventLoopFor(kMinute);
        const auto m = "_minute_" + std::to_string(minute);
        resident = ResidentKiB();
        report.Add({"soak_rss_kib" + m, resident, "KiB"});
        report.Add({"soak_list_length" + m, static_cast<double>(pipeline::Count()), "count"});
        report.Add({"soak_list_length_max" + m, static_cast<double>(longest_this_minute), "count"});
        longest = std::max(longest, longest_this_minute);
        longest_this_minute = 0;
        resident_first = minute == 1 ? resident : resident_first;
    }
    report.Add({"soak_rss_growth_after_minute_1_percent",
                (resident - resident_first) / resident_first * 100, "percent"});
    report.Add({"soak_list_length_max", static_cast<double>(longest), "count"});
    LeavePhase(report.Verdicts(
        {{"soak_rss_growth_after_minute_1_percent", kMostGrowthPercent, "percent"},
         {"soak_list_length_max", static_cast<double>(ListLengthBound(presses)), "count"}},
        true));
}

}  // namespace bench
