#include "fenpix/game_root.h"
#include "fenpix/commands.h"
#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Why one component of a name cannot be a plain name inside a folder, or empty.
std::string component_fault(const std::string& name)
{
    if (name.empty())
        return "an empty name";
    if (name == "." || name == "..")
        return "\"" + name + "\" in its name, which leads out of the folder";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return c == '\0' ? "a NUL byte in its name, which would end the name early"
                             : "a control character in its name";
    return {};
}

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

// The entry's game file as a path under the root: the folders its pictures lie
// in inside the export folder (export puts them there), then the file's own name.
std::string place_of(const manifest_entry& entry, std::vector<std::string>& out)
{
    out.clear();
    const manifest_file& m = *entry.file;
    if (m.pictures.empty())
        return "no pictures";
    std::vector<std::string> below;
    for (const fs::path& part : entry.below)
        if (!part.empty() && part != ".")
            below.push_back(part.string());
    std::vector<std::string> folders;
    for (size_t i = 0; i < m.pictures.size(); ++i) {
        std::vector<std::string> parts = split(m.pictures[i].output);
        for (const std::string& part : parts)
            if (std::string why = component_fault(part); !why.empty())
                return "its picture file " + shown(m.pictures[i].output) +
                       " is not a name inside the export folder: " + why;
        parts.pop_back();
        if (i == 0)
            folders = parts;
        else if (parts != folders)
            return "its pictures are not in one folder of the export folder";
    }
    const size_t slash = m.source.rfind('/');
    const std::string name = slash == std::string::npos ? m.source : m.source.substr(slash + 1);
    if (std::string why = component_fault(name); !why.empty())
        return why;
    out = std::move(below);
    out.insert(out.end(), folders.begin(), folders.end());
    out.push_back(name);
    return {};
}

fs::path joined(const fs::path& root, const std::vector<std::string>& place)
{
    fs::path p = root;
    for (const std::string& part : place)
        p /= part;
    return p;
}

// The folder `full` names with `place` taken off its end, when it ends so.
std::optional<fs::path> root_of(const fs::path& full, const std::vector<std::string>& place)
{
    std::vector<fs::path> parts(full.begin(), full.end());
    if (parts.size() < place.size())
        return std::nullopt;
    const size_t keep = parts.size() - place.size();
    for (size_t i = 0; i < place.size(); ++i)
        if (parts[keep + i] != fs::path(place[i]))
            return std::nullopt;
    fs::path root;
    for (size_t i = 0; i < keep; ++i)
        root /= parts[i];
    return root.empty() ? fs::path(".") : root;
}

// Where the entry says its game file is: from the export folder (the folders
// moved together), and where it was exported from.
std::vector<fs::path> recorded_places(const manifest_entry& entry)
{
    const fs::path& dir = entry.dir;
    const manifest_file& m = *entry.file;
    std::vector<fs::path> places;
    if (!m.source_relative.empty())
        places.push_back((dir / m.source_relative).lexically_normal());
    if (fs::path(m.source).is_absolute())
        places.push_back(fs::path(m.source).lexically_normal());
    return places;
}

fs::path absolute_of(const fs::path& p)
{
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal();
}

bool is_inside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            return true;  // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

}  // namespace

std::string find_game_root(const std::vector<manifest_entry>& entries, const std::optional<fs::path>& into,
                           game_root& out)
{
    out = {};
    std::error_code ec;
    if (into) {
        if (!fs::is_directory(*into, ec))
            return shown(*into) + ": no such folder (--into names the game folder to import into)";
        out.path = into->lexically_normal();
        out.real = fs::canonical(*into, ec);
        return ec ? shown(*into) + ": " + ec.message() : std::string();
    }
    // Each entry's root: the first of its places that is there. The root most of
    // them agree on is the import's (the first such in a tie); an entry that
    // names another is refused when its turn comes.
    std::vector<fs::path> roots;
    std::vector<size_t> votes;
    std::optional<fs::path> missing;
    const manifest_file* unplaced = nullptr;
    for (const manifest_entry& e : entries) {
        std::vector<std::string> place;
        if (!place_of(e, place).empty())
            continue;  // refused with its reason when its turn comes
        bool placed = false;
        for (const fs::path& recorded : recorded_places(e)) {
            const std::optional<fs::path> root = root_of(recorded, place);
            if (!root)
                continue;
            if (fs::is_directory(*root, ec)) {
                const fs::path real = fs::canonical(*root, ec);
                const auto at = std::find(roots.begin(), roots.end(), real);
                if (at == roots.end()) {
                    roots.push_back(real);
                    votes.push_back(1);
                } else {
                    ++votes[static_cast<size_t>(at - roots.begin())];
                }
                placed = true;
                break;
            }
            if (!missing)
                missing = absolute_of(*root);
        }
        if (!placed && !unplaced)
            unplaced = e.file;
    }
    if (!roots.empty()) {
        const size_t best = static_cast<size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
        out.real = roots[best];
        // Named as the manifest names it, which is how the user knows it.
        for (const manifest_entry& e : entries) {
            std::vector<std::string> place;
            if (!place_of(e, place).empty())
                continue;
            for (const fs::path& recorded : recorded_places(e))
                if (const std::optional<fs::path> root = root_of(recorded, place);
                    root && fs::canonical(*root, ec) == out.real) {
                    out.path = *root;
                    return {};
                }
        }
        out.path = out.real;
        return {};
    }
    if (missing)
        return "the game folder the export was made from, " + shown(*missing) +
               ", is not there; name the game folder with --into GAMEDIR";
    if (unplaced)
        return shown(unplaced->source) +
               ": the export folder does not say which game folder it came from; name it with --into GAMEDIR";
    return {};  // no entry with a picture: nothing to write anywhere
}

std::string game_file_under(const game_root& root, const manifest_entry& entry, bool recorded_check, fs::path& out)
{
    const manifest_file& m = *entry.file;
    out = m.source;
    std::vector<std::string> place;
    if (std::string why = place_of(entry, place); !why.empty())
        return why;
    out = joined(root.path, place);
    const fs::path target = absolute_of(out);
    if (recorded_check) {
        const std::vector<fs::path> recorded = recorded_places(entry);
        bool found = false;
        for (const fs::path& r : recorded)
            found = found || absolute_of(r) == target;
        if (!found) {
            out = recorded.empty() ? fs::path(m.source) : recorded.front();
            return "outside the game folder " + shown(absolute_of(root.path)) + " this import writes into";
        }
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(out, ec)))
        return {};  // said by the reading: no such file
    const fs::path real = fs::canonical(out, ec);
    if (ec)
        return {};  // a link that leads nowhere: said by the reading too
    if (!is_inside(real, root.real))
        return "behind a link that leads out of the game folder " + shown(absolute_of(root.path)) + " (to " +
               shown(real) + ")";
    return {};
}
