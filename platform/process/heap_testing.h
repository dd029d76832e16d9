#pragma once
// For tests: the run's heap's limit set by hand, so that allocations can be made to fail.
#include "platform/process/heap.h"

// Replaces the limit (bytes); a negative value measures it again.
inline void heap_set_limit(long bytes) { program_heap().set_limit(bytes < 0 ? heap::measured : bytes); }

// The most bytes the run's heap held at once since the last heap_reset_peak().
inline size_t heap_peak_bytes() { return program_heap().peak_bytes(); }
// Starts the peak again from what is held now.
inline void heap_reset_peak() { program_heap().reset_peak(); }
