/*
 * Drives the program's real form from the benchmark: builds and shows it, presses its button and
 * runs the event loop for a set time.
 */
#include "bench/window/program_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "app/qt/identity.h"
#include "bench/window/observed_application.h"

namespace bench {

ProgramWindow::ProgramWindow() {
    // Identity before the form, as the program's entry does it.
    app::ApplyIdentity();
    form_ = std::make_unique<app::TForm1>();
    form_->show();
}

QLabel& ProgramWindow::Label() const {
    // Dereferenced unchecked, so the form must have a QLabel of this object name.
    return *form_->findChild<QLabel*>(QStringLiteral("Label1"));
}

void ProgramWindow::Press(int presses) {
    auto* button = form_->findChild<QPushButton*>(QStringLiteral("Button1"));
    for (int i = 0; i < presses; ++i) {
        button->click();
        // Handles what the click has posted before the next one.
        QCoreApplication::processEvents();
    }
}

void ProgramWindow::Close() { form_->close(); }

void RunEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer end;
    // The name keeps this timer's event out of the hand-over tally.
    end.setObjectName(QLatin1String(kBenchObject));
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(duration);
    loop.exec();
}

}  // namespace bench
