// fenpix ls: one line (or one JSON object) per picture file, the walk going on past
// files that fail to read.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <nlohmann/json.hpp>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"

namespace {

std::string line_of(const game_file& file)
{
    const std::vector<FEN_PICTURE>& pictures = file.records.pictures;
    // One line a file whatever its name: a newline or an escape in it is shown escaped.
    std::string line = shown(file.path) + "  " + kind_name(file.kind) + "  " + std::to_string(pictures.size()) +
                       (pictures.size() == 1 ? " picture" : " pictures");
    if (file.kind != file_kind::texture && file.records.form != img_form::records)
        line += file.records.has_palette ? "  full screen with palette" : "  full screen";
    if (std::string more = records_not_read(file.records); !more.empty())
        line += " (" + more + ")";
    int number = 0;
    for (const FEN_PICTURE& p : pictures) {
        line += "  " + std::to_string(++number) + ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
        if (p.rle)
            line += " rle";
        line += " @" + std::to_string(p.x_offset) + "," + std::to_string(p.y_offset);
    }
    return line;
}

// A name that is not UTF-8 as {"bytes": "HEX"}, so that it comes back exactly.
nlohmann::json path_json(const std::filesystem::path& path)
{
    const std::string name = path.string();
    if (is_utf8(name))
        return name;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : name) {
        hex.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return {{"bytes", hex}};
}

nlohmann::json json_of(const game_file& file)
{
    nlohmann::json pictures = nlohmann::json::array();
    int number = 0;
    for (const FEN_PICTURE& p : file.records.pictures)
        pictures.push_back({{"number", ++number},
                            {"width", p.width},
                            {"height", p.height},
                            {"compressed", p.rle == TRUE},
                            {"x_offset", p.x_offset},
                            {"y_offset", p.y_offset}});
    nlohmann::json j = {{"path", path_json(file.path)}, {"kind", kind_name(file.kind)}, {"pictures", pictures}};
    if (file.kind == file_kind::texture)
        j["description"] = file.texture.description;
    else if (file.records.form != img_form::records)
        j["form"] = file.records.has_palette ? "full screen with palette" : "full screen";
    if (file.records.goes_on)
        j["records_not_read"] = file.records.more_records;
    return j;
}

}  // namespace

int run_ls(const ls_options& options)
{
    int status = exit_ok;
    const std::vector<found_file> found = find_and_report(options.paths, status);

    // Files are read on every core, and listed in the order found.
    struct listed {  // NOLINT(bugprone-exception-escape): its implicit members, over nlohmann::json
        std::string text;
        nlohmann::json json;
        std::string error;
    };
    std::vector<listed> results(found.size());
    heap headers_heap;  // no pixels are kept: a texture file's reader takes from it and gives all back
    auto list_one = [&](size_t i) {
        game_file file;
        if (std::string why = load_game_file(found[i].path, found[i].kind, headers_heap, file, false); !why.empty()) {
            results[i].error = why;
            if (options.json)
                results[i].json = {{"path", path_json(found[i].path)}, {"kind", kind_name(found[i].kind)}, {"error", why}};
        } else if (options.json) {
            results[i].json = json_of(file);
        } else {
            results[i].text = line_of(file);
        }
    };
    // A thread for every 8 files at most: reading headers is quick next to starting one.
    const auto jobs = static_cast<unsigned>(
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(found.size() / 8, 1)));
    for_each_in_parallel(found.size(), jobs, list_one);

    nlohmann::json all = nlohmann::json::array();
    std::string text;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!results[i].error.empty()) {
            status = exit_failed;
            complain(shown(found[i].path) + ": " + results[i].error);
        }
        if (options.json)
            all.push_back(std::move(results[i].json));
        else if (results[i].error.empty())
            text += results[i].text + "\n";
    }
    if (options.json)
        text = all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return status;
}
