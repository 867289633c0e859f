// Whole text files read and written as bytes, failing with a message that
// names the file.
#pragma once

#include <QString>
#include <string>

namespace quorvath {

// Throws EFileError ("Cannot open file ...: reason", "Cannot read file
// ...: reason").
std::string ReadTextFile(const QString& Name);
// Replaces the file as a whole: the old contents stay if writing fails.
// Throws EFileError ("Cannot create file ...: reason", "Cannot write file
// ...: reason").
void WriteTextFile(const QString& Name, const std::string& Bytes);

} // namespace quorvath
