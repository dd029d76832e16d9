// fenpix pack: a new CIF file from pictures, one record each, in the order given
// (a folder's pictures in natural order), or an IMG file of one. Everything is
// read, matched and checked first; one refusal and nothing is written.
#include <algorithm>
#include <cstdio>
#include "fenpix/commands.h"
#include "fenpix/natural_order.h"
#include "fenpix/new_records.h"
#include "pictures/img_cif.h"
#include "pictures/img_cif_assemble.h"
#include "pictures/limits.h"

namespace fs = std::filesystem;

namespace {

// Compares the extension in lower case, so SHIP.PNG counts as well as ship.png.
bool is_picture_name(const fs::path& path)
{
    std::string ext = path.extension().string();
    // The lambda takes unsigned char because tolower is undefined for a negative char, which a
    // byte above 127 in a name could be.
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".pcx";
}

// The pictures named: a file as it is, a folder's PNG and PCX files (not those of
// folders below it) in natural order. Folders that cannot be listed, or hold no
// picture, into `refusals`.
std::vector<fs::path> pictures_named(const std::vector<std::string>& names, std::vector<std::string>& refusals)
{
    // The order of the names given is kept and sorting happens only inside each folder, so a file
    // named before a folder stays ahead of that folder's pictures. A name given twice is packed
    // twice.
    std::vector<fs::path> out;
    for (const std::string& name : names) {
        std::error_code ec;
        // A missing file is no directory either, so it passes through here and is left for
        // take_picture to judge.
        if (!fs::is_directory(name, ec)) {
            out.emplace_back(name);
            continue;
        }
        std::vector<fs::path> found;
        // The name is tested before the file's type. The type test follows links, so a link to a
        // picture is taken, while a folder called x.png is not.
        for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec))
            if (is_picture_name(it->path()) && it->is_regular_file(ec))
                found.push_back(it->path());
        // A folder whose listing broke off adds none of its pictures, since a partial list would
        // shift the numbers of the records after it.
        if (ec) {
            refusals.push_back(name + ": " + ec.message());
            continue;
        }
        if (found.empty())
            refusals.push_back(name + ": no PNG or PCX picture in the folder");
        // A directory iterator promises no order, so without this sort the record numbers could
        // differ from run to run. File names are enough to compare, as the folder is the same for
        // both.
        std::ranges::sort(found, [](const fs::path& a, const fs::path& b) {
            return natural_less(a.filename().string(), b.filename().string());
        });
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// One source's data from intake to the closing report. The list of expected pictures holds only
// spans onto picture.indices, so these objects must outlive the read-back check. The record stays
// empty when the picture is refused.
struct packed_picture {
    fs::path source;
    incoming_picture picture;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    std::vector<uint8_t> record;
};

// The offsets of a picture: its own, else --offsets, else 0,0. Why they cannot be, or empty.
std::string offsets_for(const pack_options& options, packed_picture& p)
{
    const png_offsets& own = p.picture.offsets;
    if (own.present) {
        // Narrowed first, then compared with the original: 40000 turns into -25536, differs, and
        // is refused instead of being stored as a wrong offset.
        p.x_offset = static_cast<int16_t>(own.x);
        p.y_offset = static_cast<int16_t>(own.y);
        if (p.x_offset != own.x || p.y_offset != own.y)
            return "its offsets " + std::to_string(own.x) + "," + std::to_string(own.y) +
                   " do not fit the game's 16 bits";
    } else if (options.centre) {
        // Halves round down, so a picture 33 wide gets 16. This branch comes before the fixed
        // offsets and wins when both options are set.
        p.x_offset = static_cast<int16_t>(p.picture.width / 2);
        p.y_offset = static_cast<int16_t>(p.picture.height / 2);
    } else if (options.offsets) {
        p.x_offset = options.offsets->first;
        p.y_offset = options.offsets->second;
    }
    return {};
}

}  // namespace

