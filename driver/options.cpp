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
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include "driver/file_names.h"
#include "driver/prompts.h"
#include "platform/files/files.h"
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

bool is_folder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& name)
{
    return !name.empty() && !dos_find_existing(name.c_str()).empty();
}

}  // namespace

boolean is_path_argument(const char* prefix, const char* arg)
{
    // Looking does not count as a failure: the fatal report's system error stays
    // the one of the step that failed.
    const int saved_errno = errno;
    const std::string name = arg;
    const std::string prefixed = prefix && *prefix ? prefix + name : std::string{};
    bool path = exists(name) || exists(prefixed);
    // The folder must be named by the argument itself: "/S:2" names none before
    // its slash, and neither does "/N" after a prefix "pics/".
    const size_t slash = name.rfind('/');
    if (!path && slash != std::string::npos && slash > 0) {
        const std::string folder = name.substr(0, slash);
        path = is_folder(dos_find_existing(folder.c_str())) ||
               (!prefixed.empty() && is_folder(dos_find_existing((prefix + folder).c_str())));
    }
    errno = saved_errno;
    return as_boolean(path);
}

namespace {

// The text after the pattern, when the whole argument is longer than 3 characters.
const char* after_pattern(const char* arg, const char* found)
{
    return std::strlen(arg) > 3 ? found + 3 : nullptr;
}

enum class taken { option, help, version, file_name };

// The value of a /P: or /B: argument when it is a path: the argument is then that
// option alone, whatever else its text holds (/B:SAVES/DAY1/N.PCX). A value
// without a '/' holds no other option, so the option reads it the same way
// whether it names a file or not, and the disk is not asked.
const char* path_value(const char* arg, const char* pattern, const char* prefix)
{
    const char* found = std::strstr(arg, pattern);
    if (!found)
        return nullptr;
    const char* value = after_pattern(arg, found);
    return value && std::strchr(value, '/') && is_path_argument(prefix, value) ? value : nullptr;
}

// The words a Linux user tries first; they take the whole argument, as typed.
taken habit_option(const char* arg)
{
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        return taken::help;
    if (std::strcmp(arg, "--version") == 0)
        return taken::version;
    return taken::option;
}

// Offers the argument to the option tests in their order.
taken apply_option(char* arg, run_state& state)
{
    run_settings& s = state.settings;
    if (const char* name = path_value(arg, "/P:", s.pal_path)) {
        build_name(state.pal_file, s.pal_path, name);
        return taken::option;
    }
    if (const char* name = s.bitmap ? nullptr : path_value(arg, "/B:", s.pcx_path)) {
        build_name(state.pcx_file, s.pcx_path, name);
        s.bitmap = TRUE;
        return taken::option;
    }
    if (const char* found = std::strstr(arg, "/P:")) {
        if (const char* name = after_pattern(arg, found))
            build_name(state.pal_file, s.pal_path, name);
        return taken::option;
    }
    if (!s.delay && std::strstr(arg, "/D")) {
        s.delay = TRUE;
        return taken::option;
    }
    if (s.display && std::strstr(arg, "/N")) {
        s.display = FALSE;
        return taken::option;
    }
    if (!s.convert_pcx && std::strstr(arg, "/S")) {
        s.convert_pcx = TRUE;
        if (const char* found = std::strstr(arg, "/S:")) {
            if (const char* position = after_pattern(arg, found))
                state.image_pos = (*position == 'E' || *position == 'e') ? 0 : dos_atoi(position);
        } else {
            state.image_pos = 1;
        }
        return taken::option;
    }
    if (!s.bitmap && std::strstr(arg, "/B")) {
        if (const char* found = std::strstr(arg, "/B:")) {
            if (const char* name = after_pattern(arg, found)) {
                build_name(state.pcx_file, s.pcx_path, name);
                s.bitmap = TRUE;
            }
        } else {
            s.bitmap = TRUE;
        }
        return taken::option;
    }
    if (std::strchr(arg, '?'))
        return taken::help;
    return taken::file_name;
}

// Whether the argument must be asked of the disk before the options read it: one
// that holds no '/' and no '?' is a file name whatever it names (no option can
// take it), and a switch as the options write it (/D, /N, /S, /B alone, or /S:,
// /B:, /P: and a value) is a switch, even where the root folder holds an entry of
// that name: a path to one is written //N or /./N.
bool may_be_a_path(const char* arg)
{
    if (!std::strpbrk(arg, "/?"))
        return false;
    if (arg[0] != '/' || arg[1] == '\0')
        return true;
    const char letter = static_cast<char>(arg[1] & ~0x20);  // upper case for a letter
    const auto one_of = [letter](const char* letters) { return letter != '\0' && std::strchr(letters, letter); };
    if (arg[2] == '\0')
        return !one_of("DNSB");
    return !(arg[2] == ':' && one_of("SBP"));
}

}  // namespace

boolean parse_command_line(int argc, char** argv, run_state& state)
{
    run_settings& s = state.settings;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        const std::string typed = arg;
        taken how = habit_option(arg);
        if (how == taken::option && may_be_a_path(arg) && is_path_argument(s.img_path, arg))
            how = taken::file_name;
        str_upper(arg);
        if (how == taken::option)
            how = apply_option(arg, state);
        switch (how) {
        case taken::option:
            break;
        case taken::help:
            display_help();
            return FALSE;
        case taken::version:
            display_version();
            return FALSE;
        case taken::file_name:
            if (std::strstr(arg, ".CIF"))
                s.is_cif = TRUE;  // never reset: of several names the last wins, the flag stays
            build_name(state.bak_file, s.bak_path, arg);
            build_name(state.filename, s.img_path, arg);
            s.img_file = TRUE;
            state.replaced_name = std::exchange(state.typed_name, typed);
            break;
        }
    }
    return TRUE;
}

namespace {

// An argument written as an option: "-" or "--" first, or a "/" whose word (up to
// a ':') holds no further '/' and no '.', as /X, /Q:3 or /HELP do and /NOSUCH.CIF
// or /data/PICS.CIF do not. Only asked of an argument that names nothing on disk.
bool looks_like_option(const std::string& arg)
{
    if (arg.size() > 1 && arg[0] == '-')
        return true;
    if (arg.size() < 2 || arg[0] != '/')
        return false;
    const size_t colon = arg.find(':');
    const std::string word = arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    return !word.empty() && arg.find('/', 1) == std::string::npos && word.find('.') == std::string::npos;
}

}  // namespace

std::string missing_picture_words(const run_state& state)
{
    const std::string& typed = state.typed_name;
    if (typed.empty())
        return std::string("fenview: ") + state.filename + ": no such file";
    if (looks_like_option(typed))
        return "fenview: " + typed + ": unknown option";
    std::string words = "fenview: " + typed + ": no such file";
    if (*state.settings.img_path)
        words += std::string(" (looked for ") + state.filename + ")";
    if (!state.replaced_name.empty())
        words += " (one picture file per run: the last name is read, not " + state.replaced_name + ")";
    return words;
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
    if (!state.settings.bitmap || state.pcx_file[0] != '\0')
        return;
    if (!replace_extension(state.pcx_file, NAME_SIZE, state.filename, "pcx"))
        name_too_long(state.filename, ".pcx");
}
