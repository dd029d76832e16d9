#pragma once
// For tests: the run's flags back to the start.
#include "util/flags.h"

// Puts every flag, setting and prefix back to its start-up value.
void reset_flags();
