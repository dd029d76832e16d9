#pragma once
// The studio's server, shared by its parts: the folder served, the access
// checks, the caches, the log of writes and the change events. Each part is a
// file of its own (studio_*.cpp); serve.cpp puts them together.
#include <httplib.h>
#include <sys/stat.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>
#include <nlohmann/json.hpp>
#include "fenpix/game_files.h"
#include "pictures/vga_colour.h"

// The largest body a write takes: a picture file of 16 MiB.
constexpr size_t studio_upload_limit = 16u * 1024 * 1024;

// ---- Names (studio_names.cpp) ---------------------------------------------------------------

// A name the page sent, checked: relative, '/' between its parts, none of them
// empty, "." or "..", no backslash, no '%' (what is left of an encoding after the
// query was decoded), no control byte. Empty when it is none of that.
bool is_plain_name(std::string_view rel);

// A file under the folder: its name relative to it and its path with every link
// resolved, which lies under the folder's own resolved path.
struct served_file {
    std::string rel;
    std::filesystem::path path;  // resolved
};

// What a name the page sent comes to: the file, or an HTTP status and why not.
struct name_check {
    std::optional<served_file> file;
    int status = 0;
    std::string why;
    struct stat st {};  // what stat said of the file, when it is one
};

// `rel` under `real_root` (the folder, resolved), refused (400) when it is not a
// plain name, (404) when no regular file of a game file's name lies there, or
// when it leads out of the folder (a link), or `palette` and it is no palette
// file's name (.PAL) nor an IMG file's.
name_check check_served_name(const std::filesystem::path& real_root, std::string_view rel, bool palette = false);

// The names of one walk of the folder, checked as check_served_name checks them,
// each folder on their way resolved once for all its files: a file that is no
// link itself lies in its folder's resolved path. A link, or anything else out of
// the ordinary, is checked by check_served_name itself.
class walked_names {
public:
    explicit walked_names(std::filesystem::path real_root) : real_root_(std::move(real_root)) {}
    // As check_served_name(real_root, rel).
    name_check check(std::string_view rel);

private:
    // The folder `rel` resolved when it lies in the folder served, else empty.
    std::filesystem::path folder(const std::string& rel);
    std::filesystem::path real_root_;
    std::mutex lock_;
    std::unordered_map<std::string, std::filesystem::path> folders_;
};

// ---- Versions and caches (studio_cache.cpp) --------------------------------------------------

// A file's version: its size and the CRC-32 of its bytes, as 16 hex digits.
std::string version_of_bytes(std::span<const uint8_t> bytes);

// A file read and taken apart, with its pixels; shared by requests while cached.
struct loaded_file {
    game_file file;
    std::string version;
    std::string error;  // why it cannot be read, else empty (then `file` holds it)
    size_t cost = 0;    // bytes held
};

// What a picture request needs before the file is read: its version and, for a
// full-screen IMG file, its own palette.
struct file_facts {
    std::string version;
    std::optional<vga_bytes> own_palette;
};

// The bound of each of the two caches below by default: a sixteenth of the
// memory, at least 64 MiB and at most 1 GiB.
size_t default_cache_bytes();

