#include "cli/coding_command.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/algorithm_names.h"
#include "cli/failure.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/new_file.h"
#include "crypto/protection/stream.h"

namespace quorvath::cli {

namespace {

struct PlannedFile {
    std::string Source;
    std::string Dest; // as the library gets it: "" for in place
    bool InPlace = false;
    dev_t Device = 0; // the source's identity: a file named twice is coded once
    ino_t Inode = 0;
};

bool Exists(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0;
}

void ReportTaken(Console& Io, const PlannedFile& File) {
    ReportFailure(Io.Err, File.Dest,
                  "exists; not replaced without --force (" + ShownName(File.Source) +
                      " was not coded)");
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 &&
           First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

// The checks that can be made before the pass phrase is asked, so that a
// mistake costs no typing: the source opens as the coding will open it, the
// destination's folder takes new files, an existing destination is only
// replaced when asked to.
std::optional<PlannedFile> Plan(const CodingOptions& Options, const std::string& Source,
                                Console& Io) {
    PlannedFile File{Source, {}, Options.InPlace};
    if (!Options.InPlace) {
        if (!Options.Output.empty()) {
            File.Dest = Options.Output;
        } else if (Options.Encrypt) {
            File.Dest = AddSuffix(Source, Options.Suffix);
        } else if (auto Plain = RemoveSuffix(Source, Options.Suffix)) {
            File.Dest = *Plain;
        } else {
            ReportFailure(Io.Err, Source,
                          "the name does not carry \"" + Options.Suffix +
                              "\" before its extension or at its end; give -o PATH or --in-place");
            return std::nullopt;
        }
        // Another name of the source itself (a link, "./x" for "x") is coded
        // in place: the library decides so too.
        File.InPlace = SameFile(Source, File.Dest);
    }
    try {
        // A pipe or device would block the probe or code nothing: only
        // regular files (and the library's own message for a folder).
        struct stat Info {};
        if (::stat(Source.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode) && !S_ISDIR(Info.st_mode))
            throw Failure(FormatMessage(messages::CannotOpenFile, ShownName(Source).c_str()) +
                          ": not a regular file");
        File.Device = Info.st_dev;
        File.Inode = Info.st_ino;
        const TFileStream Probe(Source, File.InPlace ? TFileStream::OpenMode::ReadWrite
                                                     : TFileStream::OpenMode::ReadOnly);
    } catch (const std::exception& Error) {
        ReportException(Io.Err, Source, Error);
        return std::nullopt;
    }
    if (File.InPlace) {
        File.Dest.clear();
        return File;
    }
    if (!Options.Force && Exists(File.Dest)) {
        ReportTaken(Io, File);
        return std::nullopt;
    }
    const std::filesystem::path DestPath(File.Dest);
    const std::string Folder = DestPath.has_parent_path() ? DestPath.parent_path().string() : ".";
    if (::access(Folder.c_str(), W_OK | X_OK) != 0) {
        ReportFailure(Io.Err, Source,
                      FormatMessage(messages::CannotCreateFile, ShownName(File.Dest).c_str()) +
                          ": " + SystemReason(errno));
        return std::nullopt;
    }
    return File;
}

} // namespace

int RunCoding(const CodingOptions& Options, Console& Io) {
    // Every usage error comes before any file is looked at.
    const TCipherClass& Cipher =
        Options.Cipher.empty() ? FallbackCipherClass() : CipherByName(Options.Cipher, "--cipher");
    const TCipherMode Mode = Options.Mode.empty() ? cmCTS : ModeByName(Options.Mode);
    const THashClass* KeyHash =
        Options.KeyHash.empty() ? nullptr : &HashByName(Options.KeyHash, "--key-hash");
    if (Options.InPlace && !Options.Output.empty())
        throw UsageError("--output", "give -o or --in-place, not both");
    if (!Options.Output.empty() && Options.Files.size() != 1)
        throw UsageError("--output", "-o names the destination of one FILE only");
    if (Options.Suffix.empty()) throw UsageError("--suffix", "the suffix must not be empty");
    PassPhraseSource PassPhrases(Options.PassPhrase);

    int Status = ExitSuccess;
    std::vector<PlannedFile> Files;
    for (const std::string& Source : Options.Files) {
        auto File = Plan(Options, Source, Io);
        if (!File) {
            Status = ExitFailure;
            continue;
        }
        const bool Again = std::any_of(Files.begin(), Files.end(), [&](const PlannedFile& Other) {
            return Other.Device == File->Device && Other.Inode == File->Inode;
        });
        if (!Again) Files.push_back(std::move(*File));
    }
    if (Files.empty()) return Status;

    TSecret Shared;
    if (!PassPhrases.PerFile()) {
        try {
            Shared = PassPhrases.Obtain({}, Options.Encrypt);
        } catch (const std::exception& Error) {
            ReportException(Io.Err, "pass phrase", Error);
            return ExitFailure;
        }
    }

    THashManager KeyHashManager; // outlives Manager, which refers to it
    TCipherManager Manager;
    Manager.SetActiveCipherClass(&Cipher);
    Manager.SetMode(Mode);
    if (KeyHash) {
        KeyHashManager.SetActiveHashClass(KeyHash);
        Manager.SetHashManager(&KeyHashManager);
    }

    ProgressDisplay Progress(Io.Err, Io.ErrIsTerminal && !Options.Quiet);
    const InterruptCatcher Interrupts;
    const char* const Done = Options.Encrypt ? "encrypted " : "decrypted ";
    for (size_t I = 0; I < Files.size(); ++I) {
        const PlannedFile& File = Files[I];
        if (InterruptCatcher::Caught()) {
            ReportFailure(Io.Err, "interrupted",
                          std::to_string(Files.size() - I) + " file(s) left as they were");
            return ExitFailure;
        }
        // Checked again: an earlier file of this run may have written it.
        if (!Options.Force && !File.InPlace && Exists(File.Dest)) {
            ReportTaken(Io, File);
            Status = ExitFailure;
            continue;
        }
        try {
            TSecret Own;
            if (PassPhrases.PerFile()) Own = PassPhrases.Obtain(File.Source, Options.Encrypt);
            const TSecret& PassPhrase = PassPhrases.PerFile() ? Own : Shared;

            Manager.OnProgress.Routine = [&](TProtection&, int64_t Current, int64_t Maximal) {
                // A new destination is abandoned at once (the library removes
                // its temporary file); a file coded in place is finished.
                if (Maximal != 0 && !File.InPlace && InterruptCatcher::Caught())
                    throw Failure("interrupted; nothing was written");
                Progress.Report(File.Source, Current, Maximal);
            };
            Manager.InitKey(PassPhrase.View());
            if (Options.Encrypt)
                Manager.EncryptFile(File.Source, File.Dest, Options.Force);
            else
                Manager.DecryptFile(File.Source, File.Dest, Options.Force);
            Progress.Clear();
            if (!Options.Quiet) {
                Io.Out << Done << ShownName(File.Source);
                if (File.InPlace)
                    Io.Out << " in place\n";
                else
                    Io.Out << " -> " << ShownName(File.Dest) << '\n';
                Io.Out.flush();
            }
        } catch (const EFileExists&) {
            // Another process took the name while this file was coded.
            Progress.Clear();
            ReportTaken(Io, File);
            Status = ExitFailure;
        } catch (const std::exception& Error) {
            Progress.Clear();
            ReportException(Io.Err, File.Source, Error);
            Status = ExitFailure;
        }
    }
    Manager.OnProgress = {};
    return Status;
}

} // namespace quorvath::cli
