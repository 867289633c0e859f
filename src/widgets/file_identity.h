// Which file a path names, as the system tells it (device and inode): two
// names of one file (a link, "./x" for "x") are the same file. The file
// list and the batch use it to list a file once and to know what a batch
// wrote.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace quorvath {

struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId& Other) const = default;
};

inline size_t qHash(const TFileId& Id, size_t Seed = 0) {
    return qHashMulti(Seed, static_cast<quint64>(Id.Device), static_cast<quint64>(Id.Inode));
}

// The file Path names, links followed; nothing when it does not exist.
std::optional<TFileId> FileIdOf(const QString& Path);

} // namespace quorvath
