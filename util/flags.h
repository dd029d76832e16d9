#pragma once
// Program-wide flags and settings of the run. The driver sets them from the
// command line or the questions; the readers, writers and display read them.
#include <cstdint>
#include "platform/process/boolean.h"
#include "util/strings.h"

extern boolean delay;        // ask before showing (/D)
extern boolean bitmap;       // a PCX file takes part in the run (/B)
extern boolean display;      // use the graphics screen; /N clears it
extern boolean convert_pcx;  // write the PCX picture into the picture or texture file (/S)
extern boolean pic_loaded;   // the picture or texture file was read successfully
extern boolean pal_loaded;   // a palette is already in the palette buffer
extern boolean img_file;     // a picture file name was given
extern boolean is_cif;       // the picture file name contains ".CIF"
extern boolean is_texture;   // the picture file name's extension is all digits

extern int modex;            // Mode X mode of the graphics set-up (3)
extern int texty;            // y of the middle text line (220)
extern int c;                // drawing colour for frames and labels

// Folder prefixes from fenview.cfg, put in front of names by plain concatenation.
extern char pal_path[NAME_SIZE];
extern char img_path[NAME_SIZE];
extern char pcx_path[NAME_SIZE];
extern char bak_path[NAME_SIZE];
