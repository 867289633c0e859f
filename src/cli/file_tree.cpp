/*
 * Turns the names of a command line into a flat list of files, walking folders when asked and
 * reporting on the way what it leaves out.
 */
#include "cli/file_tree.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include "cli/failure.h"
#include "crypto/files/folder_walk.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::cli {

void AddTreeOptions(CLI::App& Command, TreeOptions& Options, const char* What) {
    auto* Recursive = Command.add_flag(
        "-r,--recursive", Options.Recursive,
        std::string("A FILE that is a folder: the regular files of its tree are ") + What +
            ", in name order");
    Command
        .add_flag("--follow", Options.Follow,
                  "With -r: follow symbolic links in the tree (a link back into it is not)")
        ->needs(Recursive);
}

std::vector<std::string> FilesOf(const std::vector<std::string>& Names, const TreeOptions& Tree,
                                 const std::function<bool(const std::string&)>& Keep, Console& Io,
                                 int& Status) {
    // Nothing is deduplicated: a file given by name and found again in a folder's tree is listed
    // twice.
    std::vector<std::string> Files;
    for (const std::string& Name : Names) {
        struct stat Info {};
        // Without -r no name is examined. A name that stat fails on stays in the list, so that its
        // error comes up where it is used. stat follows links, so a given link to a folder counts
        // as a folder even without --follow.
        if (!Tree.Recursive || ::stat(Name.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
            Files.push_back(Name); // coding or reading it says what it is
            continue;
        }
        WalkFolder(Name, Tree.Follow, [&](const TWalkEntry& Entry) {
            switch (Entry.Kind) {
            case TWalkEntry::TKind::File:
                if (Keep(Entry.Path)) Files.push_back(Entry.Path);
                break;
            case TWalkEntry::TKind::Other:
                ReportFailure(Io.Err, Entry.Path, "not a regular file; passed over");
                break;
            case TWalkEntry::TKind::Loop:
                ReportFailure(Io.Err, Entry.Path, "a link to a folder that holds it; not followed");
                break;
            case TWalkEntry::TKind::Unreadable:
                ReportFailure(Io.Err, Entry.Path,
                              "the folder cannot be listed: " + SystemReason(Entry.Error) +
                                  "; nothing in it was taken");
                // The one case that changes Status; the walk's other finds are still returned.
                Status = ExitFailure;
                break;
            }
        });
    }
    return Files;
}

} // namespace quorvath::cli
