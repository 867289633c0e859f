/*
 * Gets key bytes from a file, a descriptor or the terminal. The constructor settles the source and
 * rejects options that clash, so Obtain can look at File, then at Fd, and otherwise use Tty, which
 * is then set. Each source's text goes through AsKeyBytes.
 */
#include "cli/pass_phrase.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "cli/failure.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/text_encoding.h"

namespace quorvath::cli {

TSecret AsKeyBytes(const TSecret& Text) {
    std::string Bytes = PassPhraseBytes(Text.View());
    return TSecret::Take(Bytes);
}

TSecret ReadFirstLine(int Fd, const std::string& Name) {
    TSecret Line;
    char C = 0;
    for (;;) {
        const ssize_t N = ::read(Fd, &C, 1);
        if (N < 0) {
            if (errno == EINTR) continue;
            RaiseFileError(messages::CannotReadFile, Name, errno);
        }
        if (N == 0 || C == '\n') break;
        Line.Append(C);
    }
    // C still holds the last byte read, which belongs to the pass phrase if the input ended
    // without a line break.
    C = 0;
    if (!Line.Empty() && Line.View().back() == '\r') {
        // One CR is cut off, so "abc" with CR LF gives "abc"; a CR at the end of the input goes
        // too, even without an LF.
        TSecret Trimmed(Line.View().substr(0, Line.Size() - 1));
        Line = std::move(Trimmed);
    }
    return Line;
}

PassPhraseSource::PassPhraseSource(PassPhraseOptions Chosen) : Options(std::move(Chosen)) {
    const bool Given = !Options.File.empty() || Options.Fd.has_value();
    const std::string FileOption = Options.OptionName + "-file";
    const std::string FdOption = Options.OptionName + "-fd";
    if (!Options.File.empty() && Options.Fd)
        throw UsageError(FdOption, "give " + FileOption + " or " + FdOption + ", not both");
    if (Options.PerFile && Given)
        throw UsageError("--per-file", "a pass phrase per file can only be typed at the terminal");
    if (Options.Fd && *Options.Fd < 0)
        throw UsageError(FdOption, "a descriptor is a number from 0 up");
    // Opened here and not in Obtain, so that a missing terminal is reported before any work
    // begins.
    if (!Given) {
        Tty = Terminal::Open();
        if (!Tty)
            throw UsageError("pass phrase", "no terminal to ask on; give " + FileOption +
                                                " PATH or " + FdOption + " N");
    }
}

TSecret PassPhraseSource::Obtain(std::string_view Subject, bool Confirm) {
    if (!Options.File.empty()) {
        const int Fd = ::open(Options.File.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0) RaiseFileError(messages::CannotOpenFile, Options.File, errno);
        try {
            TSecret Line = ReadFirstLine(Fd, Options.File);
            ::close(Fd);
            return AsKeyBytes(Line);
        } catch (...) {
            ::close(Fd);
            throw;
        }
    }
    // The descriptor is read on from where it stands and is left open, so a second call gets the
    // next line; a named file is opened afresh each time.
    if (Options.Fd)
        return AsKeyBytes(ReadFirstLine(*Options.Fd, "descriptor " + std::to_string(*Options.Fd)));

    std::string Prompt = Options.Prompt;
    if (!Subject.empty()) {
        Prompt += " for ";
        Prompt += Subject;
    }
    TSecret Typed = Tty->ReadHidden(Prompt + ": ");
    if (Confirm) {
        const TSecret Again = Tty->ReadHidden(Options.Prompt + " again: ");
        if (!(Again == Typed)) throw Failure("the two pass phrases differ");
    }
    return AsKeyBytes(Typed);
}

} // namespace quorvath::cli
