#pragma once
// Where an import of an export folder may write: the game files under one game
// folder, its root, and nowhere else. The root is the folder the export was made
// from as the manifest records it (found again from the export folder when the two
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

// The root of an import of the export folder `dir`: `into` when given, else the
// one the first entry with pictures records. An empty string, or why there is none.
std::string find_game_root(const std::filesystem::path& dir, const std::vector<manifest_file>& manifest,
                           const std::optional<std::filesystem::path>& into, game_root& out);

// The game file of entry `m` under `root`. An empty string, or why it is refused
// (nothing of the entry may be written then). `recorded_check`: the entry's own
// paths must lead there too (not with --into, where the manifest's places are
// another machine's).
std::string game_file_under(const game_root& root, const std::filesystem::path& dir, const manifest_file& m,
                            bool recorded_check, std::filesystem::path& out);
