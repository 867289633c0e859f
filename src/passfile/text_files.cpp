#include "passfile/text_files.h"

#include <QFile>
#include <QSaveFile>

#include "crypto/protection/exceptions.h"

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
    QSaveFile File(Name);
    if (!File.open(QIODevice::WriteOnly))
        Fail(messages::CannotCreateFile, Name, File.errorString());
    if (File.write(Bytes.data(), static_cast<qint64>(Bytes.size())) !=
            static_cast<qint64>(Bytes.size()) ||
        !File.commit())
        Fail(messages::CannotWriteFile, Name, File.errorString());
}

} // namespace quorvath
