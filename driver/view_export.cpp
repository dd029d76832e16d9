// The view and export loop: every picture of the loaded file in turn, on the
// graphics screen or as console lines, with an export question per picture when a
// PCX name takes part in the run, else a pause.
#include "driver/view_export.h"
#include <cassert>
#include <cstring>
#include <string>
#include <vector>
#include "display/picture_display.h"
#include "driver/with_flags.h"
#include "driver/pcx_files.h"
#include "driver/questions.h"
#include "pictures/printable_name.h"
#include "platform/console/console.h"
#include "platform/screens/screen.h"

namespace {

const FEN_PICTURE& picture_at(const run_state& state, int i)
{
    const run_settings& s = state.settings;
    if (s.is_texture) {
        assert(state.texture.pics[i] != nullptr);
        return *state.texture.pics[i];
    }
    return state.picture[i];
}

// The file's description as read; on a terminal its control bytes become '?', on a
// copy, so the record keeps the bytes the writer puts back.
void description_for_console(const run_state& state, char (&out)[sizeof(TEXTURE_TYPE::text)])
{
    std::memcpy(out, state.texture.text, sizeof out);
    out[sizeof out - 1] = '\0';
    con_sanitize_for_terminal(out);
}

// The window's title names the file (without its folders) and the picture shown:
// "SAMPLE.CIF #2 of 6 - FENVIEW".
void window_title(const run_state& state, int number, int count)
{
    const std::string name = state.filename;
    std::string title = name.substr(name.find_last_of("/\\") + 1);
    if (count > 1)
        title += " #" + std::to_string(number) + " of " + std::to_string(count);
    // A control byte in a name would reach the window system as it is.
    screen_set_title(printable_name(title + " - FENVIEW").c_str());
}

void show_label(const run_state& state, int i, const FEN_PICTURE& pic)
{
    const run_settings& s = state.settings;
    const int number = i + 1;
    const int count = state.num_pictures;
    if (s.display)
        window_title(state, number, count);
    const int w = pic.width;
    const int h = pic.height;
    // On the console the name's control bytes are escaped: they would drive the terminal.
    const std::string name = printable_name(state.filename);
    if (count > 1 && s.is_texture) {
        if (s.display) {
            text_line(s, s.texty - 10, "%s #%d of %d - %d x %d", state.filename, number, count, w, h);
            text_line(s, s.texty, "Texture Header Description: %s\n", state.texture.text);
        } else {
            char text[sizeof(TEXTURE_TYPE::text)];
            description_for_console(state, text);
            con_printf("\n\n%s #%d of %d - %d x %d\n", name.c_str(), number, count, w, h);
            con_printf("Texture Header Description: %s\n", text);
        }
    } else if (count > 1) {
        if (s.display)
            text_line(s, s.texty, "%s #%d of %d - %d x %d", state.filename, number, count, w, h);
        else
            con_printf("\n\n%s #%d of %d - %d x %d\n", name.c_str(), number, count, w, h);
    } else {
        if (s.display)
            text_line(s, s.texty, "%s - %d x %d", state.filename, w, h);
        else
            con_printf("%s - %d x %d\n\n", name.c_str(), w, h);
    }
}

enum class next_step { go_on, leave };

// Y exports under the picture's own name, N goes on, Esc leaves the loop.
// Every export says what it wrote: on the console at once, or under the
// window's run when the picture is on the screen.
next_step offer_export(run_state& state, int i, const FEN_PICTURE& pic, std::vector<std::string>& wrote)
{
    if (!name_copy(state.buffer, NAME_SIZE, state.pcx_file))
        state.buffer[0] = '\0';  // cannot happen: both buffers are NAME_SIZE
    if (state.num_pictures > 1 && !mod_savefile(state.buffer, i + 1)) {
        con_printf("\nThe export name for picture %d would be too long; it is not exported.\n", i + 1);
        return next_step::go_on;
    }
    const int key = export_question(state.settings, state.filename, state.buffer);
    if (key == KEY_ESC)
        return next_step::leave;
    pcx_write_questions ask = pcx_questions(state.settings);
    ask.written = [&state, &wrote](const char* filename) {
        if (state.settings.display)
            wrote.emplace_back(filename);
        else
            con_printf("\nWrote %s", filename);
    };
    if (key == 'Y' && !save_pcx_asking(pic, state.buffer, state.pal, ask))
        state.failed = true;
    return next_step::go_on;
}

next_step pause(const run_settings& settings)
{
    return continue_after_any_key(settings) ? next_step::go_on : next_step::leave;
}

}  // namespace

void view_export_loop(run_state& state)
{
    const run_settings& s = state.settings;
    std::vector<std::string> wrote;
    if (s.display)
        graphics_setup(s, state.smalthin, state.smalthin_bytes, state.pal);

    for (int i = 0; i < state.num_pictures; ++i) {
        const FEN_PICTURE& pic = picture_at(state, i);
        if (s.display)
            framed_picture(s, pic.width, pic.height, pic.buffer);
        show_label(state, i, pic);

        const next_step step = s.bitmap ? offer_export(state, i, pic, wrote) : pause(s);
        if (step == next_step::leave)
            break;  // the screen is left as it is
        if (s.display)
            clear_graphics_screen();
    }

    if (s.display) {
        return_to_text_mode();
        con_clear();
        con_gotoxy(1, 1);
        for (const std::string& name : wrote)
            con_printf("Wrote %s\n", name.c_str());
    } else {
        con_printf("\n\n");
    }
}
