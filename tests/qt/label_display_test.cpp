#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/label_display.h"
#include "pipeline/pipeline.h"

namespace {

// Notes the label's text each time a queued call reaches it, and on which thread. Each call
// applies one text, so the calls after the first find the texts applied before the last.
class CallWatch : public QObject {
public:
    explicit CallWatch(QLabel& label) : label_(label) { label.installEventFilter(this); }

    qsizetype Calls() const { return texts_found_.size(); }
    bool AllOnLabelThread() const { return all_on_label_thread_; }
    // The texts the calls applied, in order, once all of them have run.
    QStringList Applied() const { return texts_found_.mid(1) << label_.text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && event->type() == QEvent::MetaCall) {
            texts_found_.append(label_.text());
            all_on_label_thread_ =
                all_on_label_thread_ && QThread::currentThread() == label_.thread();
        }
        return false;
    }

private:
    QLabel& label_;
    QStringList texts_found_;
    bool all_on_label_thread_ = true;
};

// Notes the label's text at each of its paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLabel& label) : label_(label) { label.installEventFilter(this); }

    const QStringList& Painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && event->type() == QEvent::Paint) {
            painted_.append(label_.text());
        }
        return false;
    }

private:
    QLabel& label_;
    QStringList painted_;
};

// Hands text over from a thread of its own, then delivers the posted events alone: no timer
// runs, so a frame of the label's repaints that has begun cannot end.
void ShowAndPost(app::LabelDisplay& display, const char* text) {
    std::thread([&display, text] { display.Show(text); }).join();
    QCoreApplication::sendPostedEvents();
}

// Stands in for a screen reader. Qt reports accessibility changes only while a client
// listens, and on the offscreen platform nothing but its platform layer can say one does.
class ScreenReader {
public:
    ScreenReader() : previous_(QAccessible::installUpdateHandler(&ScreenReader::Hear)) {
        Heard().clear();
        Platform().setActive(true);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    ~ScreenReader() {
        Platform().setActive(false);
        QAccessible::installUpdateHandler(previous_);
    }

    // How often it has heard that the name of object changed.
    static qsizetype NameChangesOf(const QObject* object) {
        return std::count(Heard().begin(), Heard().end(), object);
    }

private:
    static QPlatformAccessibility& Platform() {
        return *QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static std::vector<const QObject*>& Heard() {
        static std::vector<const QObject*> heard;
        return heard;
    }
    static void Hear(QAccessibleEvent* event) {
        if (event->type() == QAccessible::NameChanged) {
            Heard().push_back(event->object());
        }
    }

    QAccessible::UpdateHandler previous_;
};

}  // namespace

class LabelDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void aBurstCostsTheLabelsThreadOneCallAndEndsOnTheLastText();
    void textsFromSeveralThreadsApplyInTheOrderTheyCame();
    void everyTextIsAppliedWhileTheLabelsThreadKeepsUp();
    void countsOfThePipelineReachTheLabel();
    void callsStillQueuedWhenTheLabelGoesAreDropped();
    void aTextHandedOverBeforeTheDisplayGoesStillReachesTheLabel();
    void noCountReachesADetachedDisplay();
    void aScreenReaderHearsEachTextApplied();
    void aFramesFirstTextIsPaintedAtOnceAndItsLastAtItsEnd();
    void aFrameLeftOpenByTheDisplayStillEndsPaintedWithTheLastText();
};

void LabelDisplayTest::aBurstCostsTheLabelsThreadOneCallAndEndsOnTheLastText() {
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

    QTRY_COMPARE(label.text(), QString::number(kCount));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watch.Calls(), 1);
    QVERIFY(watch.AllOnLabelThread());
}

