#include "fenpix/game_files.h"
#include "platform/files/files.h"
#include <algorithm>
#include <mutex>
#include <map>
#include <tuple>
#include <atomic>
#include <thread>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include "pictures/palette.h"

namespace fs = std::filesystem;

namespace {

// Every file is read whole. The largest a game file can usefully be is a few tens
// of megabytes (100 pictures, a texture of large blocks); a picture to import of
// 16 million pixels is smaller still.
constexpr uintmax_t most_file_bytes = 512u * 1024 * 1024;

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A file read piece by piece where asked, keeping the last piece: the next
// record's header mostly lies in it already.
class file_pieces {
public:
    explicit file_pieces(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~file_pieces()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    file_pieces(const file_pieces&) = delete;
    file_pieces& operator=(const file_pieces&) = delete;

    int fd() const { return fd_; }
    bool failed() const { return failed_; }

    // What the picture reader asks for; a failed read ends the file there (and is told by failed()).
    std::span<const uint8_t> at(size_t offset, size_t count)
    {
        // The span returned points into held_ and is good only until the next call, which may move
        // or regrow the buffer. It is shorter than count when the file ends first.
        const std::span<const uint8_t> held(held_.data(), held_length_);
        if (offset >= held_at_ && offset + count <= held_at_ + held_length_)
            return held.subspan(offset - held_at_, count);
        // Keep what is held from the offset on and read only the rest.
        size_t kept = 0;
        // With 64 bytes held from 100, a request for 32 at 150 keeps the 14 bytes from 150 to 163,
        // moves them to the front and reads 18 more at 164. It has to be memmove, since the two
        // ranges can overlap.
        if (offset >= held_at_ && offset < held_at_ + held_length_) {
            kept = held_at_ + held_length_ - offset;
            std::memmove(held_.data(), held_.data() + (offset - held_at_), kept);
        }
        if (held_.size() < count)
            held_.resize(count);
        size_t got = kept;
        while (got < count) {
            // pread may give fewer bytes than asked or be interrupted by a signal, so the loop
            // goes on until count is met, the file ends or a read fails.
            const ssize_t n = ::pread(fd_, held_.data() + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed_ = true;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        held_at_ = offset;
        held_length_ = got;
        return {held_.data(), got};
    }

private:
    int fd_ = -1;
    bool failed_ = false;
    std::vector<uint8_t> held_;
    size_t held_at_ = 0;
    size_t held_length_ = 0;
};

// The headers of an IMG or CIF file, read piece by piece.
std::string load_record_headers(const fs::path& path, file_kind kind, heap& from, picture_file& out)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return fs::exists(path, ec) ? "not a regular file" : "no such file";
    file_pieces file(path);
    struct stat st{};
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0)
        return std::strerror(errno);
    const auto size = static_cast<size_t>(st.st_size);
    fenpic_options options = reader_options(path, kind, size);
    options.pixels = false;
    const fenpic_result r = read_picture_file(
        size, [&](size_t offset, size_t count) { return file.at(offset, count); }, options, from, out);
    return file.failed() ? "could not be read" : message(r);
}

constexpr const char* not_a_texture = "not a texture file (";

void add_found(const fs::path& path, const fs::path& relative, const fs::path& root, bool in_folder,
               const walk_filter& filter, std::vector<found_file>& out)
{
    if (const auto kind = kind_from_name(path); kind && filter.takes_kind(*kind) && !filter.excluding(relative))
        out.push_back({path, relative, *kind, root, in_folder});
}

}  // namespace

const char* kind_name(file_kind kind)
{
    switch (kind) {
    case file_kind::img: return "IMG";
    case file_kind::cif: return "CIF";
    case file_kind::texture: return "texture";
    }
    return "?";
}

std::optional<file_kind> kind_from_name(const fs::path& path)
{
    const std::string ext = upper(path.extension().string());
    if (ext == ".IMG")
        return file_kind::img;
    if (ext == ".CIF")
        return file_kind::cif;
    // TEXTURE.210 qualifies and its backup TEXTURE.210.bak does not, as only the last extension
    // counts. The size test keeps a bare dot from passing, since all_of is true of an empty range.
    if (ext.size() > 1 && std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return file_kind::texture;
    return std::nullopt;
}

fenpic_options reader_options(const fs::path& path, file_kind kind, size_t size)
{
    // img_form_of is given a long, so a size beyond its range is held at LONG_MAX instead of
    // turning negative.
    const long length = size > size_t{LONG_MAX} ? LONG_MAX : static_cast<long>(size);
    return {kind == file_kind::cif, img_form_of(upper(path.filename().string()).c_str(), length)};
}

std::string read_bytes(const fs::path& path, std::vector<uint8_t>& out)
{
    uint64_t size = 0;
    const file_outcome read = read_whole_file(name_policy::exact, path.c_str(), most_file_bytes, out, &size);
    if (read)
        return {};
    switch (read.error.code) {
    case ENOENT: return "no such file";
    case EISDIR: return "not a regular file";
    case EFBIG: return "larger than any file of the game or picture it takes (" + std::to_string(size) + " bytes)";
    case EIO: return "could not be read";
    default: return read.error.what;
    }
}

std::string load_game_file(const fs::path& path, file_kind kind, heap& from, game_file& out, bool pixels)
{
    out = {};
    out.path = path;
    out.kind = kind;
    if (kind != file_kind::texture && !pixels) {
        if (std::string why = load_record_headers(path, kind, from, out.records); !why.empty())
            return why;
    } else if (std::string why = read_bytes(path, out.bytes); !why.empty()) {
        return why;
    }
    if (kind == file_kind::texture) {
        if (std::string why = read_texture_layout(out.bytes, out.texture, from); !why.empty())
            return not_a_texture + why + ")";
        for (const texture_picture_place& p : out.texture.pictures) {
            FEN_PICTURE picture;
            picture.x_offset = p.x_offset;
            picture.y_offset = p.y_offset;
            picture.width = p.width;
            picture.height = p.height;
            if (pixels) {
                const std::vector<uint8_t> shown = texture_pixels(out.bytes, p);
                heap_block block = heap_block::zeroed(from, shown.size() + 1);  // the spare last byte zero
                if (!block)
                    return "no memory for picture " + std::to_string(out.records.pictures.size() + 1);
                std::copy(shown.begin(), shown.end(), block.data());
                picture.image_size = static_cast<int32_t>(shown.size());
                out.records.pictures.push_back(picture);
                out.records.pictures.back().buffer = block.release();  // from here on, the file owns it
            } else {
                out.records.pictures.push_back(picture);
            }
        }
        return {};
    }
    // The reader knows the headerless forms by ".IMG" in the name, upper case.
    if (pixels)
        if (std::string why =
                message(read_picture_file(out.bytes, reader_options(path, kind, out.bytes.size()), from, out.records));
            !why.empty())
            return why;
    if (out.records.has_palette)
        out.own_palette = out.records.palette;
    return {};
}

std::string load_palette_file(const fs::path& path, vga_bytes& out)
{
    std::vector<uint8_t> bytes;
    if (std::string why = read_bytes(path, bytes); !why.empty())
        return path.string() + ": " + why;
    // A short file is refused: its colours past the end would be made up.
    vga_bytes read{};
    const palette_file_result r = decode_fenpal(bytes, read);
    if (r.fault != palette_file_fault::none)
        return path.string() + ": " + palette_file_message(r) + " (a palette file holds 768 bytes, or 776 with a header)";
    out = read;
    return {};
}

namespace {

// The map.pal (any case) of a folder, the first in byte order, or none. A folder is
// listed once a run, however many of its files ask: a folder of many thousand
// files would otherwise be listed again for each of them.
std::optional<fs::path> map_pal_in(const fs::path& folder)
{
    // Known by the folder itself and the time its entries last changed, so a
    // map.pal added or taken away meanwhile is seen.
    using folder_key = std::tuple<dev_t, ino_t, int64_t, int64_t>;
    static std::mutex lock;
    static std::map<folder_key, std::optional<fs::path>> known;
    std::error_code ec;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    const folder_key key{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    std::optional<fs::path> found;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "MAP.PAL" && (!found || it->path() < *found))
            found = it->path();
    const std::lock_guard<std::mutex> hold(lock);
    known.emplace(key, found);
    return found;
}

}  // namespace

std::string palette_for(const game_file& file, const std::optional<fs::path>& given, vga_bytes& out, std::string& from,
                        const fs::path& up_to)
{
    // A full-screen picture's palette is part of the picture: nothing replaces it.
    if (file.own_palette) {
        out = *file.own_palette;
        from = "file";
        return {};
    }
    if (given) {
        from = given->string();
        return load_palette_file(*given, out);
    }
    std::error_code ec;
    fs::path folder = file.path.has_parent_path() ? file.path.parent_path() : fs::path(".");
    // The folders from the file's up to the one given, compared as absolute paths;
    // never above it (a file outside the one given is looked for beside only).
    const fs::path last = fs::absolute(up_to.empty() ? folder : up_to, ec).lexically_normal();
    std::vector<std::string> looked;
    for (;;) {
        if (const std::optional<fs::path> found = map_pal_in(folder)) {
            from = found->string();
            return load_palette_file(*found, out);
        }
        looked.push_back(folder.string());
        const fs::path here = fs::absolute(folder, ec).lexically_normal();
        const std::string rest = here.lexically_relative(last).generic_string();
        if (here == last || rest.empty() || rest == "." || rest.starts_with("..") || !here.has_relative_path() ||
            looked.size() > 64)
            break;
        folder = (folder / "..").lexically_normal();
        if (folder.filename().empty() && folder.has_parent_path())
            folder = folder.parent_path();  // "game/" as "game"
    }
    if (looked.size() == 1)
        return "no palette: no map.pal beside it (give one with --palette)";
    std::string places;
    for (size_t i = 1; i < looked.size(); ++i)
        places += (i > 1 ? ", " : "") + looked[i];
    return "no palette: no map.pal beside it or in " + places + " (give one with --palette)";
}

bool walk_filter::takes_kind(file_kind kind) const
{
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const std::string* walk_filter::excluding(const fs::path& relative) const
{
    const std::string whole = relative.generic_string();
    for (const std::string& pattern : exclude) {
        if (pattern.find('/') != std::string::npos) {
            if (::fnmatch(pattern.c_str(), whole.c_str(), FNM_PATHNAME | FNM_CASEFOLD) == 0)
                return &pattern;
            continue;
        }
        for (const fs::path& part : relative)
            if (::fnmatch(pattern.c_str(), part.c_str(), FNM_CASEFOLD) == 0)
                return &pattern;
    }
    return nullptr;
}

namespace {

// Every game file below `root`, folder by folder: a folder that cannot be listed,
// or whose listing fails part way (it vanished, no descriptors left), is named in
// `errors` and the walk goes on with the others. Links to folders are not
// followed (no cycles); links to files are taken as the files.
void walk_folder(const fs::path& root, const walk_filter& filter, std::vector<found_file>& here,
                 std::vector<std::string>& errors)
{
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        const fs::directory_iterator end;
        // The error of a failed step is in `ec` once the loop ends, the iterator
        // then being at its end.
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path relative = it->path().lexically_relative(root);
            std::error_code kind_ec;
            const fs::file_status own = it->symlink_status(kind_ec);
            if (fs::is_directory(own)) {
                // An excluded folder is not walked at all.
                if (!filter.excluding(relative))
                    folders.push_back(it->path());
                continue;
            }
            if (it->is_regular_file(kind_ec))
                add_found(it->path(), relative, root, true, filter, here);
        }
        if (ec)
            errors.push_back(folder.string() + ": " + ec.message() + " (the files in it were not all read)");
    }
}

}  // namespace

std::vector<found_file> find_game_files(const std::vector<std::string>& paths, std::vector<std::string>& errors,
                                        const walk_filter& filter)
{
    std::vector<found_file> out;
    for (const std::string& given : paths) {
        const fs::path root(given);
        std::error_code ec;
        if (fs::is_directory(root, ec)) {
            std::vector<found_file> here;
            walk_folder(root, filter, here, errors);
            std::sort(here.begin(), here.end(), [](const found_file& a, const found_file& b) { return a.path < b.path; });
            out.insert(out.end(), here.begin(), here.end());
        } else if (fs::exists(root, ec)) {
            if (!kind_from_name(root))
                errors.push_back(given + ": not an IMG, CIF or texture file by its name");
            else
                add_found(root, root.filename(), root.has_parent_path() ? root.parent_path() : fs::path("."), false,
                          filter, out);
        } else {
            errors.push_back(given + ": no such file or folder");
        }
    }
    return out;
}

std::string passed_over(const found_file& file, const std::string& why)
{
    if (!file.in_folder || file.kind != file_kind::texture || why.rfind(not_a_texture, 0) != 0)
        return {};
    return file.path.string() + ": " + why + "; skipped";
}

void for_each_in_parallel(size_t count, unsigned jobs, const std::function<void(size_t)>& work)
{
    // The atomic step hands out each index once. work runs on several threads at a time, so it
    // must allow for that, and it must not throw: an exception leaving a thread ends the program.
    std::atomic<size_t> next{0};
    auto take = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    // Three files and 8 jobs give 3 threads; jobs 0 counts as 1. With nothing to do, the one
    // thread takes index 0, finds it not below 0 and stops.
    const size_t threads_wanted = std::min<size_t>(std::max(jobs, 1u), std::max<size_t>(count, 1));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < threads_wanted; ++t)
        threads.emplace_back(take);
    take();
    // The threads hold next and work by reference, so they must have ended before this function
    // returns.
    for (std::thread& t : threads)
        t.join();
}
