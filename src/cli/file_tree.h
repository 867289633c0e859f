// -r and --follow: each FILE that is a folder stands for the regular files
// of its tree, found in name order and named as found under it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"

namespace CLI {
class App;
}

namespace quorvath::cli {

struct TreeOptions {
    bool Recursive = false; // -r, --recursive
    bool Follow = false;    // --follow: symbolic links are followed
};

// -r, --recursive and --follow; What says what is done to the files found
// ("coded", "digested").
void AddTreeOptions(CLI::App& Command, TreeOptions& Options, const char* What);

// Names as given, each folder replaced by the files found in its tree that
// Keep accepts (a name given is kept as it is). Other kinds of file and
// links back into the tree are named on Io.Err and passed over; a folder
// that cannot be listed is a failure (Status becomes ExitFailure).
std::vector<std::string> FilesOf(const std::vector<std::string>& Names, const TreeOptions& Tree,
                                 const std::function<bool(const std::string&)>& Keep, Console& Io,
                                 int& Status);

} // namespace quorvath::cli
