#pragma once
// For tests: the heap's limit set by hand, so that allocations can be made to fail.
#include "platform/process/heap.h"

// Replaces the limit (bytes); a negative value measures it again.
void heap_set_limit(long bytes);

// The most bytes the heap held at once since the last heap_reset_peak(), so that a
// test can bound what a load or a write takes on its way.
size_t heap_peak_bytes();
// Starts the peak again from what is held now.
void heap_reset_peak();
