#pragma once
// The studio page's files (fenpix/studio/), built into the program: the table is
// made at build time by cmake/embed_files.cmake, ending with a null name.
#include <cstddef>
#include <string_view>

struct studio_asset {
    const char* name;  // the file's name in the page's folder: "index.html"
    const unsigned char* bytes;
    size_t size;
};

extern const studio_asset studio_assets[];
extern const size_t studio_asset_count;

// The asset of that name, or null.
const studio_asset* find_studio_asset(std::string_view name);
// The content type of a name by its extension ("text/html; charset=utf-8"), or
// application/octet-stream.
const char* content_type_of(std::string_view name);
