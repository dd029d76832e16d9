#pragma once
// File names are held whole, up to the system's path limit, and never cut
// silently: these helpers return FALSE instead of truncating.
#include <climits>
#include <cstddef>
#include "platform/process/boolean.h"

// Room for a name of the system's longest path and its terminator.
constexpr size_t NAME_SIZE = PATH_MAX;

boolean name_copy(char* dest, size_t dest_size, const char* src);
boolean name_concat(char* dest, size_t dest_size, const char* src);
// dest = a followed by b.
boolean name_join(char* dest, size_t dest_size, const char* a, const char* b);
// Upper-cases a string in place (ASCII letters only).
void str_upper(char* s);
