#include "cli/coding_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/algorithm_names.h"
#include "cli/command.h"
#include "cli/failure.h"
#include "cli/interrupt.h"
#include "cli/parallel_files.h"
#include "cli/progress.h"
#include "content_check/content_check.h"
#include "crypto/files/file_coding.h"
#include "crypto/files/file_io.h"
#include "crypto/files/new_file.h"
#include "crypto/files/path_parts.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/coding_group.h"
#include "crypto/managers/file_meetings.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/managers/side_by_side.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"

namespace quorvath::cli {

namespace {

struct PlannedFile {
    std::string Source;
    std::string Dest; // as the library gets it: "" for in place
    bool InPlace = false;
    bool DestMissing = false; // nothing was there when it was planned
    int64_t Size = 0;
    // The source's identity (a file named twice is coded once), what the
    // destination leads to: for the meetings.
    TFileMeetings::TLookedUp LookedUp;
    // Reads or writes a name that an earlier file of the run writes or
    // reads, so it is coded only once they are done, as one after another.
    bool AfterEarlier = false;
};

bool Exists(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0;
}

// Dest exists and --force was not given; Source is shown as it stands.
void ReportTaken(std::ostream& Err, const std::string& Dest, const std::string& Source) {
    ReportFailure(Err, Dest, "exists; not replaced without --force (" + Source + " was not coded)");
}

void ReportTaken(std::ostream& Err, const PlannedFile& File) {
    ReportTaken(Err, File.Dest, ShownName(File.Source));
}

// The checks that can be made before the pass phrase is asked, so that a
// mistake costs no typing: the source opens as the coding will open it, the
// destination's folder takes new files, an existing destination is only
// replaced when asked to. Folders remembers the folders found writable:
// most files of a run share one.
bool Plan(const CodingOptions& Options, const std::string& Source, PlannedFile& File,
          std::unordered_set<std::string>& Folders, std::ostream& Err) {
    File.Source = Source;
    File.InPlace = Options.InPlace;
    if (!Options.InPlace) {
        if (!Options.Output.empty()) {
            File.Dest = Options.Output;
        } else if (Options.Encrypt) {
            File.Dest = AddSuffix(Source, Options.Suffix);
        } else if (auto Plain = RemoveSuffix(Source, Options.Suffix)) {
            File.Dest = *Plain;
        } else {
            ReportFailure(Err, Source,
                          "the name does not carry \"" + Options.Suffix +
                              "\" before its extension or at its end; give -o PATH or --in-place");
            return false;
        }
    }
    bool DestExists = false;
    try {
        // A pipe or device would block the coding or code nothing: only
        // regular files. The file must open as the coding will open it; the
        // messages are those opening it would give.
        TDestination Destination;
        const std::optional<TFileMeetings::TLookedUp> Known =
            TFileMeetings::LookUp(Source, File.Dest, &Destination);
        if (!Known) RaiseFileError(messages::CannotOpenFile, Source, errno);
        const struct stat& Info = Known->Source;
        if (S_ISDIR(Info.st_mode)) RaiseFileError(messages::CannotOpenFile, Source, EISDIR);
        if (!S_ISREG(Info.st_mode))
            throw Failure(FormatMessage(messages::CannotOpenFile, ShownName(Source).c_str()) +
                          ": not a regular file");
        File.LookedUp = *Known;
        File.Size = Info.st_size;
        // Another name of the source itself (a link, "./x" for "x") is coded
        // in place: the library decides so too.
        if (!File.InPlace) {
            File.InPlace = Destination.InPlace;
            DestExists = Destination.Taken;
        }
        if (::faccessat(AT_FDCWD, Source.c_str(), File.InPlace ? R_OK | W_OK : R_OK, AT_EACCESS) !=
            0)
            RaiseFileError(messages::CannotOpenFile, Source, errno);
    } catch (const std::exception& Error) {
        ReportException(Err, Source, Error);
        return false;
    }
    if (File.InPlace) {
        File.Dest.clear();
        return true;
    }
    if (!Options.Force && DestExists) {
        ReportTaken(Err, File);
        return false;
    }
    File.DestMissing = !DestExists;
    const std::string Folder = FolderOf(File.Dest);
    if (!Folders.count(Folder)) {
        if (::access(Folder.c_str(), W_OK | X_OK) != 0) {
            ReportFailure(Err, Source,
                          FormatMessage(messages::CannotCreateFile, ShownName(File.Dest).c_str()) +
                              ": " + SystemReason(errno));
            return false;
        }
        Folders.insert(Folder);
    }
    return true;
}

// The plans of Sources, Jobs at a time (most of a plan is looking files up),
// the failures reported in the order of the sources; a file named twice
// is planned once.
std::vector<PlannedFile> PlanAll(const CodingOptions& Options,
                                 const std::vector<std::string>& Sources, unsigned Jobs,
                                 Console& Io, int& Status) {
    // Planned in place, then the failed and the twice named left out.
    std::vector<PlannedFile> Files(Sources.size());
    std::vector<char> Planned(Sources.size());
    std::vector<std::string> Failures(Sources.size()); // their reports
    // Each thread plans stretches of the sources in turn, as it gets to
    // them (the helpers begin later than the caller, and files take
    // unequal times), with folders and a stream for reports of its own (a
    // stream is dear to make, and most files have nothing to report).
    constexpr size_t Stretch = 64;
    std::atomic<size_t> NextStretch{0};
    const auto PlanStretches = [&] {
        std::unordered_set<std::string> Folders;
        std::ostringstream Err;
        for (size_t From; (From = NextStretch.fetch_add(Stretch)) < Sources.size();)
            for (size_t I = From; I < std::min(Sources.size(), From + Stretch); ++I) {
                Planned[I] = Plan(Options, Sources[I], Files[I], Folders, Err);
                if (Err.tellp() == 0) continue;
                Failures[I] = Err.str();
                Err.str({});
            }
    };
    const size_t Threads = std::clamp<size_t>(Sources.size() / Stretch, 1, std::max(Jobs, 1u));
    std::vector<std::thread> Helpers;
    for (size_t T = 1; T < Threads; ++T)
        Helpers.push_back(StartThread(PlanStretches));
    PlanStretches();
    for (std::thread& Helper : Helpers)
        Helper.join();

    const auto Hash = [](const std::pair<dev_t, ino_t>& Id) {
        return std::hash<uint64_t>()(uint64_t(Id.first) * 0x9E3779B97F4A7C15ull ^ Id.second);
    };
    std::unordered_set<std::pair<dev_t, ino_t>, decltype(Hash)> Identities(Files.size(), Hash);
    size_t Kept = 0;
    for (size_t I = 0; I < Files.size(); ++I) {
        if (!Failures[I].empty()) Io.Err << Failures[I];
        if (!Planned[I]) {
            Status = ExitFailure;
            continue;
        }
        const struct stat& Source = Files[I].LookedUp.Source;
        if (!Identities.emplace(Source.st_dev, Source.st_ino).second) continue;
        if (Kept != I) Files[Kept] = std::move(Files[I]);
        ++Kept;
    }
    Files.resize(Kept);
    Io.Err.flush();
    return Files;
}

// Marks the files that meet an earlier one (see file_meetings.h): coded
// after the files before them, they come out as a run of one file after
// another leaves them.
void MarkMeetings(std::vector<PlannedFile>& Files) {
    // A file coded in place reads and writes itself alone, and one named
    // twice was planned once: files all coded in place meet none other.
    if (std::all_of(Files.begin(), Files.end(),
                    [](const PlannedFile& File) { return File.InPlace; }))
        return;
    TFileMeetings Meetings;
    for (PlannedFile& File : Files) // with what the plan found, not looked up again
        File.AfterEarlier =
            Meetings.Join(File.Source, File.InPlace ? std::string() : File.Dest, &File.LookedUp);
}

// What a file's report says once it is done. Notice: what the library told
// of a file coded all the same, written on stderr even with -q.
ParallelFiles::Report Outcome(const PlannedFile& File, const std::exception_ptr& Failed,
                              const char* Verb, bool Quiet, Console& Io, int& Status,
                              std::string Notice) {
    if (!Failed) {
        if (Quiet && Notice.empty()) return nullptr;
        return [&Io, &File, Verb, Quiet, Notice = std::move(Notice)] {
            if (!Quiet) {
                Io.Out << Verb << ' ' << ShownName(File.Source);
                if (File.InPlace)
                    Io.Out << " in place\n";
                else
                    Io.Out << " -> " << ShownName(File.Dest) << '\n';
                Io.Out.flush();
            }
            if (!Notice.empty()) ReportFailure(Io.Err, File.Source, Notice);
        };
    }
    std::string Cause;
    bool Taken = false;
    try {
        std::rethrow_exception(Failed);
    } catch (const EFileExists&) {
        Taken = true; // another process took the name while this file was coded
    } catch (const std::exception& Error) {
        Cause = Error.what();
    } catch (...) {
        Cause = "failed";
    }
    return [&Io, &File, &Status, Taken, Cause = std::move(Cause)] {
        if (Taken)
            ReportTaken(Io.Err, File);
        else
            ReportFailure(Io.Err, File.Source, Cause);
        Status = ExitFailure;
    };
}

// A manager codes as the options say. An interrupt abandons a new
// destination at once (the library removes its temporary file); a file
// coded in place is finished.
void SetUp(TCipherManager& Manager, THashManager& KeyHashManager, const CodingOptions& Options,
           const TCipherClass& Cipher, TCipherMode Mode, const THashClass* KeyHash) {
    Manager.SetActiveCipherClass(&Cipher);
    Manager.SetMode(Mode);
    if (KeyHash) {
        KeyHashManager.SetActiveHashClass(KeyHash);
        Manager.SetHashManager(&KeyHashManager);
    }
    Manager.Stop = &InterruptCatcher::Flag();
    if (!Options.Encrypt && !Options.NoCheck) Manager.JudgeDecoding = RefuseWrongDecoding;
}

// What a file's line says was done to it.
const char* Verb(const CodingOptions& Options) {
    return Options.Rekey ? "rekeyed" : Options.Encrypt ? "encrypted" : "decrypted";
}

constexpr const char* kStandardStream = "-";
constexpr const char* kStandardInput = "standard input";
constexpr const char* kStandardOutput = "standard output";

// "-" as the FILE (standard input) or as -o (standard output): one stream
// coded from its start to its end in fixed memory, its length known only
// there. The pass phrase then comes from a file, another descriptor or the
// terminal, never from the data; standard output carries the data only.
int RunStreamCoding(const CodingOptions& Options, const TCipherClass& Cipher, TCipherMode Mode,
                    const THashClass* KeyHash, Console& Io) {
    const bool FromInput = Options.Files.front() == kStandardStream;
    const bool ToOutput =
        FromInput ? Options.Output.empty() || Options.Output == kStandardStream : true;
    if (Options.InPlace) throw UsageError("--in-place", "a stream is not coded in place");
    if (FromInput && Options.PassPhrase.Fd == STDIN_FILENO)
        throw UsageError("--passphrase-fd",
                         "standard input carries the data; give the pass phrase on another "
                         "descriptor or in a file");
    if (ToOutput && Options.Encrypt && ::isatty(STDOUT_FILENO) == 1)
        throw UsageError("--output", "encrypted bytes are not written to a terminal; redirect "
                                     "standard output or give -o PATH");
    const TStreamEnd Source = FromInput ? TStreamEnd{STDIN_FILENO, {}, kStandardInput}
                                        : TStreamEnd{-1, Options.Files.front(), {}};
    const TStreamEnd Dest = ToOutput ? TStreamEnd{STDOUT_FILENO, {}, kStandardOutput}
                                     : TStreamEnd{-1, Options.Output, {}};
    const std::string SourceName = FromInput ? kStandardInput : ShownName(Source.Path);
    // What can be found out before the pass phrase is asked.
    try {
        if (!FromInput && ::access(Source.Path.c_str(), R_OK) != 0)
            RaiseFileError(messages::CannotOpenFile, Source.Path, errno);
    } catch (const std::exception& Error) {
        ReportException(Io.Err, Source.Path, Error);
        return ExitFailure;
    }
    if (!ToOutput && !Options.Force && Exists(Dest.Path)) {
        ReportTaken(Io.Err, Dest.Path, SourceName);
        return ExitFailure;
    }

    PassPhraseSource PassPhrases(Options.PassPhrase);
    THashManager KeyHashManager;
    TCipherManager Manager;
    SetUp(Manager, KeyHashManager, Options, Cipher, Mode, KeyHash);
    try {
        const TSecret PassPhrase = PassPhrases.Obtain({}, Options.Encrypt);
        Manager.InitKey(PassPhrase.View());
    } catch (const std::exception& Error) {
        ReportException(Io.Err, "pass phrase", Error);
        return ExitFailure;
    }
    // A reader that goes away is a failure of the write, told as such,
    // rather than a silent end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const InterruptCatcher Interrupts;
    try {
        Io.Out.flush();
        Manager.CodeStream(Source, Dest, Options.Encrypt ? actEncode : actDecode, Options.Force);
    } catch (const EFileExists&) {
        ReportTaken(Io.Err, Dest.Path, SourceName);
        return ExitFailure;
    } catch (const std::exception& Error) {
        ReportException(Io.Err, FromInput ? kStandardInput : Source.Path, Error);
        return ExitFailure;
    }
    if (!ToOutput && !Options.Quiet)
        Io.Out << Verb(Options) << ' ' << SourceName << " -> " << ShownName(Dest.Path) << '\n';
    return ExitSuccess;
}

// When a worker puts its group on the disk before the end (see
// CodingRun::Work). On a disk every flush waits for its syncs: a group holds
// a worker's whole share of the files, so that a run makes few flushes, and
// no fewer than are still to be taken, so that the groups shrink toward the
// end and the workers, sharing out the last files, finish their flushes
// together rather than one flushing a large group alone while the others,
// done, wait for it. On file systems in memory a flush costs only its work:
// groups of a fixed small size keep their bytes in the processor's caches,
// and each reuses the memory of the one before rather than touching new
// pages.
struct EarlyFlush {
    size_t Least;  // the fewest files a group holds when flushed early
    bool UpToLeft; // and no fewer than are still to be taken
    static constexpr size_t GroupInMemory = 128; // files

