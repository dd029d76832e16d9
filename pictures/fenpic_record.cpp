// Records made anew. For now every record is raw: the size field holds the pixels' count.
#include "pictures/fenpic_record.h"
#include <algorithm>
#include "pictures/img_cif.h"
#include "pictures/little_endian.h"

std::vector<uint8_t> encode_fenpic_record(int16_t x_offset, int16_t y_offset, uint16_t width, uint16_t height,
                                          std::span<const uint8_t> pixels, bool /*cif*/, record_compression /*how*/)
{
    std::vector<uint8_t> out(fenpic_record_header_bytes + pixels.size());
    put_le16(out.data(), static_cast<uint16_t>(x_offset));
    put_le16(out.data() + 2, static_cast<uint16_t>(y_offset));
    put_le16(out.data() + 4, width);
    put_le16(out.data() + 6, height);
    put_le16(out.data() + 10, static_cast<uint16_t>(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), out.begin() + fenpic_record_header_bytes);
    return out;
}
