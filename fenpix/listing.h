#pragma once
// The JSON object fenpix ls --json prints for a file, for ls and the studio alike.
#include <string>
#include <nlohmann/json.hpp>
#include "fenpix/game_files.h"

// A file read (its headers are enough): path, kind, pictures, and what its kind adds.
nlohmann::json listed_json(const game_file& file);
// A file that could not be read: path, kind, and "error" (or "skipped") with the reason.
nlohmann::json unread_json(const found_file& found, const std::string& why, bool skipped);