    bool Due(size_t Held, size_t Left) const {
        if (!UpToLeft) return Held >= Least;
        // The last few files go with the rest at the end.
        return Held >= std::max(Least, Left) && Left >= Least / 4;
    }
};

EarlyFlush EarlyFlushOf(const std::vector<PlannedFile>& Files, unsigned Workers) {
    std::map<dev_t, bool> InMemory; // by file system
    for (const PlannedFile& File : Files) {
        const auto [At, New] = InMemory.try_emplace(File.LookedUp.Source.st_dev);
        if (New) At->second = file_io::InMemory(File.Source);
        if (!At->second) return {(Files.size() + Workers - 1) / Workers, true};
    }
    return {EarlyFlush::GroupInMemory, false};
}

struct CodingRun {
    const CodingOptions& Options;
    const std::vector<PlannedFile>& Files;
    const TCipherClass& Cipher;
    TCipherMode Mode;
    const THashClass* KeyHash;
    PassPhraseSource& PassPhrases;
    const TSecret& Shared;    // the pass phrase of every file, unless per file
    const TSecret& NewShared; // rekey: the new pass phrase of every file
    Console& Io;
    int& Status;             // changed by the reports only, on the calling thread
    TSideBySide* SideBySide; // encryption: the windows of every worker meet there
    EarlyFlush Flushing;     // when a group is put on the disk before the end

