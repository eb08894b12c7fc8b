#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <new>
#include <vector>

#include "app/qt/form1.h"
#include "pipeline/count_display.h"
#include "pipeline/launch.h"
#include "pipeline/system_calls.h"
#include "pipeline/workers.h"
#include "tests/gated_launch.h"

namespace {

// Launches nothing: notes what each press would have started.
std::vector<pipeline::ThreadEntry> launched;
void NoteLaunch(pipeline::ThreadEntry entry) { launched.push_back(entry); }

const std::vector<pipeline::ThreadEntry> kOnePress{&pipeline::Consumer, &pipeline::Producer1,
                                                   &pipeline::Producer2};

// Memory runs out as the first worker is launched.
void OutOfMemoryLaunch(pipeline::ThreadEntry /*entry*/) { throw std::bad_alloc(); }

const QRect kFrame(192, 107, 135, 103);
// A press table's row for the mouse rather than a key.
constexpr Qt::Key kMouse = Qt::Key_unknown;

QPushButton* Button1(app::TForm1& form) { return form.findChild<QPushButton*>("Button1"); }
QLabel* Label1(app::TForm1& form) { return form.findChild<QLabel*>("Label1"); }

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void startsWithItsStoredLayout();
    void labelKeepsItsSizeWhateverCountItShows();
    void unframedWindowIsAllClient();
    void laterResizeIsKept();
    void startStateIsKept_data();
    void startStateIsKept();
    void fontIsElevenPixelSansSerif();
    void windowFollowsTheButtonFaceOfThePalette();
    void pressStartsOneConsumerAndTwoProducers_data();
    void pressStartsOneConsumerAndTwoProducers();
    void twoQuickPressesReturnWhileWhatTheyLaunchedRuns();
    void errorInAPressIsShownAndTheWindowGoesOn();
};

void Form1Test::init() {
    pipeline::system_calls.launch.Replace(NoteLaunch);
    launched.clear();
}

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
}

// Counts of every width, wider than the label too, shown as the consumer shows them.
void Form1Test::labelKeepsItsSizeWhateverCountItShows() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel* label = Label1(form);
    for (const char* count : {"7", "12", "140", "1000000", "123456789012345678901234567890"}) {
        pipeline::ShowCount(count);
        QTRY_COMPARE(label->text(), QString::fromLatin1(count));
        QVERIFY2(label->geometry() == QRect(4, 48, 109, 21),
                 qPrintable(QStringLiteral("the label took the size of \"%1\": %2x%3")
                                .arg(QString::fromLatin1(count))
                                .arg(label->width())
                                .arg(label->height())));
    }
}

void Form1Test::unframedWindowIsAllClient() {
    app::TForm1 form;
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.geometry(), kFrame);
    QCOMPARE(form.frameGeometry(), kFrame);
}

// The fit comes once: what the user does to the window afterwards is the user's.
void Form1Test::laterResizeIsKept() {
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.frameGeometry(), kFrame);
    const QSize larger = form.size() + QSize(60, 40);
    form.resize(larger);
    QTRY_COMPARE(form.size(), larger);
    form.move(kFrame.topLeft() + QPoint(30, 20));
    QTRY_COMPARE(form.frameGeometry().topLeft(), kFrame.topLeft() + QPoint(30, 20));
    QCOMPARE(form.size(), larger);
}

void Form1Test::startStateIsKept_data() {
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("normal") << Qt::WindowNoState;
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("minimised") << Qt::WindowMinimized;
}

// Started normal, maximised or minimised, the window is so; in its normal state it has the
// stored outer size.
void Form1Test::startStateIsKept() {
    QFETCH(Qt::WindowState, state);
    app::TForm1 form;
    form.setWindowState(state);
    form.show();
    // Offscreen, a window is exposed once the platform has shown it, whatever its state.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowState(), state);
    if (state == Qt::WindowMaximized) {
        QVERIFY(form.frameGeometry().width() > kFrame.width());
    }
    form.showNormal();
    QTRY_COMPARE(form.frameGeometry(), kFrame);
    // The offscreen platform frames its windows, so the client area is the smaller.
    QVERIFY(form.width() < kFrame.width());
    QVERIFY(form.height() < kFrame.height());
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

// As after a switch between a light and a dark theme of the desktop.
void Form1Test::windowFollowsTheButtonFaceOfThePalette() {
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    const auto theme = [&](QColor button, QColor window) {
        QPalette palette = original;
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::Window, window);
        return palette;
    };
    const QColor light_face(220, 215, 200);
    const QColor dark_face(40, 45, 60);
    QApplication::setPalette(theme(light_face, QColor(250, 250, 250)));
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A corner of the client area, where no control is.
    const auto face = [&] { return form.grab().toImage().pixelColor(1, 1); };
    QCOMPARE(face(), light_face);

    QApplication::setPalette(theme(dark_face, QColor(20, 20, 20)));
    QTRY_VERIFY2(face() == dark_face,
                 qPrintable(QStringLiteral("after the palette changed the window is %1, not the "
                                           "new button face %2")
                                .arg(face().name(), dark_face.name())));
}

void Form1Test::pressStartsOneConsumerAndTwoProducers_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("mouse") << kMouse;
    QTest::newRow("space") << Qt::Key_Space;
    QTest::newRow("return") << Qt::Key_Return;
    QTest::newRow("enter") << Qt::Key_Enter;
}

// The button has the focus, so the keys that press a focused button press it too.
void Form1Test::pressStartsOneConsumerAndTwoProducers() {
    QFETCH(Qt::Key, key);
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), Button1(form));
    if (key == kMouse) {
        QTest::mouseClick(Button1(form), Qt::LeftButton);
    } else {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QVERIFY2(launched == kOnePress, "not one consumer, then the two producers");
    // The press shows nothing itself, not even through the display: only a consumer does.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Label1(form)->text(), QStringLiteral("Label1"));
}

// Each press launches threads that wait at a gate (gated_launch.h) the test opens only once both
// presses are back.
void Form1Test::twoQuickPressesReturnWhileWhatTheyLaunchedRuns() {
    pipeline::system_calls.launch.Replace(&gated_launch::Launch);
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QVERIFY(Button1(form)->isEnabled());

    QVERIFY2(gated_launch::OpenAndWaitForAll(), "the launched threads did not end");
    const gated_launch::Gate& gate = gated_launch::TheGate();
    QCOMPARE(gate.launched, 6);
    QVERIFY2(gate.gave_up == 0,
             "a press waited for a thread it launched: it must return while its workers run");
}

// Memory running out in a press is reported in a box titled as the program is, with the error's
// text. The window goes on.
void Form1Test::errorInAPressIsShownAndTheWindowGoesOn() {
    pipeline::system_calls.launch.Replace(OutOfMemoryLaunch);
    app::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Looked for from the event loop, whether or not the box runs a loop of its own.
    QString title;
    QString text;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() && title.isNull()) {
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    closer.start(10);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(!title.isNull(), "no message box for the error", 10000);
    QCOMPARE(title, QCoreApplication::applicationName());
    QCOMPARE(text, QString::fromLocal8Bit(std::bad_alloc().what()));
    QTRY_VERIFY2(QApplication::activeModalWidget() == nullptr, "the box did not close");

    pipeline::system_calls.launch.Replace(NoteLaunch);
    QTest::mouseClick(Button1(form), Qt::LeftButton);
    QVERIFY2(launched == kOnePress, "a press after the error started no workers");
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
