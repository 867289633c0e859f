/*
 * Digests files and prints one line for each, or reads a list of digests and checks them against
 * the files it names. AddHashCommand binds the options and leaves a call of RunHash in Chosen;
 * RunHash settles hash, format and job count, then digests the files itself or hands over to
 * RunCheck. Either way workers take indexes from a ParallelFiles queue, compute in parallel, and
 * give back a closure that writes the result. The closures run one at a time in index order, so
 * they share Io and Status without a lock.
 */
#include "cli/hash_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/algorithm_names.h"
#include "cli/command.h"
#include "cli/failure.h"
#include "cli/parallel_files.h"
#include "crypto/files/file_stream.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath::cli {

namespace {

// 65536 bytes, allocated once for each file being digested: eight jobs hold 512 KiB of buffers
// whatever the file sizes.
constexpr int64_t kPieceSize = 1 << 16;

constexpr const char* kLineForms = "\"DIGEST  NAME\" or \"HASH (NAME) = DIGEST\"";

bool IsHexFormat(int32_t Format) {
    return Format == fmtHEX || Format == fmtHEXL;
}

// A listed "AB12" matches a computed "ab12" in either hexadecimal format. In the other formats the
// case of a letter can carry value, so the texts must be identical.
bool SameDigestText(std::string_view Listed, std::string_view Computed, int32_t Format) {
    return IsHexFormat(Format) ? SameTextIgnoringCase(Listed, Computed) : Listed == Computed;
}

// ValueOrder reverses the digest's bytes before they become text, not the characters after: bytes
// 01 02 03 give "030201" in hexadecimal.
std::string DigestText(const THashClass& Class, const std::string& Name, int32_t Format,
                       bool ValueOrder = false) {
    std::string Digest = DigestOfFile(Class, Name);
    if (ValueOrder) std::reverse(Digest.begin(), Digest.end());
    return BytesToText(Digest, Format);
}

// Standard input, a pipe or a device is read as it comes: it waits for the
// files before it, so that a name given twice reads on where the first
// reading stopped, as it would one file after another.
bool ReadsAStream(const std::string& Name) {
    struct stat Info {};
    // A name that cannot be examined counts as no stream; opening it in DigestOfFile then gives
    // the error.
    return Name == "-" || (::stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode));
}

// A line of a check list: a file to check, or what is wrong with the line.
struct CheckItem {
    // Counted from 1 with blank lines included, so it is the line's place in the list file.
    int Number = 0;
    std::string Problem; // set: the line is reported, nothing checked
    DigestLine Entry;
    // Set only for a tagged line; without it the hash given to RunCheck applies.
    std::optional<HashTag> Tagged;
};

