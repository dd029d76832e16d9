// The command line. Each argument is upper-cased in place and then offered to the
// tests below in their order; the first that applies takes it:
//
//   order  pattern  applies when          effect
//       1  /P:      always                palette name, when the argument is longer than 3
//       2  /D       delay is FALSE        delay = TRUE
//       3  /N       display is TRUE       display = FALSE
//       4  /S       convert_pcx is FALSE  convert; /S:n position n, /S:E position 0 (the end)
//       5  /B       bitmap is FALSE       /B:name the PCX name; /B alone a derived name
//       6  ?        always                the help text, and the run ends
//       7  other    always                the picture file name
//
// Patterns are found anywhere in the argument, so PICS/N turns the display off,
// and a second /D finds its flag set and falls through to be a file name.
#include "driver/options.h"
#include <cstring>
#include "driver/file_names.h"
#include "driver/prompts.h"
#include "util/flags.h"
#include "util/genutil.h"

uint16_t dos_atoi(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned arithmetic wraps by definition, which is the 16-bit truncation.
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
    return negative ? static_cast<uint16_t>(0u - value) : value;
}

namespace {

[[noreturn]] void name_too_long(const char* prefix, const char* name)
{
    // The start of the name is enough to recognise it; the whole may be thousands long.
    bug("File name is too long!", "Name = '%.40s%.40s...' (longer than %zu characters)", prefix, name,
        NAME_SIZE - 1);
}

}  // namespace

void join_name(char* dest, const char* prefix, const char* name)
{
    if (!name_join(dest, NAME_SIZE, prefix, name))
        name_too_long(prefix, name);
}

void build_name(char* dest, const char* prefix, const char* name)
{
    join_name(dest, prefix, name);
    str_upper(dest);
}

namespace {

// The text after the pattern, when the whole argument is longer than 3 characters.
const char* after_pattern(const char* arg, const char* found)
{
    return std::strlen(arg) > 3 ? found + 3 : nullptr;
}

enum class taken { option, help, file_name };

// Offers the argument to the option tests in their order.
taken apply_option(char* arg, run_state& state)
{
    if (const char* found = std::strstr(arg, "/P:")) {
        if (const char* name = after_pattern(arg, found))
            build_name(state.pal_file, pal_path, name);
        return taken::option;
    }
    if (!delay && std::strstr(arg, "/D")) {
        delay = TRUE;
        return taken::option;
    }
    if (display && std::strstr(arg, "/N")) {
        display = FALSE;
        return taken::option;
    }
    if (!convert_pcx && std::strstr(arg, "/S")) {
        convert_pcx = TRUE;
        if (const char* found = std::strstr(arg, "/S:")) {
            if (const char* position = after_pattern(arg, found))
                state.image_pos = (*position == 'E' || *position == 'e') ? 0 : dos_atoi(position);
        } else {
            state.image_pos = 1;
        }
        return taken::option;
    }
    if (!bitmap && std::strstr(arg, "/B")) {
        if (const char* found = std::strstr(arg, "/B:")) {
            if (const char* name = after_pattern(arg, found)) {
                build_name(state.pcx_file, pcx_path, name);
                bitmap = TRUE;
            }
        } else {
            bitmap = TRUE;
        }
        return taken::option;
    }
    if (std::strchr(arg, '?'))
        return taken::help;
    return taken::file_name;
}

}  // namespace

boolean parse_command_line(int argc, char** argv, run_state& state)
{
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        str_upper(arg);
        switch (apply_option(arg, state)) {
        case taken::option:
            break;
        case taken::help:
            display_help();
            return FALSE;
        case taken::file_name:
            if (std::strstr(arg, ".CIF"))
                is_cif = TRUE;  // never reset: of several names the last wins, the flag stays
            build_name(state.bak_file, bak_path, arg);
            build_name(state.filename, img_path, arg);
            img_file = TRUE;
            break;
        }
    }
    return TRUE;
}

boolean texture_name(const char* filename)
{
    const char* dot = std::strrchr(filename, '.');
    if (!dot)
        return FALSE;
    const char* p = dot + 1;
    while (*p >= '0' && *p <= '9')
        ++p;
    return as_boolean(*p == '\0');
}

void default_pcx_name(run_state& state)
{
    if (!bitmap || state.pcx_file[0] != '\0')
        return;
    if (!replace_extension(state.pcx_file, NAME_SIZE, state.filename, "pcx"))
        name_too_long(state.filename, ".pcx");
}
