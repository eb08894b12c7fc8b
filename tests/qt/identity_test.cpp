/*
 * Checks the name rule against a shared table of cases, then that applying the identity sets the
 * running application's name, version, desktop entry and window icon. Qt calls nameFromPath once
 * for each row its _data slot adds.
 */
#include <QApplication>
#include <QIcon>
#include <QString>
#include <QTest>

#include <iterator>

#include "app/qt/identity.h"
#include "tests/name_rule_cases.h"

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
    for (const name_rule::Case& rule_case : name_rule::kCases) {
        // The explicit length keeps fromUtf16 from searching for a terminating zero.
        QTest::newRow(rule_case.label)
            << QString::fromUtf16(rule_case.path.data(), std::ssize(rule_case.path))
            << QString::fromUtf16(rule_case.name.data(), std::ssize(rule_case.name));
    }
}

void IdentityTest::nameFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(app::ApplicationNameFromPath(path), name);
}

void IdentityTest::applyIdentity() {
    // The rule's name for the running executable.
    app::ApplyIdentity();
    // The expected name follows the executable's, so renaming the test program means changing this
    // literal.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("identity_test"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(THREADTEST_VERSION));
    // What docks and compositors match to the installed desktop entry.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(THREADTEST_APP_ID));
    const QIcon icon = QApplication::windowIcon();
    // Checked first, so that a missing icon fails apart from one lacking the 32x32 size.
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
}

QTEST_MAIN(IdentityTest)
#include "identity_test.moc"
