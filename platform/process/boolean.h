#pragma once
#include <cstdint>

// The program's flag and result type: a 16-bit enumeration.
enum boolean : int16_t { FALSE = 0, TRUE = 1 };

constexpr boolean as_boolean(bool b) { return b ? TRUE : FALSE; }