void LabelDisplayTest::textsFromSeveralThreadsApplyInTheOrderTheyCame() {
    QLabel label(QStringLiteral("Label1"));
    CallWatch watch(label);
    app::LabelDisplay display(label);
    constexpr int kCount = 2000;
    const QStringList streams{QStringLiteral("a"), QStringLiteral("b")};

    std::atomic<qsizetype> streams_running = streams.size();
    std::vector<std::thread> workers;
    for (const QString& stream : streams) {
        workers.emplace_back([&display, &streams_running, prefix = stream.toStdString()] {
            for (int i = 1; i <= kCount; ++i) {
                display.Show(prefix + std::to_string(i));
            }
            --streams_running;
        });
    }
    // The label's thread takes texts while they come.
    while (streams_running > 0) {
        QCoreApplication::processEvents();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    QCoreApplication::sendPostedEvents();

    // Whichever stream handed over last, its last text is the one the label ends on.
    const QStringList last_texts{QStringLiteral("a%1").arg(kCount),
                                 QStringLiteral("b%1").arg(kCount)};
    QVERIFY2(last_texts.contains(label.text()), qPrintable(label.text()));
    // Every text applied was handed over, and an older text of a stream never follows a newer
    // one.
    const QStringList applied = watch.Applied();
    QHash<QString, int> last_applied;
    for (const QString& text : applied) {
        const QString stream = text.left(1);
        const int number = text.mid(1).toInt();
        QVERIFY2(streams.contains(stream) && number > last_applied.value(stream),
                 qPrintable(applied.join(u' ')));
        last_applied.insert(stream, number);
    }
    QVERIFY(watch.AllOnLabelThread());
}

void LabelDisplayTest::everyTextIsAppliedWhileTheLabelsThreadKeepsUp() {
    QLabel label(QStringLiteral("Label1"));
    CallWatch watch(label);
    app::LabelDisplay display(label);

    QStringList handed_over;
    for (const char* text : {"3", "2", "1", "2", "2", "0"}) {
        std::thread([&display, text] { display.Show(text); }).join();
        handed_over.append(QString::fromLatin1(text));
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(watch.Applied(), handed_over);
}

void LabelDisplayTest::countsOfThePipelineReachTheLabel() {
    QLabel label(QStringLiteral("Label1"));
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
    display.reset();
    label.reset();
    // Any call left to run would reach a destroyed label: the sanitizer build would see it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

void LabelDisplayTest::aTextHandedOverBeforeTheDisplayGoesStillReachesTheLabel() {
    QLabel label(QStringLiteral("Label1"));
    auto display = std::make_unique<app::LabelDisplay>(label);
    std::thread([&display] { display->Show("7"); }).join();
    display.reset();
    // The queued call holds nothing of the display: the sanitizer build would see it reach the
    // freed one.
    QTRY_COMPARE(label.text(), QStringLiteral("7"));
}

void LabelDisplayTest::noCountReachesADetachedDisplay() {
    QLabel label(QStringLiteral("Label1"));
    { app::LabelDisplay display(label); }
    std::thread consumer([] { pipeline::ShowCount("5"); });
    consumer.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(label.text(), QStringLiteral("Label1"));
}

void LabelDisplayTest::aScreenReaderHearsEachTextApplied() {
    QLabel label(QStringLiteral("Label1"));
    app::LabelDisplay display(label);
    ScreenReader reader;
    QVERIFY(QAccessible::isActive());

    std::thread([&display] { display.Show("3"); }).join();
    QTRY_COMPARE(label.text(), QStringLiteral("3"));
    std::thread([&display] { display.Show("2"); }).join();
    QTRY_COMPARE(label.text(), QStringLiteral("2"));

    QCOMPARE(ScreenReader::NameChangesOf(&label), 2);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("2"));
}

void LabelDisplayTest::aFramesFirstTextIsPaintedAtOnceAndItsLastAtItsEnd() {
    QLabel label(QStringLiteral("Label1"));
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    app::LabelDisplay display(label);
    PaintWatch watch(label);

    for (const char* text : {"5", "4", "3", "2", "1"}) {
        ShowAndPost(display, text);
        // The text itself is never held back.
        QCOMPARE(label.text(), QString::fromLatin1(text));
    }
    QCOMPARE(watch.Painted(), QStringList{QStringLiteral("5")});

    // The frame ends: one repaint, with the newest text, and the updates are back on.
    QTRY_COMPARE(watch.Painted(), (QStringList{QStringLiteral("5"), QStringLiteral("1")}));
    QVERIFY(label.updatesEnabled());

    // Past a quiet frame, a change is painted at once again.
    QTest::qWait(200);
    ShowAndPost(display, "7");
    QCOMPARE(watch.Painted().last(), QStringLiteral("7"));
}

void LabelDisplayTest::aFrameLeftOpenByTheDisplayStillEndsPaintedWithTheLastText() {
    QLabel label(QStringLiteral("Label1"));
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    auto display = std::make_unique<app::LabelDisplay>(label);
    PaintWatch watch(label);

    ShowAndPost(*display, "3");
    ShowAndPost(*display, "2");
    QVERIFY(!label.updatesEnabled());
    // Handed over and not yet applied when the display goes.
    std::thread([&display] { display->Show("1"); }).join();
    display.reset();

    QTRY_COMPARE(watch.Painted().last(), QStringLiteral("1"));
    QVERIFY(label.updatesEnabled());
}

QTEST_MAIN(LabelDisplayTest)
#include "label_display_test.moc"
