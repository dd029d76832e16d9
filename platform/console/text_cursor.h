#pragma once
// Where the console's cursor stands after what was printed, on the 80 x 25 grid
// of the DOS text screen: columns and rows count from 1.
#include <cstddef>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;

struct text_cursor {
    int column = 1;
    int row = 1;

    // Follows the bytes as a terminal would show them: newline starts the next
    // row, CR goes back to column 1, tab goes on to the next stop of 8, backspace
    // moves left, a character in column 80 wraps, and the bottom row scrolls.
    void advance(const char* text, size_t length);
};
