/*
 * Turns the bytes of an edited picture into one palette index per pixel, and gives back an empty
 * string or the reason it cannot. The size is asked about from the header first; then the leading
 * bytes choose the decoder, a scaled export is shrunk to one pixel per block, transparent pixels
 * get their index, and the rest either keep their indices or are matched by colour. Both decoders
 * fill the same pixels_in, so the later steps need not know the format. Shrinking comes before the
 * size limit, the transparency count and the matching, so these see the picture at the game's own
 * size.
 */
#include "fenpix/incoming.h"
#include <algorithm>
#include <memory>
#include "pictures/pcx.h"
#include "pictures/pcx_palette.h"

namespace {

// One picture's pixels in a form that covers every kind of input: an index where
// the picture is drawn in the game palette, else a colour and its alpha.
struct pixels_in {
    // Pixel x, y is at y * width + x, with no padding between rows. alpha has an entry for each
    // pixel; of indices and colours only the one that `indexed` selects is filled, so the other
    // must not be read.
    uint32_t width = 0, height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;
    std::vector<rgb8> colours;
    std::vector<uint8_t> alpha;
};

bool palette_is_game(std::span<const rgb8> palette, const vga_bytes& game)
{
    // The position counts as well as the colour, since the indices are then taken over unchanged.
    // A palette of fewer than 256 entries passes when each one it has fits.
    for (size_t i = 0; i < palette.size() && i < 256; ++i)
        if (!is_game_colour(palette[i], game, static_cast<int>(i)))
            return false;
    return !palette.empty() && palette.size() <= 256;
}

std::string from_png(std::span<const uint8_t> bytes, const vga_bytes& game, pixels_in& out, png_offsets& offsets)
{
    decoded_png png;
    if (std::string why = decode_png(bytes, png, max_incoming_pixels); !why.empty())
        return why;
    out.width = png.width;
    out.height = png.height;
    offsets = png.offsets;
    const size_t n = size_t{png.width} * png.height;
    out.alpha.resize(n);
    if (png.indexed && palette_is_game(png.palette, game)) {
        out.indexed = true;
        out.indices = std::move(png.indices);
        for (size_t i = 0; i < n; ++i)
            out.alpha[i] = png.palette_alpha[out.indices[i]];
        return {};
    }
    // A PNG with a palette of its own comes here too and goes on as plain colours, to be matched
    // like any other.
    out.colours.resize(n);
    for (size_t i = 0; i < n; ++i)
        out.colours[i] = png_pixel(png, i, out.alpha[i]);
    return {};
}

std::string from_pcx(std::span<const uint8_t> bytes, const vga_bytes& game, pixels_in& out)
{
    PCX_HEADER header;
    pcx_layout layout;
    const std::span<const uint8_t> first = bytes.first(std::min(bytes.size(), pcx_header_bytes));
    const pcx_result r = check_pcx_header(first, bytes.size(), header, layout, {.max_pixels = max_incoming_pixels});
    if (r.error == pcx_error::not_256_colours)
        return pcx_depth_words(header) + ", not a 256-colour PCX picture (one 8-bit plane); save it with 256 colours" +
               " (ImageMagick: " + pcx_256_colours_way + ") or as PNG";
    if (r.error != pcx_error::none)
        return describe(r.error);
    const std::optional<pcx_colours> colours = pcx_palette_of(bytes);
    if (!colours)
        return "no 256-colour palette at its end";
    std::vector<uint8_t> indices(r.buffer_bytes - 1);
    byte_reader data(bytes.subspan(first.size()));
    decode_pcx_data(data, layout, indices);
    out.width = static_cast<uint32_t>(r.width);
    out.height = static_cast<uint32_t>(r.height);
    const std::vector<rgb8> palette(colours->begin(), colours->end());
    out.alpha.assign(indices.size(), 255);
    if (palette_is_game(palette, game)) {
        out.indexed = true;
        out.indices = std::move(indices);
        return {};
    }
    out.colours.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        out.colours[i] = palette[indices[i]];
    return {};
}

// A pixel's colour as a block compares it: its index, or its colour; every fully
// transparent pixel is one and the same.
constexpr uint32_t transparent_key = 0xFFFFFFFFu;

// Keys are 0 to 255 for an indexed picture and at most 0xFFFFFF for a colour, so neither can equal
// transparent_key. Partial transparency is not part of the key: one colour at alpha 1 and at alpha
// 255 counts as the same.
uint32_t key_of(const pixels_in& in, size_t i)
{
    if (in.alpha[i] == 0)
        return transparent_key;
    if (in.indexed)
        return in.indices[i];
    const rgb8 c = in.colours[i];
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// Whether the colour `key` differs from the pixel's colour now.
bool differs_from(const pixels_in& in, uint32_t key, size_t i, int current, const vga_bytes& game)
{
    // With no current pixel each run counts as differing, so the tie rule takes no side and the
    // place in the block decides.
    if (current < 0 || key == transparent_key)
        return true;
    if (in.indexed)
        return key != static_cast<uint32_t>(current);
    return !is_game_colour(in.colours[i], game, current);
}

// One pixel for each s x s block: the block's colour, or its most frequent one;
// of equally frequent ones, one that differs from the pixel now (`current`, empty
// when the picture replaced has another size), the first in the block among those.
// The blocks of more than one colour are counted in `mixed`.
pixels_in shrink(const pixels_in& in, uint32_t s, std::span<const uint8_t> current, const vga_bytes& game,
                 size_t& mixed)
{
    pixels_in out;
    out.width = in.width / s;
    out.height = in.height / s;
    out.indexed = in.indexed;
    const size_t n = size_t{out.width} * out.height;
    out.alpha.reserve(n);
    if (in.indexed)
        out.indices.reserve(n);
    else
        out.colours.reserve(n);
    // A span of another length is dropped, so that the index by * out.width + bx below cannot
    // leave it.
    if (current.size() != n)
        current = {};
    std::vector<std::pair<uint32_t, size_t>> block;  // colour, pixel
    block.reserve(size_t{s} * s);
    mixed = 0;
    for (size_t by = 0; by < out.height; ++by)
        for (size_t bx = 0; bx < out.width; ++bx) {
            block.clear();
            for (size_t y = by * s; y < (by + 1) * s; ++y)
                for (size_t x = bx * s; x < (bx + 1) * s; ++x)
                    block.emplace_back(key_of(in, y * in.width + x), y * in.width + x);
            size_t chosen = block[0].second;
            const bool uniform = std::all_of(block.begin(), block.end(),
                                             [&](const auto& p) { return p.first == block[0].first; });
            if (!uniform) {
                ++mixed;
                const int now = current.empty() ? -1 : current[by * out.width + bx];
                // Sorting by key, then pixel, puts equal colours side by side as runs, each
                // starting with its earliest pixel. best starts at 0, so the first run always
                // replaces the pixel chosen above.
                std::sort(block.begin(), block.end());
                size_t best = 0;
                bool best_differs = false;
                // With keys 5, 9, 9, 5 in an indexed 2 x 2 block and 5 as the pixel now, the run
                // of 5 is taken first with count 2; the run of 9 ties, differs, and wins. With no
                // current pixel both differ, and 5 stays because its first pixel comes earlier.
                for (size_t run = 0; run < block.size();) {
                    size_t end = run;
                    while (end < block.size() && block[end].first == block[run].first)
                        ++end;
                    const size_t count = end - run;
                    const bool differs = differs_from(in, block[run].first, block[run].second, now, game);
                    // More frequent wins; a tie goes to one that differs, then to the first in the block.
                    if (count > best || (count == best && differs && !best_differs) ||
                        (count == best && differs == best_differs && block[run].second < chosen)) {
                        best = count;
                        best_differs = differs;
                        chosen = block[run].second;
                    }
                    run = end;
                }
            }
            out.alpha.push_back(in.alpha[chosen]);
            if (in.indexed)
                out.indices.push_back(in.indices[chosen]);
            else
                out.colours.push_back(in.colours[chosen]);
        }
    return out;
}

// The size a PNG's IHDR or a PCX header gives, read before anything is decoded;
// false when the bytes hold neither header whole (the decoder then says why).
bool header_size(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height)
{
    static constexpr uint8_t png_start[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const auto be32 = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    // The start covers the signature and the head of IHDR, 16 bytes in all; width and height
    // follow as big-endian numbers, so 24 bytes are enough.
    if (bytes.size() >= 24 && std::equal(png_start, png_start + 16, bytes.begin())) {
        width = be32(16);
        height = be32(20);
        return true;
    }
    if (bytes.size() >= 128 && bytes[0] == 0x0A) {
        const auto le16 = [&](size_t at) { return static_cast<int32_t>(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8)); };
        // The header holds the first and last column and row, both inclusive: 0 and 319 make 320.
        // An end before its start gives no positive size, and the decoder is left to explain that.
        const int32_t w = le16(8) - le16(4) + 1;
        const int32_t h = le16(10) - le16(6) + 1;
        if (w <= 0 || h <= 0)
            return false;
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h);
        return true;
    }
    return false;
}

}  // namespace

