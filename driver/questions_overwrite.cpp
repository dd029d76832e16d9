// "File ... already exists. Overwrite?": the PCX writer's question, asked on the
// graphics screen's lower text line while the display is on, on the console
// otherwise, with the name editor of each form.
#include "display/xlib.h"
#include "driver/questions.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/screens/screen.h"
#include "util/strings.h"

namespace {

// Also sizes the buffer in overwrite that both editors fill.
constexpr size_t screen_name_chars = 15;
// Must not exceed screen_name_chars, since read_word writes up to this many characters plus a
// terminator into that same buffer.
constexpr size_t console_name_chars = 13;
// The typed name starts here, to the right of the prompt drawn at x = 1, so redrawing the name
// leaves the prompt alone.
constexpr int name_x = 100;

int lower_line(const run_settings& settings) { return settings.texty + 10; }

void clear_from(const run_settings& settings, int x)
{
    // Fills from x to the right and bottom edges, so a shorter text leaves no remains of a longer
    // one.
    x_rect_fill(x, lower_line(settings), SCREEN_WIDTH, SCREEN_HEIGHT, VisiblePageOffs, 0);
}

// The name editor of the lower text line; FALSE on Esc.
boolean edit_name_on_screen(const run_settings& settings, char (&name)[screen_name_chars + 1])
{
    clear_from(settings, 0);
    x_printf(1, lower_line(settings), VisiblePageOffs, settings.c, "Save Image as: ");
    // Kept equal to the length of name, which is terminated after each change.
    size_t length = 0;
    name[0] = '\0';
    for (;;) {
        const key_event key = con_read_key();
        if (key.special())
            continue;  // a cursor or function key: nothing to do here
        if (key.code == KEY_ESC)
            return FALSE;
        // Remembered rather than returned at once, so Enter still passes through the redraw below
        // before the loop ends.
        const bool done = key.code == KEY_ENTER;
        if (key.code == KEY_BACKSPACE) {
            if (length > 0)
                name[--length] = '\0';
        } else if (key.code >= 32 && key.code <= 126 && length < screen_name_chars) {
            // The length test above admits the last character at index 14, which puts the
            // terminator at index 15, the final byte of name.
            name[length++] = static_cast<char>(key.code);
            name[length] = '\0';
        }
        // Clearing before drawing removes the character that Backspace took away.
        clear_from(settings, name_x);
        x_printf(name_x, lower_line(settings), VisiblePageOffs, settings.c, "%s", name);
        if (done)
            return TRUE;
    }
}

}  // namespace

boolean overwrite(const run_settings& settings, char* filename, size_t filename_size)
{
    // Each newly typed name is tested again. If A.PCX is taken, the user answers N and types
    // B.PCX, and that name is free, the loop ends and TRUE is returned with B.PCX in filename. A
    // name that is free from the start is accepted without a question.
    while (dos_name_taken(filename)) {
        if (settings.display) {
            clear_from(settings, 0);
            x_printf(1, lower_line(settings), VisiblePageOffs, settings.c, "File %s already exists. Overwrite? [y/n]?",
                     filename);
        } else {
            con_printf("\nFile %s already exists. Overwrite? [y/n]?", filename);
        }

        const int answer = yes_no_wait();
        if (answer == KEY_ESC)
            return FALSE;
        if (answer == 'Y')
            return TRUE;

        char typed[screen_name_chars + 1] = {};
        if (settings.display) {
            if (!edit_name_on_screen(settings, typed))
                return FALSE;
        } else {
            con_printf("\nSave Image as: ");
            if (!read_word(typed, console_name_chars))
                return FALSE;  // end of input: nothing is written
        }
        // A name that cannot be copied ends the question like a cancel, so the export writes
        // nothing.
        if (!name_copy(filename, filename_size, typed))
            return FALSE;
    }
    return TRUE;
}

void report_not_written(const run_settings& settings, const char* filename, const char* reason)
{
    if (settings.display) {
        clear_from(settings, 0);
        x_printf(1, lower_line(settings), VisiblePageOffs, settings.c, "Could not write %s! Press any key...", filename);
        any_key_wait();
    } else {
        con_printf("\nCould not write %s! Any earlier file of that name is unchanged.", filename);
        // Both a null and an empty reason are accepted and print no extra line.
        if (reason && *reason)
            con_printf("\n%s", reason);
    }
}

pcx_write_questions pcx_questions(const run_settings& settings)
{
    // Both functions hold a reference, so they use the display flag, text position and colour as
    // they are when the question is asked. The third member, written, keeps its empty default, so
    // it must be tested before it is called.
    return {[&settings](char* filename, size_t filename_size) { return overwrite(settings, filename, filename_size); },
            [&settings](const char* filename, const char* reason) { report_not_written(settings, filename, reason); }};
}
