/*
 * Reduces a file's source and destination to text keys, by name and by device and inode, and lets
 * two files meet when they share one. Meets tests the keys against Seen, Note inserts them, and
 * Join does both. Clear empties Seen but keeps Folders, so a folder resolved once keeps that
 * result for the object's life.
 */
#include "crypto/managers/file_meetings.h"

#include <algorithm>
#include <filesystem>

#include "crypto/files/file_coding.h"
#include "crypto/files/path_parts.h"

namespace quorvath {

namespace {

// A key no name can be: names hold no line break.
std::string IdKey(const struct stat& Info) {
    // Device 5 and inode 77 give a line break and then "5:77"; the colon keeps device 1, inode 23
    // apart from device 12, inode 3.
    std::string Key(1, '\n');
    Key += std::to_string(Info.st_dev);
    Key += ':';
    Key += std::to_string(Info.st_ino);
    return Key;
}

} // namespace

std::optional<TFileMeetings::TLookedUp> TFileMeetings::LookUp(const std::string& Source,
                                                              const std::string& Dest,
                                                              TDestination* Destination) {
    TLookedUp Known;
    if (::lstat(Source.c_str(), &Known.Source) != 0) return std::nullopt;
    Known.SourceIsLink = S_ISLNK(Known.Source.st_mode);
    // For a link, the second call replaces the link's own status with its target's, so that the
    // inode compared is that of the file read. A dangling link gives nothing.
    if (Known.SourceIsLink && ::stat(Source.c_str(), &Known.Source) != 0) return std::nullopt;
    if (!Dest.empty()) {
        const TDestination Found = LookUpDestination(Known.Source, Dest);
        Known.DestLeads = Found.HasStatus;
        Known.Dest = Found.Status;
        if (Destination) *Destination = Found;
    }
    return Known;
}

std::string TFileMeetings::NameKey(const std::string& Path) {
    // The folder as written is looked up once; most files of a run share it.
    const auto [Known, New] = Folders.try_emplace(FolderOf(Path));
    if (New) {
        const std::filesystem::path Folder(Known->first);
        std::error_code Error;
        std::filesystem::path Resolved = std::filesystem::weakly_canonical(Folder, Error);
        // Without a resolved folder, the absolute path with its dots folded still gives one
        // spelling, though links in it stay unresolved.
        if (Error) Resolved = std::filesystem::absolute(Folder, Error).lexically_normal();
        Known->second = Resolved.string();
    }
    // The last part is not resolved here: a link keeps its own name, and Keys adds what it leads
    // to.
    return Known->second + '/' + BaseOf(Path);
}

std::vector<std::string> TFileMeetings::Keys(const std::string& Source, const std::string& Dest,
                                             const TLookedUp* Known) {
    std::vector<std::string> Keys{NameKey(Source)};
    // A link is read through: the name it leads to counts too.
    struct stat Link {};
    if (Known ? Known->SourceIsLink
              : ::lstat(Source.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
        std::error_code Error;
        const std::filesystem::path Target = std::filesystem::canonical(Source, Error);
        if (!Error) Keys.push_back(Target.string());
    }
    struct stat Own {};
    if (Known)
        Keys.push_back(IdKey(Known->Source));
    else if (::stat(Source.c_str(), &Own) == 0)
        Keys.push_back(IdKey(Own));
    // A destination that does not exist yet has no inode, so its name key alone makes two files
    // written to the same new name meet.
    if (!Dest.empty()) {
        Keys.push_back(NameKey(Dest));
        struct stat DestInfo {};
        if (Known ? Known->DestLeads : ::stat(Dest.c_str(), &DestInfo) == 0)
            Keys.push_back(IdKey(Known ? Known->Dest : DestInfo));
    }
    return Keys;
}

bool TFileMeetings::Meets(const std::string& Source, const std::string& Dest,
                          const TLookedUp* Known) {
    for (const std::string& Key : Keys(Source, Dest, Known))
        if (Seen.count(Key)) return true;
    return false;
}

void TFileMeetings::Note(const std::string& Source, const std::string& Dest,
                         const TLookedUp* Known) {
    for (std::string& Key : Keys(Source, Dest, Known))
        Seen.insert(std::move(Key));
}

bool TFileMeetings::Join(const std::string& Source, const std::string& Dest,
                         const TLookedUp* Known) {
    std::vector<std::string> Own = Keys(Source, Dest, Known);
    // Tested before the insertion below, since afterwards the file would meet its own keys.
    const bool Met = std::any_of(Own.begin(), Own.end(),
                                 [&](const std::string& Key) { return Seen.count(Key) > 0; });
    for (std::string& Key : Own)
        Seen.insert(std::move(Key));
    return Met;
}

} // namespace quorvath
