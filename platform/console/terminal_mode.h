#pragma once
// The terminal's settings while the program runs, and putting them back however
// the run ends: normal end (atexit), the fatal report (an exit hook), Ctrl-C,
// Ctrl-\, SIGTERM, hang-up and a closed output pipe (signal handlers that restore, then end the run
// as the signal asks). Ctrl-Z gives the shell its terminal back while stopped.
// For the console module and the terminal screen only; con_restore_terminal
// (console.h) puts all back.

// Standard input a terminal: keys arrive one by one, without echo or line
// editing; Ctrl-C, Ctrl-\ and Ctrl-Z keep their signals. Nothing when already on.
void terminal_raw_mode_on();
// Records whether the console has hidden the cursor, so that it is shown again.
void terminal_cursor_hidden(bool hidden);
// The graphics screen drawn in the terminal (platform/screens/screen_terminal.cpp):
// `leave`, its way back to the text screen (it stays valid), is written once the
// next time the terminal is put back, on every way out and on Ctrl-Z.
void terminal_graphics_on(const char* leave);
// Writes the way back now, unless the terminal has been put back since.
void terminal_graphics_off();
