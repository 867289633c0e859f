// File names are bytes; the windows hold them as text. A name that is not
// UTF-8 (a Latin-1 "café" from an old disk) must still reach its file, so
// the conversion keeps every byte: a byte that is no part of a UTF-8
// character becomes the lone code unit U+DC80 + (byte - 0x80), which no
// valid UTF-8 produces, and PathBytes turns it back into that byte. Every
// path the windows take from the system (a folder listing, a search, a
// drop, the command line) and every path they hand to it goes through here,
// never through Qt's own file name conversion, which loses such bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorvath {

QString PathText(const QByteArray& Bytes);
inline QString PathText(const std::string& Bytes) {
    return PathText(QByteArray::fromStdString(Bytes));
}
QByteArray PathBytes(const QString& Text);
inline std::string PathString(const QString& Text) {
    return PathBytes(Text).toStdString();
}
// The path as shown to the user: each kept byte as U+FFFD.
QString ShownPath(const QString& Text);
// The working folder, absolute; Path made absolute against it and cleaned
// of "." and ".." (as text, as a shell would not: links are not resolved).
QString WorkingFolder();
QString AbsolutePath(const QString& Path, const QString& Base);

// What lstat and stat tell of Path; false when it is not there.
bool StatusOf(const QString& Path, struct stat& Status);
bool LinkStatusOf(const QString& Path, struct stat& Status);

// One name in a folder: Status is what the name leads to (links followed;
// a link that leads nowhere is left out of the listing), IsLink whether the
// name itself is a symbolic link.
struct TFolderEntry {
    QString Name;
    struct stat Status;
    bool IsLink;
};
// The entries of Folder ("." and ".." left out) in the order the folder
// gives them; nothing when it cannot be read.
std::optional<std::vector<TFolderEntry>> ListFolder(const QString& Folder);

} // namespace quorvath
