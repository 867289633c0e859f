// A file's size and time of last change, as seen at one moment: whether
// anybody wrote to the file since is asked of it, and of nothing else.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/stat.h>

namespace quorvath {

struct TFileStamp {
    int64_t Size = 0;
    timespec ModifiedAt{};

    static TFileStamp Of(const struct stat& Info) { return {Info.st_size, Info.st_mtim}; }
    // Whether the file, with Info its status now, is as it was.
    bool Unchanged(const struct stat& Info) const {
        return Info.st_size == Size && Info.st_mtim.tv_sec == ModifiedAt.tv_sec &&
               Info.st_mtim.tv_nsec == ModifiedAt.tv_nsec;
    }
};

} // namespace quorvath
