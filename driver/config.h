#pragma once
#include "driver/run_settings.h"
#include "platform/process/boolean.h"

// Reads the folder prefixes of `settings` from a configuration file: "key value" lines with the
// keys pal, img, pcx and bak, "#" comments, "end" with a value stopping the reading.
// FALSE when the file could not be opened.
boolean load_config(const char* filename, run_settings& settings);
