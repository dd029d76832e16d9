#pragma once
// Many files replaced together, each as replace_file replaces one, with the syncs
// shared: every new file and every backup is first written beside its target
// (stage), then commit makes them all durable at once (an fsync of each, issued
// together), puts the backups in place, then the new files, and syncs each folder
// once. Until commit every target is as it was, and a run ended in between (a
// signal, a crash, a full disk) leaves each one whole: its temporary files are
// removed by the ending signal's handler, or by the next run that writes into that
// folder. After commit, each target holds its old bytes or its new ones, and the
// outcomes say which.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>
#include "platform/files/files.h"

class replace_batch {
public:
    // The most files a batch should hold: each staged one holds two temporary files
    // (its backup's and its own) until commit.
    static constexpr size_t most_files = 24;

    // A batch of `items` replacements.
    replace_batch(name_policy policy, size_t items);
    ~replace_batch();  // what is staged and not committed is removed
    replace_batch(const replace_batch&) = delete;
    replace_batch& operator=(const replace_batch&) = delete;

    struct outcome {
        bool staged = false;  // stage was called for it
        // Of the backup, when one was asked for: made, already_exists (kept as it
        // is), not_a_copy or failed (the file is then not replaced).
        bool backup_asked = false;
        backup_outcome backup;
        // Of the replacement: written once committed; failed (see the error) when
        // the file is as it was.
        file_outcome replaced;
    };

    // Stages replacement number `item` (below the batch's size): `name` (replace_file's
    // rules: links followed, the old file's owner, group, mode, ACLs and attributes
    // kept, a free name published only while still free) is to get what `write`
    // produces, and first, when `backup` is given, a copy of the file as it is now
    // goes under that name (back_up_file's rules: an existing backup is kept, a name
    // that holds no copy refuses the file). Several threads may stage at once, each
    // its own items. A failure to stage is in the item's result.
    void stage(size_t item, const char* name, const std::function<boolean(FILE*)>& write,
               const char* backup = nullptr);
    // Every staged file synced, then the backups put in place, then the new
    // files, then each folder synced. An item never staged stays as it is.
    void commit();
    const outcome& result(size_t number) const;
    size_t size() const;

private:
    struct item;
    name_policy policy_;
    std::vector<std::unique_ptr<item>> items_;
};