// The whole list is parsed before the first file is read. Items no longer changes once the workers
// start, so they and their reports can refer into it without a lock.
int RunCheck(const HashOptions& Options, const THashClass& Class, int32_t Format, unsigned Jobs,
             Console& Io) {
    std::ifstream ListFile;
    std::istream* List = &std::cin;
    if (Options.CheckList != "-") {
        // The library's stream gives the usual message for a missing list.
        { const TFileStream Probe(Options.CheckList, TFileStream::OpenMode::ReadOnly); }
        ListFile.open(Options.CheckList, std::ios::binary);
        List = &ListFile;
    }
    std::vector<CheckItem> Items;
    int Entries = 0, Malformed = 0;
    std::string Line;
    for (int Number = 1; std::getline(*List, Line); ++Number) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        std::optional<DigestLine> Entry = ParseDigestLine(Line);
        // A tagged line names its own hash, whatever -a says.
        std::optional<HashTag> Tagged =
            Entry && !Entry->Tag.empty() ? HashOfTag(Entry->Tag) : std::nullopt;
        if (!Entry || (!Entry->Tag.empty() && !Tagged)) {
            // Queued like a file rather than reported at once, so that the complaint appears among
            // the results in the order of the list.
            Items.push_back({Number,
                             Entry ? "unknown hash \"" + Entry->Tag + "\""
                                   : std::string("not a line of the form ") + kLineForms,
                             {},
                             std::nullopt});
            ++Malformed;
            continue;
        }
        ++Entries;
        Items.push_back({Number, {}, std::move(*Entry), std::move(Tagged)});
    }
    // The loop above ends alike at the end of the list and on a read error; only bad() tells them
    // apart. Entries read before the error are still checked, and the error is reported after
    // them.
    const bool Unreadable = List->bad();

    int Status = ExitSuccess;
    ParallelFiles::Settings Settings;
    Settings.Count = Items.size();
    Settings.Jobs = Jobs;
    ParallelFiles Parallel(std::move(Settings));
    Parallel.Run([&](ParallelFiles& Queue) {
        // Each index taken must be given to Finish, on failure too: reports are written strictly
        // in order, so one left out would hold back all that follow.
        while (const std::optional<size_t> Next = Queue.Take()) {
            const CheckItem& Item = Items[*Next];
            if (!Item.Problem.empty()) {
                Queue.Finish(*Next, [&] {
                    // Out is flushed before anything goes to Err, so the lines keep their order
                    // when both lead to the same terminal.
                    Io.Out.flush();
                    ReportFailure(Io.Err, Options.CheckList + ":" + std::to_string(Item.Number),
                                  Item.Problem);
                    Status = ExitFailure;
                });
                continue;
            }
            const DigestLine& Entry = Item.Entry;
            // Outside the try on purpose: this throws when the run has broken off, which must end
            // the worker and not be reported as a failure of this file.
            if (ReadsAStream(Entry.Name)) Queue.WaitForReportsBefore(*Next);
            bool Matches = false;
            std::optional<std::string> Cause;
            try {
                const std::string Computed = Item.Tagged
                                                 ? DigestText(*Item.Tagged->Class, Entry.Name,
                                                              Format, Item.Tagged->ValueOrder)
                                                 : DigestText(Class, Entry.Name, Format);
                Matches = SameDigestText(Entry.Digest, Computed, Format);
            } catch (const std::exception& Error) {
                Cause = Error.what();
            }
            // The report may run after this turn of the loop is over, so Matches and Cause travel
            // by value. Entry refers into Items, which outlives the run.
            Queue.Finish(*Next, [&, Matches, Cause = std::move(Cause)] {
                if (Cause) {
                    Io.Out.flush();
                    ReportFailure(Io.Err, Entry.Name, *Cause);
                }
                // A file that could not be read gets this line as well as the report on Err, since
                // Matches stayed false.
                Io.Out << Entry.Name << (Matches ? ": OK\n" : ": FAILED\n");
                if (!Matches) Status = ExitFailure;
            });
        }
    });
    Io.Out.flush();
    if (Unreadable) {
        ReportFailure(
            Io.Err, Options.CheckList,
            FormatMessage(messages::CannotReadFile, ShownName(Options.CheckList).c_str()));
        Status = ExitFailure;
    } else if (Entries == 0 && Malformed == 0) {
        // Only for a list with nothing but blank lines, or none at all; malformed lines have
        // already been reported one by one.
        ReportFailure(Io.Err, Options.CheckList,
                      std::string("no line of the form ") + kLineForms + " found");
        Status = ExitFailure;
    }
    return Status;
}

} // namespace

std::string DigestOfFile(const THashClass& Class, const std::string& Name) {
    // Plain reads rather than the library's file stream, whose positioned
    // reads fail on a pipe ("-", or a name such as /dev/fd/3).
    const auto Fail = [&](const char* Message, int Error) { RaiseFileError(Message, Name, Error); };
    const bool Standard = Name == "-";
    const int Fd = Standard ? STDIN_FILENO : ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    // The lines after each Fail rely on it not returning.
    if (Fd < 0) Fail(messages::CannotOpenFile, errno);
    // Closes the file on every way out, exceptions included. Standard input stays open, because a
    // later "-" reads on from it.
    struct Closer {
        int Fd;
        bool Own;
        ~Closer() {
            if (Own) ::close(Fd);
        }
    } Close{Fd, !Standard};
    struct stat Info {};
    // Opening a folder for reading succeeds and only the read would fail, so it is refused here
    // with the message for a file that cannot be opened.
    if (::fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) Fail(messages::CannotOpenFile, EISDIR);

    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    std::string Piece(kPieceSize, '\0');
    Hash->HashInit();
    for (;;) {
        // A pipe may deliver fewer bytes than asked for before its end, so just the N bytes
        // received are hashed and only 0 ends the loop.
        const ssize_t N = ::read(Fd, Piece.data(), Piece.size());
        if (N == 0) break;
        if (N < 0) {
            // A signal arrived before any data was read; nothing is lost by reading again.
            if (errno == EINTR) continue;
            Fail(messages::CannotReadFile, errno);
        }
        Hash->HashUpdate(Piece.data(), N);
    }
    Hash->HashFinal();
    // Copied with its length, since the bytes belong to Hash, which is destroyed on return, and
    // may include zeros.
    return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()),
                       static_cast<size_t>(Hash->DigestSize()));
}

