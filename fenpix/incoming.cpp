#include "fenpix/incoming.h"
#include <algorithm>
#include <memory>
#include "pictures/pcx.h"
#include "pictures/pcx_palette.h"

namespace {

// One picture's pixels in a form that covers every kind of input: an index where
// the picture is drawn in the game palette, else a colour and its alpha.
struct pixels_in {
    uint32_t width = 0, height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;
    std::vector<rgb8> colours;
    std::vector<uint8_t> alpha;
};

bool palette_is_game(std::span<const rgb8> palette, const vga_bytes& game)
{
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
        return pcx_depth_words(header) + ", not a 256-colour PCX picture (one 8-bit plane); save it with 256 colours "
               "(ImageMagick: " + pcx_256_colours_way + ") or as PNG";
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

// Every scale-th pixel of every scale-th row.
template <class T>
std::vector<T> shrink(const std::vector<T>& from, uint32_t width, uint32_t height, int scale)
{
    if (from.empty())
        return from;
    const size_t s = static_cast<size_t>(scale);
    std::vector<T> out;
    out.reserve(size_t{width / s} * (height / s));
    for (size_t y = 0; y < height; y += s)
        for (size_t x = 0; x < width; x += s)
            out.push_back(from[y * width + x]);
    return out;
}

}  // namespace

std::string decode_incoming(std::span<const uint8_t> bytes, const vga_bytes& game, const incoming_options& options,
                            incoming_picture& out)
{
    out = {};
    pixels_in in;
    static constexpr uint8_t png_signature[4] = {0x89, 'P', 'N', 'G'};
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
        in.indices = shrink(in.indices, in.width, in.height, options.scale);
        in.colours = shrink(in.colours, in.width, in.height, options.scale);
        in.alpha = shrink(in.alpha, in.width, in.height, options.scale);
        in.width /= s;
        in.height /= s;
    }
    if (in.width > 65535 || in.height > 65535)
        return "wider or higher than any picture of the game";
    out.width = static_cast<uint16_t>(in.width);
    out.height = static_cast<uint16_t>(in.height);
    const size_t n = size_t{in.width} * in.height;

    std::vector<bool> keep_bits(n, false);
    out.indices.assign(n, 0);
    size_t transparent = 0;
    for (size_t i = 0; i < n; ++i)
        if (in.alpha[i] == 0) {
            ++transparent;
            keep_bits[i] = true;
            out.indices[i] = static_cast<uint8_t>(options.transparent.value_or(0));
        }
    if (transparent && !options.transparent)
        return std::to_string(transparent) + " fully transparent pixel" + (transparent == 1 ? "" : "s") +
               ", which the game cannot show (--transparent N names the colour index they take)";

    if (in.indexed) {
        out.kept_indices = true;
        for (size_t i = 0; i < n; ++i)
            if (!keep_bits[i])
                out.indices[i] = in.indices[i];
        return {};
    }
    const std::unique_ptr<bool[]> keep(new bool[n]);
    for (size_t i = 0; i < n; ++i)
        keep[i] = keep_bits[i];
    match_picture(in.colours, in.width, game, options.dither, std::span<const bool>(keep.get(), n), out.indices,
                  out.stats);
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
