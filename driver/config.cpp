// fenview.cfg: the folder prefixes put in front of file names.
//
//   # a comment                     a line starting with '#'
//   pal pals/                       key, blanks, value; the rest of the line is ignored
//   img .                           "." is an empty prefix
//   end x                           stops the reading (a lone "end" does not)
//
// A line holds at most 100 characters; the rest of a longer one is read as the
// next line. The key runs to the first space (a tab is an ordinary character),
// the value to the next space. Keys pal, img, pcx, bak and end are matched
// without case; a key given again replaces the earlier value.
//
// The file is read as DOS text mode read it, so a carriage return before a
// newline (or at the very end) is dropped and a file with DOS line ends works. Any other byte, a NUL
// included, is an ordinary character: a value ends at a NUL when it is used.
#include "driver/config.h"
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include "platform/files/files.h"
#include "pictures/limits.h"
#include "util/strings.h"

namespace {

constexpr size_t line_chars = config_line_chars;

// One line of the file, NULs and all.
struct config_line {
    char text[line_chars] = {};
    size_t length = 0;
    std::string_view view() const { return {text, length}; }
};

// Reads the next line: up to a newline (not kept), the end of the file, or 100
// characters. FALSE when the file had nothing left.
bool read_line(FILE* f, config_line& line)
{
    line.length = 0;
    int ch = std::getc(f);
    if (ch == EOF)
        return false;
    while (ch != EOF && ch != '\n') {
        if (ch == '\r') {
            // CR LF is one line end; so is a CR that ends the file.
            const int next = std::getc(f);
            if (next == '\n' || next == EOF)
                break;
            std::ungetc(next, f);
        }
        line.text[line.length++] = static_cast<char>(ch);
        if (line.length == line_chars)
            break;
        ch = std::getc(f);
    }
    return true;
}

bool same_key(std::string_view key, const char* name)
{
    if (key.size() != std::strlen(name))
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char k = key[i];
        if (k >= 'A' && k <= 'Z')
            k = static_cast<char>(k - 'A' + 'a');
        if (k != name[i])
            return false;
    }
    return true;
}

void set_prefix(char* prefix, std::string_view value)
{
    // The value is at most 99 characters, so it always fits; it ends at a NUL.
    char text[line_chars + 1] = {};
    value.copy(text, line_chars);
    name_copy(prefix, NAME_SIZE, text);
}

// Applies one line. FALSE when it was an "end" line with a value.
bool apply_line(std::string_view line, run_settings& settings)
{
    if (!line.empty() && line[0] == '#')
        return true;
    const size_t key_end = line.find(' ');
    if (key_end == std::string_view::npos)
        return true;  // no value
    const std::string_view key = line.substr(0, key_end);
    const size_t value_start = line.find_first_not_of(' ', key_end);
    if (value_start == std::string_view::npos)
        return true;  // no value
    std::string_view value = line.substr(value_start);
    value = value.substr(0, value.find(' '));
    if (value == ".")
        value = {};

    if (same_key(key, "pal"))
        set_prefix(settings.pal_path, value);
    else if (same_key(key, "img"))
        set_prefix(settings.img_path, value);
    else if (same_key(key, "pcx"))
        set_prefix(settings.pcx_path, value);
    else if (same_key(key, "bak"))
        set_prefix(settings.bak_path, value);
    else if (same_key(key, "end"))
        return false;
    return true;
}

}  // namespace

boolean load_config(const char* filename, run_settings& settings)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return FALSE;
    config_line line;
    while (read_line(f.get(), line))
        if (!apply_line(line.view(), settings))
            break;
    return TRUE;
}
