#include "crypto/files/folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quorvath {

namespace {

using TIdentity = std::pair<dev_t, ino_t>;

struct TName {
    std::string Name;
    unsigned char Type; // DT_REG ..., DT_UNKNOWN where the file system does not say
};

class TWalk {
  public:
    TWalk(bool FollowLinks, const std::function<void(const TWalkEntry&)>& Found)
        : FollowLinks(FollowLinks), Found(Found) {}

    void Folder(const std::string& Path, const struct stat& Info) {
        const TIdentity Identity{Info.st_dev, Info.st_ino};
        Walked.insert(Identity);
        Above.push_back(Identity);
        std::vector<TName> Names;
        if (!List(Path, Names)) {
            Found({TWalkEntry::TKind::Unreadable, Path, errno});
        } else {
            const std::string Prefix = Path.empty() || Path.back() == '/' ? Path : Path + '/';
            for (const TName& Name : Names)
                Entry(Prefix + Name.Name, Name.Type);
        }
        Above.pop_back();
    }

  private:
    // The names in Path but "." and "..", in byte order; false with errno
    // set when it cannot be read.
    static bool List(const std::string& Path, std::vector<TName>& Names) {
        DIR* Listing = ::opendir(Path.c_str());
        if (!Listing) return false;
        errno = 0;
        // Each listing reads a stream of its own, which readdir allows on any thread.
        while (const dirent* Entry = ::readdir(Listing)) { // NOLINT(concurrency-mt-unsafe)
            const std::string_view Name = Entry->d_name;
            if (Name != "." && Name != "..") Names.push_back({std::string(Name), Entry->d_type});
        }
        const int Error = errno;
        ::closedir(Listing);
        errno = Error;
        if (Error != 0) return false;
        std::sort(Names.begin(), Names.end(),
                  [](const TName& A, const TName& B) { return A.Name < B.Name; });
        return true;
    }

    void Entry(const std::string& Path, unsigned char Type) {
        if (Type == DT_REG) {
            Found({TWalkEntry::TKind::File, Path, 0});
            return;
        }
        struct stat Info {};
        bool Looked = false; // Info holds the entry's own status
        if (Type == DT_UNKNOWN) {
            Looked = true;
            if (::lstat(Path.c_str(), &Info) != 0) {
                Found({TWalkEntry::TKind::File, Path, 0}); // opening it will say why
                return;
            }
            Type = S_ISLNK(Info.st_mode)   ? DT_LNK
                   : S_ISDIR(Info.st_mode) ? DT_DIR
                   : S_ISREG(Info.st_mode) ? DT_REG
                                           : DT_UNKNOWN;
            if (Type == DT_REG) {
                Found({TWalkEntry::TKind::File, Path, 0});
                return;
            }
        }
        if (Type == DT_LNK) {
            if (!FollowLinks) return;
            if (::stat(Path.c_str(), &Info) != 0) {
                Found({TWalkEntry::TKind::File, Path, 0}); // opening it will say why
                return;
            }
            if (S_ISDIR(Info.st_mode)) {
                const TIdentity Identity{Info.st_dev, Info.st_ino};
                if (std::find(Above.begin(), Above.end(), Identity) != Above.end())
                    Found({TWalkEntry::TKind::Loop, Path, 0});
                else if (!Walked.count(Identity))
                    Folder(Path, Info);
                return;
            }
            Found({S_ISREG(Info.st_mode) ? TWalkEntry::TKind::File : TWalkEntry::TKind::Other, Path,
                   0});
            return;
        }
        if (Type == DT_DIR) {
            if (!Looked && ::lstat(Path.c_str(), &Info) != 0) {
                Found({TWalkEntry::TKind::Unreadable, Path, errno});
                return;
            }
            // Reached again through a followed link: its files were found.
            if (!Walked.count({Info.st_dev, Info.st_ino})) Folder(Path, Info);
            return;
        }
        Found({TWalkEntry::TKind::Other, Path, 0});
    }

    const bool FollowLinks;
    const std::function<void(const TWalkEntry&)>& Found;
    std::set<TIdentity> Walked;   // every folder walked so far
    std::vector<TIdentity> Above; // the folders that hold the one walked now
};

} // namespace

void WalkFolder(const std::string& Folder, bool FollowLinks,
                const std::function<void(const TWalkEntry&)>& Found) {
    struct stat Info {};
    if (::stat(Folder.c_str(), &Info) != 0) {
        Found({TWalkEntry::TKind::Unreadable, Folder, errno});
        return;
    }
    TWalk(FollowLinks, Found).Folder(Folder, Info);
}

} // namespace quorvath
