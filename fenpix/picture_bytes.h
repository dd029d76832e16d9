#pragma once
// The file fenpix export writes for one picture, for export and the studio alike.
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "fenpix/game_files.h"
#include "pictures/colour_match.h"

// `format` "png" (indexed, with grAb and oFFs chunks of the offsets) or "pcx",
// each pixel as `scale` x `scale` pixels, in `palette` (`colours`: its 8-bit
// colours). The PCX encoder's work blocks come from `work`; a PCX file's palette
// is the encoder's (each value times 4) unless `pcx_colours` (export --expand):
// then `colours`. An empty string, or why the picture cannot be written so ("too
// large for a PCX file").
std::string exported_bytes(const FEN_PICTURE& p, const vga_bytes& palette, const std::array<rgb8, 256>& colours,
                           const std::string& format, int scale, heap& work, std::vector<uint8_t>& out,
                           bool pcx_colours = false);

// The sheet fenpix sheet writes for a file: its pictures in rows, each with its
// number and size, and the palette (`from` names it) as a swatch at the foot.
struct sheet_made {
    std::vector<uint8_t> png;
    int width = 0, height = 0;
    std::string error;  // the font was not found, and where it was looked for
};
sheet_made make_sheet(const game_file& file, const vga_bytes& palette, const std::string& from);
