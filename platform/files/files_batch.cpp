// A batch of replacements with their backups: staged one by one, then synced
// together, published in order, and each folder synced once.
#include "platform/files/files_batch.h"
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include "platform/files/files_internal.h"

using files_detail::staged_file;

// Carries each replacement from stage to commit through one item, which holds the two staged files
// and the outcome the caller reads back. stage fills an item and leaves every target untouched;
// commit walks the items twice, backups first, and drops a replacement whose backup failed.
// Nothing here locks, so threads may stage different items at once, but commit must start only
// after they have all finished.
struct replace_batch::item {
    outcome out;
    std::string file;  // the name as given
    std::string backup_name;
    staged_file backup;  // a new backup, staged
    staged_file replacement;
    bool staged = false;  // the replacement is staged
};

replace_batch::replace_batch(name_policy policy, size_t items) : policy_(policy)
{
    // Each item is allocated on its own, so its address stays fixed; commit relies on that when it
    // keeps pointers to the staged files inside.
    for (size_t i = 0; i < items; ++i)
        items_.push_back(std::make_unique<item>());
}

// Defined here because item is complete only in this file, and destroying the unique_ptrs needs
// the whole type.
replace_batch::~replace_batch() = default;  // each staged_file removes what it holds

size_t replace_batch::size() const { return items_.size(); }

// A number not below size() throws std::out_of_range, as it does in stage.
const replace_batch::outcome& replace_batch::result(size_t number) const { return items_.at(number)->out; }

void replace_batch::stage(size_t number, const char* name, const std::function<boolean(FILE*)>& write,
                          const char* backup)
{
    item& i = *items_.at(number);
    i.out.staged = true;
    i.file = name ? name : "";
    i.out.replaced.status = publish_result::failed;
    if (backup) {
        i.out.backup_asked = true;
        i.backup_name = backup;
        if (name_taken(policy_, backup)) {
            i.out.backup = files_detail::backup_name_taken(policy_, name, backup);
        } else {
            FILE_unique_ptr source(open_for_reading(policy_, name, "rb"));
            if (!source) {
                i.out.backup.status = backup_status::failed;
                i.out.backup.error = file_error::from_errno(errno);
            } else {
                const file_outcome made = files_detail::stage_create_new(
                    policy_, backup, [&](FILE* f) { return files_detail::copy_for_backup(source.get(), f); }, name,
                    i.backup);
                // The name was free at the check above but can be taken before staging gets to it,
                // so it is judged again as a taken name.
                if (made.status == publish_result::already_exists) {
                    i.out.backup = files_detail::backup_name_taken(policy_, name, backup);
                } else {
                    // Says made while the backup is only staged; commit changes it if the sync or
                    // the publish fails.
                    i.out.backup.status = made ? backup_status::made : backup_status::failed;
                    i.out.backup.error = made.error;
                }
            }
        }
        // already_exists passes: the kept backup is enough for the replacement to go ahead.
        if (i.out.backup.status == backup_status::failed || i.out.backup.status == backup_status::not_a_copy) {
            i.out.replaced = file_outcome::failure(i.out.backup.error, true);
            return;
        }
    }
    i.out.replaced = files_detail::stage_replace(policy_, name, write, i.replacement);
    i.staged = i.out.replaced.ok();
    // Success is remembered in i.staged alone, so a batch dropped without commit reports the file
    // as not replaced.
    if (i.staged)
        i.out.replaced.status = publish_result::failed;  // until it is published
}

void replace_batch::commit()
{
    // Every staged file made durable before any is published, the fsyncs issued
    // together so that the file system commits them as one.
    std::vector<staged_file*> to_sync;
    for (const auto& it : items_) {
        // A non-empty temp marks a backup staged by this batch; one already there, refused or
        // never asked for has none.
        if (!it->backup.temp.empty())
            to_sync.push_back(&it->backup);
        if (it->staged)
            to_sync.push_back(&it->replacement);
    }
    std::vector<int> errors(to_sync.size(), 0);
    {
        const size_t threads = std::min<size_t>(to_sync.size(), 8);
        std::vector<std::thread> syncing;
        for (size_t t = 0; t < threads; ++t)
            syncing.emplace_back([&, t] {
                // Thread t takes every threads-th entry: with 10 files and 8 threads, thread 0
                // syncs 0 and 8, thread 1 syncs 1 and 9, the rest one each. No two threads write
                // the same element of errors, so it needs no lock.
                for (size_t k = t; k < to_sync.size(); k += threads)
                    errors[k] = files_detail::sync_staged(*to_sync[k]) == 0 ? 0 : (errno ? errno : EIO);
            });
        for (std::thread& t : syncing)
            t.join();
    }
    // Finds the result by the staged file's address, not its name; the joins above must come
    // first.
    auto sync_error = [&](const staged_file& s) {
        for (size_t k = 0; k < to_sync.size(); ++k)
            if (to_sync[k] == &s)
                return errors[k];
        return 0;
    };
    std::set<std::string> folders;
    for (const auto& it : items_) {
        item& i = *it;
        if (i.backup.temp.empty())
            continue;
        // Copied before publish_staged, which may change the staged file it is given.
        const std::string folder = i.backup.folder;
        if (const int e = sync_error(i.backup); e) {
            files_detail::discard_staged(i.backup);
            i.out.backup.status = backup_status::failed;
            i.out.backup.error = file_error::from_errno(e);
        } else if (const file_outcome put = files_detail::publish_staged(i.backup); put) {
            folders.insert(folder);
        } else if (put.status == publish_result::already_exists) {
            // Made by another run at the moment of publishing.
            i.out.backup = files_detail::backup_name_taken(policy_, i.file.c_str(), i.backup_name.c_str());
        } else {
            i.out.backup.status = backup_status::failed;
            i.out.backup.error = put.error;
        }
        if (i.out.backup.status == backup_status::failed || i.out.backup.status == backup_status::not_a_copy) {
            files_detail::discard_staged(i.replacement);
            // Makes the second loop pass over this item, so its target keeps its old bytes.
            i.staged = false;
            i.out.replaced = file_outcome::failure(i.out.backup.error, true);
        }
    }
    // The backups are in place, in the same folders and so in the same journal,
    // before the first file they keep is replaced.
    for (const auto& it : items_) {
        item& i = *it;
        if (!i.staged)
            continue;
        // Cleared before the outcome is known, so a further commit would not sync or publish this
        // replacement again.
        i.staged = false;
        const std::string folder = i.replacement.folder;
        if (const int e = sync_error(i.replacement); e) {
            files_detail::discard_staged(i.replacement);
            i.out.replaced = file_outcome::failure(file_error::from_errno(e));
            continue;
        }
        file_outcome put = files_detail::publish_staged(i.replacement);
        if (put.status == publish_result::already_exists) {
            put.status = publish_result::failed;
            put.error = file_error::because("another run created the file meanwhile", EEXIST);
        }
        i.out.replaced = put;
        if (put)
            folders.insert(folder);
    }
    // The new names outlast a power cut as the bytes do: each folder synced once.
    for (const std::string& folder : folders)
        files_detail::sync_folder(folder);
    for (const auto& it : items_) {
        if (it->out.backup_asked && it->out.backup.status == backup_status::made)
            files_detail::warn_skipped(it->backup);
        if (it->out.replaced)
            files_detail::warn_skipped(it->replacement);
    }
}
