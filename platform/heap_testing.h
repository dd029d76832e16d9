#pragma once
// For tests: the heap's limit set by hand, so that allocations can be made to fail.
#include "platform/heap.h"

// Replaces the limit (bytes); a negative value measures it again.
void heap_set_limit(long bytes);
