// A path's folder and last name, taken apart at its last slash, without
// looking at the disk: "a/b" is in "a", "/b" in "/", "b" in ".".
#pragma once

#include <fcntl.h>
#include <string>

namespace quorvath {

inline std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

inline std::string BaseOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The name by which Path is reached from Folder, a handle of its folder or
// AT_FDCWD (the name is then the whole path), for the *at system calls.
inline std::string NameFrom(int Folder, const std::string& Path) {
    return Folder == AT_FDCWD ? Path : BaseOf(Path);
}

} // namespace quorvath
