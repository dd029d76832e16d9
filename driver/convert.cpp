// The conversion flow: the PCX picture, read already, goes into an IMG, CIF or
// texture file. Preview, position question, palette question, backup offer, size
// checks, backup, write and report. Every way out returns to the run's closing
// report, but for a backup in the way, which ends the run with the fatal report.
//
// Everything that can refuse a conversion comes before the backup question, and
// the backup is made only once every question is answered: a conversion that is
// refused or declined leaves no new backup behind, which would stand in the way
// of the next file that shares its name.
#include "driver/convert.h"
#include <cerrno>
#include <span>
#include <string>
#include <vector>
#include "display/picture_display.h"
#include "driver/with_flags.h"
#include "driver/questions.h"
#include "driver/texture_files.h"
#include "pictures/colour_match.h"
#include "pictures/conversion_rules.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/pcx_files.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "pictures/limits.h"

namespace {

struct conversion {
    run_state& state;
    int pcx_width = 0;      // the PCX picture's size
    int pcx_height = 0;
    int pictures = 0;       // pictures in the target
    uint16_t position = 0;  // the target position
    bool target_exists = false;
    img_form form = img_form::records;  // of an IMG or CIF target that exists
    bool backup_wanted = false;         // Y at the backup question, no backup there yet
    bool backup_named = false;          // the backup name fitted its buffer
    replace_check rules{};              // what the conversion rules say of the picture there

