// Console output: everything goes to standard output, and the cursor's place on
// the 80 x 25 grid is followed from what was printed. Screen control is VT
// sequences, sent only to a terminal; off a terminal only the place changes.
#include "platform/console/console.h"
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include "platform/console/terminal_mode.h"
#include "platform/console/text_cursor.h"

namespace {

constinit text_cursor cursor{};
constinit int output_terminal = -1;  // unknown until first asked

bool output_is_terminal()
{
    if (output_terminal < 0)
        output_terminal = isatty(STDOUT_FILENO) ? 1 : 0;
    return output_terminal == 1;
}

// Screen control: not part of the text, so the cursor is moved by the caller.
void control(const char* sequence)
{
    if (output_is_terminal())
        std::fputs(sequence, stdout);
}

}  // namespace

void con_write(const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    cursor.advance(text, length);
}

namespace {

// The longest text one con_printf writes whole: two names of the longest path
// with their words, or the fatal report's detail line, fit many times over.
constexpr size_t longest_text = 64 * 1024;

}  // namespace

void con_printf(const char* format, ...)
{
    // Most texts fit here; a longer one (a long detail line) is formatted again
    // into a buffer of its own size, up to longest_text. Not from the run's heap:
    // the console belongs to no run, and its passing buffer is no picture memory
    // that the heap report is about.
    char text[2048];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        con_write(text, static_cast<size_t>(length));
    } else if (length >= 0) {
        const size_t bytes = static_cast<size_t>(length) + 1;
        std::unique_ptr<char[]> whole(bytes <= longest_text ? new (std::nothrow) char[bytes] : nullptr);
        if (whole) {
            std::vsnprintf(whole.get(), bytes, format, again);
            con_write(whole.get(), bytes - 1);
        } else {
            con_write(text, sizeof text - 1);  // too long, or out of memory: the part that fitted
        }
    }
    va_end(again);
}

void con_clear()
{
    control("\x1b[2J\x1b[H");
    cursor = {};
}

void con_textmode()
{
    // Plain colours, an empty screen, the cursor home and showing.
    control("\x1b[0m\x1b[2J\x1b[H\x1b[?25h");
    terminal_cursor_hidden(false);
    cursor = {};
}

void con_gotoxy(int column, int row)
{
    // Like the DOS console, a place off the screen is ignored.
    if (column < 1 || column > TEXT_COLUMNS || row < 1 || row > TEXT_ROWS)
        return;
    if (output_is_terminal())
        std::fprintf(stdout, "\x1b[%d;%dH", row, column);
    cursor.column = column;
    cursor.row = row;
}

int con_wherex() { return cursor.column; }
int con_wherey() { return cursor.row; }

void con_show_cursor(boolean visible)
{
    if (!output_is_terminal())
        return;
    // Recorded first when hiding and last when showing, so a signal in between
    // never leaves the cursor hidden.
    if (!visible)
        terminal_cursor_hidden(true);
    control(visible ? "\x1b[?25h" : "\x1b[?25l");
    if (visible)
        terminal_cursor_hidden(false);
}

boolean con_output_is_terminal() { return as_boolean(output_is_terminal()); }

void con_sanitize_for_terminal(char* text)
{
    // A name from a file must not drive the terminal with control bytes.
    if (!output_is_terminal())
        return;
    for (char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 32 || byte == 127)
            *p = '?';
    }
}
