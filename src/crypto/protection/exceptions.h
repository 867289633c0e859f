// The exception classes of the crypto library. Each carries a formatted
// English message; callers show it as it stands.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quorvath {

// What a failure left of a file coded in place: its first Coded of Size
// bytes coded, and whether a journal lets the work be finished or undone.
struct TPartlyCoded {
    std::string File;
    int64_t Coded = 0;
    int64_t Size = 0;
    bool Journaled = false;
};

// Common base of every exception the library raises. A failure that left a
// file partly coded says so (PartlyCoded), in its message too.
class Exception : public std::exception {
  public:
    explicit Exception(std::string Message) : Message(std::move(Message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    // Records what the failure left of a file coded in place, and adds it to
    // the message.
    void TellPartlyCoded(TPartlyCoded Part);

    std::string Message;
    std::optional<TPartlyCoded> PartlyCoded;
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

// A coding to a new file stopped at its caller's request; nothing was
// written.
class ECancelled : public EFileError {
  public:
    using EFileError::EFileError;
};

// Another coder (another window, another process) holds the file.
class EFileBusy : public EFileError {
  public:
    using EFileError::EFileError;
};

// A decryption refused by the check of its content before anything was
// written: the pass phrase looks wrong, or the file not encrypted.
class EContentRefused : public EFileError {
  public:
    using EFileError::EFileError;
};

// FailureCode values of ECipherException.
inline constexpr int32_t errKeySize = 2;
inline constexpr int32_t errNotInitialized = 3;

// printf-style formatting of the message texts below.
std::string FormatMessage(const char* Format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void RaiseCipherError(int32_t Code, const std::string& Message);

// A file name as messages show it: control characters escaped (\n, \t,
// \x1b ...), so that a name can neither break a message's line nor steer a
// terminal.
std::string ShownName(std::string_view Name);

// The system's text for an errno value ("No such file or directory").
std::string SystemReason(int ErrorNumber);

// EFileError "MESSAGE: reason", MESSAGE being Message (one of the texts
// below with one %s) for the shown Name, reason the system's text for Error.
[[noreturn]] void RaiseFileError(const char* Message, std::string_view Name, int Error);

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
inline constexpr const char* BeingCoded = "%s is being coded by another process";
inline constexpr const char* PartlyCoded =
    "%s is partly coded: the first %lld of %lld bytes were coded before the failure.";
inline constexpr const char* FinishOrUndo =
    "Coding it in place again the same way finishes the work; coding it the other way undoes it.";
inline constexpr const char* ChangedWhileCoded =
    "%s changed while it was coded (its size or modification time is not what it was)";
inline constexpr const char* NothingWritten = "nothing was written";
inline constexpr const char* Interrupted = "interrupted; nothing was written";
inline constexpr const char* HoldsMoreThanItsSize =
    "%s holds more than the %lld bytes its size says (a file the system makes as it is read?); "
    "nothing was written.";
inline constexpr const char* HasInterruptedCoding =
    "%s has an interrupted coding in place: finish or undo it first by coding it in place "
    "with the settings it was begun with";
inline constexpr const char* ChangedSinceInterrupted =
    "%s is not the file whose coding in place was interrupted: it is shorter than it was "
    "(the record of that coding is %s)";
inline constexpr const char* GrewSinceInterrupted =
    "%s grew by %lld bytes since its coding in place was interrupted; finishing the work would "
    "leave those bytes as they are, so nothing was written. Coding it the other way undoes the "
    "work and keeps them";
inline constexpr const char* ReplacedWhileCoded =
    "%s was replaced by another file while it was coded in place: the coded file is no longer "
    "under that name";
inline constexpr const char* JournalLeft =
    "%s is coded, but its journal could not be removed (%s); the next coding of the file removes "
    "it";
inline constexpr const char* OtherSettings =
    "%s was being coded in place with %s in %s, key hash %s: code it with the same settings "
    "to finish or undo that work";
inline constexpr const char* JournalNotTrusted =
    "%s: its journal %s is not trusted (%s); nothing was written. Once you know where the "
    "journal came from, remove it to code the file afresh";
inline constexpr const char* JournalDamaged =
    "%s: its journal %s is damaged (%s); nothing was written. The journal is the only record of "
    "how far the coding in place of the file went: removing it leaves the file as it is now, "
    "possibly partly coded";
inline constexpr const char* NotThisFile =
    "%s does not hold what its journal %s records (%s); nothing was written. If the file was "
    "restored or replaced since its coding in place was interrupted, the journal belongs to the "
    "old file: remove it to code this one afresh";
inline constexpr const char* OtherPassPhrase =
    "%s was being coded in place under another pass phrase: give that one to finish or undo "
    "the work";
} // namespace messages

} // namespace quorvath
