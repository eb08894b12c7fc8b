#pragma once

// The pipeline as the window sees it: the start command and the count display.

#include "pipeline/count_display.h"
#include "pipeline/start_command.h"
