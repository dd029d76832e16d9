#include "driver/with_flags.h"
#include "pictures/img_cif.h"
#include "pictures/palette.h"
#include "util/flags.h"

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, boolean* more_left)
{
    fenpic_result result;
    const boolean ok = load_fenpic(filename, pic, num_pic, pal, is_cif == TRUE, convert_pcx == TRUE, &result);
    if (result.palette_read)
        pal_loaded = TRUE;
    if (more_left)
        *more_left = as_boolean(result.more_left);
    return ok;
}

void load_fenpal(const char* filename, uint8_t* pal)
{
    // A palette already taken from the picture file stays; the file is not even looked for.
    if (pal_loaded)
        return;
    read_fenpal(filename, pal);
    pal_loaded = TRUE;
}
