#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace bench {

// An X server of the benchmark's own: Xvfb on a display number it picks itself, reachable
// through its unix socket only, with no window manager, so that a program's top-level window
// is mapped straight on the root window. Ended when this goes.
class PrivateXServer {
public:
    // nullptr when Xvfb is missing or did not come up within a few seconds.
    static std::unique_ptr<PrivateXServer> Start();

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // As DISPLAY names it, ":N".
    const std::string& Display() const { return display_; }

private:
    PrivateXServer(pid_t pid, std::string display);

    pid_t pid_;
    std::string display_;
};

}  // namespace bench
