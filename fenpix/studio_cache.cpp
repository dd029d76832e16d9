// What the studio keeps between requests: each file's version, the files read
// and taken apart, and the pictures encoded, the last two bounded in size and
// the oldest let go first.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <libdeflate.h>
#include "fenpix/studio.h"

namespace fs = std::filesystem;

// Keeps what was worked out from files, mostly beside the stat_key of the file it came from, so a
// lookup is a hit only while device, inode, size and both times are unchanged. File reads and
// checksums run without lock_, which guards the maps and their byte counters. A successful load
// also fills versions_ and facts_, so later questions about that file need not open it. The loaded
// and encoded stores pair a map with an age list, newest in front, and drop from the back; the
// other maps are emptied whole once past a limit.
std::string version_of_bytes(std::span<const uint8_t> bytes)
{
    const uint32_t crc = libdeflate_crc32(0, bytes.data(), bytes.size());
    char hex[17];
    // Low 32 bits of the size, then the CRC-32, eight hex digits each: a file of 64000 bytes
    // starts with 0000fa00. An empty file gives sixteen zeros, so an empty string stays free to
    // mean that there is no version.
    std::snprintf(hex, sizeof hex, "%08x%08x", static_cast<unsigned>(bytes.size() & 0xFFFFFFFFu), static_cast<unsigned>(crc));
    return hex;
}

size_t default_cache_bytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const size_t memory = pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) : 0;
    // A sixteenth of the memory, held between 64 MiB and 1 GiB: 8 GiB gives 512 MiB, 32 GiB gives
    // the full 1 GiB. When sysconf fails, memory is 0 and the lower bound is the answer.
    return std::clamp<size_t>(memory / 16, size_t{64} << 20, size_t{1} << 30);
}

studio_cache::studio_cache(size_t most_bytes, size_t most_encoded)
    : most_bytes_(most_bytes), most_encoded_(most_encoded)
{
}

studio_cache::stat_key studio_cache::key_of(const struct stat& st)
{
    // The change time is in the key because a program can set the modification time back after a
    // write, but doing so moves st_ctim.
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// Follows links, so the key is that of the target; a folder, a device or a missing file gives
// nullopt.
std::optional<studio_cache::stat_key> studio_cache::stat_of(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return key_of(st);
}

std::string studio_cache::known_version(const fs::path& path, const struct stat& st)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // A stale entry is treated like an absent one and stays until keep_version or load writes over
    // it.
    if (const auto it = versions_.find(path.string()); it != versions_.end() && it->second.first == key_of(st))
        return it->second.second;
    return {};
}

void studio_cache::keep_version(const fs::path& path, const struct stat& st, const std::string& version)
{
    if (!S_ISREG(st.st_mode) || version.empty())
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    // No ages are kept here: dropping everything costs one more read for each file asked about
    // again.
    if (versions_.size() > 200000)
        versions_.clear();
    versions_[path.string()] = {key_of(st), version};
}

std::string studio_cache::version(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return version(path, st);
}

// Takes the caller's stat so that a walk that already has one does not pay for a second. Empty
// means not a regular file or not readable; a failed read is not remembered, so the next ask tries
// again.
std::string studio_cache::version(const fs::path& path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return {};
    if (std::string known = known_version(path, st); !known.empty())
        return known;
    std::vector<uint8_t> bytes;
    if (!read_bytes(path, bytes).empty())
        return {};
    std::string v = version_of_bytes(bytes);
    // Known by the inode and times seen before the read: a change meanwhile is
    // seen again at the next ask.
    keep_version(path, st, v);
    return v;
}

std::optional<file_facts> studio_cache::facts(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return facts(path, st);
}

// Does not read the file: it repeats what load stored, and nullopt means not loaded yet, let go,
// or changed since.
std::optional<file_facts> studio_cache::facts(const fs::path& path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    const stat_key key = key_of(st);
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = facts_.find(path.string());
    if (it == facts_.end() || !(it->second.first == key))
        return std::nullopt;
    return it->second.second;
}

// Two keys must still hold. The folder's changes when a name in it is added, removed or renamed,
// which could make another palette the right one; the palette's own changes when its bytes are
// rewritten, which leaves the folder's times alone.
std::optional<std::pair<std::string, vga_bytes>> studio_cache::palette_beside(const fs::path& folder,
                                                                              const struct stat& folder_st)
{
    palette_entry entry;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = palettes_.find(folder.string());
        if (it == palettes_.end() || !(it->second.folder == key_of(folder_st)))
            return std::nullopt;
        // Copied out so that the lstat below runs without the lock.
        entry = it->second;
    }
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(key_of(st) == entry.file))
        return std::nullopt;
    return std::pair{entry.path, entry.colours};
}

void studio_cache::keep_palette_beside(const fs::path& folder, const struct stat& folder_st, const std::string& palette,
                                       const struct stat& palette_st, const vga_bytes& colours)
{
    if (!S_ISDIR(folder_st.st_mode) || !S_ISREG(palette_st.st_mode))
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    if (palettes_.size() > 100000)
        palettes_.clear();
    palettes_[folder.string()] = {key_of(folder_st), key_of(palette_st), palette, colours};
}

