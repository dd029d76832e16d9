// What every command says the same way: messages on standard error with the
// names' control bytes and bytes that are not UTF-8 escaped, counts with their
// nouns, the walk's errors.
#include <cstdio>
#include "fenpix/commands.h"

std::string printable(const std::string& text)
{
    return printable_name(text);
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
