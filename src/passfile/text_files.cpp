#include "passfile/text_files.h"

#include <QFile>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/new_file.h"

namespace quorvath {

namespace {

[[noreturn]] void Fail(const char* Format, const QString& Name, const QString& Reason) {
    throw EFileError(FormatMessage(Format, Name.toUtf8().constData()) + " (" +
                     Reason.toStdString() + ")");
}

} // namespace

std::string ReadTextFile(const QString& Name) {
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly)) Fail(messages::CannotOpenFile, Name, File.errorString());
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFileDevice::NoError)
        Fail(messages::CannotReadFile, Name, File.errorString());
    return Bytes.toStdString();
}

void WriteTextFile(const QString& Name, const std::string& Bytes) {
    // A new file gets the usual permissions (0666 less the umask).
    TNewFile File(QFile::encodeName(Name).toStdString(), 0666);
    File.Write(Bytes);
    File.Commit(true);
}

} // namespace quorvath
