#include "pipeline/paced_hand_over.h"

#include <utility>

namespace pipeline {

bool PacedHandOver::Put(std::string text) {
    std::string replaced;  // freed after the lock is released
    std::lock_guard lock(mutex_);
    if (text_) {
        replaced = std::move(*text_);
    }
    text_ = std::move(text);
    return !std::exchange(awake_, true);
}

std::optional<std::string> PacedHandOver::Take() {
    std::lock_guard lock(mutex_);
    awake_ = text_.has_value();
    return std::exchange(text_, std::nullopt);
}

}  // namespace pipeline
