#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/qt/form1.h"

// With real workers, which run until the process ends: the tests build on one another, in order.
class RunningTest : public QObject {
    Q_OBJECT

private slots:
    void pressShowsDecimalCountsAndNeverTheDesignText();
    void twoQuickPressesLeaveTheWindowResponsive();
    void closingWithWorkersRunningEndsTheEventLoop();
};

namespace {

QPushButton* Button1(app::TForm1& form) { return form.findChild<QPushButton*>("Button1"); }
QLabel* Label1(app::TForm1& form) { return form.findChild<QLabel*>("Label1"); }

const QRegularExpression kDecimal(QStringLiteral("^(0|[1-9][0-9]*)$"));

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

}  // namespace

void RunningTest::pressShowsDecimalCountsAndNeverTheDesignText() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel& label = *Label1(form);
    QCOMPARE(label.text(), QStringLiteral("Label1"));

    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(label.text() != QStringLiteral("Label1"), 30000);
    for (const QString& text : Watch(label, 1500)) {
        QVERIFY2(kDecimal.match(text).hasMatch(), qPrintable(text));
    }
}

void RunningTest::twoQuickPressesLeaveTheWindowResponsive() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel& label = *Label1(form);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    // Both presses are back; the counts are applied by this thread's event loop, so they show
    // only if nothing the presses started holds the thread up.
    QTRY_VERIFY_WITH_TIMEOUT(label.text() != QStringLiteral("Label1"), 30000);
    for (const QString& text : Watch(label, 1000)) {
        QVERIFY2(kDecimal.match(text).hasMatch(), qPrintable(text));
    }
}

void RunningTest::closingWithWorkersRunningEndsTheEventLoop() {
    auto form = std::make_unique<app::TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(Button1(*form), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Label1(*form)->text() != QStringLiteral("Label1"), 30000);

    // As in the program: the window is the last one, so closing it quits the loop.
    QTimer::singleShot(100, form.get(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    form.reset();
    // The workers go on showing counts into no display until the process ends.
    QTest::qWait(400);
}

QTEST_MAIN(RunningTest)
#include "running_test.moc"
