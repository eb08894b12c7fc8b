#pragma once

#include <exception>

class QMessageBox;
class QWidget;

namespace app {

// Tells the user of an error that a handler raised: its text in a box over window, titled as the
// program is, shown without a loop of its own, so that the event loop goes on. While a box is
// open a further error is not shown: the open box already tells the user, and an error raised
// again (by a timer's handler at every frame, say) would otherwise open box upon box. Returns
// the box that tells of it, which goes once closed.
QMessageBox& ReportError(QWidget& window, const char* text);

// Calls handler on window's thread and reports an error it raises (ReportError), which must not
// leave a slot or an event handler: Qt's event dispatch does not allow it. Returns the box that
// tells of the error, or nullptr when there was none. An error in reporting one ends the program.
template <typename Handler>
QMessageBox* CallReportingErrors(QWidget& window, Handler&& handler) noexcept {
    try {
        handler();
        return nullptr;
    } catch (const std::exception& error) {
        return &ReportError(window, error.what());
    } catch (...) {
        return &ReportError(window, "An error of an unknown kind");
    }
}

}  // namespace app
