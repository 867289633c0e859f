/*
 * Computes file digests and prints them as lines, or reads such lines back and compares. The
 * parser's callback selects RunHash, which settles hash, format and job count before it reads a
 * file, then hands over to RunCheck or digests the files itself. Both paths take indexes from a
 * ParallelFiles queue, compute the digest first and write only inside the Finish callbacks.
 * Formatting and parsing mirror each other, so a change to a line form or an escape has to be made
 * on both sides.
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

constexpr int64_t kPieceSize = 1 << 16;

constexpr const char* kLineForms = "\"DIGEST  NAME\" or \"HASH (NAME) = DIGEST\"";

// The tags GNU's *sum --tag, rhash --bsd and the BSD tools write for digests
// the library computes alike, by short class name.
struct ForeignTag {
    const char* Tag;
    const char* ShortName;
    // Set for CRC32 alone: digest bytes 78 56 34 12 are written 12345678 under its tag.
    bool ValueOrder;
};
constexpr ForeignTag kForeignTags[] = {
    {"MD4", "MD4", false},          {"MD5", "MD5", false},     {"SHA1", "SHA1", false},
    {"RMD160", "RipeMD160", false}, {"TIGER", "Tiger", false}, {"CRC32", "CRC32", true},
};

bool IsHexFormat(int32_t Format) {
    return Format == fmtHEX || Format == fmtHEXL;
}

// Hexadecimal means the same in either letter case, so a list in capitals matches; in the other
// formats, such as base64, case carries data and the text must be equal byte for byte.
bool SameDigestText(std::string_view Listed, std::string_view Computed, int32_t Format) {
    return IsHexFormat(Format) ? SameTextIgnoringCase(Listed, Computed) : Listed == Computed;
}

std::string DigestText(const THashClass& Class, const std::string& Name, int32_t Format,
                       bool ValueOrder = false) {
    std::string Digest = DigestOfFile(Class, Name);
    // Reversing has to come before the conversion to text: it swaps whole bytes, whereas reversing
    // finished hexadecimal would swap the two digits of each byte as well.
    if (ValueOrder) std::reverse(Digest.begin(), Digest.end());
    return BytesToText(Digest, Format);
}

// Backslash, CR and LF as two-character escapes; Escaped tells whether any was.
std::string EscapeName(std::string_view Name, bool& Escaped) {
    std::string Result;
    Escaped = false;
    for (const char C : Name) {
        switch (C) {
        case '\\':
            Result += "\\\\";
            break;
        case '\n':
            Result += "\\n";
            break;
        case '\r':
            Result += "\\r";
            break;
        default:
            Result += C;
            continue;
        }
        Escaped = true;
    }
    return Result;
}

// Undoes EscapeName: the four characters a\nb become a, a line feed and b. A backslash at the end
// or before any other character makes the whole name invalid.
std::optional<std::string> UnescapeName(std::string_view Name) {
    std::string Result;
    for (size_t I = 0; I < Name.size(); ++I) {
        if (Name[I] != '\\') {
            Result += Name[I];
            continue;
        }
        if (++I == Name.size()) return std::nullopt;
        switch (Name[I]) {
        case '\\':
            Result += '\\';
            break;
        case 'n':
            Result += '\n';
            break;
        case 'r':
            Result += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return Result;
}

// "DIGEST  NAME" or "DIGEST *NAME", Line without the escape mark.
std::optional<DigestLine> ParsePlainLine(std::string_view Line, bool Escaped) {
    const size_t Blank = Line.find(' ');
    // The last test guards the read of Line[Blank + 1]. A line that ends right after the mode
    // character passes here and is caught by the test for an empty name.
    if (Blank == 0 || Blank == std::string_view::npos || Blank + 2 > Line.size())
        return std::nullopt;
    const char Mode = Line[Blank + 1];
    if (Mode != ' ' && Mode != '*') return std::nullopt;
    const std::string_view Name = Line.substr(Blank + 2);
    if (Name.empty()) return std::nullopt;
    std::optional<std::string> Unescaped =
        Escaped ? UnescapeName(Name) : std::optional<std::string>(Name);
    if (!Unescaped) return std::nullopt;
    return DigestLine{std::string(Line.substr(0, Blank)), std::move(*Unescaped), {}};
}

// "TAG (NAME) = DIGEST", Line without the escape mark. The name ends at the
// last ") = ", since names may hold that text and digests never do.
std::optional<DigestLine> ParseTaggedLine(std::string_view Line, bool Escaped) {
    const size_t Open = Line.find('(');
    const size_t Close = Line.rfind(") = ");
    // At least one tag character and a blank must precede the parenthesis, hence Open < 2. Close
    // <= Open + 1 rejects an empty name and keeps the length computed for Name from wrapping
    // round.
    if (Open == std::string_view::npos || Open < 2 || Line[Open - 1] != ' ' ||
        Close == std::string_view::npos || Close <= Open + 1)
        return std::nullopt;
    std::string_view Tag = Line.substr(0, Open);
    while (!Tag.empty() && Tag.back() == ' ')
        Tag.remove_suffix(1);
    const std::string_view Digest = Line.substr(Close + 4);
    if (Tag.empty() || Tag.find(' ') != std::string_view::npos || Digest.empty() ||
        Digest.find(' ') != std::string_view::npos)
        return std::nullopt;
    // For "MD5 (a) = b) = 0f" Open is 4 and Close 11, so the name is the 6 characters "a) = b" and
    // the digest starts at 15.
    const std::string_view Name = Line.substr(Open + 1, Close - Open - 1);
    std::optional<std::string> Unescaped =
        Escaped ? UnescapeName(Name) : std::optional<std::string>(Name);
    if (!Unescaped) return std::nullopt;
    return DigestLine{std::string(Digest), std::move(*Unescaped), std::string(Tag)};
}

// Standard input, a pipe or a device is read as it comes: it waits for the
// files before it, so that a name given twice reads on where the first
// reading stopped, as it would one file after another.
bool ReadsAStream(const std::string& Name) {
    struct stat Info {};
    return Name == "-" || (::stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode));
}

// A line of a check list: a file to check, or what is wrong with the line.
struct CheckItem {
    int Number = 0;
    std::string Problem; // set: the line is reported, nothing checked
    DigestLine Entry;
    std::optional<HashTag> Tagged;
};

// Reads the whole list before checking anything, because the queue needs the number of items and
// the callbacks refer to them. A malformed line fails the run but does not stop it.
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
        // Takes off the CR of a CRLF line end, which would otherwise become part of the name.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        std::optional<DigestLine> Entry = ParseDigestLine(Line);
        // A tagged line names its own hash, whatever -a says.
        std::optional<HashTag> Tagged =
            Entry && !Entry->Tag.empty() ? HashOfTag(Entry->Tag) : std::nullopt;
        // An unknown tag is a problem of its own and does not fall back to Class: the digest would
        // be compared with that of another algorithm and seem to show a changed file.
        if (!Entry || (!Entry->Tag.empty() && !Tagged)) {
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
    // getline also stops on a read error, and only bad() tells that from the end of the list. The
    // entries read until then are still checked; the failure is reported after them.
    const bool Unreadable = List->bad();

    int Status = ExitSuccess;
    ParallelFiles::Settings Settings;
    Settings.Count = Items.size();
    Settings.Jobs = Jobs;
    ParallelFiles Parallel(std::move(Settings));
    Parallel.Run([&](ParallelFiles& Queue) {
        while (const std::optional<size_t> Next = Queue.Take()) {
            const CheckItem& Item = Items[*Next];
            if (!Item.Problem.empty()) {
                Queue.Finish(*Next, [&] {
                    Io.Out.flush();
                    ReportFailure(Io.Err, Options.CheckList + ":" + std::to_string(Item.Number),
                                  Item.Problem);
                    Status = ExitFailure;
                });
                continue;
            }
            const DigestLine& Entry = Item.Entry;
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
                // Kept as text, so the other entries are still checked. Matches stays false, which
                // gives this file a FAILED line too.
                Cause = Error.what();
            }
            // Matches and Cause end with this pass of the loop, so the callback takes its own;
            // Entry refers into Items, which outlives the run and must not change during it.
            Queue.Finish(*Next, [&, Matches, Cause = std::move(Cause)] {
                if (Cause) {
                    Io.Out.flush();
                    ReportFailure(Io.Err, Entry.Name, *Cause);
                }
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
        // A list that is empty or holds only blank lines must not pass as checked. Malformed lines
        // have set Status already.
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
    if (Fd < 0) Fail(messages::CannotOpenFile, errno);
    // Closes the descriptor on every way out, exceptions included. Standard input stays open, so a
    // second "-" can still read from it.
    struct Closer {
        int Fd;
        bool Own;
        ~Closer() {
            if (Own) ::close(Fd);
        }
    } Close{Fd, !Standard};
    struct stat Info {};
    // Opening a folder read-only succeeds, so it is turned away here with the message of a failed
    // open rather than later by read.
    if (::fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) Fail(messages::CannotOpenFile, EISDIR);

    const std::unique_ptr<THash> Hash = Class.Create(nullptr);
    std::string Piece(kPieceSize, '\0');
    Hash->HashInit();
    for (;;) {
        const ssize_t N = ::read(Fd, Piece.data(), Piece.size());
        if (N == 0) break;
        if (N < 0) {
            if (errno == EINTR) continue;
            Fail(messages::CannotReadFile, errno);
        }
        // read may return less than asked, as it often does on a pipe, so only N bytes are fed in;
        // 0 alone means the end.
        Hash->HashUpdate(Piece.data(), N);
    }
    Hash->HashFinal();
    return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()),
                       static_cast<size_t>(Hash->DigestSize()));
}

std::string FormatDigestLine(std::string_view Digest, std::string_view Name) {
    bool Escaped;
    const std::string Shown = EscapeName(Name, Escaped);
    // The mark tells ParseDigestLine to undo the escapes; without it a backslash in a name is
    // taken literally. The name a\b gives a line that starts with a backslash and ends in a\\b.
    std::string Line = Escaped ? "\\" : "";
    Line.append(Digest).append("  ").append(Shown);
    return Line;
}

std::string FormatTaggedLine(std::string_view Tag, std::string_view Digest, std::string_view Name) {
    bool Escaped;
    const std::string Shown = EscapeName(Name, Escaped);
    std::string Line = Escaped ? "\\" : "";
    Line.append(Tag).append(" (").append(Shown).append(") = ").append(Digest);
    return Line;
}

// Tries both forms on the line without its mark. "MD5  (x) = y" is read as tagged, because MD5
// names a hash; with 0f3a in its place, if that names none, the file is "(x) = y".
std::optional<DigestLine> ParseDigestLine(std::string_view Line) {
    const bool Escaped = !Line.empty() && Line.front() == '\\';
    if (Escaped) Line.remove_prefix(1);
    std::optional<DigestLine> Tagged = ParseTaggedLine(Line, Escaped);
    std::optional<DigestLine> Plain = ParsePlainLine(Line, Escaped);
    // "D  (x) = y" fits both forms; a tag that names a hash decides.
    if (Tagged && Plain) return HashOfTag(Tagged->Tag) ? Tagged : Plain;
    return Tagged ? Tagged : Plain;
}

// Compares addresses, so Class has to be the registered object itself. HashOfTag must accept what
// this returns, or --check could not read the output of --tag.
HashTag TagOfHash(const THashClass& Class) {
    for (const ForeignTag& Foreign : kForeignTags)
        if (FindHashClass(Foreign.ShortName) == &Class)
            return {Foreign.Tag, &Class, Foreign.ValueOrder};
    return {ShortClassName(&Class), &Class, false};
}

// The foreign tags come first, so they win over a short class name of the same spelling. The Tag
// returned has our spelling, not the argument's letter case.
std::optional<HashTag> HashOfTag(std::string_view Tag) {
    for (const ForeignTag& Foreign : kForeignTags)
        if (SameTextIgnoringCase(Tag, Foreign.Tag))
            return HashTag{Foreign.Tag, FindHashClass(Foreign.ShortName), Foreign.ValueOrder};
    // Our own tags are short class names; the registry's row names are not
    // tags, since other tools use some of them for other algorithms.
    for (int I = 0; I < HashRegistry().Count(); ++I) {
        const THashClass* Class = HashRegistry().ClassAt(I);
        // Classes without Create are passed over, since DigestOfFile has to call it.
        if (Class->Create && SameTextIgnoringCase(Tag, ShortClassName(Class)))
            return HashTag{ShortClassName(Class), Class, false};
    }
    return std::nullopt;
}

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

    int Status = ExitSuccess;
    // FilesOf may set Status to ExitFailure for a folder it cannot list; the files found are still
    // digested, and nothing below resets Status.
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
                // The digest is computed before Finish, so that only the writing has to wait its
                // turn. The reversed byte order applies to tagged lines alone: a CRC32 without
                // --tag keeps the library's order, and RunCheck compares plain lines in that
                // order.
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
    // Shared ownership keeps the options alive after this function returns: the parser still has
    // to write into them, and the stored run reads them later.
    auto Options = std::make_shared<HashOptions>();
    CLI::App* Hash = App.add_subcommand(
        "hash", "Print \"DIGEST  NAME\" for each file (- or nothing: standard input)");
    // Parsing only records the run; Chosen is held by reference, so it must still exist when the
    // parser calls this.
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
