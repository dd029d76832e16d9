// Configuration files: any bytes. Every prefix that a line sets is a value taken
// as written from the file: no blank, no line end, at most 99 characters, always
// terminated inside its buffer.
#include <algorithm>
#include <cstring>
#include <string_view>
#include "driver/config.h"
#include "fuzz_input.h"

namespace {

void check_prefix(const char* prefix, const uint8_t* data, size_t size)
{
    const void* end = std::memchr(prefix, '\0', NAME_SIZE);
    FUZZ_CHECK(end != nullptr);
    const std::string_view value(prefix);
    FUZZ_CHECK(value.size() <= 99);
    FUZZ_CHECK(value.find_first_of(" \n") == std::string_view::npos);
    if (!value.empty()) {
        const std::string_view file(reinterpret_cast<const char*>(data), size);
        FUZZ_CHECK(file.find(value) != std::string_view::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    fuzz::write_file("fenview.cfg", data, size);
    run_settings settings;
    FUZZ_CHECK(load_config("fenview.cfg", settings) == TRUE);
    for (const char* prefix : {settings.pal_path, settings.img_path, settings.pcx_path, settings.bak_path})
        check_prefix(prefix, data, size);
    return 0;
}