class studio_cache {
public:
    explicit studio_cache(size_t most_bytes = default_cache_bytes(), size_t most_encoded = default_cache_bytes());
    // The facts of the file at `path` when it was loaded before and its inode,
    // size and times are as they were then; else nullopt.
    std::optional<file_facts> facts(const std::filesystem::path& path);
    // The same with what stat said of it given.
    std::optional<file_facts> facts(const std::filesystem::path& path, const struct stat& st);
    // The version of the file at `path` as it is now (from its bytes, known again
    // by its inode, size and times while they stay), or empty when it cannot be read.
    std::string version(const std::filesystem::path& path);
    // The same with what stat said of it given (before reading it).
    std::string version(const std::filesystem::path& path, const struct stat& st);
    // The version known of the file `st` tells of, or empty; and the version of
    // bytes read after `st` was taken, to be known by it.
    std::string known_version(const std::filesystem::path& path, const struct stat& st);
    void keep_version(const std::filesystem::path& path, const struct stat& st, const std::string& version);
    // The file at `path` with its pixels, read again when it changed on disk.
    std::shared_ptr<const loaded_file> load(const std::filesystem::path& path, file_kind kind);
    // Encoded bytes (a picture's PNG, ...) by key; null when not there.
    std::shared_ptr<const std::vector<uint8_t>> encoded(const std::string& key);
    void keep_encoded(const std::string& key, std::shared_ptr<const std::vector<uint8_t>> bytes);
    heap& pictures_heap() { return heap_; }
    // What the file list said of the file at `path` under `name` (its JSON text)
    // while what stat says of it (given) is as it was then; else nullopt.
    std::shared_ptr<const std::string> listed(const std::string& name, const struct stat& st);
    void keep_listed(const std::string& name, const struct stat& st, std::shared_ptr<const std::string> text);
    // The palette file found beside the files of `folder` (what stat said of it
    // given), while the folder's entries and the file itself are as they were when
    // kept: its path and colours. Not a link: one is looked at again each time.
    std::optional<std::pair<std::string, vga_bytes>> palette_beside(const std::filesystem::path& folder,
                                                                    const struct stat& folder_st);
    void keep_palette_beside(const std::filesystem::path& folder, const struct stat& folder_st,
                             const std::string& palette, const struct stat& palette_st, const vga_bytes& colours);

private:
    struct stat_key {
        uint64_t dev, ino, size;
        int64_t mtime_ns, ctime_ns;
        bool operator==(const stat_key&) const = default;
    };
    static std::optional<stat_key> stat_of(const std::filesystem::path& path);
    static stat_key key_of(const struct stat& st);
    struct loaded_entry {
        stat_key key;
        std::shared_ptr<const loaded_file> file;
        std::list<std::string>::iterator age;
    };
    struct encoded_entry {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::list<std::string>::iterator age;
    };
    heap heap_;
    std::mutex lock_;
    size_t most_bytes_, most_encoded_;
    size_t loaded_bytes_ = 0, encoded_bytes_ = 0;
    std::unordered_map<std::string, std::pair<stat_key, std::string>> versions_;
    std::unordered_map<std::string, std::pair<stat_key, file_facts>> facts_;
    struct palette_entry {
        stat_key folder, file;
        std::string path;
        vga_bytes colours;
    };
    std::unordered_map<std::string, palette_entry> palettes_;  // by folder
    std::unordered_map<std::string, std::pair<stat_key, std::shared_ptr<const std::string>>> listed_;
    size_t listed_bytes_ = 0;
    std::unordered_map<std::string, loaded_entry> loaded_;
    std::list<std::string> loaded_ages_;  // newest first
    std::unordered_map<std::string, encoded_entry> encoded_;
    std::list<std::string> encoded_ages_;
};

// ---- Change events (studio_events.cpp) -------------------------------------------------------

// The folders under the root watched with inotify (at most `most_watches`), the
// changes to game files and palettes gathered for a moment and handed to every
// open stream as `event: changed`.
class studio_events {
public:
    studio_events(std::filesystem::path root, studio_cache& cache, size_t most_watches = 8192);
    ~studio_events();
    studio_events(const studio_events&) = delete;
    studio_events& operator=(const studio_events&) = delete;

    // Starts watching; false when inotify cannot be had (then no events come).
    bool start();
    // Why some folders found at the start are not watched (the most watches
    // reached, or the system's limit); empty when every one is.
    const std::string& unwatched() const { return unwatched_; }
    // Ends every stream and the watching thread.
    void stop();
    // The text of the events after `seen` (which moves on), waiting up to
    // `wait_ms` for one; empty after the wait. `ended` when stopping.
    std::string next(uint64_t& seen, int wait_ms, bool& ended);
    uint64_t latest();
    // A change said by the server itself (a write of its own), at once.
    void changed(const std::string& rel);
    // Streams open now, and the most it lets open at once.
    bool open_stream();
    void close_stream();

private:
    // Why some folders under `folder` are not watched; empty when all are.
    std::string watch_tree(const std::filesystem::path& folder, const std::string& rel);
    void run();
    void publish(const std::vector<std::string>& rels);

