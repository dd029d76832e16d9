// The console's editors: the one-line field of the questions asked without
// arguments, and the word reader of the overwrite question.
#include <cstring>
#include "driver/questions.h"
#include "platform/console/console.h"

namespace {

// Moves the cursor `count` columns to the left within the row.
void cursor_back(int count)
{
    for (int i = 0; i < count; ++i)
        con_printf("\b");
}

bool is_blank(int code)
{
    return code == ' ' || code == '\t' || code == KEY_ENTER || code == '\v' || code == '\f';
}

}  // namespace

boolean edit_scanf(int x, int y, int length, char* string)
{
    // A field at the cursor is drawn relative to where the cursor really is: the
    // console knows its column from what it printed, but not the row a terminal
    // with earlier output stands on, so a jump to (x, y) could land elsewhere.
    const bool at_cursor = x == -1 && y == -1;
    if (x == -1)
        x = con_wherex();
    if (y == -1)
        y = con_wherey();
    if (length < 0)
        length = 0;
    string[0] = '\0';
    // Off a terminal the field cannot be drawn in place; its text is printed once
    // when editing ends, so a transcript reads like what a person saw.
    const bool on_terminal = con_output_is_terminal();
    int cursor_offset = 0;  // columns from the field's start to the cursor
    bool redraw = true;
    bool done = false;

    while (!done) {
        const int used = static_cast<int>(std::strlen(string));
        if (redraw && on_terminal) {
            // The padding erases a character that Backspace removed.
            con_show_cursor(FALSE);
            if (at_cursor)
                cursor_back(cursor_offset);
            else
                con_gotoxy(x, y);
            con_printf("%-*s", length, string);
            if (at_cursor)
                cursor_back(length - used);
            else
                con_gotoxy(x + used, y);
            cursor_offset = used;
            con_show_cursor(TRUE);
        }
        redraw = false;

        const key_event key = con_read_key();
        const int ch = key.code;
        if (key.special()) {
            // A cursor or function key: the field has no use for it.
        } else if (ch == KEY_BACKSPACE) {
            if (used > 0) {
                string[used - 1] = '\0';
                redraw = true;
            }
        } else if (ch == KEY_ENTER) {
            done = true;
        } else if (ch == KEY_ESC) {
            if (!on_terminal)
                con_printf("%s", string);
            return FALSE;
        } else if (ch >= 32 && ch <= 126) {
            if (used < length) {
                string[used] = static_cast<char>(ch);
                string[used + 1] = '\0';
                redraw = true;
            }
        }
        // Every other code is ignored: Backspace on an empty field, 0 to 31, 127 to 255.
    }
    if (!on_terminal)
        con_printf("%s", string);
    return TRUE;
}

boolean read_word(char* word, size_t max_chars)
{
    // A person at a terminal sees the word as it is typed; anywhere else it is
    // printed once, when the line ends, so a transcript reads the same.
    const bool echo = con_input_is_terminal() && con_output_is_terminal();
    enum class phase { before, in_word, after } at = phase::before;
    size_t n = 0;
    word[0] = '\0';
    for (;;) {
        const key_event key = con_read_key();
        if (key.input_ended)
            break;  // the end of input ends the line too
        const int code = key.code;
        if (key.special())
            continue;  // a cursor or function key means nothing here
        if (code == KEY_ESC) {
            word[0] = '\0';
            return FALSE;
        }
        if (code == KEY_ENTER && at != phase::before)
            break;
        if (is_blank(code)) {
            if (at == phase::in_word)
                at = phase::after;  // the rest of the line is dropped
            continue;
        }
        if (at == phase::after)
            continue;
        if (code == KEY_BACKSPACE) {
            if (n == 0)
                continue;
            // A whole UTF-8 character goes, not just its last byte.
            while (n > 1 && (static_cast<unsigned char>(word[n - 1]) & 0xC0) == 0x80)
                --n;
            word[--n] = '\0';
            if (echo)
                con_write("\b \b", 3);
            if (n == 0)
                at = phase::before;
            continue;
        }
        if (code < 32 || code == 127)
            continue;
        at = phase::in_word;
        if (n < max_chars) {
            word[n++] = static_cast<char>(code);
            word[n] = '\0';
            if (echo)
                con_write(&word[n - 1], 1);
        }
    }
    if (n == 0)
        return FALSE;
    if (!echo)
        con_write(word, n);
    return TRUE;
}
