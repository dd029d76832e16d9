// Changes on disk, pushed to the page: one inotify watch on each folder under
// the one served (at most most_watches), the changes to game files and palettes
// gathered for a tenth of a second and said to every open /api/events stream as
//   event: changed
//   data: {"file": REL, "version": V}
// (V null when the file is gone), with a comment line every 15 s to keep it open.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <set>
#include "fenpix/studio.h"

namespace fs = std::filesystem;

namespace {

// Carries changes from inotify to the open streams. One thread polls the inotify descriptor and a
// wake pipe, gathers relative names in a set and hands them to publish, which asks the cache for
// versions and appends numbered texts to recent_. Request threads wait in next on arrived_ and
// take whatever is numbered above what their stream has seen. start fills folders_ before the
// thread exists and from then on only that thread uses it, so it has no lock; lock_ guards
// stopping_, streams_, last_said_, recent_ and sequence_.
constexpr uint32_t watched = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB |
                             IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr int gather_ms = 100;
// A stream that falls further behind than this misses the oldest events, since next can only send
// what recent_ still holds.
constexpr size_t events_kept = 1024;
constexpr int most_streams = 8;  // of the answering threads (serve.cpp), the rest stay for the page

bool is_of_interest(const std::string& name)
{
    if (kind_from_name(name))
        return true;
    std::string ext = fs::path(name).extension().string();
    // The cast matters: toupper is undefined for a negative char, which a byte of a non-ASCII name
    // can be.
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".PAL";
}

}  // namespace

studio_events::studio_events(fs::path root, studio_cache& cache, size_t most_watches)
    : root_(std::move(root)), cache_(cache), most_watches_(most_watches)
{
}

studio_events::~studio_events()
{
    // The thread must be joined before the descriptors it polls are closed.
    stop();
    if (fd_ >= 0)
        ::close(fd_);
    for (const int end : wake_)
        if (end >= 0)
            ::close(end);
}

bool studio_events::start()
{
    // Non-blocking, so that run can read until nothing is left and then go back to poll.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    unwatched_ = watch_tree(root_, "");
    thread_ = std::thread([this] { run(); });
    return true;
}

// Wakes both kinds of waiter: arrived_ for the streams, the pipe for the thread, which may be in a
// poll without a time limit. A second call, such as the destructor's after an explicit one,
// returns at the flag.
void studio_events::stop()
{
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    arrived_.notify_all();
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
}

// Walks the tree with its own stack and returns why some folders go unwatched, or empty. run also
// calls it for folders that appear later.
std::string studio_events::watch_tree(const fs::path& folder, const std::string& rel)
{
    std::string why;
    std::vector<std::pair<fs::path, std::string>> folders{{folder, rel}};
    while (!folders.empty() && folders_.size() < most_watches_) {
        auto [here, here_rel] = std::move(folders.back());
        folders.pop_back();
        // Watched before it is listed, so a subfolder made meanwhile shows in the listing or as an
        // event. If it shows in both, inotify returns the same descriptor and folders_ still has
        // one entry.
        const int wd = ::inotify_add_watch(fd_, here.c_str(), watched);
        if (wd < 0) {
            // Only the system's limit is reported; a folder that vanished or cannot be opened is
            // passed over, and nothing below it is walked.
            if (errno == ENOSPC && why.empty())
                why = "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
            continue;
        }
        folders_[wd] = here_rel;
        std::error_code ec;
        fs::directory_iterator it(here, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code kind_ec;
            // symlink_status does not follow links, so a link back to a parent cannot make the
            // walk endless.
            if (fs::is_directory(it->symlink_status(kind_ec)))
                folders.emplace_back(it->path(), (here_rel.empty() ? "" : here_rel + "/") + it->path().filename().string());
        }
    }
    // Folders left on the stack mean that most_watches_ ended the loop, not the end of the tree.
    if (!folders.empty() && why.empty())
        why = "more than " + std::to_string(most_watches_) + " folders, the most watched";
    return why;
}

void studio_events::run()
{
    std::set<std::string> pending;
    // Has a meaning only while pending holds something; it is set when the first name goes in.
    auto gather_until = std::chrono::steady_clock::time_point::max();
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (stopping_)
                return;
        }
        int wait = -1;
        if (!pending.empty()) {
            // Rounded down to whole milliseconds, so during the last fraction poll returns at once
            // and the loop turns again. The clamp to 0 is needed because a negative wait would
            // mean no time limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gather_until - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            continue;  // stopping: seen at the top
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            for (;;) {
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    // Moved on here, before the continues below, or a skipped event would be read
                    // forever. len includes the zero padding after the name, which is why the name
                    // is later built up to its first zero.
                    at += sizeof(inotify_event) + e->len;
                    // The kernel has dropped this watch, for instance because the folder was
                    // deleted, so its descriptor must not stand for a name any longer.
                    if (e->mask & IN_IGNORED) {
                        folders_.erase(e->wd);
                        continue;
                    }
                    const auto folder = folders_.find(e->wd);
                    // No name means the event is about the watched folder itself, not a file in
                    // it.
                    if (folder == folders_.end() || e->len == 0)
                        continue;
                    const std::string name(e->name);
                    const std::string rel = (folder->second.empty() ? "" : folder->second + "/") + name;
                    // A folder moved within the tree keeps its descriptors, so walking it again
                    // writes the new relative names over the old ones, as long as folders_ is
                    // below its limit.
                    if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
                        watch_tree(root_ / rel, rel);
                    else if (!(e->mask & IN_ISDIR) && is_of_interest(name)) {
                        // The time runs from the first name and later ones do not extend it:
                        // changes at 0, 40 and 90 ms go out together at about 100, and a file
                        // written without pause is still reported.
                        if (pending.empty())
                            gather_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(gather_ms);
                        pending.insert(rel);
                    }
                }
            }
        }
        if (!pending.empty() && std::chrono::steady_clock::now() >= gather_until) {
            publish(std::vector<std::string>(pending.begin(), pending.end()));
            pending.clear();
        }
    }
}

