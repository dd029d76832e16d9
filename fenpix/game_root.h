#pragma once
// Where an import of an export folder may write: the game files under the game
// folder of each manifest in it, its root, and nowhere else. The root is the
// folder the export was made from as the manifest records it (found again from the export folder when the two
// moved together), when it is there; or the folder the user names with --into.
// Every game file is the root's path to it as the export folder has it (the
// folders of its pictures and its own name), so no name in the manifest leads out
// by "..", an absolute path or a byte that ends the name early; and a game file
// behind a link that leaves the root is refused.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "fenpix/manifest.h"

struct game_root {
    std::filesystem::path path;  // as written to and named in messages
    std::filesystem::path real;  // absolute, links resolved: what it is
};

// An entry of a manifest found in the export folder or a folder below it.
struct manifest_entry {
    std::filesystem::path dir;    // the manifest's folder
    // With --into: that folder inside the export folder, which is where its game
    // files lie inside the game folder. Else empty: each manifest has its own root.
    std::filesystem::path below;
    const manifest_file* file = nullptr;
};

// The root of the entries of one manifest (or of them all with `into`): `into`
// when given, else the one most entries with pictures record (the first such in
// a tie). An empty string, or why there is none.
std::string find_game_root(const std::vector<manifest_entry>& entries, const std::optional<std::filesystem::path>& into,
                           game_root& out);

// The game file of an entry under `root`. An empty string, or why it is refused
// (nothing of the entry may be written then); `out` names it either way.
// `recorded_check`: the entry's own paths must lead there too (not with --into,
// where the manifest's places are another machine's).
std::string game_file_under(const game_root& root, const manifest_entry& entry, bool recorded_check,
                            std::filesystem::path& out);
