// The screen font file, stored as it is into the kit's font buffer:
//
//   offset  size  field
//        0     4  first code, unused, glyph height, width (0: proportional)
//        4     n  glyph rows; the whole file holds at most 800 bytes we keep
//
// Nothing is checked here: the kit reads the glyphs in place and bounds each one
// by the bytes stored (the whole layout is at the top of display/xlib.cpp).
#include "display/font.h"
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/files/files.h"

namespace {

// The working folder, for naming the first place looked in.
std::string working_folder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string("./") : (here / "").string();
}

void tried(std::string& places_tried, const std::string& name)
{
    if (!places_tried.empty())
        places_tried += ", ";
    places_tried.append(1, '\'').append(std::filesystem::path(name).lexically_normal().string()).append(1, '\'');
}

// The folder of the running program, or an empty text when it cannot be told.
std::string program_folder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

// Finds the font (the working folder first, then the program's folder from
// `program_dir`, asked only when the working folder has none) and reads it. The
// places looked in are named only when none holds it.
template <typename Folder>
font_load find_and_read(uint8_t* userfont, Folder program_dir)
{
    font_load result;
    FILE_unique_ptr f(dos_fopen_read(font_file_name, "rb"));
    std::vector<std::string> elsewhere;
    if (!f) {
        std::string folder = program_dir();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        for (const char* under : {"", "../share/fenview/"}) {
            if (folder.empty())
                break;
            std::string name = folder + under + font_file_name;
            f.reset(dos_fopen_read(name.c_str(), "rb"));
            if (f)
                break;
            elsewhere.push_back(std::move(name));
        }
    }
    if (!f) {
        tried(result.places_tried, working_folder() + font_file_name);
        for (const std::string& name : elsewhere)
            tried(result.places_tried, name);
        return result;
    }
    result.found = TRUE;
    // A longer file is read up to the end of the buffer; the rest is ignored.
    result.bytes = static_cast<unsigned>(std::fread(userfont, 1, font_buffer_bytes, f.get()));
    return result;
}

}  // namespace

font_load load_font_from(uint8_t* userfont, const char* program_dir)
{
    return find_and_read(userfont, [program_dir] { return std::string(program_dir ? program_dir : ""); });
}

font_load load_font(uint8_t* userfont)
{
    return find_and_read(userfont, program_folder);
}
