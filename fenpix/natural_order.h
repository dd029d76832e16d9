#pragma once
// File names in the order a person numbers frames: the digits in a name compared
// as numbers, so HERO-2.png comes before HERO-10.png.
#include <string_view>

// True when `a` comes before `b`. Runs of digits compare by their value (leading
// zeros aside), the rest letter by letter without regard to case; names that are
// equal so (HERO-2 and HERO-02, Hero and HERO) fall back on their bytes, so no two
// different names are ever equal.
bool natural_less(std::string_view a, std::string_view b);
