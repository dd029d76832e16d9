// The questions asked when the program starts without arguments (their field
// editor and yes/no wait are in driver/questions.h), and the help text.
#include "driver/prompts.h"
#include <cstring>
#include "driver/options.h"
#include "driver/questions.h"
#include "driver/run.h"
#include "platform/console/console.h"
#include "util/genutil.h"

namespace {

// Must stay below the size of the 20-byte buffer in input, because edit_scanf stores up to this
// many characters plus a terminator.
constexpr int name_field_chars = 15;
// Four digits give at most 9999, which fits the unsigned image_pos and stays positive when input
// casts it to int16_t.
constexpr int position_field_chars = 4;

}  // namespace

// Flags and names set by earlier answers stay set when a later question is cancelled, so the
// caller must not go on with them after FALSE. image_pos is written only when both a picture and a
// PCX name were given; otherwise it keeps the 1 that start_up put there.
boolean input(run_settings& s, char* pcx_filename, char* img_filename, char* bak_filename, uint16_t* image_pos)
{
    char buffer[20] = {};

    con_printf("\n");
    con_printf("\nEnter IMG/CIF Filename: ");
    if (!edit_scanf(-1, -1, name_field_chars, buffer))
        return FALSE;
    // With no picture name both output names become empty strings. If the PCX name is left empty
    // too, img_file and bitmap are both unset, which run_to_branch takes as nothing to do.
    if (buffer[0] != '\0') {
        s.img_file = TRUE;
        // Upper-casing comes first because strstr is case-sensitive: "pic.cif" is recognised as a
        // CIF only once it reads "PIC.CIF".
        str_upper(buffer);
        if (std::strstr(buffer, ".CIF"))
            s.is_cif = TRUE;
        // The same typed name serves twice, once under the backup prefix and once under the
        // picture prefix. The buffer is reused for the PCX name below, so both must be built here.
        build_name(bak_filename, s.bak_path, buffer);
        build_name(img_filename, s.img_path, buffer);
    } else {
        s.img_file = FALSE;
        img_filename[0] = '\0';
        bak_filename[0] = '\0';
    }

    con_printf("\nEnter PCX Filename (press <Enter> for none): ");
    if (!edit_scanf(-1, -1, name_field_chars, buffer))
        return FALSE;
    if (buffer[0] == '\0') {
        pcx_filename[0] = '\0';
        return TRUE;
    }
    build_name(pcx_filename, s.pcx_path, buffer);
    s.bitmap = TRUE;
    // Provisional: it stands when the PCX file is alone, and the answer to the next question
    // replaces it otherwise.
    s.convert_pcx = TRUE;
    if (img_filename[0] == '\0')
        return TRUE;  // the PCX picture alone: the conversion flow shows it and stops

    con_printf("\nConvert PCX to IMG/CIF [y/n]?");
    const int key = yes_no_wait(TRUE);  // Enter answers No
    if (key == KEY_ESC)
        return FALSE;
    // Enter and N both compare unequal to 'Y' and so select export; Esc has already left above.
    s.convert_pcx = as_boolean(key == 'Y');

    if (s.convert_pcx && s.is_cif) {
        // The count plus one appends; a number past that is judged by the conversion.
        do {
            // Zero is refused and asked again, since load_everything reads image_pos 0 as a
            // request to append after the last picture.
            con_printf("\nSave PCX in which CIF position: ");
            if (!edit_scanf(-1, -1, position_field_chars, buffer))
                return FALSE;
            *image_pos = dos_atoi(buffer);
            if (*image_pos == 0)
                con_printf("\nError: Image Position must be greater than 0!\n");
        } while (static_cast<int16_t>(*image_pos) <= 0);
    } else {
        *image_pos = 1;
    }
    return TRUE;
}

void display_version()
{
    con_printf("FENVIEW version %s - Marrowfen picture viewer and converter\n", fenview_err_version);
}

void display_help()
{
    con_printf("\n");
    display_version();
    con_printf("Displays Marrowfen IMG/CIF files to the screen and converts them to/from PCX.\n\n");
    con_printf("  FENVIEW filename /B:PCX_filename [options]\n");
    con_printf("     filename..........The IMG/CIF file\n");
    con_printf("     /B:PCX_filename...The PCX image file\n\n");
    con_printf("  OPTIONS:\n");
    con_printf("     [/S[:#]].......Save PCX as IMG/CIF file. Optional number is for\n");
    con_printf("                    saving in position # in CIF file (Default = 1)\n");
    con_printf("                    If '/S:e' is used, PCX is appended to end of CIF file\n");
    con_printf("     [/D]...........Pause before displaying image\n");
    con_printf("     [/P:palette]...Uses the specified palette file\n");
    con_printf("     [/N]...........Don't display image, no output to screen\n\n");
    con_printf("  EXAMPLES:\n");
    con_printf("     Save IMG/CIF to PCX....'fenview file.img /B:file1.pcx'\n");
    con_printf("     Save PCX to IMG........'fenview file.img /B:file1.pcx /S'\n");
    con_printf("     Save PCX to CIF........'fenview file.cif /B:file1.pcx /S:1'\n\n");
    con_printf("Run FENVIEW with no command line parameters for prompting. Default palette\n");
    con_printf("is MAP.PAL. Bugs/comments etc... are welcome and can be E-Mailed to: \n");
    // Passed through %s so that a percent sign in the address could not be taken as a format.
    con_printf("%s\n\n", contact_address);
}
