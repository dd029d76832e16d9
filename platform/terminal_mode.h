#pragma once
// The terminal's settings while the program runs, and putting them back however
// the run ends: normal end (atexit), the fatal report (an exit hook), Ctrl-C,
// Ctrl-\, SIGTERM, hang-up and a closed output pipe (signal handlers that restore, then end the run
// as the signal asks). Ctrl-Z gives the shell its terminal back while stopped.
// For the console module only; con_restore_terminal (console.h) puts all back.

// Standard input a terminal: keys arrive one by one, without echo or line
// editing; Ctrl-C, Ctrl-\ and Ctrl-Z keep their signals. Nothing when already on.
void terminal_raw_mode_on();
// Records whether the console has hidden the cursor, so that it is shown again.
void terminal_cursor_hidden(bool hidden);
