#pragma once
// A name from a file or a folder, made safe to show on a terminal or in a window
// title: a control byte (below 32, 127, and the C1 controls U+0080 to U+009F) or
// a byte that is not part of well-formed UTF-8 cannot drive the terminal or
// split a line. Every other character, backslashes included, is kept as it is, so
// an ordinary name comes back unchanged.
#include <string>
#include <string_view>

enum class name_quoting {
    // The escapes in place: ESC becomes \e, a newline \n, a tab \t, a carriage
    // return \r, any other such byte \xHH. Nothing else changes. fenview's texts.
    in_place,
    // A name that needs no escape as it is; any other as one $'...' word a shell
    // reads back as the same bytes (a backslash and a quote escaped inside too).
    // fenpix's texts.
    shell_word,
};

// True when the name holds nothing to escape.
bool is_printable_name(std::string_view name);

std::string printable_name(std::string_view name, name_quoting quoting = name_quoting::in_place);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);
