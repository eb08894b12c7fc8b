#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

#include "app/qt/form1.h"
#include "pipeline/launch.h"
#include "pipeline/workers.h"

namespace {

// Launches nothing: notes what each press would have started.
std::vector<pipeline::ThreadEntry> launched;
void NoteLaunch(pipeline::ThreadEntry entry) { launched.push_back(entry); }

const QRect kFrame(192, 107, 135, 103);

QPushButton* Button1(app::TForm1& form) { return form.findChild<QPushButton*>("Button1"); }
QLabel* Label1(app::TForm1& form) { return form.findChild<QLabel*>("Label1"); }

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsWithItsStoredLayout();
    void framedWindowHasTheStoredOuterSize();
    void unframedWindowIsAllClient();
    void startStateIsKept_data();
    void startStateIsKept();
    void fontIsElevenPixelSansSerif();
    void windowTakesTheButtonFaceColour();
    void pressStartsOneConsumerAndTwoProducers();
    void twoQuickPressesBothReturn();
    void buttonHasTheFocusAndTheKeyboardPressesIt_data();
    void buttonHasTheFocusAndTheKeyboardPressesIt();
};

void Form1Test::initTestCase() { pipeline::SetLaunchFunction(NoteLaunch); }

void Form1Test::init() { launched.clear(); }

void Form1Test::startsWithItsStoredLayout() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Test"));
    QVERIFY(form.isWindow());
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(form.windowFlags().testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));

    QPushButton* button = Button1(form);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("start"));
    QCOMPARE(button->geometry(), QRect(28, 16, 57, 17));
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());

    QLabel* label = Label1(form);
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QStringLiteral("Label1"));
    QCOMPARE(label->geometry(), QRect(4, 48, 109, 21));
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(label->isVisible());
    // Fixed whatever the text.
    label->setText(QStringLiteral("12345678901234567890123456789"));
    QCOMPARE(label->geometry(), QRect(4, 48, 109, 21));
}

void Form1Test::framedWindowHasTheStoredOuterSize() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.frameGeometry(), kFrame);
    // The offscreen platform frames its windows, so the client area is the smaller.
    QVERIFY(form.width() < kFrame.width());
    QVERIFY(form.height() < kFrame.height());
}

void Form1Test::unframedWindowIsAllClient() {
    app::TForm1 form;
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.geometry(), kFrame);
    QCOMPARE(form.frameGeometry(), kFrame);
}

void Form1Test::startStateIsKept_data() {
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("minimised") << Qt::WindowMinimized;
}

// Started maximised or minimised, the window stays so; back in its normal state it has the
// stored outer size.
void Form1Test::startStateIsKept() {
    QFETCH(Qt::WindowState, state);
    app::TForm1 form;
    form.setWindowState(state);
    form.show();
    QTest::qWait(50);
    QCOMPARE(form.windowState(), state);
    if (state == Qt::WindowMaximized) {
        QVERIFY(form.frameGeometry().width() > kFrame.width());
    }
    form.showNormal();
    QTRY_COMPARE(form.frameGeometry(), kFrame);
}

void Form1Test::fontIsElevenPixelSansSerif() {
    app::TForm1 form;
    // The installed family is picked once the event loop runs.
    QCoreApplication::sendPostedEvents();
    const QString family = QStringLiteral("MS Sans Serif");
    const QStringList substitutes = QFont::substitutes(family);
    QVERIFY(!substitutes.isEmpty());
    QCOMPARE(substitutes.first(), QStringLiteral("microsoft sans serif"));

    const QStringList installed = QFontDatabase::families();
    const bool any_installed =
        installed.contains(family, Qt::CaseInsensitive) ||
        std::any_of(substitutes.begin(), substitutes.end(), [&](const QString& substitute) {
            return installed.contains(substitute, Qt::CaseInsensitive);
        });
    for (QWidget* widget : {static_cast<QWidget*>(&form), static_cast<QWidget*>(Button1(form)),
                            static_cast<QWidget*>(Label1(form))}) {
        // Asked for by an installed name when one is, so that Qt looks no further.
        const QString asked = widget->font().family();
        QVERIFY2(asked == family || substitutes.contains(asked.toLower()), qPrintable(asked));
        QVERIFY2(!any_installed || installed.contains(asked), qPrintable(asked));
        QCOMPARE(widget->font().pixelSize(), 11);
        QVERIFY(!widget->font().bold());
        QVERIFY(!widget->font().italic());
        const QFontInfo used(widget->font());
        QCOMPARE(used.pixelSize(), 11);
        if (any_installed) {
            const QString used_family = used.family();
            QVERIFY2(used_family.compare(family, Qt::CaseInsensitive) == 0 ||
                         substitutes.contains(used_family.toLower()),
                     qPrintable(used_family));
        }
    }
    if (!any_installed) {
        QSKIP("neither the font nor any of its substitutes is installed");
    }
}

void Form1Test::windowTakesTheButtonFaceColour() {
    const QPalette original = QApplication::palette();
    QPalette platform = original;
    platform.setColor(QPalette::Active, QPalette::Button, QColor(10, 200, 30));
    platform.setColor(QPalette::Inactive, QPalette::Button, QColor(10, 180, 30));
    platform.setColor(QPalette::Disabled, QPalette::Button, QColor(10, 160, 30));
    platform.setColor(QPalette::Window, QColor(250, 250, 250));
    QApplication::setPalette(platform);
    app::TForm1 form;
    QApplication::setPalette(original);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(form.palette().color(group, QPalette::Window),
                 platform.color(group, QPalette::Button));
    }
}

void Form1Test::pressStartsOneConsumerAndTwoProducers() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    const std::vector<pipeline::ThreadEntry> expected{&pipeline::Consumer, &pipeline::Producer1,
                                                      &pipeline::Producer2};
    QVERIFY(launched == expected);
    QCOMPARE(Label1(form)->text(), QStringLiteral("Label1"));
}

void Form1Test::twoQuickPressesBothReturn() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QCOMPARE(launched.size(), 3U);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QCOMPARE(launched.size(), 6U);
    QVERIFY(Button1(form)->isEnabled());
}

void Form1Test::buttonHasTheFocusAndTheKeyboardPressesIt_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("space") << Qt::Key_Space;
    QTest::newRow("return") << Qt::Key_Return;
    QTest::newRow("enter") << Qt::Key_Enter;
}

void Form1Test::buttonHasTheFocusAndTheKeyboardPressesIt() {
    QFETCH(Qt::Key, key);
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), Button1(form));
    QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(launched.size(), 3U);
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
