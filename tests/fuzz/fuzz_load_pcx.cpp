// PCX files: the reader's core on the bytes, then the picture through the writers
// (as a PCX file of ours, and as the one picture of a new CIF file) and read back
// through the cores.
//
// A file the reader refuses gives no picture and holds no buffer; every other
// input is decoded in full.
#include <algorithm>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "pictures/fen_picture.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures/pcx.h"
#include "pictures/limits.h"

namespace {

struct owned_pcx {
    PCX_PICTURE pic;
    ~owned_pcx() { heap_free(pic.buffer); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_writers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    owned_pcx in;
    const pcx_result r = decode_pcx(std::span<const uint8_t>(data, size), program_heap(), &in.pic);
    if (r.error != pcx_error::none) {
        FUZZ_CHECK(in.pic.buffer == nullptr);
        return 0;
    }
    const int32_t width = r.width;
    const int32_t height = r.height;
    FUZZ_CHECK(width >= 1 && height >= 1 && width <= max_pcx_side && height <= max_pcx_side);
    const size_t pixels = size_t(width) * size_t(height);
    FUZZ_CHECK(pixels <= max_pcx_pixels && r.buffer_bytes == pixels + 1);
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
    {
        std::vector<uint8_t> file;
        FUZZ_CHECK(encode_pcx(as_picture.width, as_picture.height, {in.pic.buffer, pixels},
                              std::span<const uint8_t, 768>(pal.data(), 768), program_heap(),
                              [&file](std::span<const uint8_t> piece) {
                                  file.insert(file.end(), piece.begin(), piece.end());
                                  return true;
                              }));
        owned_pcx out;
        FUZZ_CHECK(decode_pcx(file, program_heap(), &out.pic).error == pcx_error::none);
        FUZZ_CHECK(out.pic.header.width == width && out.pic.header.height == height);
        FUZZ_CHECK(std::memcmp(out.pic.buffer, in.pic.buffer, pixels) == 0);
        // Our own files: header as the writer states it, palette after 0x0C.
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
        const fenpic_result read = decode_fenpic(fuzz::read_file("NEW.CIF"), {.cif = true}, program_heap(), back, pal.data());
        const bool fits = pixels <= max_picture_bytes && width <= max_picture_width && height <= max_picture_height;
        FUZZ_CHECK((read.error == fenpic_error::none) == fits);
        if (fits) {
            FUZZ_CHECK(read.count == 1 && back[0].width == width && back[0].height == height);
            FUZZ_CHECK(std::memcmp(back[0].buffer, in.pic.buffer, pixels) == 0);
        }
        for (int i = 0; i < read.count; ++i)
            back[i].destroy();
    }
    as_picture.buffer = nullptr;
    return 0;
}
