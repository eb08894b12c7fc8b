#include "bench/window/program_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/qt/identity.h"
#include "bench/window/event_tally.h"

namespace bench {
namespace {

template <typename Widget>
Widget& Child(QWidget& parent, const char* name) {
    auto* child = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (child == nullptr) {
        std::fprintf(stderr, "window_bench: the window has no %s\n", name);
        std::fflush(stderr);
        std::_Exit(2);
    }
    return *child;
}

}  // namespace

ProgramWindow::ProgramWindow() {
    // Identity before the form, as the program's entry does it.
    app::ApplyIdentity();
    form_ = std::make_unique<app::TForm1>();
    label_ = &Child<QLabel>(*form_, "Label1");
    form_->show();
}

void ProgramWindow::Press(int presses) {
    auto& button = Child<QPushButton>(*form_, "Button1");
    for (int i = 0; i < presses; ++i) {
        button.click();
        QCoreApplication::processEvents();
    }
}

PlatformArguments::PlatformArguments(const std::string& x_display) {
    words_ = x_display.empty() ? std::vector<std::string>{"window_bench", "-platform", "offscreen"}
                               : std::vector<std::string>{"window_bench", "-platform", "xcb",
                                                          "-display", x_display};
    for (auto& word : words_) {
        pointers_.push_back(word.data());
    }
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(words_.size());
}

void RunEventLoopFor(std::chrono::milliseconds duration, EventTally* tally) {
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (tally != nullptr) {
        tally->Ignore(&end);
    }
    end.start(duration);
    loop.exec();
    if (tally != nullptr) {
        tally->StopIgnoring(&end);
    }
}

}  // namespace bench
