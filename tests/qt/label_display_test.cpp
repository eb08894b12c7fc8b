#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/label_display.h"
#include "pipeline/pipeline.h"
#include "tests/label_display_cases.h"

namespace {

// Stands in for a screen reader, and hears each change of a label's text: QLabel::setText
// reports it from within the call, so it sees the thread that set the text. Qt reports
// accessibility changes only while a client listens, and on the offscreen platform nothing but
// its platform layer can say one does.
class ScreenReader {
public:
    ScreenReader() : previous_(QAccessible::installUpdateHandler(&ScreenReader::Hear)) {
        std::lock_guard lock(Mutex());
        Heard().clear();
        Platform().setActive(true);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    ~ScreenReader() {
        Platform().setActive(false);
        QAccessible::installUpdateHandler(previous_);
    }

    // The names it heard the label take, in order.
    static QStringList NamesOf(const QLabel& label) {
        std::lock_guard lock(Mutex());
        QStringList names;
        for (const Change& change : Heard()) {
            if (change.label == &label) {
                names.append(change.name);
            }
        }
        return names;
    }

    // Whether every change came on the thread of the label it changed.
    static bool AllOnLabelThread() {
        std::lock_guard lock(Mutex());
        return std::all_of(Heard().begin(), Heard().end(),
                           [](const Change& change) { return change.on_label_thread; });
    }

private:
    struct Change {
        const QLabel* label;
        QString name;
        bool on_label_thread;
    };

    static QPlatformAccessibility& Platform() {
        return *QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Change>& Heard() {
        static std::vector<Change> heard;
        return heard;
    }
    static void Hear(QAccessibleEvent* event) {
        const auto* label = qobject_cast<const QLabel*>(event->object());
        if (event->type() == QAccessible::NameChanged && label != nullptr) {
            std::lock_guard lock(Mutex());
            Heard().push_back({label, label->text(), QThread::currentThread() == label->thread()});
        }
    }

    QAccessible::UpdateHandler previous_;
};

// Counts the events of one type that reach an object, or, watching the application, any
// object in a tree.
class EventCount : public QObject {
public:
    EventCount(QObject& watched, QEvent::Type type) : watched_(watched), type_(type) {
        watched.installEventFilter(this);
    }
    EventCount(QCoreApplication& application, QObject& tree, QEvent::Type type)
        : watched_(tree), type_(type), tree_(true) {
        application.installEventFilter(this);
    }

    int Count() const { return count_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == type_ && (receiver == &watched_ || (tree_ && InTree(receiver)))) {
            ++count_;
        }
        return false;
    }

private:
    bool InTree(const QObject* object) const {
        for (; object != nullptr; object = object->parent()) {
            if (object == &watched_) {
                return true;
            }
        }
        return false;
    }

    QObject& watched_;
    const QEvent::Type type_;
    const bool tree_ = false;
    int count_ = 0;
};

// The frames' clock of a scene played step by step: it moves only when a step says so. While
// scene_clock_fails is set it fails when read on the label's thread, as taking a text does.
std::chrono::steady_clock::time_point scene_now;
std::atomic<bool> scene_clock_fails{false};
constexpr char kClockError[] = "the frames' clock failed";
std::chrono::steady_clock::time_point SceneNow() {
    if (scene_clock_fails && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        throw std::runtime_error(kClockError);
    }
    return scene_now;
}

// The message boxes on the screen.
QList<QMessageBox*> OpenBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            boxes.append(box);
        }
    }
    return boxes;
}

// A label, its display and a screen reader, driven step by step on a clock of the test's own:
// the label's thread runs posted calls and ends frames only when a step says so. With a real
// clock, the label's thread runs as the event loop lets it.
class Scene {
public:
    enum class Time { kStepped, kReal };

    explicit Scene(Time time = Time::kStepped)
        : display_(std::make_unique<app::LabelDisplay>(
              label_, time == Time::kStepped ? &SceneNow : &pipeline::PacedHandOver::SteadyNow)) {}

    QLabel& Label() { return label_; }
    app::LabelDisplay* Display() { return display_.get(); }
    // Queued calls the display's thread has run: its wake-ups other than frames' ends.
    int Calls() const { return calls_.Count(); }