    // One worker: its own managers and group, the files it takes from the
    // shared queue.
    void Work(ParallelFiles& Queue) const {
        THashManager KeyHashManager; // outlives Manager, which refers to it
        TCipherManager Manager;
        SetUp(Manager, KeyHashManager, Options, Cipher, Mode, KeyHash);
        Manager.SideBySide = SideBySide;
        const TSideBySide::TMember Member(SideBySide);
        // rekey: the manager of the new key.
        THashManager NewKeyHashManager;
        TCipherManager NewManager;
        // One pass phrase for every file: its key schedule is made once and
        // serves every file this worker codes. Where it cannot be made,
        // every file fails with the reason.
        std::string KeyFailure;
        try {
            if (!PassPhrases.PerFile()) Manager.InitKey(Shared.View());
            if (Options.Rekey) {
                SetUp(NewManager, NewKeyHashManager, Options, Cipher, Mode, KeyHash);
                NewManager.InitKey(NewShared.View());
            }
        } catch (const std::exception& Error) {
            KeyFailure = Error.what();
        }
        int64_t Reached = 0;
        Manager.OnProgress.Routine = [&](TProtection&, int64_t Current, int64_t Maximal) {
            if (Maximal == 0) {
                Reached = 0;
                return;
            }
            if (Current == 0) Queue.NoteBegun();
            const int64_t Coded = Current >= Reached ? Current - Reached : Current;
            Reached = Current;
            if (Coded > 0) Queue.AddProgress(Coded);
        };
        // What the library told of the file being coded, for its report.
        std::string Notice;
        Manager.OnNotice = [&Notice](const std::string& Text) { Notice = Text; };
        TCodingGroup Group(Manager);
        const TAction Action = Options.Encrypt ? actEncode : actDecode;
        while (const std::optional<size_t> Next = Queue.Take()) {
            const size_t Index = *Next;
            // A worker puts its group on the disk early, beside the others'
            // coding; the files still to be taken count this one.
            if (Flushing.Due(Group.Size(), Files.size() - Index)) Group.Flush();
            const PlannedFile& File = Files[Index];
            if (File.AfterEarlier) {
                Group.Flush();
                Queue.WaitForReportsBefore(Index);
                // Checked again: an earlier file of this run may have written it.
                if (!Options.Force && !File.InPlace && Exists(File.Dest)) {
                    Queue.Finish(Index, [this, &File] {
                        ReportTaken(Io.Err, File);
                        Status = ExitFailure;
                    });
                    continue;
                }
            }
            try {
                if (!KeyFailure.empty()) throw Failure(KeyFailure);
                if (PassPhrases.PerFile())
                    Manager.InitKey(PassPhrases.Obtain(File.Source, Options.Encrypt).View());
            } catch (const std::exception& Error) {
                Queue.Finish(Index, [this, &File, Cause = std::string(Error.what())] {
                    ReportFailure(Io.Err, File.Source, Cause);
                    Status = ExitFailure;
                });
                continue;
            }
            auto Done = [&, Index](const std::exception_ptr& Failed) {
                Queue.Finish(Index, Outcome(Files[Index], Failed, Verb(Options), Options.Quiet, Io,
                                            Status, std::exchange(Notice, {})));
            };
            if (Options.Rekey)
                Group.AddRekey(File.Source, NewManager, std::move(Done));
            else
                Group.Add(File.Source, File.Dest, Action, Options.Force, std::move(Done),
                          File.DestMissing);
            // The next pass phrase is asked after this file's line.
            if (PassPhrases.PerFile()) Group.Flush();
        }
        Group.Flush();
    }
};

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
    const bool Streamed = std::find(Options.Files.begin(), Options.Files.end(), kStandardStream) !=
                          Options.Files.end();
    if (Streamed && Options.Rekey)
        throw UsageError("FILE", "rekey changes files in place; \"-\" is no file");
    if (Streamed && Options.Files.size() != 1)
        throw UsageError("FILE", "\"-\" (standard input) is coded alone: give it as the only FILE");
    if (Streamed || Options.Output == kStandardStream)
        return RunStreamCoding(Options, Cipher, Mode, KeyHash, Io);
    if (Options.Tree.Recursive && !Options.Output.empty())
        throw UsageError("--output", "-o names the destination of one file; with -r the files "
                                     "get their names by the suffix, or are coded --in-place");
    const unsigned Jobs = JobsOf(Options.Jobs);
    PassPhraseSource PassPhrases(Options.PassPhrase);
    std::optional<PassPhraseSource> NewPassPhrases;
    if (Options.Rekey) NewPassPhrases.emplace(Options.NewPassPhrase);

