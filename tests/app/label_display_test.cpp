/*
 * Checks that texts shown from a worker thread reach a QLabel only through the label's own thread,
 * in order, and that none arrive once the display or the label is gone. Each test plays the
 * label's thread itself: it joins its worker first, then runs the event loop, so what was queued
 * and what was applied can be told apart. Some tests call the display directly, others go through
 * the pipeline's ShowCount.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>
#include <thread>

#include "app/label_display.h"
#include "pipeline/pipeline.h"

namespace {

// Notes the label's text each time a queued call reaches it, and on which thread: the k-th
// call finds the text of call k-1.
class CallWatch : public QObject {
public:
    explicit CallWatch(QLabel& label) : label_(label) { label.installEventFilter(this); }

    QStringList texts_found;
    bool all_on_label_thread = true;

protected:
    // An event filter runs before the label handles the event, so the text read here is the one
    // left by the call before.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && event->type() == QEvent::MetaCall) {
            texts_found.append(label_.text());
            all_on_label_thread =
                all_on_label_thread && QThread::currentThread() == label_.thread();
        }
        // False passes the event on to the label; true would swallow the queued call and its text
        // would never be set.
        return false;
    }

private:
    QLabel& label_;
};

}  // namespace

class LabelDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void showFromAnotherThreadIsAppliedOnTheLabelsThreadInOrder();
    void countsOfThePipelineReachTheLabel();
    void callsStillQueuedWhenTheLabelGoesAreDropped();
    void noCountReachesADetachedDisplay();
};

void LabelDisplayTest::showFromAnotherThreadIsAppliedOnTheLabelsThreadInOrder() {
    QLabel label(QStringLiteral("Label1"));
    CallWatch watch(label);
    app::LabelDisplay display(label);
    constexpr int kCount = 500;

    std::thread worker([&display] {
        for (int i = 1; i <= kCount; ++i) {
            display.Show(std::to_string(i));
        }
    });
    worker.join();
    // Handed over, not applied: the label's thread has not run its events yet.
    QCOMPARE(label.text(), QStringLiteral("Label1"));

    // Retries while running the event loop, which is what lets the queued calls execute.
    QTRY_COMPARE(label.text(), QString::number(kCount));
    QStringList expected{QStringLiteral("Label1")};
    // Stops at 499: the 500th call finds "499", and no later call is there to find "500". With
    // "Label1" in front that makes 500 entries, one for each Show.
    for (int i = 1; i < kCount; ++i) {
        expected.append(QString::number(i));
    }
    QCOMPARE(watch.texts_found, expected);
    QVERIFY(watch.all_on_label_thread);
}

void LabelDisplayTest::countsOfThePipelineReachTheLabel() {
    QLabel label(QStringLiteral("Label1"));
    // Nothing else here attaches the display, so the test passes only if constructing it is enough
    // for ShowCount to find it.
    app::LabelDisplay display(label);
    std::thread consumer([] {
        pipeline::ShowCount("3");
        pipeline::ShowCount("2");
    });
    consumer.join();
    QTRY_COMPARE(label.text(), QStringLiteral("2"));
}

void LabelDisplayTest::callsStillQueuedWhenTheLabelGoesAreDropped() {
    auto label = std::make_unique<QLabel>(QStringLiteral("Label1"));
    auto display = std::make_unique<app::LabelDisplay>(*label);
    std::thread worker([&display] {
        for (int i = 0; i < 100; ++i) {
            display->Show("7");
        }
    });
    worker.join();
    // The display goes before the label it was built on, with its 100 calls not yet run by this
    // thread.
    display.reset();
    label.reset();
    // Any call left to run would reach a destroyed label: the sanitizer build would see it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

void LabelDisplayTest::noCountReachesADetachedDisplay() {
    QLabel label(QStringLiteral("Label1"));
    { app::LabelDisplay display(label); }
    // The inner scope has already destroyed the display, so this count has nowhere to go and the
    // label must keep its first text.
    std::thread consumer([] { pipeline::ShowCount("5"); });
    consumer.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(label.text(), QStringLiteral("Label1"));
}

QTEST_MAIN(LabelDisplayTest)
#include "label_display_test.moc"
