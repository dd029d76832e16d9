// Link placeholders for functions other branches supply; this file goes away
// when they are merged. Each does the least that keeps the run going.
#include <cstdio>
#include "display/font.h"
#include "display/picture_display.h"
#include "driver/convert.h"
#include "driver/view_export.h"
#include "pictures/img_cif.h"
#include "pictures/palette.h"
#include "pictures/pcx.h"
#include "util/fileutil.h"
#include "util/flags.h"

void view_export_loop(run_state&) {}
void conversion_flow(run_state&) {}

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t*)
{
    (void)pic;
    (void)num_pic;
    return fileexists(filename);
}
void load_fenpal(const char*, uint8_t*) { pal_loaded = TRUE; }
boolean load_pcx(const char*, PCX_PICTURE*) { return FALSE; }
boolean load_font(uint8_t*) { return TRUE; }
int find_color(const uint8_t*) { return 255; }
