// libpng reports errors by longjmp back to the setjmp of the call that began the
// work; the functions that run under it keep their state in the caller's records
// only, so nothing with a destructor is skipped on the way out.
#include "pictures/png_codec.h"
#include <png.h>
#include <csetjmp>
#include <cstring>

namespace {

constexpr png_byte grab_name[5] = {'g', 'r', 'A', 'b', 0};

void put_be32(uint8_t* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

int32_t be32(const uint8_t* at)
{
    return static_cast<int32_t>((uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) |
                                uint32_t{at[3]});
}

struct write_state {
    std::vector<uint8_t>* out;
};

void write_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<write_state*>(png_get_io_ptr(png));
    state->out->insert(state->out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

struct encode_job {
    uint32_t width, height;
    std::span<const uint8_t> pixels;
    std::span<const rgb8, 256> palette;
    png_offsets offsets;
    png_encode_options options;
};

void encode_rows(png_structp png, png_infop info, const encode_job& job)
{
    png_set_IHDR(png, info, job.width, job.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    for (size_t i = 0; i < 256; ++i)
        plte[i] = {job.palette[i].r, job.palette[i].g, job.palette[i].b};
    png_set_PLTE(png, info, plte, 256);
    // Indexed pictures compress best unfiltered, and it is the quickest.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, job.options.zlib_level);
    uint8_t grab[8];
    png_unknown_chunk chunk{};
    if (job.offsets.present) {
        put_be32(grab, job.offsets.x);
        put_be32(grab + 4, job.offsets.y);
        std::memcpy(chunk.name, grab_name, 5);
        chunk.data = grab;
        chunk.size = sizeof grab;
        chunk.location = PNG_HAVE_PLTE;
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, grab_name, 1);
        png_set_unknown_chunks(png, info, &chunk, 1);
    }
    // The same offsets in the registered oFFs chunk too, which general viewers show
    // (ImageMagick as the page offset); grAb is the one read back.
    if (job.offsets.present)
        png_set_oFFs(png, info, job.offsets.x, job.offsets.y, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    for (uint32_t y = 0; y < job.height; ++y)
        png_write_row(png, job.pixels.data() + size_t{y} * job.width);
    png_write_end(png, info);
}

bool run_encode(png_structp png, png_infop info, const encode_job& job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    encode_rows(png, info, job);
    return true;
}

struct read_state {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    decoded_png* out = nullptr;
    uint64_t max_pixels = 0;
    const char* refusal = nullptr;
    char message[200] = {};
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

bool run_decode(png_structp png, png_infop info, read_state& state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    decode_rows(png, info, state);
    return true;
}

}  // namespace

std::vector<uint8_t> encode_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                        std::span<const rgb8, 256> palette, png_offsets offsets,
                                        png_encode_options options)
{
    std::vector<uint8_t> out;
    if (pixels.size() != size_t{width} * height || width == 0 || height == 0)
        return out;
    out.reserve(pixels.size() / 2 + 2048);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    write_state state{&out};
    png_set_write_fn(png, &state, write_to_vector, flush_nothing);
    const encode_job job{width, height, pixels, palette, offsets, options};
    const bool ok = info && run_encode(png, info, job);
    png_destroy_write_struct(&png, &info);
    if (!ok)
        out.clear();
    return out;
}

std::string decode_png(std::span<const uint8_t> bytes, decoded_png& out, uint64_t max_pixels)
{
    out = {};
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return "not a PNG file";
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
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, grab_name, 1);
    // libpng's own bound on a side: nothing the game holds comes near it.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    const bool ok = info && run_decode(png, info, state);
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
