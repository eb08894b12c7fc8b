// Presses start several times, lets the workers run, then returns from main in the middle of
// their drains. The process must end cleanly, with exit code 0, although no worker stops.

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "pipeline/pipeline.h"

namespace {

// Touches its own memory on every Show, so a Show after detaching would be caught.
class BusyDisplay final : public pipeline::CountDisplay {
public:
    BusyDisplay() { pipeline::AttachCountDisplay(*this); }
    ~BusyDisplay() override { pipeline::DetachCountDisplay(*this); }
    void Show(std::string text) override {
        std::lock_guard lock(lock_);
        last_ = std::move(text);
    }

private:
    std::mutex lock_;  // consumers show at once
    std::string last_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1u;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> presses(1, 6);
    std::uniform_int_distribution<int> wait_ms(0, 150);

    BusyDisplay display;
    for (int i = presses(random); i > 0; --i) {
        pipeline::StartCommand();
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(random)));
    }
    // Past the first pause, so drains are under way when main returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + wait_ms(random)));
    return 0;
}
