// A folder tree walked for the files in it: each folder's names in byte
// order, depth first, the files of a folder before and after its subfolders
// as their names fall.
#pragma once

#include <functional>
#include <string>

namespace quorvath {

struct TWalkEntry {
    enum class TKind {
        File,       // a regular file (or, following links, a link that leads nowhere)
        Other,      // a FIFO, a device or a socket: nothing to code
        Loop,       // a link to a folder that holds it, not followed
        Unreadable, // a folder that cannot be listed; Error says why
    };
    TKind Kind = TKind::File;
    // As found under the folder given: "Folder/sub/name".
    std::string Path;
    int Error = 0;
};

// Walks the tree under Folder (which the caller knows to be a folder).
// Symbolic links are passed over unless FollowLinks; followed, a link to a
// folder already walked is not walked again, so a loop ends. Found is told
// of every entry that is not a folder or a link passed over, and of every
// folder that cannot be listed.
void WalkFolder(const std::string& Folder, bool FollowLinks,
                const std::function<void(const TWalkEntry&)>& Found);

} // namespace quorvath
