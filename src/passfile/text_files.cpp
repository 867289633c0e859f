#include "passfile/text_files.h"

#include "crypto/files/file_stream.h"
#include "crypto/files/new_file.h"
#include "widgets/path_text.h"

namespace quorvath {

std::string ReadTextFile(const QString& Name) {
    // Through the library's file stream, so its failures read as every other
    // file error of the program: "Cannot open file X: reason".
    TFileStream File(PathString(Name), TFileStream::OpenMode::ReadOnly);
    std::string Bytes;
    char Piece[1 << 16];
    while (const int64_t Got = File.Read(Piece, sizeof Piece))
        Bytes.append(Piece, static_cast<size_t>(Got));
    return Bytes;
}

void WriteTextFile(const QString& Name, const std::string& Bytes) {
    // A new file gets the usual permissions (0666 less the umask).
    TNewFile File(PathString(Name), 0666);
    File.Write(Bytes);
    File.Commit(true);
}

} // namespace quorvath
