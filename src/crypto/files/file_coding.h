// Coding whole files: the options of ProcessFile beyond its three arguments,
// the one rule of when a coding is in place, and the entry of the file
// layer that TProtection::ProcessFile calls. Coding to a new name is in
// new_file_coding.cpp, in place in in_place_coding.h, small files in
// groups in file_group.h.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "crypto/files/journal_record.h"
#include "crypto/protection/protection.h"

namespace quorvath {

class TFileGroup;
class TFileStream;

// Encodes the windows of small files later than they were read, several
// side by side: a group of small files (see file_group.h) hands it the
// windows still plain when it is flushed. Each window is coded as a coding
// of its own from its start (CodeChunk over its pieces after BeginCoding),
// under the key the encoder was made with, whatever its maker holds since.
// Used by one thread at a time.
class TLaterEncoder {
  public:
    struct TWindow {
        uint8_t* Bytes;
        int64_t Size;
    };
    virtual ~TLaterEncoder() = default;
    virtual void Encode(std::vector<TWindow>& Windows) = 0;
};

// What a coder tells the file driver so that its in-place coding keeps a
// journal: its identity, and how to check a key against a journal's salt.
struct TJournalSettings {
    std::string Cipher;
    std::string Mode;
    std::string KeyHash;
    TKeySalt NewSalt{}; // the salt of a journal begun now
    // The check is slow: it may still be in the making when handed over, so
    // that a group of small files waits for it only when it writes its record.
    std::function<std::shared_future<TKeyCheck>(const TKeySalt& Salt)> KeyCheck;
};

struct TFileCoding {
    // Without it, a destination that exists when the new file is put in
    // place is left alone and EFileExists thrown.
    bool ReplaceExisting = true;
    // The caller looked the destination up a moment ago and found nothing
    // there (so it is no name of the source either). Without
    // ReplaceExisting it is not looked up again: a name made there since is
    // refused when the new file is put in place, as it would be found taken.
    bool DestMissing = false;
    // Without it, in-place coding keeps no journal, and refuses a file that
    // has one (its interrupted coding must be finished or undone first).
    const TJournalSettings* Journal = nullptr;
    // With it, a small file is coded in memory and waits in the group to be
    // put on the disk with the others (see file_group.h); a large one is
    // coded at once, the group flushed first.
    TFileGroup* Group = nullptr;
    // Told what the caller should know of a coding that succeeded all the
    // same (a journal that could not be removed): a sentence naming the file.
    std::function<void(const std::string& Notice)> Notice{};
    // With it, a decryption is judged before anything of it is written: told
    // the file's name, the start of its input (the first window of
    // InPlaceWindowSize bytes, or the whole file when it is smaller) and the
    // same bytes decoded. It throws (EContentRefused) to refuse the file.
    std::function<void(const std::string& File, std::string_view Coded, std::string_view Decoded)>
        JudgeDecoding{};
    // A stop token: once the flag it points to is raised (a signal handler
    // may raise it), a coding to a new file is abandoned at its next window
    // (ECancelled, nothing written); a file coded in place is finished.
    const std::atomic<bool>* Stop = nullptr;
    // With it, an encoding hands each window (or the part of one not coded
    // yet) to it whole instead of coding it piece by piece through the
    // coder: it codes the bytes in place as the coder's CodeChunk calls
    // would, the coder's chaining register moving on as theirs would (side
    // by side with other files' windows, see TSideBySide).
    std::function<void(uint8_t* Bytes, int64_t Size)> EncodeWindow{};
    // With it, a small file encoded in a group waits there plain and is
    // encoded with the group's other files when the group is flushed: one
    // chain leaves most of a processor idle, many fill it.
    std::shared_ptr<TLaterEncoder> EncodeLater{};
};

// Codes the Size bytes at Bytes in place, the bytes [At, At + Size) of a
// coding of Total bytes: an encoding through Options.EncodeWindow when it is
// given, anything else piece by piece through Coder; reports the progress.
void CodeWindow(TProtection& Coder, uint8_t* Bytes, int64_t Size, TAction Action,
                const TFileCoding& Options, int64_t At, int64_t Total);

// Whether two statuses are of one file: "same file" is a question of
// identity, not of names.
inline bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// What Dest is to a coding of a file. The coding is in place when Dest is
// blank or names the source itself under another name (a hard or symbolic
// link, "./x" for "x"), which is never created afresh over it.
struct TDestination {
    bool InPlace = false;
    // Dest names something other than the source: a file, a folder, or a
    // symbolic link, even one that leads nowhere yet.
    bool Taken = false;
    // When Taken and the name leads somewhere: the status of what it leads to.
    bool HasStatus = false;
    struct stat Status {};
};
// Dest looked up once, beside the source with status SourceInfo.
TDestination LookUpDestination(const struct stat& SourceInfo, const std::string& Dest);
// The same, with the source looked up by its name; a source that cannot be
// looked up is never in place (opening it will say why).
TDestination LookUpDestination(const std::string& Source, const std::string& Dest);

// ProcessFile's work: a read-only pass (actCalculate), in place, or to a new
// file, by Coder.
void CodeFile(TProtection& Coder, const std::string& Source, const std::string& Dest,
              TAction Action, const TFileCoding& Options);
// Coding Source to a new file Dest (Destination: what Dest is now).
void CodeToNewFile(TProtection& Coder, const std::string& Source, const std::string& Dest,
                   const TDestination& Destination, TAction Action, const TFileCoding& Options);

// What coding from or to another file than the source checks, defined with
// CodeToNewFile. Coding from a file whose coding in place was interrupted
// would code a mix of coded and plain bytes: throws EFileError.
void RefuseInterruptedCoding(const struct stat& Info, const std::string& Name);
// An existing destination (status Existing), refused before any work if it
// cannot be replaced, and held against other coders until it is.
std::unique_ptr<TFileStream> HoldDestination(const std::string& Dest, const struct stat& Existing);

} // namespace quorvath
