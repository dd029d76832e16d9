// The names the page sends: checked, then resolved under the folder served.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include "fenpix/studio.h"

namespace fs = std::filesystem;

bool is_plain_name(std::string_view rel)
{
    if (rel.empty() || rel.size() > 4096 || rel.front() == '/')
        return false;
    for (const char c : rel)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == '%')
            return false;
    size_t start = 0;
    for (;;) {
        const size_t end = rel.find('/', start);
        const std::string_view part = rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

namespace {

bool is_palette_name(const fs::path& name)
{
    std::string ext = name.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".PAL";
}

// The path with every link resolved, or empty when it does not exist.
fs::path resolved(const fs::path& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return {};
    return buffer;
}

}  // namespace

name_check check_served_name(const fs::path& real_root, std::string_view rel, bool palette)
{
    name_check out;
    if (!is_plain_name(rel)) {
        out.status = 400;
        out.why = "not a name of a file in the folder";
        return out;
    }
    const fs::path name(rel);
    const bool game = kind_from_name(name).has_value();
    if (palette ? !(is_palette_name(name) || kind_from_name(name) == file_kind::img) : !game) {
        out.status = 404;
        out.why.assign(rel).append(palette ? ": not a palette file" : ": not an IMG, CIF or texture file");
        return out;
    }
    const fs::path real = resolved(real_root / name);
    const std::string inside = real.lexically_relative(real_root).generic_string();
    if (real.empty() || inside.empty() || inside == "." || inside.starts_with("..")) {
        out.status = 404;
        out.why.assign(rel).append(real.empty() ? ": no such file" : ": leads out of the folder");
        return out;
    }
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.status = 404;
        out.why.assign(rel).append(": not a regular file");
        return out;
    }
    out.file = served_file{std::string(rel), real};
    return out;
}
