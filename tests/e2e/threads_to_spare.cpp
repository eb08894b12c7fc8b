// Prints how many threads the program would start now and still leave the machine its reserve
// of thread ids, by the program's own reckoning: a test sees whether its presses fit.
#include <cstdio>

#include "pipeline/thread_reserve.h"

int main() {
    std::printf("%ld\n", pipeline::ThreadsToSpareNow());
    return 0;
}
