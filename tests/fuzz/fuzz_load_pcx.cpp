// PCX files: the reader, then the picture through the writers (as a PCX file of
// ours, and as the one picture of a new CIF file) and read back.
//
// The reader ends the run through bug for a window that describes no picture or
// one above its limits, so the target looks at the header first (as the reader
// will see it: bytes past the end of a short file read as 255) and leaves those
// inputs out; every other input is decoded in full.
#include <algorithm>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "pictures/fen_picture.h"
#include "pictures/img_cif.h"
#include "pictures/pcx.h"
#include "util/flags.h"
#include "util/limits.h"

namespace {

int16_t header_field(const uint8_t* data, size_t size, size_t at)
{
    const unsigned lo = at < size ? data[at] : 255;
    const unsigned hi = at + 1 < size ? data[at + 1] : 255;
    return static_cast<int16_t>(lo | (hi << 8));
}

struct owned_pcx {
    PCX_PICTURE pic;
    ~owned_pcx() { heap_free(pic.buffer); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    display = FALSE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t width = int32_t{header_field(data, size, 8)} - header_field(data, size, 4) + 1;
    const int32_t height = int32_t{header_field(data, size, 10)} - header_field(data, size, 6) + 1;
    if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX ||
        uint64_t(width) * uint64_t(height) > max_pcx_pixels)
        return 0;  // refused through bug, by design
    const size_t pixels = size_t(width) * size_t(height);

    fuzz::heap_scope heap;
    fuzz::write_file("IN.PCX", data, size);
    owned_pcx in;
    FUZZ_CHECK(load_pcx("IN.PCX", &in.pic) == TRUE);
    FUZZ_CHECK(in.pic.header.width == width && in.pic.header.height == height);
    FUZZ_CHECK(in.pic.buffer != nullptr);
    if (pixels > (1u << 20))
        return 0;  // the round trips below are for pictures the writers take
    unsigned sum = 0;
    for (size_t k = 0; k < pixels; ++k)
        sum += in.pic.buffer[k];
    (void)sum;

    // Through our PCX writer and back: the same pixels.
    FEN_PICTURE as_picture;
    as_picture.width = static_cast<uint16_t>(width);
    as_picture.height = static_cast<uint16_t>(height);
    as_picture.image_size = static_cast<int32_t>(pixels);
    as_picture.buffer = in.pic.buffer;
    heap_block pal(pal_buffer_bytes);
    FUZZ_CHECK(pal);
    std::copy_n(data, std::min<size_t>(size, pal_bytes), pal.data());
    fuzz::remove_file("OUT.PCX");
    as_picture.save_pcx("OUT.PCX", pal.data());
    {
        owned_pcx out;
        FUZZ_CHECK(load_pcx("OUT.PCX", &out.pic) == TRUE);
        FUZZ_CHECK(out.pic.header.width == width && out.pic.header.height == height);
        FUZZ_CHECK(std::memcmp(out.pic.buffer, in.pic.buffer, pixels) == 0);
        // Our own files: header as the writer states it, palette after 0x0C.
        const std::vector<uint8_t> file = fuzz::read_file("OUT.PCX");
        FUZZ_CHECK(file.size() > 128 + 769 && file[0] == 0x0A && file[1] == 5 && file[file.size() - 769] == 0x0C);
        for (size_t i = 0; i < pal_bytes; ++i)
            FUZZ_CHECK(file[file.size() - 768 + i] == static_cast<uint8_t>(pal.data()[i] << 2));
    }

    // As the one picture of a new CIF file: written when its size field can hold it,
    // read back when the reader's limits take it.
    FEN_PICTURE none[1];
    const boolean written = save_img("NEW.CIF", none, &in.pic, 0, 1);
    FUZZ_CHECK(written == (pixels <= max_written_picture_bytes ? TRUE : FALSE));
    if (written) {
        FEN_PICTURE back[max_pictures];
        int16_t count = 0;
        is_cif = TRUE;
        convert_pcx = TRUE;
        const boolean read = load_fenpic("NEW.CIF", back, &count, pal.data());
        const bool fits = pixels <= max_picture_bytes && width <= max_picture_width && height <= max_picture_height;
        FUZZ_CHECK(read == (fits ? TRUE : FALSE));
        if (fits) {
            FUZZ_CHECK(count == 1 && back[0].width == width && back[0].height == height);
            FUZZ_CHECK(std::memcmp(back[0].buffer, in.pic.buffer, pixels) == 0);
        }
        for (int i = 0; i < count; ++i)
            back[i].destroy();
        is_cif = FALSE;
        convert_pcx = FALSE;
    }
    as_picture.buffer = nullptr;
    return 0;
}
