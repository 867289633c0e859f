// Which files may be coded side by side. A file meets one noted before it
// when a name it reads or writes is one the other reads or writes: a source
// or destination name (its folder resolved through links), the file a
// source name leads to, or the file itself (device and inode). Coded side
// by side the two would see each other half done; coded after the earlier
// ones, they come out as coding one file after another leaves them. Both
// programs ask this one rule: quorvath-cli -j, and the desktop batch as it
// hands files to its worker.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvath {

struct TDestination;

class TFileMeetings {
  public:
    // What the caller looked up of a file already, so that it is not looked
    // up again.
    struct TLookedUp {
        struct stat Source {}; // its device and inode
        bool SourceIsLink = false;
        // What Dest leads to, when it is given and leads anywhere.
        bool DestLeads = false;
        struct stat Dest {};
    };
    // What Meets and Note need of Source and Dest, looked up now, and in
    // Destination (where given) what Dest is (see LookUpDestination);
    // nothing when Source cannot be looked up, errno saying why (Meets and
    // Note then look it up themselves).
    static std::optional<TLookedUp> LookUp(const std::string& Source, const std::string& Dest,
                                           TDestination* Destination = nullptr);
    // Whether coding Source to Dest ("" in place) meets a file noted
    // before. Known: what the caller has looked up.
    bool Meets(const std::string& Source, const std::string& Dest,
               const TLookedUp* Known = nullptr);
    // Notes a file whose coding has begun, or will before the next one.
    void Note(const std::string& Source, const std::string& Dest, const TLookedUp* Known = nullptr);
    // Meets, then Note, the names looked up once.
    bool Join(const std::string& Source, const std::string& Dest, const TLookedUp* Known = nullptr);
    // Forgets every file noted: they are done.
    void Clear() { Seen.clear(); }

  private:
    std::vector<std::string> Keys(const std::string& Source, const std::string& Dest,
                                  const TLookedUp* Known);
    // A path's name with its folder resolved through links.
    std::string NameKey(const std::string& Path);

    std::unordered_set<std::string> Seen;
    std::unordered_map<std::string, std::string> Folders; // as given, resolved
};

} // namespace quorvath