std::shared_ptr<const std::string> studio_cache::listed(const std::string& name, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return nullptr;
    const stat_key key = key_of(st);
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = listed_.find(name);
    if (it == listed_.end() || !(it->second.first == key))
        return nullptr;
    return it->second.second;
}

void studio_cache::keep_listed(const std::string& name, const struct stat& st, std::shared_ptr<const std::string> text)
{
    if (!S_ISREG(st.st_mode) || !text)
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    // The list of a folder of a hundred thousand files, and room to spare.
    if (listed_bytes_ > (size_t{256} << 20)) {
        listed_.clear();
        listed_bytes_ = 0;
    }
    auto& entry = listed_[name];
    // Takes off the text being replaced before adding the new one: at 1000 bytes in all, 300
    // replaced by 500 gives 1200. A new name has a null entry and takes off nothing.
    listed_bytes_ = listed_bytes_ - (entry.second ? entry.second->size() : 0) + text->size();
    entry = {key_of(st), std::move(text)};
}

// Does not return null: a failed load comes back with its error set and is not kept. Since the
// lock is free during the read, two threads may load the same file at once, and the later one
// replaces the earlier one's entry.
std::shared_ptr<const loaded_file> studio_cache::load(const fs::path& path, file_kind kind)
{
    // Taken before the read, so a file changed during it is stored under the old key and misses at
    // the next load.
    const std::optional<stat_key> key = stat_of(path);
    const std::string name = path.string();
    if (key) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (const auto it = loaded_.find(name); it != loaded_.end() && it->second.key == *key) {
            // splice moves the node without invalidating iterators, so the age held in the entry
            // stays right.
            loaded_ages_.splice(loaded_ages_.begin(), loaded_ages_, it->second.age);
            return it->second.file;
        }
    }
    auto made = std::make_shared<loaded_file>();
    made->error = load_game_file(path, kind, heap_, made->file);
    if (made->error.empty()) {
        made->version = version_of_bytes(made->file.bytes);
        made->cost = made->file.bytes.size();
        // Counts the file's bytes and, for each picture, one byte a pixel plus 64: a 320 by 200
        // picture adds 64064.
        for (const FEN_PICTURE& p : made->file.records.pictures)
            made->cost += size_t{p.width} * p.height + 64;
    }
    if (!key || !made->error.empty())
        return made;
    const std::lock_guard<std::mutex> hold(lock_);
    versions_[name] = {*key, made->version};
    if (facts_.size() > 200000)
        facts_.clear();
    facts_[name] = {*key, {made->version, made->file.own_palette}};
    // Done before the size test below, so an older state of the file is let go even when the new
    // one is too large to keep.
    if (const auto it = loaded_.find(name); it != loaded_.end()) {
        loaded_bytes_ -= it->second.file->cost;
        loaded_ages_.erase(it->second.age);
        loaded_.erase(it);
    }
    if (made->cost > most_bytes_ / 4)
        return made;  // too large to keep: read each time
    loaded_ages_.push_front(name);
    loaded_.emplace(name, loaded_entry{*key, made, loaded_ages_.begin()});
    loaded_bytes_ += made->cost;
    // The entry just added survives this loop: it costs at most a quarter of the limit, so the
    // total fits before its turn comes. Callers still holding a dropped file keep it alive through
    // their shared_ptr.
    while (loaded_bytes_ > most_bytes_ && !loaded_ages_.empty()) {
        const auto oldest = loaded_.find(loaded_ages_.back());
        loaded_bytes_ -= oldest->second.file->cost;
        loaded_.erase(oldest);
        loaded_ages_.pop_back();
    }
    return made;
}

std::shared_ptr<const std::vector<uint8_t>> studio_cache::encoded(const std::string& key)
{
    const std::lock_guard<std::mutex> hold(lock_);
    const auto it = encoded_.find(key);
    if (it == encoded_.end())
        return nullptr;
    encoded_ages_.splice(encoded_ages_.begin(), encoded_ages_, it->second.age);
    return it->second.bytes;
}

// No stat_key is stored here, so the key itself has to differ whenever the encoded bytes would.
// bytes must not be null, as its size is read first.
void studio_cache::keep_encoded(const std::string& key, std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    const size_t cost = bytes->size() + key.size() + 64;
    if (cost > most_encoded_ / 4)
        return;
    const std::lock_guard<std::mutex> hold(lock_);
    // Two requests may encode the same picture at once; the first result stays, and adding the
    // cost twice would spoil the count.
    if (encoded_.count(key))
        return;
    encoded_ages_.push_front(key);
    encoded_.emplace(key, encoded_entry{std::move(bytes), encoded_ages_.begin()});
    encoded_bytes_ += cost;
    while (encoded_bytes_ > most_encoded_ && !encoded_ages_.empty()) {
        const auto oldest = encoded_.find(encoded_ages_.back());
        // The same sum as cost above; the two must change together or encoded_bytes_ drifts.
        encoded_bytes_ -= oldest->second.bytes->size() + oldest->first.size() + 64;
        encoded_.erase(oldest);
        encoded_ages_.pop_back();
    }
}
