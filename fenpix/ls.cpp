// fenpix ls: one line (or one JSON object) per picture file, the walk going on past
// files that fail to read.
#include <cstdio>
#include <nlohmann/json.hpp>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"

namespace {

std::string line_of(const game_file& file)
{
    std::string line = file.path.string() + "  " + kind_name(file.kind) + "  " + std::to_string(file.pictures.size()) +
                       (file.pictures.size() == 1 ? " picture" : " pictures");
    if (file.kind != file_kind::texture && file.records.form != picture_file_form::records)
        line += file.records.has_palette ? "  full screen with palette" : "  full screen";
    for (const game_picture& p : file.pictures) {
        line += "  " + std::to_string(p.number) + ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
        if (p.rle)
            line += " rle";
        line += " @" + std::to_string(p.x_offset) + "," + std::to_string(p.y_offset);
    }
    return line;
}

nlohmann::json json_of(const game_file& file)
{
    nlohmann::json pictures = nlohmann::json::array();
    for (const game_picture& p : file.pictures)
        pictures.push_back({{"number", p.number},
                            {"width", p.width},
                            {"height", p.height},
                            {"compressed", p.rle},
                            {"x_offset", p.x_offset},
                            {"y_offset", p.y_offset}});
    nlohmann::json j = {{"path", file.path.string()}, {"kind", kind_name(file.kind)}, {"pictures", pictures}};
    if (file.kind == file_kind::texture)
        j["description"] = file.texture.description;
    else if (file.records.form != picture_file_form::records)
        j["form"] = file.records.has_palette ? "full screen with palette" : "full screen";
    return j;
}

}  // namespace

int run_ls(const ls_options& options)
{
    std::vector<std::string> errors;
    const std::vector<found_file> found = find_game_files(options.paths, errors);
    int status = errors.empty() ? exit_ok : exit_failed;
    for (const std::string& e : errors)
        complain(e);
    nlohmann::json all = nlohmann::json::array();
    std::string text;
    for (const found_file& f : found) {
        game_file file;
        if (std::string why = load_game_file(f.path, f.kind, file); !why.empty()) {
            status = exit_failed;
            complain(f.path.string() + ": " + why);
            if (options.json)
                all.push_back({{"path", f.path.string()}, {"kind", kind_name(f.kind)}, {"error", why}});
            continue;
        }
        if (options.json)
            all.push_back(json_of(file));
        else
            text += line_of(file) + "\n";
    }
    if (options.json)
        text = all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return status;
}