// Works through gates: the arguments, the palette, the pictures, the assembled bytes and the write
// itself. Refusals gather in one list and later stages run only while it is empty, so
// write_planned is reached only after everything before it has passed.
int run_pack(const pack_options& options)
{
    const fs::path out(options.out);
    const auto kind = kind_from_name(out);
    if (!kind || *kind == file_kind::texture) {
        complain(options.out + ": the new file's name ends in .CIF, or .IMG for one picture");
        return exit_usage;
    }
    std::vector<std::string> refusals;
    const std::vector<fs::path> sources = pictures_named(options.pictures, refusals);
    // Counted after folders are expanded, so a single folder holding two pictures is refused for
    // an IMG as well.
    if (*kind == file_kind::img && sources.size() > 1)
        refusals.push_back(options.out + ": an IMG file holds one picture, and " + std::to_string(sources.size()) +
                           " are given (a CIF file takes them all)");
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that points nowhere still counts as a
    // name already taken.
    const bool existed = fs::exists(fs::symlink_status(out, ec)) && !ec;
    if (existed && !options.force)
        refusals.push_back(options.out + ": already exists (--force replaces it)");
    // A bare file name has an empty parent, meaning the current folder, and needs no check.
    if (const fs::path folder = out.parent_path(); !folder.empty() && !fs::is_directory(folder, ec))
        refusals.push_back(options.out + ": there is no folder " + folder.string() + " to make it in");
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            complain(r);
        complain("nothing written");
        return exit_failed;
    }

    // No file is loaded here: palette_for gets a game_file with just the new file's path and kind
    // filled in.
    game_file target;
    target.path = out;
    target.kind = *kind;
    vga_bytes game{};
    std::string palette_from;
    if (std::string why = palette_for(target, options.palette, game, palette_from); !why.empty()) {
        complain(options.out + ": " + why + "; nothing written");
        return exit_failed;
    }
    const record_compression how = compression_named(options.compress);
    std::vector<packed_picture> pictures(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        packed_picture& p = pictures[i];
        p.source = sources[i];
        const std::string label = shown(out) + " picture " + std::to_string(i + 1) + " (" + shown(p.source) + ")";
        std::string why = take_picture(p.source, game, options.dither, options.transparent, p.picture);
        if (why.empty())
            why = offsets_for(options, p);
        // A refused picture does not end the loop, so one run names every picture that has to be
        // put right.
        if (!why.empty()) {
            refusals.push_back(label + ": " + why);
            continue;
        }
        p.record = encode_fenpic_record(p.x_offset, p.y_offset, p.picture.width, p.picture.height, p.picture.indices,
                                        *kind == file_kind::cif, how);
    }
    std::vector<assembly_record> records;
    std::vector<expected_picture> expected;
    heap pictures_heap;
    planned_write write;
    if (refusals.empty()) {
        // Both lists are filled in the same order, because the read-back check matches records to
        // expected pictures by position.
        for (const packed_picture& p : pictures) {
            records.push_back({-1, p.record, -1, false, 0, 0});
            expected.push_back({p.picture.indices, p.x_offset, p.y_offset});
        }
        const assembly_result made = assemble_picture_file({}, records);
        write.bytes = made.bytes;
        if (made.error != assembly_error::none)
            refusals.push_back(options.out + ": the new file would not read back as written (a fault of fenpix)");
        else if (std::string why = check_reads_back(out, *kind, write.bytes, expected, false, pictures_heap);
                 !why.empty())
            refusals.push_back(options.out + ": " + why);
    }
    write.path = out;
    write.existed = existed;
    // Without --force an existing file was refused above, so existed is false here and `was` can
    // stay empty. With --force the contents are not compared under the lock.
    write.same_as_planned = !options.force;  // then the name must still be free
    write.no_backup = options.no_backup;
    write.before_locking = options.before_locking;
    // Assigning over the list loses nothing, as it is empty at this point.
    if (refusals.empty())
        refusals = check_write(write);
    if (refusals.empty())
        if (std::string why = write_planned(write); !why.empty())
            refusals.push_back(why);
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            complain(r);
        complain("nothing written");
        return exit_failed;
    }
    size_t compressed = 0, raw_bytes = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const packed_picture& p = pictures[i];
        std::printf("%s picture %zu (%s): %s\n", shown(out).c_str(), i + 1, shown(p.source).c_str(),
                    record_words(p.picture, p.x_offset, p.y_offset, p.record).c_str());
        // Adds up the header and one byte for each pixel, the size the records would have without
        // run-length codes, to set beside the real size.
        raw_bytes += fenpic_record_header_bytes + p.picture.indices.size();
        compressed += record_is_compressed(p.record, p.picture.width, p.picture.height) ? 1u : 0u;
    }
    std::printf("%s: written, %s (%zu compressed), %zu bytes (%zu uncompressed)\n", shown(out).c_str(),
                counted(pictures.size(), "picture").c_str(), compressed, write.bytes.size(), raw_bytes);
    // Only a warning: the file is already in place with all its records, and the exit status stays
    // exit_ok.
    if (pictures.size() > static_cast<size_t>(max_pictures))
        complain("warning: " + shown(out) + " holds " + std::to_string(pictures.size()) +
                 " pictures; fenview and fenpix read the first " + std::to_string(max_pictures));
    return exit_ok;
}
