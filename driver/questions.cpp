// The waits of every question, and the questions of the view and export loop.
#include "driver/questions.h"
#include "display/picture_display.h"
#include "driver/with_flags.h"
#include "platform/console/console.h"

namespace {

// Shifts only a to z, for example 'y' 121 - 97 + 65 = 89 'Y'; Esc, Enter and other codes pass
// through unchanged.
int upper(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

}  // namespace

int yes_no_wait(boolean enter_answers)
{
    for (;;) {
        // The end of input reads as Esc, so this loop also ends when no more keys can come.
        const key_event key = con_read_key();
        if (key.special())
            continue;
        const int code = upper(key.code);
        if (code == 'Y' || code == 'N' || code == KEY_ESC || (enter_answers && code == KEY_ENTER))
            return code;
    }
}

key_event any_key_wait() { return con_read_key(); }

int export_question(const run_settings& settings, const char* filename, const char* export_name)
{
    if (settings.display)
        text_line(settings, settings.texty + 10, "Convert image %s to %s [y/n]?", filename, export_name);
    else
        con_printf("Convert image %s to %s [y/n]?", filename, export_name);
    // Enter is not accepted here, so a stray Enter neither starts nor declines an export.
    return yes_no_wait();
}

boolean continue_after_any_key(const run_settings& settings)
{
    if (settings.display)
        text_line(settings, settings.texty + 10, "Press any key to Continue...");
    else
        con_printf("\n\nPress any key to Continue...\n");
    // The end of input counts as Esc, so it gives FALSE too and a run without a keyboard does not
    // continue for ever.
    return as_boolean(any_key_wait().code != KEY_ESC);
}
