#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <memory>

#include "app/qt/form1.h"

// With real workers, which run until the process ends and share the list of the latest press:
// each test function needs a process of its own, so ctest runs them one by one by name.
class RunningTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void onePressShowsCountsAboveZeroAndNeverTheDesignText();
    void twoQuickPressesLeaveTheWindowResponsive();
    void closingWithWorkersRunningEndsTheEventLoop();
    void threePressesUseASmallShareOfOneProcessor();
};

namespace {

QPushButton* Button1(app::TForm1& form) { return form.findChild<QPushButton*>("Button1"); }
QLabel* Label1(app::TForm1& form) { return form.findChild<QLabel*>("Label1"); }

// Time for the first count: nominally a consumer's first pause, but sanitizers on a busy
// machine are slow.
constexpr int kFirstCountMs = 10000;

const QString kDesignText = QStringLiteral("Label1");

bool pressed_in_this_process = false;

void Press(app::TForm1& form) {
    pressed_in_this_process = true;
    QTest::mouseClick(Button1(form), Qt::LeftButton);
}

// The texts the label shows over a while, sampled as the event loop runs.
QStringList Watch(QLabel& label, int milliseconds) {
    QStringList seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &label, [&] {
        if (seen.isEmpty() || seen.last() != label.text()) {
            seen.append(label.text());
        }
    });
    sampler.start(5);
    QTest::qWait(milliseconds);
    return seen;
}

std::chrono::nanoseconds ProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

void RunningTest::init() {
    if (pressed_in_this_process) {
        QFAIL(
            "workers of an earlier test still run here: give each test function a process of "
            "its own (name it on the command line)");
    }
}

// A single consumer never shows "0": only it removes items.
void RunningTest::onePressShowsCountsAboveZeroAndNeverTheDesignText() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel& label = *Label1(form);
    QCOMPARE(label.text(), kDesignText);

    Press(form);
    QTRY_VERIFY2_WITH_TIMEOUT(label.text() != kDesignText, "no count after the press",
                              kFirstCountMs);
    const QRegularExpression above_zero(QStringLiteral("^[1-9][0-9]*$"));
    for (const QString& text : Watch(label, 1500)) {
        QVERIFY2(above_zero.match(text).hasMatch(),
                 qPrintable(QStringLiteral("one consumer showed \"%1\"").arg(text)));
    }
}

void RunningTest::twoQuickPressesLeaveTheWindowResponsive() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel& label = *Label1(form);
    Press(form);
    Press(form);
    // Both presses are back; the counts are applied by this thread's event loop, so they show
    // only if nothing the presses started holds the thread up. Two consumers can show "0".
    QTRY_VERIFY2_WITH_TIMEOUT(label.text() != kDesignText, "no count after the presses",
                              kFirstCountMs);
    const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]*)$"));
    for (const QString& text : Watch(label, 1000)) {
        QVERIFY2(decimal.match(text).hasMatch(),
                 qPrintable(QStringLiteral("not a count: \"%1\"").arg(text)));
    }
}

void RunningTest::closingWithWorkersRunningEndsTheEventLoop() {
    auto form = std::make_unique<app::TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    Press(*form);
    QTRY_VERIFY2_WITH_TIMEOUT(Label1(*form)->text() != kDesignText, "no count after the press",
                              kFirstCountMs);

    // As in the program: the window is the last one, so closing it quits the loop.
    QTimer::singleShot(100, form.get(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    form.reset();
    // The workers go on showing counts into no display until the process ends.
    QTest::qWait(400);
}

// Workers sleep between their steps and the window wakes for the counts alone. Held as the
// process's processor time over the time on the wall, which a loaded machine can lower but not
// raise.
void RunningTest::threePressesUseASmallShareOfOneProcessor() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int press = 0; press < 3; ++press) {
        Press(form);
    }
    // Past the first drains, so that the list is kept drained.
    QTRY_VERIFY2_WITH_TIMEOUT(Label1(form)->text() != kDesignText, "no count after the presses",
                              kFirstCountMs);
    QTest::qWait(500);

    using Clock = std::chrono::steady_clock;
    const auto wall_start = Clock::now();
    const auto processor_start = ProcessorTime();
    QTest::qWait(2000);
    const std::chrono::duration<double> used = ProcessorTime() - processor_start;
    const std::chrono::duration<double> wall = Clock::now() - wall_start;
    const double share = used / wall;
    qInfo("three presses use %.3f of one processor", share);
    QVERIFY2(share < 0.2, qPrintable(QStringLiteral("three presses keep %1% of a processor busy: "
                                                    "something waits busily")
                                         .arg(share * 100, 0, 'f', 0)));
}

QTEST_MAIN(RunningTest)
#include "running_test.moc"
