/*
 * Turns each count shown into one time stamp, dropping the text.
 */
#include "bench/pipeline/stamp_display.h"

namespace bench {

StampDisplay::StampDisplay(StampRecorder& recorder) : recorder_(recorder) {}

void StampDisplay::Show(std::string /*text*/) { recorder_.Record(); }

}  // namespace bench
