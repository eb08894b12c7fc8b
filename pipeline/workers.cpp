#include "pipeline/workers.h"

#include <chrono>
#include <string>

#include "pipeline/count_display.h"
#include "pipeline/item_list.h"
#include "pipeline/pause.h"
#include "pipeline/random.h"
#include "pipeline/system_calls.h"

namespace pipeline {

using namespace std::chrono_literals;

void Producer(std::string_view text) {
    while (ReadRunFlag()) {
        Pause(50ms + std::chrono::milliseconds(DrawPercent()));
        Append(std::string(text));
    }
}

void Producer1() { Producer("test1"); }

void Producer2() { Producer("test2"); }

void Consumer() {
    for (;;) {
        Pause(300ms);
        while (Count() > 0) {
            system_calls.between_counts();
            // Read again: other workers may have changed the list since the check.
            ShowCount(std::to_string(Count()));
            Pause(25ms);
            RemoveFirst();  // an empty list here is fine: the loop checks again
        }
    }
}

}  // namespace pipeline
