#pragma once
#include "driver/run.h"

// Writes the PCX picture into the picture or texture file: preview, position
// question, backup, size checks, write and report.
void conversion_flow(run_state& state);

// Copies the file as it is on disk to `backup_name`, through the atomic replace.
boolean copy_file_bytes(const char* source_name, const char* backup_name);