std::string decode_incoming(std::span<const uint8_t> bytes, const vga_bytes& game, const incoming_options& options,
                            incoming_picture& out)
{
    // Emptied first, so nothing of an earlier picture is left; after a failure it may be filled in
    // part, and only the reason counts.
    out = {};
    pixels_in in;
    static constexpr uint8_t png_signature[4] = {0x89, 'P', 'N', 'G'};
    if (options.size_check) {
        uint32_t width = 0, height = 0;
        if (header_size(bytes, width, height)) {
            // The division rounds down: 641 at scale 2 is asked about as 320. That it does not
            // divide evenly is found after decoding, where the picture is refused.
            const uint32_t s = options.scale > 1 ? static_cast<uint32_t>(options.scale) : 1;
            if (std::string why = options.size_check(width / s, height / s); !why.empty()) {
                out.size_refused = true;
                return why;
            }
        }
    }
    std::string why;
    if (bytes.size() >= 4 && std::equal(png_signature, png_signature + 4, bytes.begin()))
        why = from_png(bytes, game, in, out.offsets);
    else if (!bytes.empty() && bytes[0] == 0x0A)
        why = from_pcx(bytes, game, in);
    else
        why = "neither a PNG nor a PCX file";
    if (!why.empty())
        return why;

    if (options.scale > 1) {
        const uint32_t s = static_cast<uint32_t>(options.scale);
        if (in.width % s != 0 || in.height % s != 0)
            return std::to_string(in.width) + " x " + std::to_string(in.height) + " is not a picture exported at scale " +
                   std::to_string(s);
        const bool same_size = in.width / s == options.current_width && in.height / s == options.current_height;
        in = shrink(in, s, same_size ? options.current : std::span<const uint8_t>{}, game, out.mixed_blocks);
        out.blocks = size_t{in.width} * in.height;
        out.scale = s;
        if (out.mixed_blocks && options.strict_scale)
            return std::to_string(out.mixed_blocks) + " of its " + std::to_string(out.blocks) + " blocks of " +
                   std::to_string(s) + " x " + std::to_string(s) + " pixels hold more than one colour (--strict-scale)";
    }
    // The fields of incoming_picture are 16 bits wide, and a larger size would wrap in the casts
    // below.
    if (in.width > 65535 || in.height > 65535)
        return "wider or higher than any picture of the game";
    out.width = static_cast<uint16_t>(in.width);
    out.height = static_cast<uint16_t>(in.height);
    const size_t n = size_t{in.width} * in.height;
    // Both sides are compared, not only the pixel count: 100 x 200 and 200 x 100 have as many
    // pixels, but pixel i lies elsewhere.
    const std::span<const uint8_t> current =
        out.width == options.current_width && out.height == options.current_height && options.current.size() == n
            ? options.current
            : std::span<const uint8_t>{};

    std::vector<bool> keep_bits(n, false);
    out.indices.assign(n, 0);
    size_t transparent = 0;
    for (size_t i = 0; i < n; ++i)
        if (in.alpha[i] == 0) {
            ++transparent;
            keep_bits[i] = true;
            // The 0 is only a filler: without options.transparent the function refuses the picture
            // below, once the pixels are counted for the message.
            out.indices[i] = static_cast<uint8_t>(options.transparent.value_or(0));
        }
    if (transparent && !options.transparent)
        return std::to_string(transparent) + " fully transparent pixel" + (transparent == 1 ? "" : "s") +
               ", which the game cannot show (--transparent N names the colour index they take)";

    if (in.indexed) {
        out.kept_indices = true;
        if (options.inexact_mask)
            out.inexact.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            if (!keep_bits[i])
                out.indices[i] = in.indices[i];
        out.moved = moved_within_colour(current, out.indices, game);
        return {};
    }
    // std::vector<bool> packs its bits and cannot give a span of bool, which match_picture takes,
    // so they are copied to a plain array.
    const std::unique_ptr<bool[]> keep(new bool[n]);
    for (size_t i = 0; i < n; ++i)
        keep[i] = keep_bits[i];
    match_picture(in.colours, in.width, game, options.dither, std::span<const bool>(keep.get(), n), out.indices,
                  out.stats, current);
    if (options.inexact_mask) {
        std::vector<uint32_t> exact;
        for (int i = 0; i < 256; ++i) {
            const rgb8 c = game_colour(game, i);
            exact.push_back((uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
        }
        // binary_search below needs them in order; duplicates among the 256 do no harm.
        std::ranges::sort(exact);
        out.inexact.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const rgb8 c = in.colours[i];
            const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
            // The colour of the picture is looked up, not the index it was given; a fully
            // transparent pixel counts as exact whatever colour it carries.
            out.inexact[i] = static_cast<uint8_t>(!keep_bits[i] && !std::ranges::binary_search(exact, key));
        }
    }
    out.moved = moved_within_colour(current, out.indices, game);
    return {};
}

std::string read_incoming(const std::filesystem::path& path, const vga_bytes& game, const incoming_options& options,
                          incoming_picture& out)
{
    std::vector<uint8_t> bytes;
    if (std::string why = read_bytes(path, bytes); !why.empty())
        return why;
    return decode_incoming(bytes, game, options, out);
}
