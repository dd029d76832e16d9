// "File ... already exists. Overwrite?": asked on the graphics screen's lower text
// line while the display is on, on the console otherwise. Keys come one at a time
// without echo; Esc, or the end of scripted input, cancels.
#include "pictures/pcx_overwrite.h"
#include "display/xlib.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "util/fileutil.h"
#include "util/flags.h"
#include "util/strings.h"

namespace {

constexpr size_t screen_name_chars = 15;
constexpr size_t console_name_chars = 13;
constexpr int name_x = 100;

int lower_line() { return texty + 10; }

void clear_from(int x)
{
    x_rect_fill(x, lower_line(), SCREEN_WIDTH, SCREEN_HEIGHT, VisiblePageOffs, 0);
}

// One key press. A cursor or function key arrives as 0 and its scan code; both are
// taken here and given back as 0, so a scan code is never read as a letter.
int read_key()
{
    const int key = con_getch();
    if (key == 0)
        con_getch();
    return key;
}

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// Y, N or Esc; every other key is ignored.
int ask_yes_no()
{
    for (;;) {
        const int key = upper(read_key());
        if (key == 'Y' || key == 'N' || key == KEY_ESC)
            return key;
    }
}

// The name editor of the lower text line; FALSE on Esc.
boolean edit_name_on_screen(char (&name)[screen_name_chars + 1])
{
    clear_from(0);
    x_printf(1, lower_line(), VisiblePageOffs, c, "Save Image as: ");
    size_t length = 0;
    name[0] = '\0';
    for (;;) {
        const int key = read_key();
        if (key == KEY_ESC)
            return FALSE;
        const bool done = key == KEY_ENTER;
        if (key == KEY_BACKSPACE) {
            if (length > 0)
                name[--length] = '\0';
        } else if (key >= 32 && key <= 126 && length < screen_name_chars) {
            name[length++] = static_cast<char>(key);
            name[length] = '\0';
        }
        clear_from(name_x);
        x_printf(name_x, lower_line(), VisiblePageOffs, c, "%s", name);
        if (done)
            return TRUE;
    }
}

}  // namespace

boolean overwrite(char* filename, size_t filename_size)
{
    while (dos_name_taken(filename)) {
        if (display) {
            clear_from(0);
            x_printf(1, lower_line(), VisiblePageOffs, c, "File %s already exists. Overwrite? [y/n]?",
                     filename);
        } else {
            con_printf("\nFile %s already exists. Overwrite? [y/n]?", filename);
        }

        const int answer = ask_yes_no();
        if (answer == KEY_ESC)
            return FALSE;
        if (answer == 'Y')
            return TRUE;

        char typed[screen_name_chars + 1] = {};
        if (display) {
            if (!edit_name_on_screen(typed))
                return FALSE;
        } else {
            con_printf("\nSave Image as: ");
            if (!con_read_word(typed, console_name_chars))
                return FALSE;  // end of input: nothing is written
        }
        if (!name_copy(filename, filename_size, typed))
            return FALSE;
    }
    return TRUE;
}

void report_not_written(const char* filename)
{
    if (display) {
        clear_from(0);
        x_printf(1, lower_line(), VisiblePageOffs, c, "Could not write %s! Press any key...", filename);
        read_key();
    } else {
        con_printf("\nCould not write %s! Any earlier file of that name is unchanged.", filename);
        if (*write_failure_reason())
            con_printf("\n%s", write_failure_reason());
    }
}
