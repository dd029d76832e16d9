#include "platform/console/text_cursor.h"

namespace {
void next_row(text_cursor& c)
{
    c.column = 1;
    if (c.row < TEXT_ROWS)
        ++c.row;  // on the bottom row the screen scrolls instead
}
}

void text_cursor::advance(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '\n':
            next_row(*this);
            break;
        case '\r':
            column = 1;
            break;
        case '\b':
            if (column > 1)
                --column;
            break;
        case '\t':
            column = (column - 1) / 8 * 8 + 9;
            if (column > TEXT_COLUMNS)
                next_row(*this);
            break;
        default:
            // Other control bytes show nothing; the later bytes of a UTF-8
            // character share the column of its first byte.
            if (byte < 32 || byte == 127 || (byte >= 0x80 && byte < 0xC0))
                break;
            if (++column > TEXT_COLUMNS)
                next_row(*this);
            break;
        }
    }
}
