// The run: one pass from the configuration file to the closing report.
//
//   1. defaults and fenview.cfg
//   2. the command line, or the questions when there are no arguments
//   3. loading: the PCX picture when converting, the picture or texture file,
//      the palette, the font, the drawing colour
//   4. the /D confirmation
//   5. the conversion flow or the view and export loop
//   6. release of every buffer and the closing report of memory and heap
#include "driver/run.h"
#include <cstring>
#include <optional>
#include "driver/config.h"
#include "driver/convert.h"
#include "driver/options.h"
#include "driver/pcx_files.h"
#include "driver/prompts.h"
#include "driver/questions.h"
#include "driver/texture_files.h"
#include "driver/view_export.h"
#include "driver/with_flags.h"
#include "display/font.h"
#include "display/picture_display.h"
#include "pictures/img_cif.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "util/fileutil.h"
#include "util/genutil.h"

const char* const fenview_err_header = "FENVIEW %s - Marrowfen picture viewer and converter, released 22 December 2026\n";
const char* const fenview_err_version = FENVIEW_VERSION;  // the project's version, from the build

namespace {

// TRUE when the first argument is answered before any other is read (--help, -h,
// --version): nothing fenview.cfg says can change that answer, so the run does
// not look for it (in a large folder, a read of every name there).
bool answered_alone(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const char* first = argv[1];
    return std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0 || std::strcmp(first, "--version") == 0;
}

void start_up(run_state& state, bool read_config)
{
    err_header_string = fenview_err_header;
    err_header_version = fenview_err_version;
    state.orig_coreleft = farcoreleft();
    if (read_config)
        load_config("fenview.cfg", state.settings);

    join_name(state.pal_file, state.settings.pal_path, "map.pal");
    state.filename[0] = '\0';
    state.pcx_file[0] = '\0';

    for (FEN_PICTURE& p : state.picture)
        p.init();
    state.texture.init();
    state.pcx_pic.buffer = nullptr;
    state.pal = nullptr;
    state.smalthin = nullptr;
    state.num_pictures = 0;
    state.image_pos = 1;
}

// An 800-byte buffer from the heap, or the fatal report naming it.
uint8_t* main_buffer(size_t bytes, const char* detail)
{
    auto* block = static_cast<uint8_t*>(heap_alloc_zeroed(bytes));
    if (!block)
        bug("Could not allocate memory for pointer!", "%s", detail);
    return block;
}

void load_everything(run_state& state)
{
    run_settings& s = state.settings;
    if (s.convert_pcx) {
        if (!s.bitmap)
            bug("Must specify pcx file to convert!", nullptr);
        if (!load_pcx(state.pcx_file, &state.pcx_pic))
            bug("Failed to read PCX file!", "File = '%s'", state.pcx_file);
    }

    state.pal = main_buffer(pal_buffer_bytes, "main() - *pal (800)");
    state.smalthin = main_buffer(font_buffer_bytes, "main() - *smalthin (800)");

    if (dos_name_taken(state.filename)) {
        if (s.is_texture)
            s.pic_loaded = load_texture(state.filename, &state.texture, &state.num_pictures, &state.err_code);
        else
            s.pic_loaded =
                load_fenpic(s, state.filename, state.picture, &state.num_pictures, state.pal, &state.pictures_cut);
        // When converting, a file that could not be read is left to the conversion flow.
        if (!s.pic_loaded && !s.convert_pcx) {
            if (s.is_texture)
                bug("Could not load texture!", "%s\n   File = '%s'", err_text(state.err_code), state.filename);
            bug("Could not load image!", "File = '%s'", state.filename);
        }
        if (state.image_pos == 0 && state.num_pictures > 1)
            state.image_pos = static_cast<uint16_t>(state.num_pictures + 1);
    } else if (!s.convert_pcx) {
        bug_saying(missing_picture_words(state), "Image file not found!", "File = '%s'", state.filename);
    }

    // The palette's own name, without the pal prefix, for the look beside the picture.
    const char* pal_name = state.pal_file + std::strlen(s.pal_path);
    load_fenpal(s, state.pal_file, state.pal, pal_name, state.filename);
    const font_load font = load_font(state.smalthin);
    if (!font.found)
        bug_saying("fenview: font file not found; looked for " + font.places_tried, "Could not load font file!",
                   "Looked for: %s", font.places_tried.c_str());
    state.smalthin_bytes = font.bytes;
    s.c = find_color(state.pal);
}

// FALSE when the user declined to see the picture.
bool confirmed(const run_state& state)
{
    const run_settings& s = state.settings;
    if (!s.delay || !s.display || s.convert_pcx)
        return true;
    con_printf("\n\n");
    con_printf("Display image %s [y/n]?", state.filename);
    return yes_no_wait() == 'Y';
}

void release(run_state& state)
{
    if (!state.settings.is_texture) {
        for (int i = 0; i < state.num_pictures && i < max_pictures; ++i)
            state.picture[i].destroy();
    } else {
        state.texture.destroy();
    }
    heap_free(state.smalthin);
    state.smalthin = nullptr;
    heap_free(state.pal);
    state.pal = nullptr;
    heap_free(state.pcx_pic.buffer);
    state.pcx_pic.buffer = nullptr;
}

void closing_report(const run_state& state)
{
    con_printf("\nComparing Initial/Final Available Memory: %ld / %ld bytes\n", state.orig_coreleft,
               farcoreleft());
    con_printf("farheapcheck() returns ");
    switch (farheapcheck()) {
    case -1:
        con_printf("Heap Corrupt! - You should reboot.\n\n");
        break;
    case 1:
        con_printf("Heap Empty\n\n");
        break;
    case 2:
        con_printf("Heap OK\n\n");
        break;
    default:
        break;
    }
}

// The passes that reach the closing report (status 0 unless state.failed);
// FALSE for the ways out that skip it (the help text, a declined confirmation),
// with the status to end with. The fatal report ends with its own (util/genutil.h).
bool run_to_branch(int argc, char** argv, run_state& state, int& early_status)
{
    if (argc > 1) {
        if (!parse_command_line(argc, argv, state)) {
            early_status = 0;
            return false;
        }
    } else {
        if (!input(state.settings, state.pcx_file, state.filename, state.bak_file, &state.image_pos))
            return true;
        if (!state.settings.img_file && !state.settings.bitmap) {
            con_printf("\nNothing to do!\n");
            display_help();
            return true;
        }
    }

    state.settings.is_texture = texture_name(state.filename);
    default_pcx_name(state);
    // A conversion's target is locked before it is read and until it is replaced.
    std::optional<file_lock> target_lock;
    if (state.settings.convert_pcx) {
        target_lock.emplace(name_policy::dos, state.filename);
        if (target_lock->in_use()) {
            con_printf("\nCannot convert into %s: %s; nothing is written.\n", state.filename,
                       target_lock->error().what.c_str());
            state.failed = true;
            return true;
        }
    }
    load_everything(state);

    if (!confirmed(state)) {
        early_status = 0;
        return false;
    }
    if (state.settings.convert_pcx)
        conversion_flow(state);
    else
        view_export_loop(state);
    return true;
}

}  // namespace

int run(int argc, char** argv, run_state& state)
{
    start_up(state, !answered_alone(argc, argv));
    int early_status = 0;
    if (!run_to_branch(argc, argv, state, early_status))
        return early_status;
    release(state);
    closing_report(state);
    return state.failed ? fatal_exit_status : 0;
}
