// fenpix ls: one line per picture file (with -l one per picture), or one JSON
// object per file, the walk going on past files that fail to read.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <nlohmann/json.hpp>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/listing.h"
#include "fenpix/manifest.h"

namespace {

std::string form_of(const game_file& file)
{
    if (file.kind == file_kind::texture || file.records.form == img_form::records)
        return {};
    return file.records.has_palette ? "full screen with palette" : "full screen";
}

// " (20 more records after picture 100 are not read)", or empty.
std::string more_records(const game_file& file)
{
    const std::string more = records_not_read(file.records);
    return more.empty() ? more : " (" + more + ")";
}

// "SAMPLE.CIF  CIF  6 pictures", and the form of a full-screen IMG file.
std::string file_line(const game_file& file)
{
    std::string line = printable(file.path.string()) + "  " + kind_name(file.kind) + "  " +
                       counted(file.records.pictures.size(), "picture");
    if (const std::string form = form_of(file); !form.empty())
        line += "  " + form;
    return line + more_records(file) + "\n";
}

// "SAMPLE.CIF  CIF  1: 200x120 rle @100,60", a line for each picture (the file's
// line for a file of none); the records after the last one read are said on its line.
std::string picture_lines(const game_file& file)
{
    if (file.records.pictures.empty())
        return file_line(file);
    const std::string head = printable(file.path.string()) + "  " + kind_name(file.kind) + "  ";
    const std::string form = form_of(file);
    std::string lines;
    int number = 0;
    for (const FEN_PICTURE& p : file.records.pictures) {
        lines += head + std::to_string(++number) + ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
        if (p.rle)
            lines += " rle";
        lines += " @" + std::to_string(p.x_offset) + "," + std::to_string(p.y_offset);
        if (!form.empty())
            lines += "  " + form;
        if (number == static_cast<int>(file.records.pictures.size()))
            lines += more_records(file);
        lines += "\n";
    }
    return lines;
}

// A name as the manifest keeps it: a string, or {"bytes": "HEX"} when it is not UTF-8.
nlohmann::json name_json(const std::string& name)
{
    return nlohmann::json::parse(name_text(name));
}

}  // namespace

nlohmann::json listed_json(const game_file& file)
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
    nlohmann::json j = {
        {"path", name_json(file.path.string())}, {"kind", kind_name(file.kind)}, {"pictures", pictures}};
    if (file.kind == file_kind::texture)
        j["description"] = name_json(file.texture.description);
    else if (const std::string form = form_of(file); !form.empty())
        j["form"] = form;
    if (file.records.goes_on)
        j["records_not_read"] = file.records.more_records;
    return j;
}

nlohmann::json unread_json(const found_file& found, const std::string& why, bool skipped)
{
    return {{"path", name_json(found.path.string())}, {"kind", kind_name(found.kind)}, {skipped ? "skipped" : "error", why}};
}

int run_ls(const ls_options& options)
{
    int status = exit_ok;
    const std::vector<found_file> found = find_and_report(options.paths, options.filter, status);

    // Files are read on every core, and listed in the order found.
    struct listed {  // NOLINT(bugprone-exception-escape): its implicit members, over nlohmann::json
        std::string text;
        nlohmann::json json;
        std::string error;
        bool skipped = false;
    };
    std::vector<listed> results(found.size());
    heap headers_heap;  // no pixels are kept: a texture file's reader takes from it and gives all back
    auto list_one = [&](size_t i) {
        game_file file;
        listed& out = results[i];
        if (std::string why = load_game_file(found[i].path, found[i].kind, headers_heap, file, false); !why.empty()) {
            const std::string skip = passed_over(found[i], why);
            out.skipped = !skip.empty();
            out.error = out.skipped ? skip : found[i].path.string() + ": " + why;
            if (options.json)
                out.json = unread_json(found[i], why, out.skipped);
        } else if (options.json) {
            out.json = listed_json(file);
        } else {
            out.text = options.long_form ? picture_lines(file) : file_line(file);
        }
    };
    // A thread for every 8 files at most: reading headers is quick next to starting one.
    const auto jobs = static_cast<unsigned>(
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(found.size() / 8, 1)));
    for_each_in_parallel(found.size(), jobs, list_one);

    nlohmann::json all = nlohmann::json::array();
    std::string text;
    for (listed& r : results) {
        if (!r.error.empty()) {
            if (!r.skipped)
                status = exit_failed;
            complain(r.error);
        }
        if (options.json)
            all.push_back(std::move(r.json));
        else
            text += r.text;
    }
    if (options.json)
        text = all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return status;
}
