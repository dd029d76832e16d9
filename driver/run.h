#pragma once
// The run: one pass from the configuration file to the closing report.
#include <cstdint>
#include <string>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "textures/texture.h"
#include "pictures/limits.h"
#include "driver/run_settings.h"
#include "util/strings.h"

extern const char* const fenview_err_header;   // header line of fatal reports, %s for the version
extern const char* const fenview_err_version;  // "0.30"

// Everything main owns for the whole run.
struct run_state {
    run_settings settings;         // the flags, settings and folder prefixes
    FEN_PICTURE picture[max_pictures];
    TEXTURE_TYPE texture;
    PCX_PICTURE pcx_pic;
    uint8_t* pal = nullptr;        // 800 bytes from the heap
    uint8_t* smalthin = nullptr;   // 800 bytes from the heap
    unsigned smalthin_bytes = 0;   // of them, what the font file filled
    char pal_file[NAME_SIZE] = {};
    char filename[NAME_SIZE] = {};
    char pcx_file[NAME_SIZE] = {};
    char bak_file[NAME_SIZE] = {};
    char buffer[NAME_SIZE] = {};   // work name: backup name, export name
    uint16_t image_pos = 1;        // 1-based target position; 0 stands for the end
    int16_t num_pictures = 0;
    boolean pictures_cut = FALSE;  // the picture file goes on past the max_pictures read
    long orig_coreleft = 0;
    // The kind of the last file-format error the texture reader found (an index of
    // err_desc, util/genutil.h), for the report of a texture that could not be loaded.
    uint16_t err_code = 0;
    // A write the user asked for failed, or a conversion was refused: the run
    // still reaches its closing report, then ends with fatal_exit_status, so a
    // script never takes the failure for success. A declined question is no failure.
    bool failed = false;
    // The picture file's name as the command line gave it (before upper-casing and
    // the folder prefix), and the one it replaced when several were given: for the
    // plain words of a name that names nothing.
    std::string typed_name;
    std::string replaced_name;
};

// Runs the program on its arguments; returns the exit status.
int run(int argc, char** argv, run_state& state);