    int Status = ExitSuccess;
    // Named by the suffix, a tree's files are those that become other names:
    // encrypt passes over the names that carry it already, decrypt takes
    // only those.
    const bool BySuffix = !Options.InPlace && Options.Output.empty();
    const std::vector<std::string> Sources = FilesOf(
        Options.Files, Options.Tree,
        [&](const std::string& Found) {
            return !BySuffix || RemoveSuffix(Found, Options.Suffix).has_value() != Options.Encrypt;
        },
        Io, Status);
    std::vector<PlannedFile> Files = PlanAll(Options, Sources, Jobs, Io, Status);
    if (Files.empty()) return Status;
    MarkMeetings(Files);

    TSecret Shared, NewShared;
    if (!PassPhrases.PerFile()) {
        try {
            Shared = PassPhrases.Obtain({}, Options.Encrypt);
            if (Options.Rekey) {
                NewShared = NewPassPhrases->Obtain({}, true);
                if (NewShared == Shared) throw Failure("the new pass phrase is the current one");
            }
        } catch (const std::exception& Error) {
            ReportException(Io.Err, "pass phrase", Error);
            return ExitFailure;
        }
    }

    // Large files encrypted under one pass phrase are worked on Lanes at a
    // time per job: their windows are encoded side by side (one chain leaves
    // most of a processor idle), while the other workers read and write.
    unsigned Lanes = 1;
    if (Options.Encrypt && !Options.Rekey && !PassPhrases.PerFile()) {
        const auto Large = static_cast<size_t>(
            std::count_if(Files.begin(), Files.end(), [](const PlannedFile& File) {
                return File.Size > TFileGroup::SmallFile;
            }));
        if (Large >= size_t{2} * Jobs)
            Lanes =
                static_cast<unsigned>(std::min(Large / Jobs, NewCipher(Cipher)->SideBySideLanes()));
    }
    TSideBySide SideBySide(Jobs, Lanes);
    const unsigned Workers = PassPhrases.PerFile() ? 1 : Jobs * Lanes;
    TFileGroup::MakeRoomFor(Workers, Files.size()); // while this is the only thread
    ProgressDisplay Progress(Io.Err, Io.ErrIsTerminal && !Options.Quiet);
    const InterruptCatcher Interrupts;
    ParallelFiles::Settings Settings;
    Settings.Count = Files.size();
    // Pass phrases typed per file are asked one after another, each after
    // the line of the file before.
    Settings.Jobs = Workers;
    Settings.Stop = [] { return InterruptCatcher::Caught(); };
    Settings.Progress = &Progress;
    for (const PlannedFile& File : Files)
        Settings.TotalBytes += File.Size;
    Settings.OnlyName = ShownName(Files.front().Source);
    ParallelFiles Parallel(std::move(Settings));
    const CodingRun Coding{Options,
                           Files,
                           Cipher,
                           Mode,
                           KeyHash,
                           PassPhrases,
                           Shared,
                           NewShared,
                           Io,
                           Status,
                           Options.Encrypt && !Options.Rekey ? &SideBySide : nullptr,
                           EarlyFlushOf(Files, Workers)};
    const size_t NotBegun = Parallel.Run([&](ParallelFiles& Queue) { Coding.Work(Queue); });
    if (NotBegun > 0) {
        ReportFailure(Io.Err, "interrupted",
                      std::to_string(NotBegun) + " file(s) left as they were");
        return ExitFailure;
    }
    return Status;
}

namespace {

// Footers are printed as they stand, so they carry their own line breaks.
constexpr const char* kSettingsNote =
    "A file coded with --cipher, --mode or --key-hash can only be read back with\n"
    "the same three settings: the file carries no record of them, and the desktop\n"
    "program always uses Blowfish, cts and RipeMD256.";

// --cipher, --mode and --key-hash.
void AddSettingsOptions(CLI::App& Command, CodingOptions& Options) {
    Command.add_option("--cipher", Options.Cipher, "Registered cipher (default Blowfish)")
        ->type_name("NAME");
    Command.add_option("--mode", Options.Mode, "cts, cbc, cfb, ofb or ecb (default cts)")
        ->type_name("MODE");
    Command
        .add_option("--key-hash", Options.KeyHash,
                    "Registered hash of the pass phrase (default RipeMD256)")
        ->type_name("NAME");
}

void AddCodingCommand(CLI::App& App, const char* Name, bool Encrypt, ChosenCommand& Chosen) {
    auto Options = std::make_shared<CodingOptions>();
    Options->Encrypt = Encrypt;
    CLI::App* Command = App.add_subcommand(
        Name, Encrypt ? "Encrypt files, as the desktop program does"
                      : "Decrypt files written by encrypt or by the desktop program");
    Command->callback([&Chosen, Options] {
        Chosen = [Options](Console& Io) { return RunCoding(*Options, Io); };
    });
    Command->add_option("FILE", Options->Files, "Files to code")->required();
    auto* Output =
        Command->add_option("-o,--output", Options->Output, "Destination (one FILE only)")
            ->type_name("PATH");
    auto* InPlace = Command->add_flag("--in-place", Options->InPlace, "Code each file in place");
    Output->excludes(InPlace);
    Command
        ->add_option("--suffix", Options->Suffix,
                     Encrypt ? "Inserted before the extension of the name (default \"_enc\")"
                             : "Removed from the name (default \"_enc\")")
        ->type_name("TEXT");
    Command->add_flag("--force", Options->Force, "Replace an existing destination");
    Command->add_flag("--per-file", Options->PassPhrase.PerFile,
                      "Ask a pass phrase for each file (terminal only)");
    AddPassPhraseOptions(*Command, Options->PassPhrase);
    AddSettingsOptions(*Command, *Options);
    Command->add_flag("-q,--quiet", Options->Quiet, "No progress and no per-file lines");
    if (!Encrypt)
        Command->add_flag("--no-check", Options->NoCheck,
                          "Decrypt even where the result looks wrong (a wrong pass phrase, a "
                          "file that is not encrypted)");
    AddJobsOption(*Command, Options->Jobs,
                  "Files coded at once (default: one per processor; "
                  "--per-file codes one after another)");
    AddTreeOptions(*Command, Options->Tree, "coded");
    Command->footer(std::string(PassPhraseNote) + "\n\n" + kSettingsNote);
}

constexpr const char* kRekeyNote =
    "Each file is changed in place, one window of 4 MiB after another: decoded under\n"
    "the current pass phrase and encoded under the new one in memory, so its plain\n"
    "bytes reach neither the file nor the journal. Interrupted, the same command\n"
    "finishes it (quorvath-cli recover names it). The current pass phrase is asked\n"
    "once, the new one twice.";

void AddRekeyCommand(CLI::App& App, ChosenCommand& Chosen) {
    auto Options = std::make_shared<CodingOptions>();
    Options->Encrypt = false;
    Options->Rekey = true;
    Options->InPlace = true;
    Options->NewPassPhrase.Prompt = "New pass phrase";
    Options->NewPassPhrase.OptionName = "--new-passphrase";
    CLI::App* Command =
        App.add_subcommand("rekey", "Change the pass phrase of encrypted files, in place");
    Command->callback([&Chosen, Options] {
        Chosen = [Options](Console& Io) { return RunCoding(*Options, Io); };
    });
    Command->add_option("FILE", Options->Files, "Encrypted files")->required();
    AddPassPhraseOptions(*Command, Options->PassPhrase);
    auto* File = Command
                     ->add_option("--new-passphrase-file", Options->NewPassPhrase.File,
                                  "Read the new pass phrase from the first line of PATH")
                     ->type_name("PATH");
    auto* Fd = Command
                   ->add_option("--new-passphrase-fd", Options->NewPassPhrase.Fd,
                                "Read the new pass phrase from the next line of descriptor N")
                   ->type_name("N");
    File->excludes(Fd);
    AddSettingsOptions(*Command, *Options);
    Command->add_flag("-q,--quiet", Options->Quiet, "No progress and no per-file lines");
    Command->add_flag("--no-check", Options->NoCheck,
                      "Change the key even where decoding under the current pass phrase looks "
                      "wrong");
    AddJobsOption(*Command, Options->Jobs, "Files changed at once (default: one per processor)");
    AddTreeOptions(*Command, Options->Tree, "changed");
    Command->footer(std::string(kRekeyNote) + "\n\n" + PassPhraseNote + "\n\n" + kSettingsNote);
}

} // namespace

void AddCodingCommands(CLI::App& App, ChosenCommand& Chosen) {
    AddCodingCommand(App, "encrypt", true, Chosen);
    AddCodingCommand(App, "decrypt", false, Chosen);
    AddRekeyCommand(App, Chosen);
}

} // namespace quorvath::cli
