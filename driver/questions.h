#pragma once
// Every question the program asks and every editor it offers, in one place.
// They read whole key presses (platform/console/key_event.h): a cursor or function key is
// one press, which each of them ignores; Esc cancels, and so does the end of
// input (which reads as Esc). On the graphics screen they draw on its lower text
// line (y = texty + 10) in colour c while `display` is set, else they use the
// console: the run's settings tell which.
#include <cstddef>
#include "driver/pcx_files.h"
#include "driver/run_settings.h"
#include "platform/process/boolean.h"
#include "platform/console/key_event.h"

// ---------------------------------------------------------------- waits

// The one yes/no wait: keys read without echo, upper-cased; only Y, N and Esc
// count, and Enter too when `enter_answers` is set. Returns 'Y', 'N', 27 or 13.
int yes_no_wait(boolean enter_answers = FALSE);

// Waits for one key press, whatever it is (a cursor key is one press, not two).
key_event any_key_wait();

// ---------------------------------------------------------------- editors

// Edits a one-line field of at most `length` characters at console column x, row y
// (-1: where the cursor is). TRUE on Enter, FALSE on Esc. `string` holds length + 1 bytes.
boolean edit_scanf(int x, int y, int length, char* string);

// Reads one word of at most `max_chars` characters (skipping white space first,
// stopping at white space) like scanf("%13s"); the rest of the typed line, up to
// and including its Enter, is discarded, so it never answers a later question.
// `word` must hold `max_chars` + 1 bytes. FALSE at end of input before any
// character, or on Esc (a cancel); `word` is then empty. Control keys are ignored;
// Backspace takes a character back. Typed at a terminal the word is echoed;
// otherwise it is printed once the line ends.
boolean read_word(char* word, size_t max_chars);

// ---------------------------------------------------------------- the view and export loop

// "Convert image NAME to EXPORT [y/n]?", then the answer: 'Y', 'N' or 27.
int export_question(const run_settings& settings, const char* filename, const char* export_name);

// "Press any key to Continue..."; FALSE when the key was Esc.
boolean continue_after_any_key(const run_settings& settings);

// ---------------------------------------------------------------- the PCX writer's questions

// Asks before a file is replaced: TRUE to write to the name now in `filename`
// (it did not exist, or the user agreed), FALSE when the user cancelled with Esc
// (or input ended). On N the user types another name, which is copied into
// `filename` and asked about in turn. On the screen the name is edited in place,
// at most 15 characters; on the console one word of at most 13 is read.
boolean overwrite(const run_settings& settings, char* filename, size_t filename_size);

// Tells the user that `filename` could not be written and that any earlier file of
// that name is unchanged: on the lower text line (then waits for a key, so the
// message is seen before the screen moves on), or on the console with `reason`
// (the system's words) on a line of its own when there is one.
void report_not_written(const run_settings& settings, const char* filename, const char* reason = "");

// The two above, asked with `settings` (which must outlive the questions), as the
// PCX export takes them.
pcx_write_questions pcx_questions(const run_settings& settings);