    std::filesystem::path root_;
    studio_cache& cache_;
    size_t most_watches_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::map<int, std::string> folders_;  // watch -> folder under the root ("" the root)
    std::string unwatched_;  // written by start() alone
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::pair<uint64_t, std::string>> recent_;  // the last events said
    std::map<std::string, std::string> last_said_;  // the version last said of each file
    uint64_t sequence_ = 0;
    bool stopping_ = false;
    int streams_ = 0;
};

// ---- The server ------------------------------------------------------------------------------

struct studio_write {
    std::string file, what, backup, time;
};

struct studio {
    std::filesystem::path root;       // the folder as given
    std::filesystem::path real_root;  // resolved
    std::string token;                // 32 hex digits
    std::vector<std::string> hosts;   // Host headers taken
    std::vector<std::string> origins;  // Origin headers taken on a write
    studio_cache cache;
    std::unique_ptr<studio_events> events;
    std::mutex writes_lock;            // one write at a time, and the log
    std::vector<studio_write> writes;  // this session's
};

// A JSON answer, and one of {"error": why}.
void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
void send_error(httplib::Response& res, int status, const std::string& why);

// The checks every request passes before its handler (studio_access.cpp): the
// Host, the token (cookie or X-Fenpix-Token), and on a POST the Origin. Handled
// when refused (the answer is set).
httplib::Server::HandlerResponse check_access(studio& s, const httplib::Request& req, httplib::Response& res);
// GET /?token=T: the cookie, and the page without the token in its address.
bool token_matches(const studio& s, std::string_view given);
// 128 random bits as 32 hex digits (getrandom); empty when the system gives none.
std::string new_token();

// The handlers of each part.
void add_page_routes(studio& s, httplib::Server& server);   // studio_page.cpp
void add_read_routes(studio& s, httplib::Server& server);   // studio_reads.cpp
void add_write_routes(studio& s, httplib::Server& server);  // studio_writes.cpp
void add_event_route(studio& s, httplib::Server& server);   // studio_events.cpp
void add_strip_route(studio& s, httplib::Server& server);   // studio_strips.cpp

// What the read routes share (studio_reads.cpp). A whole number in [least, most]
// from the query, or `fallback` when not given; nullopt when given and not one.
std::optional<int> number_param(const httplib::Request& req, const char* name, int least, int most, int fallback);
// The file `file=` names, read; the answer set and null when it cannot be had.
std::shared_ptr<const loaded_file> named_file(studio& s, const httplib::Request& req, httplib::Response& res,
                                              served_file& named);
// Picture `n=` of the file, or null with the answer set.
const FEN_PICTURE* numbered(const httplib::Request& req, httplib::Response& res, const loaded_file& file,
                            const std::string& rel, int& n);
// Eight hex digits of the palette's CRC-32, for ETags and cache keys.
std::string palette_tag(const vga_bytes& palette);
// The palette's 256 colours in 8 bits, as export writes them.
std::array<rgb8, 256> colours_of(const vga_bytes& palette);
// A 304 when the browser holds these bytes; else the ETag is set.
bool not_modified(const httplib::Request& req, httplib::Response& res, const std::string& etag);

// The palette `rel` names (a palette file, or an IMG file with one of its own).
std::string load_named_palette(studio& s, const served_file& named, vga_bytes& out);
// The palette a file is shown in: its own, else the one asked for, else map.pal
// beside it or above it up to the folder served. `from` says which.
std::string studio_palette(studio& s, const httplib::Request& req, const std::filesystem::path& path,
                           const std::optional<vga_bytes>& own, vga_bytes& out, std::string& from, int& status);
// An answer encoded before (a picture, a strip) for the file `check` names, when
// the file is as it was when it was read: `etag_for` names it by the file's
// version and the palette. False when none is kept, and nothing is answered.
bool serve_kept_answer(studio& s, const httplib::Request& req, httplib::Response& res, const name_check& check,
                       const std::function<std::string(const file_facts&, const vga_bytes&)>& etag_for,
                       const char* content_type);
// The same for a file read whole; false when it cannot be had, the refusal then
// answered.
bool palette_or_refusal(studio& s, const httplib::Request& req, const served_file& named, const loaded_file& loaded,
                        httplib::Response& res, vga_bytes& palette, std::string& from);
