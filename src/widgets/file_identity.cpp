/*
 * Builds a file's identity from one status call, whose failure for whatever reason yields nothing.
 */
#include "widgets/file_identity.h"

#include <sys/stat.h>

#include "widgets/path_text.h"

namespace quorvath {

std::optional<TFileId> FileIdOf(const QString& Path) {
    struct stat Info {};
    if (!StatusOf(Path, Info)) return std::nullopt;
    return TFileId{Info.st_dev, Info.st_ino};
}

} // namespace quorvath
