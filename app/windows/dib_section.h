#pragma once

#include <windows.h>

#include <cstddef>

namespace app {

// A 32-bit top-down DIB section, all its pixels transparent black at first, deleted with the
// object; its handle is null where the system could not make it.
class DibSection {
public:
    explicit DibSection(SIZE size);
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;
    ~DibSection();

    [[nodiscard]] HBITMAP Handle() const { return handle_; }

    // window, frame and visible children included, drawn over area, stretched to it when the
    // sizes differ, and opaque there. The window's own drawing, not the screen's, so that a
    // window hidden with the minimised program draws too.
    void DrawWindow(HWND window, const RECT& area);

private:
    // GDI leaves the alpha of what it draws undefined: area's pixels become opaque.
    void MakeOpaque(const RECT& area);
    [[nodiscard]] std::size_t Index(LONG x, LONG y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.cx) +
               static_cast<std::size_t>(x);
    }

    SIZE size_;
    HBITMAP handle_ = nullptr;
    DWORD* pixels_ = nullptr;
};

inline SIZE SizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

}  // namespace app