// Runs on the inotify thread and, through changed, on its caller's. Versions are asked for outside
// lock_ because that may read a whole file, which would hold up every stream.
void studio_events::publish(const std::vector<std::string>& rels)
{
    std::vector<std::string> texts;
    for (const std::string& rel : rels) {
        const std::string version = cache_.version(root_ / rel);
        {
            // A write of the server's own is said at once, and again when inotify sees it: once is enough.
            const std::lock_guard<std::mutex> hold(lock_);
            const auto [said, fresh] = last_said_.try_emplace(rel, version);
            // A file that is gone is stored with an empty version: a second report of its absence
            // is skipped, but the same bytes coming back are said again.
            if (!fresh && said->second == version)
                continue;
            said->second = version;
        }
        const nlohmann::json data = {{"file", rel},
                                     {"version", version.empty() ? nlohmann::json(nullptr) : nlohmann::json(version)}};
        texts.push_back("event: changed\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        "\n\n");
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::string& text : texts) {
            // Numbered and appended under one lock, so recent_ stays in rising order.
            recent_.emplace_back(++sequence_, std::move(text));
            if (recent_.size() > events_kept)
                recent_.pop_front();
        }
    }
    arrived_.notify_all();
}

// Skips the gathering time: the event is in recent_ when this returns, unless that version was
// already said.
void studio_events::changed(const std::string& rel)
{
    publish({rel});
}

uint64_t studio_events::latest()
{
    const std::lock_guard<std::mutex> hold(lock_);
    return sequence_;
}

// Returns the newer events joined, or empty after wait_ms. With seen at 5 and sequence_ at 8 it
// sends 6, 7 and 8 and sets seen to 8.
std::string studio_events::next(uint64_t& seen, int wait_ms, bool& ended)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before waiting too, so an event published between two calls is
    // returned at once.
    arrived_.wait_for(hold, std::chrono::milliseconds(wait_ms), [&] { return stopping_ || sequence_ > seen; });
    ended = stopping_;
    std::string text;
    for (const auto& [number, event] : recent_)
        if (number > seen)
            text += event;
    seen = sequence_;
    return text;
}

// Each true must be matched by one close_stream, or the place stays taken.
bool studio_events::open_stream()
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (streams_ >= most_streams || stopping_)
        return false;
    ++streams_;
    return true;
}

void studio_events::close_stream()
{
    const std::lock_guard<std::mutex> hold(lock_);
    --streams_;
}

// The handlers keep a reference to s, which must outlive the server.
void add_event_route(studio& s, httplib::Server& server)
{
    server.Get("/api/events", [&s](const httplib::Request&, httplib::Response& res) {
        if (!s.events || !s.events->open_stream()) {
            send_error(res, 503, "too many event streams open; close a tab of the studio");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        struct stream_state {
            uint64_t seen;
            std::chrono::steady_clock::time_point last_write;
            bool started = false;
        };
        // Starts at the latest number, so a new stream gets only changes from now on.
        auto state = std::make_shared<stream_state>(stream_state{s.events->latest(), std::chrono::steady_clock::now()});
        // The library calls the provider again and again until it returns false or says done; the
        // last function gives back the place taken by open_stream.
        res.set_chunked_content_provider(
            "text/event-stream",
            [&s, state](size_t, httplib::DataSink& sink) {
                std::string text;
                if (!state->started) {
                    state->started = true;
                    // Sent without waiting, so the page learns at once that it is connected; retry
                    // has the browser reconnect 2 s after a break.
                    text = "retry: 2000\n: connected\n\n";
                } else {
                    bool ended = false;
                    text = s.events->next(state->seen, 1000, ended);
                    if (ended) {
                        sink.done();
                        return true;
                    }
                    const auto now = std::chrono::steady_clock::now();
                    // next wakes at least once a second, which lets a closed connection be noticed
                    // here long before the 15 s comment is due.
                    if (text.empty() && now - state->last_write < std::chrono::seconds(15))
                        return sink.is_writable();
                    if (text.empty())
                        text = ": still here\n\n";
                }
                state->last_write = std::chrono::steady_clock::now();
                return sink.write(text.data(), text.size());
            },
            [&s](bool) { s.events->close_stream(); });
    });
}
