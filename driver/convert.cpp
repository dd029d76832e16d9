// The conversion flow: the PCX picture, read already, goes into an IMG, CIF or
// texture file. Preview, position question, backup offer, size checks, write and
// report. Every way out returns to the run's closing report.
#include "driver/convert.h"
#include "display/picture_display.h"
#include "driver/questions.h"
#include "pictures/img_cif.h"
#include "platform/console.h"
#include "util/fileutil.h"
#include "util/flags.h"
#include "util/limits.h"

namespace {

struct conversion {
    run_state& state;
    int W = 0;              // the PCX picture's size
    int H = 0;
    int N = 0;              // pictures in the target
    uint16_t P = 0;         // the target position
    bool target_exists = false;

    const char* pcx() const { return state.pcx_file; }
    const char* target() const { return state.filename; }
};

bool answered_yes()
{
    return yes_no_wait() == 'Y';
}

// Step 1: the PCX picture on the graphics screen. FALSE when the user pressed Esc.
bool preview(const conversion& job)
{
    graphics_setup(job.state.smalthin, job.state.pal);
    framed_picture(static_cast<uint16_t>(job.W), static_cast<uint16_t>(job.H), job.state.pcx_pic.buffer);
    text_line(texty, "%s - %d x %d", job.pcx(), job.W, job.H);
    text_line(texty + 10, "Press any key to Continue....");
    const key_event key = any_key_wait();
    return_to_text_mode();
    return key.code != KEY_ESC;
}

// What the records in memory cannot stand for: such a target is left alone.
bool target_can_be_rewritten(const conversion& job)
{
    if (job.target_exists && !pic_loaded) {
        con_printf("\nCannot convert into %s: the file could not be read, so it is left as it is.\n",
                   job.target());
        return false;
    }
    if (is_texture && !job.target_exists) {
        con_printf("\nCannot convert into %s: the texture file does not exist, and only a texture "
                   "file that was read whole can be written.\n",
                   job.target());
        return false;
    }
    if (is_texture && job.state.texture.table_cut) {
        con_printf("\nCannot convert into %s: its header table has more than %d entries, and "
                   "writing it again would lose the rest.\n",
                   job.target(), max_texture_entries);
        return false;
    }
    if (!is_texture && job.N >= max_pictures && picture_file_goes_on(job.target(), job.N)) {
        con_printf("\nCannot convert into %s: it holds more than %d pictures, and writing it "
                   "again would lose the rest.\n",
                   job.target(), max_pictures);
        return false;
    }
    const uint32_t pixels = static_cast<uint32_t>(job.W) * static_cast<uint32_t>(job.H);
    if (!is_texture && pixels > max_written_picture_bytes) {
        con_printf("\nCannot convert %s: its %lu pixels are more than the %lu a picture of %s "
                   "can hold.\n",
                   job.pcx(), static_cast<unsigned long>(pixels),
                   static_cast<unsigned long>(max_written_picture_bytes), job.target());
        return false;
    }
    return true;
}

// Step 4: the position question. FALSE when the position is refused or the user said no.
bool position_question(const conversion& job)
{
    const int N = job.N;
    const int P = job.P;
    if (N > 1 && pic_loaded && P >= 1 && P <= N + 1) {
        if (P == N + 1 && is_texture) {
            con_printf("Cannot Convert image %s to End of Texture File %s!", job.pcx(), job.target());
            return false;
        }
        if (P == N + 1)
            con_printf("Convert image %s to %s (At End) [y/n]?", job.pcx(), job.target());
        else
            con_printf("Convert image %s to %s (Position #%d) [y/n]?", job.pcx(), job.target(), P);
    } else if (pic_loaded && (P == 0 || P > N)) {
        con_printf("Cannot insert %s in position %d.\nImage position must be between 1 and %d for "
                   "file %s.\n\n",
                   job.pcx(), static_cast<int16_t>(job.P), N, job.target());
        return false;
    } else {
        con_printf("Convert image %s to %s [y/n]?", job.pcx(), job.target());
    }
    return answered_yes();
}

// Step 5: the backup offer. FALSE when the user ends the flow.
bool backup_offer(conversion& job)
{
    if (!pic_loaded && !job.target_exists)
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
    const bool named = backup_name(name, NAME_SIZE, job.state.bak_file) == TRUE;
    if (!named && !name_copy(name, NAME_SIZE, job.state.bak_file))
        name[0] = '\0';  // cannot happen: both buffers are NAME_SIZE
    if (named && fileexists(name)) {
        con_printf("\nBackup %s already exists!", name);
        return true;
    }
    if (named && copy_file_bytes(job.target(), name)) {
        con_printf("\nBackup %s successfully written.", name);
        return true;
    }
    con_printf("\nError: Could not create backup %s. Continue [y/n]?", name);
    if (!answered_yes())
        return false;
    con_printf("\nBackup %s was not created!", name);
    return true;
}

// Step 6: the new picture against the one it replaces. FALSE when the flow ends.
bool size_check(const conversion& job)
{
    const int N = job.N;
    const int P = job.P;
    if (!pic_loaded || P < 1 || P > N)
        return true;  // no stored picture at P: a new file, or an appended picture
    const FEN_PICTURE& stored =
        is_texture ? static_cast<const FEN_PICTURE&>(*job.state.texture.pics[P - 1]) : job.state.picture[P - 1];
    const int w = stored.width;
    const int h = stored.height;
    if (job.W == w && job.H == h)
        return true;

    if (N <= 1) {
        con_printf("\n\nWarning: %s(%dx%d) and %s(%dx%d) are not the same\n", job.pcx(), job.W, job.H,
                   job.target(), w, h);
    } else {
        con_printf(is_texture ? "\n\nWarning: %s(%d)[%dx%d] and %s(%d)[%dx%d] are not the same\n"
                              : "\n\nWarning: %s(%d)[%dx%d] and %s(%d)[%dx%d] are not the\n",
                   job.pcx(), P, job.W, job.H, job.target(), P, w, h);
    }
    if (is_texture) {
        con_printf("size.  Cannot yet change size of images in Texture files.\n\n");
        return false;
    }
    con_printf(N <= 1 ? "size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?"
                      : "same size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?");
    return answered_yes();
}

// Step 7: the write and its report.
void write_target(const conversion& job)
{
    run_state& s = job.state;
    const auto count = static_cast<int16_t>(job.N);
    if (is_texture) {
        const boolean ok = save_texture(s.filename, &s.texture, &s.pcx_pic, count, static_cast<int16_t>(job.P));
        con_printf(ok ? "\nTexture File %s successfully written!\n"
                      : "\nTexture File %s WAS NOT successfully written!\n",
                   s.filename);
        return;
    }
    // A new file holds the PCX picture as its one picture, whatever position was asked.
    const int16_t position = pic_loaded ? static_cast<int16_t>(job.P) : int16_t{1};
    const boolean ok = save_img(s.filename, s.picture, &s.pcx_pic, count, position);
    con_printf(ok ? "\nImage File %s successfully written!\n" : "\nImage File %s WAS NOT successfully written!\n",
               s.filename);
}

}  // namespace

void conversion_flow(run_state& state)
{
    conversion job{state};
    job.W = state.pcx_pic.header.width;
    job.H = state.pcx_pic.header.height;
    job.N = state.num_pictures;
    job.P = state.image_pos;

    if (display && !preview(job))
        return;
    if (state.filename[0] == '\0')
        return;
    con_printf("\nAssuming pcx %s (%d x %d) was converted correctly.\n", job.pcx(), job.W, job.H);

    job.target_exists = fileexists(state.filename) == TRUE;
    if (!target_can_be_rewritten(job))
        return;
    if (!position_question(job))
        return;
    if (!backup_offer(job))
        return;
    if (!size_check(job))
        return;
    write_target(job);
}
