#include "widgets/file_identity.h"

#include <QFile>
#include <sys/stat.h>

namespace quorvath {

std::optional<TFileId> FileIdOf(const QString& Path) {
    struct stat Info {};
    if (::stat(QFile::encodeName(Path).constData(), &Info) != 0) return std::nullopt;
    return TFileId{Info.st_dev, Info.st_ino};
}

} // namespace quorvath
