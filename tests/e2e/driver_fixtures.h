#pragma once
// Small fixtures and expected texts shared by the driver's end-to-end tests.
#include <cstdio>
#include <string>
#include <vector>
#include "driver/run.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace driver_fixtures {

// The heap limit the tests set, so the memory figures are known.
inline const std::string heap_limit = "5000000";
constexpr long heap_limit_bytes = 5000000;
// The palette and font buffers held while the loading phase runs.
constexpr long main_buffers_bytes = 1600;

// One IMG record: 12 header bytes, then width x height pixels of `value`.
inline std::vector<uint8_t> img_record(unsigned width, unsigned height, unsigned value = 7)
{
    byte_builder b;
    b.u16(0).u16(0).u16(width).u16(height).u16(0).u16(width * height);
    b.fill(size_t{width} * height, value);
    return b.bytes;
}

// A palette file: 256 entries, each channel 0 to 63.
inline std::vector<uint8_t> palette_file()
{
    byte_builder b;
    for (unsigned i = 0; i < 256; ++i)
        b.u8(i % 64).u8((i / 4) % 64).u8(63 - i % 64);
    return b.bytes;
}

// A folder with a picture A.IMG of 2 x 2 pixels and the palette MAP.PAL.
inline void picture_and_palette(const temp_dir& dir, const std::string& picture = "A.IMG")
{
    dir.write(picture, img_record(2, 2));
    dir.write("MAP.PAL", palette_file());
}

inline std::string header_line()
{
    char line[256];
    std::snprintf(line, sizeof line, fenview_err_header, fenview_err_version);
    return line;
}

// The whole fatal report, as bug prints it.
inline std::string fatal_report(const std::string& msg, const std::string& detail, long coreleft,
                                const std::string& system_error = "No such file or directory (2)",
                                int heapcheck = 2)
{
    std::string r = header_line();
    r += "An error has occured.  You should record this information along with\n";
    r += "conditions before the crash (filenames, actions, etc...), system info\n";
    r += "(CPU type, OS, memory, etc...) and send a bug report to...\n";
    r += "                 fenview-bugs@users.noreply.invalid\n\n";
    r += "farheapcheck() = " + std::to_string(heapcheck) + "   farcoreleft = " + std::to_string(coreleft) + "\n";
    r += "System Error Code = " + system_error + "\n\n";
    r += "BUG: " + msg + "\n";
    if (!detail.empty())
        r += "    " + detail;
    r += "\n\n\n";
    return r;
}

// The closing report after a run that freed everything under the tests' heap limit.
inline std::string closing_report(const std::string& heap_state = "Heap OK")
{
    return "\nComparing Initial/Final Available Memory: " + heap_limit + " / " + heap_limit +
           " bytes\nfarheapcheck() returns " + heap_state + "\n\n";
}

inline run_options keys_only(const std::string& keys)
{
    run_options o;
    o.keys = keys;
    return o;
}

inline bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace driver_fixtures

namespace driver_fixtures {

// A PCX file of width x height pixels of `value` (below 0xC0, so every pixel is
// one literal byte), with rows padded to an even length and the palette after 0x0C.
inline std::vector<uint8_t> pcx_file(unsigned width, unsigned height, unsigned value = 3)
{
    const unsigned line = width + (width & 1);
    byte_builder b;
    b.u8(10).u8(5).u8(1).u8(8);
    b.u16(0).u16(0).u16(width - 1).u16(height - 1).u16(72).u16(72);
    b.fill(48, 0).u8(0).u8(1).u16(line).u16(1).fill(58, 0);
    for (unsigned y = 0; y < height; ++y)
        b.fill(width, value).fill(line - width, 0);
    b.u8(0x0C).append(palette_file());
    return b.bytes;
}

}  // namespace driver_fixtures
