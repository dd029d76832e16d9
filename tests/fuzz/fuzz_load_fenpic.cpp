// IMG and CIF files: the reader's core on the bytes, as an IMG file and as a CIF
// file. What was read is then written back with the IMG/CIF writer (unchanged, with
// a PCX picture in place of the first, appended after the last) and read again
// through the core, and the first picture goes out as a PCX file and is read back.
#include <algorithm>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "support/picture_array.h"
#include "pictures/limits.h"

namespace {

struct pictures : picture_array {
    bool ok = false;

    void decode(const std::vector<uint8_t>& file, const fenpic_options& options, uint8_t* pal)
    {
        const fenpic_result r = decode_fenpic(file, options, program_heap(), pic, pal);
        ok = r.error == fenpic_error::none;
        count = r.count;
        FUZZ_CHECK(count >= 0 && count <= max_pictures);
        FUZZ_CHECK(!r.more_left || (ok && count == max_pictures));
        FUZZ_CHECK(!r.palette_read || (ok && count == 1));
        for (int i = 0; i < max_pictures; ++i) {
            const FEN_PICTURE& p = pic[i];
            if (i >= count) {
                // Records after the count were never filled; a failed one owns nothing.
                FUZZ_CHECK(p.buffer == nullptr && p.image_size == 0);
                continue;
            }
            FUZZ_CHECK(p.buffer != nullptr);
            FUZZ_CHECK(p.image_size >= 0 && static_cast<uint32_t>(p.image_size) <= max_picture_bytes);
            FUZZ_CHECK(p.width <= max_picture_width && p.height <= max_picture_height);
            // The display draws width x height, the writers image_size: touch both.
            const size_t reach = std::max<size_t>(static_cast<size_t>(p.image_size), size_t{p.width} * p.height);
            unsigned sum = 0;
            for (size_t k = 0; k < reach; ++k)
                sum += p.buffer[k];
            (void)sum;
        }
    }
};

bool same_picture(const FEN_PICTURE& a, const FEN_PICTURE& b)
{
    return a.x_offset == b.x_offset && a.y_offset == b.y_offset && a.width == b.width && a.height == b.height &&
           a.image_size == b.image_size &&
           (a.image_size == 0 || std::memcmp(a.buffer, b.buffer, static_cast<size_t>(a.image_size)) == 0);
}

// A small PCX picture made from the input, for the writer's replace and append.
struct small_pcx {
    std::vector<uint8_t> pixels;
    PCX_PICTURE pic;
    small_pcx(const uint8_t* data, size_t size)
    {
        const int w = size > 0 ? 1 + data[0] % 7 : 3;
        const int h = size > 1 ? 1 + data[1] % 5 : 2;
        pixels.resize(static_cast<size_t>(w * h) + 1);
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<uint8_t>(k < size ? data[size - 1 - k] : k);
        pic.header.width = static_cast<int16_t>(w);
        pic.header.height = static_cast<int16_t>(h);
        pic.buffer = pixels.data();
    }
    bool is(const FEN_PICTURE& p) const
    {
        return p.width == pic.header.width && p.height == pic.header.height &&
               std::memcmp(p.buffer, pixels.data(), pixels.size() - 1) == 0;
    }
};

// What the writer wrote, read back as a general-form file.
void read_back(pictures& again, const char* name, uint8_t* pal)
{
    again.decode(fuzz::read_file(name), {.cif = false}, pal);
}

void write_back(const pictures& loaded, const uint8_t* data, size_t size, uint8_t* pal)
{
    // Unchanged: a general-form file of the same pictures (compressed ones uncompressed).
    const char* back = "BACK.DAT";
    FUZZ_CHECK(save_img(back, loaded.pic, nullptr, loaded.count, -1) == TRUE);
    {
        pictures again;
        read_back(again, back, pal);
        FUZZ_CHECK(again.ok && again.count == loaded.count);
        for (int i = 0; i < loaded.count; ++i) {
            FUZZ_CHECK(same_picture(loaded.pic[i], again.pic[i]));
            FUZZ_CHECK(again.pic[i].rle == FALSE);
        }
    }

    const small_pcx pcx(data, size);
    FUZZ_CHECK(save_img(back, loaded.pic, &pcx.pic, loaded.count, 1) == TRUE);
    {
        pictures again;
        read_back(again, back, pal);
        FUZZ_CHECK(again.ok && again.count == std::max<int16_t>(loaded.count, 1));
        FUZZ_CHECK(pcx.is(again.pic[0]));
        FUZZ_CHECK(again.pic[0].x_offset == loaded.pic[0].x_offset && again.pic[0].y_offset == loaded.pic[0].y_offset);
        for (int i = 1; i < loaded.count; ++i)
            FUZZ_CHECK(same_picture(loaded.pic[i], again.pic[i]));
    }

    if (loaded.count > 1 && loaded.count < max_pictures) {
        FUZZ_CHECK(save_img(back, loaded.pic, &pcx.pic, loaded.count, static_cast<int16_t>(loaded.count + 1)) == TRUE);
        pictures again;
        read_back(again, back, pal);
        FUZZ_CHECK(again.ok && again.count == loaded.count + 1);
        const FEN_PICTURE& last = again.pic[loaded.count];
        FUZZ_CHECK(pcx.is(last));
        FUZZ_CHECK(last.x_offset == pcx.pic.header.width / 2 && last.y_offset == pcx.pic.header.height);
    }
}

// The first picture as a PCX file, read back: its pixels as far as the picture
// holds them (a short picture's last row is followed by the palette in the file).
void export_first(const pictures& loaded, const uint8_t* pal)
{
    const FEN_PICTURE& p = loaded.pic[0];
    if (loaded.count < 1 || p.width == 0 || p.height == 0)
        return;  // a window of no pixels: the PCX reader refuses it
    const char* name = "EXPORT.PCX";
    fuzz::remove_file(name);
    p.save_pcx(name, pal);
    PCX_PICTURE back;
    FUZZ_CHECK(decode_pcx(fuzz::read_file(name), program_heap(), &back).error == pcx_error::none);
    FUZZ_CHECK(back.header.width == p.width && back.header.height == p.height);
    const size_t compared = std::min<size_t>(static_cast<size_t>(p.image_size), size_t{p.width} * p.height);
    FUZZ_CHECK(compared == 0 || std::memcmp(back.buffer, p.buffer, compared) == 0);
    heap_free(back.buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepare_writers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    heap_block pal(pal_buffer_bytes);
    FUZZ_CHECK(pal);
    const std::vector<uint8_t> file(data, data + size);
    for (const bool as_cif : {false, true}) {
        pictures loaded;
        const img_form form = img_form_of(as_cif ? "FUZZ.CIF" : "FUZZ.IMG", static_cast<long>(size));
        loaded.decode(file, {.cif = as_cif, .form = form}, pal.data());
        if (!loaded.ok)
            continue;
        write_back(loaded, data, size, pal.data());
        export_first(loaded, pal.data());
    }
    return 0;
}