    bool FrameOpen() const {
        const auto timers = display_->findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(),
                           [](const QTimer* timer) { return timer->isActive(); });
    }

    // Plays a script of label_display_cases.h, whose steps it has, and one more: "x" destroys the
    // display. Returns what each ".", "|" changed the label to.
    QStringList Play(const QString& script) {
        QStringList changes;
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            const qsizetype heard_before = ScreenReader::NamesOf(label_).size();
            if (step == u".") {
                QCoreApplication::sendPostedEvents();
            } else if (step == u"+") {
                scene_now += app::FrameOf(label_);
                continue;
            } else if (step == u"|") {
                if (!FrameOpen()) {
                    QTest::qFail("a frame's end is due, but no frame is open", __FILE__, __LINE__);
                    return changes;
                }
                scene_now += app::FrameOf(label_);
                EndFrame();
            } else if (step == u"x") {
                display_.reset();
                continue;
            } else {
                std::thread([this, text = step.toStdString()] { display_->Show(text); }).join();
                continue;
            }
            const QStringList heard = ScreenReader::NamesOf(label_).mid(heard_before);
            changes.append(heard.isEmpty() ? QStringLiteral("-") : heard.join(u'+'));
        }
        return changes;
    }

private:
    // What the frame's timer does when it fires, without waiting for it.
    void EndFrame() {
        for (QTimer* timer : display_->findChildren<QTimer*>()) {
            if (timer->isActive()) {
                QTimerEvent fired(timer->timerId());
                QCoreApplication::sendEvent(timer, &fired);
            }
        }
    }

    QLabel label_{QStringLiteral("Label1")};
    // Made after the label, so it hears nothing but the display's changes.
    ScreenReader reader_;
    std::unique_ptr<app::LabelDisplay> display_;
    EventCount calls_{*display_, QEvent::MetaCall};
};

}  // namespace

class LabelDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void theLabelFollowsTheFrames_data();
    void theLabelFollowsTheFrames();
    void aDisplayGoneMidFrameLeavesTheLastTextAndNothingPending_data();
    void aDisplayGoneMidFrameLeavesTheLastTextAndNothingPending();
    void anErrorInTakingATextIsReportedInOneBoxAndTheDisplayGoesOn_data();
    void anErrorInTakingATextIsReportedInOneBoxAndTheDisplayGoesOn();
    void textsFromSeveralThreadsEndOnTheLastAndNeverGoBack();
    void countsOfThePipelineReachTheLabel();
};

void LabelDisplayTest::theLabelFollowsTheFrames_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("changes");  // what each "." and "|" changed the label to
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("frameOpen");

    for (const label_display::Case& c : label_display::kCases) {
        QTest::newRow(c.label) << QString::fromLatin1(c.script)
                               << QString::fromLatin1(c.changes).split(u' ') << c.calls
                               << c.frame_open;
    }
}

void LabelDisplayTest::theLabelFollowsTheFrames() {
    QFETCH(QString, script);
    QFETCH(QStringList, changes);
    QFETCH(int, calls);
    QFETCH(bool, frameOpen);

    Scene scene;
    const QStringList played = scene.Play(script);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY2(ScreenReader::AllOnLabelThread(), "the label's text was set off its thread");
    QCOMPARE(played, changes);
    QCOMPARE(scene.Calls(), calls);
    QCOMPARE(scene.FrameOpen(), frameOpen);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&scene.Label());
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), scene.Label().text());
}

void LabelDisplayTest::aDisplayGoneMidFrameLeavesTheLastTextAndNothingPending_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("last");

    QTest::newRow("a call still queued") << "5"
                                         << "5";
    QTest::newRow("a frame open, a text waiting") << "5 . 4"
                                                  << "4";
    QTest::newRow("a frame open, nothing waiting") << "5 ."
                                                   << "5";
}

void LabelDisplayTest::aDisplayGoneMidFrameLeavesTheLastTextAndNothingPending() {
    QFETCH(QString, script);
    QFETCH(QString, last);

    Scene scene;
    QLabel& label = scene.Label();
    scene.Play(script + QStringLiteral(" x"));
    // At once, before the label's thread runs anything.
    QCOMPARE(label.text(), last);

    // Nothing of the display runs once it has gone, and nothing reaches it.
    EventCount calls_reaching_the_label(*QCoreApplication::instance(), label, QEvent::MetaCall);
    EventCount timers_firing_in_the_label(*QCoreApplication::instance(), label, QEvent::Timer);
    const QStringList heard = ScreenReader::NamesOf(label);
    std::thread([] { pipeline::ShowCount("9"); }).join();
    QTest::qWait(100);  // several frames
    QCOMPARE(label.text(), last);
    QCOMPARE(ScreenReader::NamesOf(label), heard);
    QCOMPARE(calls_reaching_the_label.Count(), 0);
    QCOMPARE(timers_firing_in_the_label.Count(), 0);
    QVERIFY2(ScreenReader::AllOnLabelThread(), "the label's text was set off its thread");
}

