#pragma once
// The text console: key presses without echo, and all console output.
//
// Keys come from standard input (a terminal in raw mode, or a pipe or file byte
// by byte) and, while the graphics window is open, from the window too, one
// key_event per key press (key_event.h):
//   Enter 13 (CR, LF; CR LF counts once), Backspace 8 (127 or 8 on a terminal),
//   Esc 27, a cursor or function key one special key with its PC scan code (the
//   terminal's escape sequences are decoded, see key_decoder.h; a pipe or a
//   file gives every byte as it stands, a 0 byte too). At the end of standard
//   input every later read is Esc, so a scripted run never waits for ever;
//   while the window is open only standard input stops, and the window's keys
//   go on until it is closed, which is Esc.
// A terminal is put into raw mode at the first key read (no echo, no line
// editing, Ctrl-C still interrupts) and put back however the run ends.
// Output tracks the cursor's column and row on an 80 x 25 grid. Clearing,
// cursor moves and cursor shape print VT sequences on a terminal, nothing elsewhere.
#include <cstddef>
#include "platform/process/boolean.h"
#include "platform/console/key_event.h"

// Waits for one key press. Flushes the output, presents the graphics screen when
// it is showing (and writes a snapshot when those are asked for), then takes the
// first key of the window or of standard input.
key_event con_read_key();

// The same keys one code at a time, as the DOS console reads them: a cursor or
// function key is two reads, 0 and then its scan code.
int con_getch();

// TRUE when keys are typed at a terminal (standard input is one).
boolean con_input_is_terminal();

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

// Puts the terminal back as it was (also registered as an exit hook and on Ctrl-C).
void con_restore_terminal();

// For texts from files: control bytes become '?' when output goes to a terminal.
void con_sanitize_for_terminal(char* text);