    const char* pcx() const { return state.pcx_file; }
    const char* target() const { return state.filename; }
    const run_settings& settings() const { return state.settings; }
};

// The system's reason for a failed write, on the next line of its own.
void print_failure_reason(const file_error& why, bool at_line_start)
{
    if (!why.what.empty())
        con_printf(at_line_start ? "%s\n" : "\n%s", why.what.c_str());
}

bool answered_yes()
{
    return yes_no_wait() == 'Y';
}

// Step 1: the PCX picture on the graphics screen. FALSE when the user pressed Esc.
bool preview(const conversion& job)
{
    graphics_setup(job.settings(), job.state.smalthin, job.state.smalthin_bytes, job.state.pal);
    framed_picture(job.settings(), static_cast<uint16_t>(job.pcx_width), static_cast<uint16_t>(job.pcx_height), job.state.pcx_pic.buffer);
    text_line(job.settings(), job.settings().texty, "%s - %d x %d", job.pcx(), job.pcx_width, job.pcx_height);
    text_line(job.settings(), job.settings().texty + 10, "Press any key to Continue....");
    const key_event key = any_key_wait();
    return_to_text_mode();
    return key.code != KEY_ESC;
}

// The conversion rules on the PCX picture at the target position, for the file
// as read: the pictures in memory are all that is written back.
replace_check conversion_rules_say(const conversion& job)
{
    const run_state& s = job.state;
    std::vector<picture_size> sizes;
    if (job.settings().pic_loaded)
        for (int i = 0; i < job.pictures; ++i) {
            const FEN_PICTURE* p = job.settings().is_texture ? static_cast<const FEN_PICTURE*>(s.texture.pics[i]) : &s.picture[i];
            sizes.push_back(p ? picture_size{p->width, p->height} : picture_size{});
        }
    target_summary target;
    target.kind = job.settings().is_texture ? target_kind::texture : job.settings().is_cif ? target_kind::cif : target_kind::img;
    target.form = job.form;
    target.rewrite = target_rewrite::from_pictures;
    target.exists = job.target_exists;
    target.read = job.settings().pic_loaded == TRUE;
    target.pictures = sizes;
    target.goes_on = job.settings().is_texture ? s.texture.table_cut == TRUE : s.pictures_cut == TRUE;
    return check_replacement(target, job.position, static_cast<uint32_t>(job.pcx_width),
                             static_cast<uint32_t>(job.pcx_height));
}

// What the records in memory cannot stand for: such a target is left alone.
bool target_can_be_rewritten(const conversion& job)
{
    const replace_reason reason = job.rules.reason;
    if (reason == replace_reason::unreadable) {
        // The files layer knows better why when it would refuse the name too (a link to nothing).
        std::string why = replace_message(job.rules);
        if (const file_outcome may = can_replace(name_policy::dos, job.target()); !may && *may.why())
            why = may.why();
        con_printf("\nCannot convert into %s: %s, so it is left as it is.\n", job.target(), why.c_str());
        return false;
    }
    // As the DOS program's open for writing would have failed: a read-only file,
    // another user's file.
    if (job.target_exists)
        if (const file_outcome may = can_replace(name_policy::dos, job.target()); !may) {
            con_printf("\nCannot convert into %s: %s.\n", job.target(), may.why());
            return false;
        }
    switch (reason) {
    case replace_reason::texture_missing:
        con_printf("\nCannot convert into %s: the texture file does not exist, and only a texture "
                   "file that was read whole can be written.\n",
                   job.target());
        return false;
    case replace_reason::texture_table_cut:
    case replace_reason::pictures_cut:
        con_printf("\nCannot convert into %s: %s.\n", job.target(), replace_message(job.rules).c_str());
        return false;
    case replace_reason::too_wide:
    case replace_reason::too_high:
    case replace_reason::too_many_pixels:
    case replace_reason::not_full_screen:
        con_printf("\nCannot convert %s (%d x %d) into %s: %s.\n", job.pcx(), job.pcx_width, job.pcx_height, job.target(),
                   replace_message(job.rules).c_str());
        return false;
    default:
        return true;
    }
}

// Step 4: a position the target cannot take is refused. FALSE then.
bool position_allowed(const conversion& job)
{
    switch (job.rules.reason) {
    case replace_reason::texture_cannot_grow:
        con_printf("Cannot Convert image %s to End of Texture File %s!", job.pcx(), job.target());
        return false;
    case replace_reason::no_such_position:
        con_printf("Cannot insert %s in position %d.\nImage position must be between 1 and %d for "
                   "file %s.\n\n",
                   job.pcx(), static_cast<int16_t>(job.position), job.pictures, job.target());
        return false;
    default:
        return true;
    }
}

// The position question, once the position is allowed. FALSE when the user said no.
bool position_question(const conversion& job)
{
    const int pictures = job.pictures;
    const int position = job.position;
    if (pictures > 1 && job.settings().pic_loaded && position == pictures + 1)
        con_printf("Convert image %s to %s (At End) [y/n]?", job.pcx(), job.target());
    else if (pictures > 1 && job.settings().pic_loaded && position >= 1 && position <= pictures)
        con_printf("Convert image %s to %s (Position #%d) [y/n]?", job.pcx(), job.target(), position);
    else
        con_printf("Convert image %s to %s [y/n]?", job.pcx(), job.target());
    return answered_yes();
}

// The palette the game pictures are drawn in: the full-screen file's own, or the palette file.
const char* game_palette_name(const conversion& job)
{
    return job.form == img_form::full_screen_with_palette ? job.target() : job.state.pal_file;
}

// The pixels of the picture the PCX picture replaces, when it has the same size
// (empty otherwise): a pixel whose colour is the one there keeps its index.
std::span<const uint8_t> replaced_pixels(const conversion& job)
{
    const run_state& s = job.state;
    if (!s.settings.pic_loaded || job.position < 1 || job.position > job.pictures)
        return {};
    const int at = job.position - 1;
    const FEN_PICTURE* p = s.settings.is_texture ? static_cast<const FEN_PICTURE*>(s.texture.pics[at]) : &s.picture[at];
    if (!p || !p->buffer || p->width != job.pcx_width || p->height != job.pcx_height)
        return {};
    return {p->buffer, size_t{p->width} * p->height};
}

// A PCX file whose palette is not the game's (a paint program may reorder it when
// it saves): its indices would show other colours. The user chooses whether the
// pixels keep their indices or take the game colour nearest to theirs, where a
// pixel of the colour it has in the picture replaced keeps its index there (the
// palette may hold that colour at two indices). FALSE for Esc.
bool palette_question(conversion& job)
{
    const std::optional<pcx_colours> colours = read_pcx_palette(job.pcx());
    if (!colours)
        return true;  // no palette in the file: the indices are all there is
    run_state& s = job.state;
    const std::span<uint8_t> pixels(s.pcx_pic.buffer, static_cast<size_t>(job.pcx_width) * static_cast<size_t>(job.pcx_height));
    const vga_palette game(s.pal, pal_bytes);
    const palette_matching m = match_by_colour(*colours, game, indices_used(pixels));
    if (m.differing == 0)
        return true;
    con_printf("\nThe palette of %s differs from %s in %d colours. Match them by colour? [y/n]?", job.pcx(),
               game_palette_name(job), m.differing);
    const int key = yes_no_wait();
    if (key == KEY_ESC)
        return false;
    const std::span<const uint8_t> replaced = replaced_pixels(job);
    if (key == 'Y') {
        const size_t kept = apply_matching(m, *colours, game, replaced, pixels);
        con_printf("\nMatched by colour: %d of the %d colours had no exact match and took the nearest.",
                   m.inexact, m.differing);
        if (kept)
            con_printf(kept == 1 ? "\n%zu pixel keeps its index in %s: its colour is the one there."
                                 : "\n%zu pixels keep their index in %s: their colour is the one there.",
                       kept, job.target());
    }
    if (const size_t moved = moved_within_colour(replaced, pixels, game))
        con_printf(moved == 1 ? "\n%zu pixel moves to another index of the same colour."
                              : "\n%zu pixels move to another index of the same colour.",
                   moved);
    return true;
}

// A backup already under the backup name is kept only when it is a byte copy of
// the file about to be replaced; anything else there (the backup of another file
// sharing the name, or the file itself under another of its names) would leave
// the user asking for a backup with none. Ends the run then, before anything is
// written.
void backup_already_there(const conversion& job, const char* name)
{
    con_printf("\nBackup %s already exists!", name);
    if (compare_file_bytes(job.target(), name) == byte_comparison::same) {
        con_printf("\nBackup %s is a byte copy of %s, so it is the backup.", name, job.target());
        return;
    }
    errno = EEXIST;  // the system error line tells what is in the way
    bug("Backup already exists and is not a copy of the file; nothing was written!",
        "Backup = '%s'\n   File = '%s'", name, job.target());
}

// Step 5: the backup question. FALSE when the user ends the flow. The backup itself
// is made by make_backup, once the size question is answered.
bool backup_offer(conversion& job)
{
    if (!job.settings().pic_loaded && !job.target_exists)
        return true;  // a new file: nothing to back up
    con_printf("\nWARNING: File %s already exists. Make Backup? [y/n]?", job.target());
    const int key = yes_no_wait();
    if (key == KEY_ESC)
        return false;
    if (key == 'N') {
        con_printf("\nOverwriting file %s...", job.target());
        return true;
    }

    char* name = job.state.buffer;
    job.backup_named = backup_name(name, NAME_SIZE, job.state.bak_file) == TRUE;
    if (!job.backup_named && !name_copy(name, NAME_SIZE, job.state.bak_file))
        name[0] = '\0';  // cannot happen: both buffers are NAME_SIZE
    if (job.backup_named && dos_name_taken(name))
        backup_already_there(job, name);
    else
        job.backup_wanted = true;
    return true;
}

// The backup the user asked for, as a byte copy of the file. FALSE when the flow ends.
// One that could not be made fails the run, whether the user goes on or not.
bool make_backup(const conversion& job)
{
    if (!job.backup_wanted)
        return true;
    const char* name = job.state.buffer;
    file_error why;
    const publish_result made = job.backup_named ? backup_copy(job.target(), name, &why) : publish_result::failed;
    if (made == publish_result::written) {
        con_printf("\nBackup %s successfully written.", name);
        return true;
    }
    if (made == publish_result::already_exists) {  // another run made it since the question
        backup_already_there(job, name);
        return true;
    }
    job.state.failed = true;
    con_printf("\nError: Could not create backup %s. Continue [y/n]?", name);
    print_failure_reason(why, false);
    if (!answered_yes())
        return false;
    con_printf("\nBackup %s was not created!", name);
    return true;
}

// Step 6: the new picture against the one it replaces. The first line of the size
// warning; TRUE when the sizes differ and it was printed.
bool sizes_differ(const conversion& job)
{
    if (job.rules.reason != replace_reason::size_differs && job.rules.reason != replace_reason::texture_size_differs)
        return false;
    const int w = job.rules.replaced.width;
    const int h = job.rules.replaced.height;
    const int position = job.position;
    if (job.pictures <= 1) {
        con_printf("\n\nWarning: %s(%dx%d) and %s(%dx%d) are not the same\n", job.pcx(), job.pcx_width, job.pcx_height,
                   job.target(), w, h);
    } else {
        con_printf(job.settings().is_texture ? "\n\nWarning: %s(%d)[%dx%d] and %s(%d)[%dx%d] are not the same\n"
                              : "\n\nWarning: %s(%d)[%dx%d] and %s(%d)[%dx%d] are not the\n",
                   job.pcx(), position, job.pcx_width, job.pcx_height, job.target(), position, w, h);
    }
    return true;
}

// A texture picture keeps its size: another size is refused, before the backup question.
bool texture_size_allowed(const conversion& job)
{
    if (job.rules.reason != replace_reason::texture_size_differs || !sizes_differ(job))
        return true;
    con_printf("size.  Cannot yet change size of images in Texture files.\n\n");
    return false;
}

// An IMG or CIF picture of another size is the user's choice. FALSE when the flow ends.
bool size_check(const conversion& job)
{
    if (job.rules.reason != replace_reason::size_differs || !sizes_differ(job))
        return true;
    con_printf(job.pictures <= 1 ? "size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?"
                          : "same size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?");
    return answered_yes();
}

// Step 7: the write and its report. FALSE when the file was not written.
bool write_target(const conversion& job)
{
    run_state& s = job.state;
    const auto count = static_cast<int16_t>(job.pictures);
    if (job.settings().is_texture) {
        file_error why;
        const boolean ok =
            save_texture(s.filename, &s.texture, &s.pcx_pic, count, static_cast<int16_t>(job.position), &why);
        con_printf(ok ? "\nTexture File %s successfully written!\n"
                      : "\nTexture File %s WAS NOT successfully written!\n",
                   s.filename);
        if (!ok)
            print_failure_reason(why, true);
        return ok == TRUE;
    }
    if (job.settings().pic_loaded && job.form != img_form::records) {
        // A full-screen file stays one: the game loads it by its size.
        const uint8_t* pal = job.form == img_form::full_screen_with_palette ? s.pal : nullptr;
        file_error why;
        const boolean ok = save_full_screen_img(s.filename, s.pcx_pic, pal, &why);
        con_printf(ok ? "\nImage File %s successfully written!\n" : "\nImage File %s WAS NOT successfully written!\n",
                   s.filename);
        if (!ok)
            print_failure_reason(why, true);
        return ok == TRUE;
    }
    // A new file holds the PCX picture as its one picture, whatever position was asked.
    const int16_t position = job.settings().pic_loaded ? static_cast<int16_t>(job.position) : int16_t{1};
    file_error why;
    const boolean ok = save_img(s.filename, s.picture, &s.pcx_pic, count, position, &why);
    con_printf(ok ? "\nImage File %s successfully written!\n" : "\nImage File %s WAS NOT successfully written!\n",
               s.filename);
    if (!ok)
        print_failure_reason(why, true);
    return ok == TRUE;
}

}  // namespace

// Every way out but the declined questions (N, Esc) marks the run as failed.
void conversion_flow(run_state& state)
{
    conversion job{state};
    job.pcx_width = state.pcx_pic.header.width;
    job.pcx_height = state.pcx_pic.header.height;
    job.pictures = state.num_pictures;
    job.position = state.image_pos;

    if (state.settings.display && !preview(job))
        return;
    if (state.filename[0] == '\0')
        return;
    con_printf("\nAssuming pcx %s (%d x %d) was converted correctly.\n", job.pcx(), job.pcx_width, job.pcx_height);

    job.target_exists = dos_name_taken(state.filename) == TRUE;
    if (!state.settings.is_texture && job.target_exists)
        job.form = img_form_of_file(state.filename);
    job.rules = conversion_rules_say(job);
    if (!target_can_be_rewritten(job) || !position_allowed(job)) {
        state.failed = true;
        return;
    }
    if (!position_question(job))
        return;
    if (!texture_size_allowed(job)) {
        state.failed = true;
        return;
    }
    if (!palette_question(job))
        return;
    if (!backup_offer(job))
        return;
    if (!size_check(job))
        return;
    if (!make_backup(job))
        return;
    if (!write_target(job))
        state.failed = true;
}
