#pragma once
// The run's flags and settings: what the command line, the questions and the
// configuration file set, and what the loading, the conversion and the view read.
// One object for each run, held in the run state and handed to whatever needs it;
// the fields keep the names the program has always given them.
#include "platform/process/boolean.h"
#include "util/strings.h"

struct run_settings {
    boolean delay = FALSE;        // ask before showing (/D)
    boolean bitmap = FALSE;       // a PCX file takes part in the run (/B)
    boolean display = TRUE;       // use the graphics screen; /N clears it
    boolean convert_pcx = FALSE;  // write the PCX picture into the picture or texture file (/S)
    boolean pic_loaded = FALSE;   // the picture or texture file was read successfully
    boolean pal_loaded = FALSE;   // a palette is already in the palette buffer
    boolean img_file = FALSE;     // a picture file name was given
    boolean is_cif = FALSE;       // the picture file name contains ".CIF"
    boolean is_texture = FALSE;   // the picture file name's extension is all digits

    int modex = 3;    // Mode X mode of the graphics set-up
    int texty = 220;  // y of the middle text line
    int c = 0;        // drawing colour for frames and labels

    // Folder prefixes from fenview.cfg, put in front of names by plain concatenation.
    char pal_path[NAME_SIZE] = {};
    char img_path[NAME_SIZE] = {};
    char pcx_path[NAME_SIZE] = {};
    char bak_path[NAME_SIZE] = {};
};
