#pragma once
// A name from a file or a folder, made safe to show on a terminal or in a window
// title: a control byte (below 32, 127, and the C1 controls U+0080 to U+009F) or
// a byte that is not part of well-formed UTF-8 cannot drive the terminal or
// split a line. Each such byte becomes \xHH (a newline \n, a tab \t, a carriage
// return \r); every other character, backslashes included, is kept as it is, so
// an ordinary name comes back unchanged. Both programs show names through it.
#include <string>
#include <string_view>

// True when the name holds nothing to escape.
bool is_printable_name(std::string_view name);

std::string printable_name(std::string_view name);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);
