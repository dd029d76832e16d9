// Reading goes through libpng, which reports errors by longjmp back to the setjmp
// of the call that began the work; the functions that run under it keep their
// state in the caller's records only, so nothing with a destructor is skipped on
// the way out.
#include "pictures/png_codec.h"
#include <png.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

constexpr png_byte grab_name[5] = {'g', 'r', 'A', 'b', 0};
// ImageMagick's own chunk for its page offset: width, height, x, y (big-endian,
// 32 bits each). It writes that one instead of oFFs and drops grAb.
constexpr png_byte canvas_name[5] = {'c', 'a', 'N', 'v', 0};
constexpr png_byte kept_chunks[10] = {'g', 'r', 'A', 'b', 0, 'c', 'a', 'N', 'v', 0};

int32_t be32(const uint8_t* at)
{
    return static_cast<int32_t>((uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) |
                                uint32_t{at[3]});
}

constexpr png_alloc_size_t most_chunk_bytes = 8u * 1024 * 1024;

struct read_state {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    decoded_png* out = nullptr;
    uint64_t max_pixels = 0;
    const char* refusal = nullptr;
    char message[200] = {};
    png_offsets canvas;  // from caNv, taken when there is neither grAb nor oFFs
};

void read_from_span(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<read_state*>(png_get_io_ptr(png));
    if (length > state->bytes.size() - state->at)
        png_error(png, "the file ends early");
    std::memcpy(data, state->bytes.data() + state->at, length);
    state->at += length;
}

void keep_message(png_structp png, png_const_charp message)
{
    auto* state = static_cast<read_state*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

int read_grab(png_structp png, png_unknown_chunkp chunk)
{
    auto* state = static_cast<read_state*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, grab_name, 4) == 0 && chunk->size == 8) {
        state->out->offsets = {true, be32(chunk->data), be32(chunk->data + 4)};
        return 1;
    }
    if (std::memcmp(chunk->name, canvas_name, 4) == 0 && chunk->size == 16) {
        state->canvas = {true, be32(chunk->data + 8), be32(chunk->data + 12)};
        return 1;
    }
    return 0;  // any other unknown chunk: libpng's own rule
}

void decode_rows(png_structp png, png_infop info, read_state& state)
{
    decoded_png& out = *state.out;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    if (uint64_t{width} * height > state.max_pixels) {
        state.refusal = "the picture is larger than any the game's files hold";
        return;
    }
    out.width = width;
    out.height = height;
    out.indexed = colour == PNG_COLOR_TYPE_PALETTE;
    if (out.indexed) {
        png_colorp plte = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &plte, &entries);
        for (int i = 0; i < entries; ++i)
            out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
        out.palette_alpha.assign(out.palette.size(), 255);
        png_bytep trans = nullptr;
        int trans_count = 0;
        if (png_get_tRNS(png, info, &trans, &trans_count, nullptr) & PNG_INFO_tRNS)
            for (int i = 0; i < trans_count && static_cast<size_t>(i) < out.palette_alpha.size(); ++i)
                out.palette_alpha[static_cast<size_t>(i)] = trans[i];
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t expected = out.indexed ? width : size_t{width} * 4;
    if (row_bytes != expected) {
        state.refusal = "a kind of PNG this program cannot read";
        return;
    }
    std::vector<uint8_t>& pixels = out.indexed ? out.indices : out.rgba;
    pixels.assign(expected * height, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + size_t{y} * expected, nullptr);
    png_read_end(png, nullptr);
    if (out.indexed)
        for (uint8_t index : out.indices)
            if (index >= out.palette.size()) {
                state.refusal = "a pixel names a colour its palette does not hold";
                return;
            }
}

// Every chunk lies whole inside the bytes, up to IEND. libpng allocates the length
// a text chunk claims before reading it, so a file of a few hundred bytes could
// make it ask for gigabytes: the walk comes first.
bool chunks_fit(std::span<const uint8_t> bytes)
{
    size_t at = 8;
    while (bytes.size() - at >= 12) {
        const uint32_t length = static_cast<uint32_t>(be32(bytes.data() + at));
        if (length > 0x7fffffffu || bytes.size() - at - 12 < length)
            return false;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + size_t{length};
    }
    return false;
}

bool run_decode(png_structp png, png_infop info, read_state& state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    decode_rows(png, info, state);
    return true;
}

}  // namespace


std::string decode_png(std::span<const uint8_t> bytes, decoded_png& out, uint64_t max_pixels)
{
    out = {};
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return "not a PNG file";
    if (!chunks_fit(bytes))
        return "a broken PNG file (it ends inside a chunk, or before its end chunk)";
    read_state state;
    state.bytes = bytes;
    state.out = &out;
    state.max_pixels = max_pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, keep_message, ignore_warning);
    if (!png)
        return "out of memory";
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &state, read_from_span);
    png_set_read_user_chunk_fn(png, &state, read_grab);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kept_chunks, 2);
    // libpng's own bound on a side: nothing the game holds comes near it. And no
    // chunk decompressed (a text, a profile) may make it allocate more than this.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, most_chunk_bytes);
    const bool ok = info && run_decode(png, info, state);
    // A general editor drops the grAb chunk it does not know and keeps the offsets
    // in oFFs, or ImageMagick in caNv: take them from there then.
    png_int_32 x = 0, y = 0;
    int unit = 0;
    if (ok && !out.offsets.present && png_get_oFFs(png, info, &x, &y, &unit) != 0 && unit == PNG_OFFSET_PIXEL)
        out.offsets = {true, x, y};
    if (ok && !out.offsets.present)
        out.offsets = state.canvas;
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return std::string("a broken PNG file (") + (state.message[0] ? state.message : "out of memory") + ")";
    if (state.refusal)
        return state.refusal;
    return {};
}

rgb8 png_pixel(const decoded_png& png, size_t i, uint8_t& alpha)
{
    if (png.indexed) {
        const uint8_t index = png.indices[i];
        alpha = png.palette_alpha[index];
        return png.palette[index];
    }
    const uint8_t* p = png.rgba.data() + i * 4;
    alpha = p[3];
    return {p[0], p[1], p[2]};
}
