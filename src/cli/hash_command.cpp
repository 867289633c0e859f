#include "cli/hash_command.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/algorithm_names.h"
#include "cli/failure.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/utilities.h"

namespace quorvath::cli {

namespace {

constexpr int64_t kPieceSize = 1 << 16;

bool IsHexFormat(int32_t Format) {
    return Format == fmtHEX || Format == fmtHEXL;
}

bool SameDigestText(std::string_view Listed, std::string_view Computed, int32_t Format) {
    return IsHexFormat(Format) ? SameTextIgnoringCase(Listed, Computed) : Listed == Computed;
}

std::string DigestText(const THashClass& Class, const std::string& Name, int32_t Format) {
    const std::string Digest = DigestOfFile(Class, Name);
    return BytesToText(Digest, Format);
}

int RunCheck(const HashOptions& Options, const THashClass& Class, int32_t Format, Console& Io) {
    std::ifstream ListFile;
    std::istream* List = &std::cin;
    if (Options.CheckList != "-") {
        // The library's stream gives the usual message for a missing list.
        { const TFileStream Probe(Options.CheckList, TFileStream::OpenMode::ReadOnly); }
        ListFile.open(Options.CheckList, std::ios::binary);
        List = &ListFile;
    }
    int Status = ExitSuccess;
    int Entries = 0, Malformed = 0;
    std::string Line;
    for (int Number = 1; std::getline(*List, Line); ++Number) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        const std::optional<DigestLine> Entry = ParseDigestLine(Line);
        if (!Entry) {
            Io.Out.flush();
            ReportFailure(Io.Err, Options.CheckList + ":" + std::to_string(Number),
                          "not a line of the form \"DIGEST  NAME\"");
            Status = ExitFailure;
            ++Malformed;
            continue;
        }
        ++Entries;
        bool Matches = false;
        try {
            Matches = SameDigestText(Entry->Digest, DigestText(Class, Entry->Name, Format), Format);
        } catch (const std::exception& Error) {
            Io.Out.flush();
            ReportException(Io.Err, Entry->Name, Error);
        }
        Io.Out << Entry->Name << (Matches ? ": OK\n" : ": FAILED\n");
        if (!Matches) Status = ExitFailure;
    }
    Io.Out.flush();
    if (List->bad()) {
        ReportFailure(Io.Err, Options.CheckList,
                      FormatMessage(messages::CannotReadFile, Options.CheckList.c_str()));
        Status = ExitFailure;
    } else if (Entries == 0 && Malformed == 0) {
        ReportFailure(Io.Err, Options.CheckList, "no line of the form \"DIGEST  NAME\" found");
        Status = ExitFailure;
    }
    return Status;
}

} // namespace

std::string DigestOfFile(const THashClass& Class, const std::string& Name) {
    // Plain reads rather than the library's file stream, whose positioned
    // reads fail on a pipe ("-", or a name such as /dev/fd/3).
    const auto Fail = [&](const char* Message, int Error) {
        throw EFileError(FormatMessage(Message, Name.c_str()) + ": " + SystemReason(Error));
    };
    const bool Standard = Name == "-";
    const int Fd = Standard ? STDIN_FILENO : ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) Fail(messages::CannotOpenFile, errno);
    struct Closer {
        int Fd;
        bool Own;
        ~Closer() {
            if (Own) ::close(Fd);
        }
    } Close{Fd, !Standard};
    struct stat Info {};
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
        Hash->HashUpdate(Piece.data(), N);
    }
    Hash->HashFinal();
    return std::string(reinterpret_cast<const char*>(Hash->DigestBytes()),
                       static_cast<size_t>(Hash->DigestSize()));
}

std::string FormatDigestLine(std::string_view Digest, std::string_view Name) {
    std::string Escaped;
    bool NeedsEscape = false;
    for (const char C : Name) {
        switch (C) {
        case '\\':
            Escaped += "\\\\";
            NeedsEscape = true;
            break;
        case '\n':
            Escaped += "\\n";
            NeedsEscape = true;
            break;
        case '\r':
            Escaped += "\\r";
            NeedsEscape = true;
            break;
        default:
            Escaped += C;
        }
    }
    std::string Line = NeedsEscape ? "\\" : "";
    Line += Digest;
    Line += "  ";
    Line += Escaped;
    return Line;
}

std::optional<DigestLine> ParseDigestLine(std::string_view Line) {
    const bool Escaped = !Line.empty() && Line.front() == '\\';
    if (Escaped) Line.remove_prefix(1);
    const size_t Blank = Line.find(' ');
    if (Blank == 0 || Blank == std::string_view::npos || Blank + 2 > Line.size())
        return std::nullopt;
    const char Mode = Line[Blank + 1];
    if (Mode != ' ' && Mode != '*') return std::nullopt;
    DigestLine Entry{std::string(Line.substr(0, Blank)), {}};
    const std::string_view Name = Line.substr(Blank + 2);
    if (Name.empty()) return std::nullopt;
    if (!Escaped) {
        Entry.Name = Name;
        return Entry;
    }
    for (size_t I = 0; I < Name.size(); ++I) {
        if (Name[I] != '\\') {
            Entry.Name += Name[I];
            continue;
        }
        if (++I == Name.size()) return std::nullopt;
        switch (Name[I]) {
        case '\\':
            Entry.Name += '\\';
            break;
        case 'n':
            Entry.Name += '\n';
            break;
        case 'r':
            Entry.Name += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return Entry;
}

int RunHash(const HashOptions& Options, Console& Io) {
    const THashClass& Class =
        Options.Algorithm.empty() ? FallbackHashClass() : HashByName(Options.Algorithm, "-a");
    const int32_t Format = Options.Format.empty() ? fmtHEXL : DigestFormatByName(Options.Format);
    if (!Options.CheckList.empty()) {
        if (!Options.Files.empty())
            throw UsageError("--check", "--check reads its names from LISTFILE; give no FILE");
        try {
            return RunCheck(Options, Class, Format, Io);
        } catch (const Exception& Error) {
            ReportException(Io.Err, Options.CheckList, Error);
            return ExitFailure;
        }
    }

    const std::vector<std::string> Files =
        Options.Files.empty() ? std::vector<std::string>{"-"} : Options.Files;
    int Status = ExitSuccess;
    for (const std::string& Name : Files) {
        try {
            Io.Out << FormatDigestLine(DigestText(Class, Name, Format), Name) << '\n';
        } catch (const std::exception& Error) {
            Io.Out.flush(); // the lines before the failure come first
            ReportException(Io.Err, Name, Error);
            Status = ExitFailure;
        }
    }
    Io.Out.flush();
    return Status;
}

} // namespace quorvath::cli
