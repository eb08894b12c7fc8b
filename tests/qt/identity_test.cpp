#include <QApplication>
#include <QIcon>
#include <QString>
#include <QTest>

#include "app/qt/identity.h"

class IdentityTest : public QObject {
    Q_OBJECT

private slots:
    void nameFromPath_data();
    void nameFromPath();
    void applyIdentity();
};

void IdentityTest::nameFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("bare name") << "threadtest"
                               << "Threadtest";
    QTest::newRow("unix path, dots") << "/usr/bin/THREAD.TEST.exe"
                                     << "Thread";
    QTest::newRow("windows path") << R"(C:\Program Files\Thread Test\ThreadTest.exe)"
                                  << "Threadtest";
    QTest::newRow("mixed separators") << R"(C:/tools\sub/ThreadTest.EXE)"
                                      << "Threadtest";
    QTest::newRow("dot in a directory only") << "/opt/thread.d/./TOOL"
                                             << "Tool";
    QTest::newRow("relative") << "./threadtest"
                              << "Threadtest";
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("space kept") << "Thread Test.exe"
                                << "Thread test";
    QTest::newRow("digit first") << "1ST.exe"
                                 << "1st";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("directory only") << "/usr/bin/"
                                    << "";
    QTest::newRow("leading dot") << ".threadtest"
                                 << "";
    QTest::newRow("leading dot after directory") << "/home/me/.hidden.exe"
                                                 << "";
    QTest::newRow("cyrillic") << u"ПРИМЕР.EXE"_qs << u"Пример"_qs;
    QTest::newRow("accented first") << u"éCOLE.exe"_qs << u"École"_qs;
    // Title case, not upper case: one character stays one character.
    QTest::newRow("digraph") << u"ǆEMAL"_qs << u"ǅemal"_qs;
    QTest::newRow("sharp s") << u"ßTEST"_qs << u"ßtest"_qs;
    // Outside the basic plane, in UTF-16 surrogate pairs.
    QTest::newRow("deseret") << u"\U00010428\U00010400\U00010400"_qs
                             << u"\U00010400\U00010428\U00010428"_qs;
    QTest::newRow("uncased first") << u"\U0001D400BC"_qs << u"\U0001D400bc"_qs;
}

void IdentityTest::nameFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(app::ApplicationNameFromPath(path), name);
}

void IdentityTest::applyIdentity() {
    // Qt names the application after argv[0] unchanged; ours is the rule's.
    app::ApplyIdentity();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Identity_test"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(THREADTEST_VERSION));
    // What docks and compositors match to the installed desktop entry.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(THREADTEST_APP_ID));
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
}

QTEST_MAIN(IdentityTest)
#include "identity_test.moc"
