/*
 * Holds the run's shared settings, set by constant initialisers before any constructor runs.
 * reset_flags repeats those values by hand, so a changed default must be changed in both places.
 */
#include "util/flags.h"
#include "util/flags_testing.h"
#include <cstring>

constinit boolean delay = FALSE;
constinit boolean bitmap = FALSE;
constinit boolean display = TRUE;
constinit boolean convert_pcx = FALSE;
constinit boolean pic_loaded = FALSE;
constinit boolean pal_loaded = FALSE;
constinit boolean img_file = FALSE;
constinit boolean is_cif = FALSE;
constinit boolean is_texture = FALSE;

constinit int modex = 3;
constinit int texty = 220;
constinit int c = 0;

constinit char pal_path[NAME_SIZE] = {};
constinit char img_path[NAME_SIZE] = {};
constinit char pcx_path[NAME_SIZE] = {};
constinit char bak_path[NAME_SIZE] = {};

void reset_flags()
{
    delay = bitmap = convert_pcx = pic_loaded = pal_loaded = FALSE;
    img_file = is_cif = is_texture = FALSE;
    display = TRUE;
    modex = 3;
    texty = 220;
    c = 0;
    // A zero first byte is enough to make each prefix an empty C string; the characters after it
    // stay.
    pal_path[0] = img_path[0] = pcx_path[0] = bak_path[0] = '\0';
}
