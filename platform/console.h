#pragma once
// The text console: one key code at a time without echo, and all console output.
//
// Keys come from standard input (a terminal in raw mode, or a pipe or file byte
// by byte) and, while the graphics window is open, from the window too:
//   Enter 13 (CR, LF; CR LF counts once), Backspace 8 (127 or 8 on a terminal),
//   Esc 27, cursor and function keys 0 followed by the PC scan code (the
//   terminal's escape sequences are decoded, see key_decoder.h; a pipe or a
//   file gives every byte as it stands), end of input 27 on this and every
//   later read, so a scripted run never waits for ever.
// A terminal is put into raw mode at the first key read (no echo, no line
// editing, Ctrl-C still interrupts) and put back however the run ends.
// Output tracks the cursor's column and row on an 80 x 25 grid. Clearing,
// cursor moves and cursor shape print VT sequences on a terminal, nothing elsewhere.
#include <cstddef>
#include "platform/boolean.h"

constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ESC = 27;

// Waits for one key code (0 to 255). Presents the graphics screen first when it is
// showing (and writes a snapshot when those are asked for), then takes the first
// key of the window or of standard input. Flushes the output first.
int con_getch();

// Formatted console output; every byte goes through the cursor tracking.
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_write(const char* text, size_t length);

// 80 x 25 colour text mode, cleared, cursor at the top left.
void con_textmode();
void con_clear();
// 1-based column and row, as the DOS console counts them; a place off the
// 80 x 25 screen is ignored.
void con_gotoxy(int column, int row);
int con_wherex();
int con_wherey();
void con_show_cursor(boolean visible);

// TRUE when standard output is a terminal.
boolean con_output_is_terminal();

// Reads one word of at most `max_chars` characters (skipping white space first,
// stopping at white space) like scanf("%13s"), from the same key source; the rest
// of the typed line, up to and including its Enter, is discarded, so it never
// answers a later question. `word` must hold `max_chars` + 1 bytes. FALSE at end
// of input before any character, or on Esc (a cancel); `word` is then empty.
// Control keys and cursor keys are ignored; Backspace takes a character back.
// Typed at a terminal the word is echoed; otherwise it is printed once the line ends.
boolean con_read_word(char* word, size_t max_chars);

// Puts the terminal back as it was (also registered as an exit hook and on Ctrl-C).
void con_restore_terminal();

// For texts from files: control bytes become '?' when output goes to a terminal.
void con_sanitize_for_terminal(char* text);
