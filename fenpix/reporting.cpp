// What every command says the same way: messages on standard error with the
// control bytes of names shown, counts with their nouns, the walk's errors.
#include <cstdio>
#include "fenpix/commands.h"

std::string printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void complain(const std::string& message)
{
    std::fprintf(stderr, "fenpix: %s\n", printable(message).c_str());
}

std::string counted(size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::vector<found_file> find_and_report(const std::vector<std::string>& paths, const walk_filter& filter, int& status)
{
    std::vector<std::string> errors;
    std::vector<found_file> found = find_game_files(paths, errors, filter);
    status = errors.empty() ? exit_ok : exit_failed;
    for (const std::string& e : errors)
        complain(e);
    return found;
}
