// Placeholder until the console module lands: output only, keys read Esc.
#include "platform/console.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Text goes to stdout untracked, the screen calls do nothing and the queries give fixed answers,
// so no key wait ever blocks.
int con_getch() { return KEY_ESC; }
void con_write(const char* text, size_t length) { std::fwrite(text, 1, length, stdout); }
void con_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
void con_textmode() {}
void con_clear() {}
void con_gotoxy(int, int) {}
// Stays 1 even after printing or con_gotoxy.
int con_wherex() { return 1; }
int con_wherey() { return 1; }
void con_show_cursor(boolean) {}
boolean con_output_is_terminal() { return FALSE; }
boolean con_input_is_terminal() { return FALSE; }
// Terminates the word even though it fails, so the buffer needs room for one byte.
boolean con_read_word(char* word, size_t) { word[0] = '\0'; return FALSE; }
void con_restore_terminal() {}
void con_sanitize_for_terminal(char*) {}
