// The exception classes of the crypto library. Each carries a formatted
// English message; callers show it as it stands.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quorvath {

// Common base of every exception the library raises. The message may be
// extended on the way up (a driver adds what happened to the file).
class Exception : public std::exception {
  public:
    explicit Exception(std::string Message) : Message(std::move(Message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// A protection chain that would close a ring.
class EProtection : public Exception {
  public:
    using Exception::Exception;
};

// Unknown string format or input a format refuses.
class EStringFormat : public Exception {
  public:
    using Exception::Exception;
};

// Cipher keying and readiness failures; FailureCode tells which.
class ECipherException : public Exception {
  public:
    ECipherException(std::string Message, int32_t FailureCode)
        : Exception(std::move(Message)), FailureCode(FailureCode) {}
    int32_t FailureCode;
};

// A file that cannot be opened, created, read or written.
class EFileError : public Exception {
  public:
    using Exception::Exception;
};

// FailureCode values of ECipherException.
inline constexpr int32_t errKeySize = 2;
inline constexpr int32_t errNotInitialized = 3;

// printf-style formatting of the message texts below.
std::string FormatMessage(const char* Format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void RaiseCipherError(int32_t Code, const std::string& Message);

// The message texts of the library, used exactly as they stand.
namespace messages {
inline constexpr const char* CircularProtection =
    "Circular Protection detected, Protection Object is invalid.";
inline constexpr const char* StringFormatNotExists = "String Format \"%d\" not exists.";
inline constexpr const char* InvalidStringFormatInput = "Input can not be convert to %s Format.";
inline constexpr const char* InvalidStringFormat = "Input is not an valid %s Format.";
inline constexpr const char* InvalidKeySize =
    "Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes";
inline constexpr const char* NotInitialized =
    "%s is not initialized call Init() or InitKey() before.";
inline constexpr const char* EmptyKey = "Key for %s is empty: a key needs at least one byte.";
inline constexpr const char* CannotOpenFile = "Cannot open file %s";
inline constexpr const char* CannotCreateFile = "Cannot create file %s";
inline constexpr const char* CannotReadFile = "Cannot read file %s";
inline constexpr const char* CannotWriteFile = "Cannot write file %s";
inline constexpr const char* PartlyCoded =
    "%s is partly coded: the first %lld of %lld bytes were coded before the failure.";
} // namespace messages

} // namespace quorvath