// Hash, format and job count are resolved before any file is opened, so a bad --jobs throws before
// there is any output.
int RunHash(const HashOptions& Options, Console& Io) {
    const THashClass& Class =
        Options.Algorithm.empty() ? FallbackHashClass() : HashByName(Options.Algorithm, "-a");
    const int32_t Format = Options.Format.empty() ? fmtHEXL : DigestFormatByName(Options.Format);
    const unsigned Jobs = JobsOf(Options.Jobs);
    if (!Options.CheckList.empty()) {
        if (!Options.Files.empty())
            throw UsageError("--check", "--check reads its names from LISTFILE; give no FILE");
        try {
            return RunCheck(Options, Class, Format, Jobs, Io);
        } catch (const Exception& Error) {
            ReportException(Io.Err, Options.CheckList, Error);
            return ExitFailure;
        }
    }

    // FilesOf may already set this to ExitFailure; the reports below only ever set it to failure,
    // so that result is kept.
    int Status = ExitSuccess;
    const std::vector<std::string> Files =
        Options.Files.empty()
            ? std::vector<std::string>{"-"}
            : FilesOf(
                  Options.Files, Options.Tree, [](const std::string&) { return true; }, Io, Status);
    const HashTag Tag = TagOfHash(Class);
    ParallelFiles::Settings Settings;
    Settings.Count = Files.size();
    Settings.Jobs = Jobs;
    ParallelFiles Parallel(std::move(Settings));
    Parallel.Run([&](ParallelFiles& Queue) {
        while (const std::optional<size_t> Next = Queue.Take()) {
            const std::string& Name = Files[*Next];
            if (ReadsAStream(Name)) Queue.WaitForReportsBefore(*Next);
            try {
                // Only the tagged form applies ValueOrder. RunCheck makes the same distinction
                // when it reads the lines back.
                std::string Line =
                    Options.Tag
                        ? FormatTaggedLine(Tag.Tag, DigestText(Class, Name, Format, Tag.ValueOrder),
                                           Name)
                        : FormatDigestLine(DigestText(Class, Name, Format), Name);
                Queue.Finish(*Next, [&Io, Line = std::move(Line)] { Io.Out << Line << '\n'; });
            } catch (const std::exception& Error) {
                Queue.Finish(*Next, [&, Cause = std::string(Error.what())] {
                    Io.Out.flush(); // the lines before the failure come first
                    ReportFailure(Io.Err, Name, Cause);
                    Status = ExitFailure;
                });
            }
        }
    });
    Io.Out.flush();
    return Status;
}

void AddHashCommand(CLI::App& App, ChosenCommand& Chosen) {
    // Shared because the parser writes into these fields after this function has returned, and the
    // command in Chosen reads them later still.
    auto Options = std::make_shared<HashOptions>();
    CLI::App* Hash = App.add_subcommand(
        "hash", "Print \"DIGEST  NAME\" for each file (- or nothing: standard input)");
    // Parsing only stores the command. Chosen is held by reference, so it must outlive the parse.
    Hash->callback(
        [&Chosen, Options] { Chosen = [Options](Console& Io) { return RunHash(*Options, Io); }; });
    Hash->add_option("-a,--algorithm", Options->Algorithm, "Registered hash (default RipeMD256)")
        ->type_name("NAME");
    Hash->add_option("-f,--format", Options->Format,
                     "hex, hexl, base64, uu, xx or their numbers (default hexl)")
        ->type_name("FORMAT");
    auto* Check = Hash->add_option("--check", Options->CheckList,
                                   "Read \"DIGEST  NAME\" or \"HASH (NAME) = DIGEST\" lines "
                                   "(the HASH named decides) and print NAME: OK or FAILED")
                      ->type_name("LISTFILE");
    auto* Files = Hash->add_option("FILE", Options->Files, "Files to digest");
    Check->excludes(Files);
    Hash->add_flag("--tag", Options->Tag, "Print \"HASH (NAME) = DIGEST\" lines, as sha1sum --tag")
        ->excludes(Check);
    AddJobsOption(*Hash, Options->Jobs, "Files read at once (default: one per processor)");
    AddTreeOptions(*Hash, Options->Tree, "digested");
}

} // namespace quorvath::cli