void LabelDisplayTest::anErrorInTakingATextIsReportedInOneBoxAndTheDisplayGoesOn_data() {
    QTest::addColumn<QString>("before");   // played with a sound clock
    QTest::addColumn<QString>("failing");  // played with a clock that fails on the label's thread

    QTest::newRow("on a wake-up") << ""
                                  << "7 .";
    QTest::newRow("at a frame's end") << "5 ."
                                      << "4 |";
}

// The display's entry points are Qt's queued call and its timer, which an error must not leave.
void LabelDisplayTest::anErrorInTakingATextIsReportedInOneBoxAndTheDisplayGoesOn() {
    QFETCH(QString, before);
    QFETCH(QString, failing);
    std::set_terminate([] {
        std::fputs("an error in taking a text left the display's handler and ended the program\n",
                   stderr);
        std::abort();
    });

    Scene scene;
    scene.Play(before);
    const QString shown = scene.Label().text();
    scene_clock_fails = true;
    const auto sound = qScopeGuard([] { scene_clock_fails = false; });
    scene.Play(failing);
    QList<QMessageBox*> boxes = OpenBoxes();
    QVERIFY2(boxes.size() == 1, "an error in taking a text is not reported in a box");
    QCOMPARE(boxes.first()->text(), QString::fromLatin1(kClockError));
    QCOMPARE(boxes.first()->windowTitle(), QCoreApplication::applicationName());
    QCOMPARE(scene.Label().text(), shown);
    // The same error again while the box is open shows no second box.
    scene.Play(QStringLiteral("3 ."));
    QVERIFY2(OpenBoxes() == boxes, "a second error opened a second box");

    scene_clock_fails = false;
    boxes.first()->button(QMessageBox::Ok)->click();
    QVERIFY(OpenBoxes().isEmpty());
    QVERIFY2(scene.Label().text() == QStringLiteral("3"),
             "the text waiting when the box closed was not taken");
    QCOMPARE(scene.Play(QStringLiteral("| 2 .")), (QStringList{"-", "2"}));
}

void LabelDisplayTest::textsFromSeveralThreadsEndOnTheLastAndNeverGoBack() {
    Scene scene(Scene::Time::kReal);
    constexpr int kCount = 2000;
    const QStringList streams{QStringLiteral("a"), QStringLiteral("b")};

    std::atomic<qsizetype> streams_running = streams.size();
    std::vector<std::thread> workers;
    for (const QString& stream : streams) {
        workers.emplace_back([&scene, &streams_running, prefix = stream.toStdString()] {
            for (int i = 1; i <= kCount; ++i) {
                scene.Display()->Show(prefix + std::to_string(i));
                // Spread over several frames.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            --streams_running;
        });
    }
    // The label's thread takes texts while they come, frame after frame.
    const QDeadlineTimer deadline(30'000);
    while (streams_running > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    QVERIFY2(!deadline.hasExpired(), "the workers took more than 30 s to hand their texts over");
    QTRY_VERIFY2_WITH_TIMEOUT(!scene.FrameOpen(), "the frames went on after the texts stopped",
                              2000);

    // Whichever stream handed over last, its last text is the one the label ends on.
    const QStringList last_texts{QStringLiteral("a%1").arg(kCount),
                                 QStringLiteral("b%1").arg(kCount)};
    QVERIFY2(last_texts.contains(scene.Label().text()), qPrintable(scene.Label().text()));
    // Every text applied was handed over, and an older text of a stream never follows a newer
    // one.
    const QStringList applied = ScreenReader::NamesOf(scene.Label());
    QHash<QString, int> last_applied;
    for (const QString& text : applied) {
        const QString stream = text.left(1);
        const int number = text.mid(1).toInt();
        QVERIFY2(streams.contains(stream) && number > last_applied.value(stream),
                 qPrintable(applied.join(u' ')));
        last_applied.insert(stream, number);
    }
    QVERIFY2(ScreenReader::AllOnLabelThread(), "the label's text was set off its thread");
}

void LabelDisplayTest::countsOfThePipelineReachTheLabel() {
    Scene scene(Scene::Time::kReal);
    std::thread consumer([] {
        pipeline::ShowCount("3");
        pipeline::ShowCount("2");
    });
    consumer.join();
    QTRY_COMPARE(scene.Label().text(), QStringLiteral("2"));
}

QTEST_MAIN(LabelDisplayTest)
#include "label_display_test.moc"
