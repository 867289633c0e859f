/*
 * Decrypts a password file to standard output, or encrypts a text into a new one. Both commands
 * key a TCipherManager with the pass phrase and convert the text in steps, holding each result in
 * a TSecret. The pass phrase source and the terminal are set up before the try block, so usage
 * errors reach the caller; failures inside it are reported with the file's name and give
 * ExitFailure.
 */
#include "cli/passfile_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/command.h"
#include "cli/failure.h"
#include "content_check/content_check.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/new_file.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/string_format.h"
#include "crypto/protection/text_encoding.h"

namespace quorvath::cli {

namespace {

constexpr int64_t kPieceSize = 1 << 16;

// The name "-" means standard input, for the FILE of show as well as for --from. Empty input gives
// an empty secret.
TSecret ReadWholeFile(const std::string& Name) {
    TSecret Bytes;
    std::string Piece(kPieceSize, '\0');
    if (Name == "-") {
        for (;;) {
            const ssize_t N = ::read(STDIN_FILENO, Piece.data(), Piece.size());
            if (N == 0) break;
            if (N < 0) {
                // A signal can interrupt the read before any byte has come; that is no error, and
                // the read is repeated.
                if (errno == EINTR) continue;
                RaiseFileError(messages::CannotReadFile, "-", errno);
            }
            Bytes.Append(std::string_view(Piece.data(), static_cast<size_t>(N)));
        }
    } else {
        TFileStream File(Name, TFileStream::OpenMode::ReadOnly);
        while (const int64_t N = File.Read(Piece.data(), kPieceSize))
            Bytes.Append(std::string_view(Piece.data(), static_cast<size_t>(N)));
    }
    // Piece is an ordinary string that still holds part of what was read, so it is overwritten
    // before its memory is freed.
    WipeBytes(Piece.data(), Piece.size());
    return Bytes;
}

// A string the library returned, moved into a TSecret and wiped.
TSecret Keep(std::string&& Bytes) {
    return TSecret::Take(Bytes);
}

} // namespace

int RunPassFileShow(const PassFileOptions& Options, Console& Io) {
    PassPhraseSource PassPhrases(Options.PassPhrase);
    try {
        // Read before the prompt, so that an unreadable file is reported without a pass phrase
        // being typed first.
        const TSecret Stored = ReadWholeFile(Options.File);
        // Refuse what is not Base 64 text before anything is typed.
        Keep(TextToBytes(Stored.View().data(), static_cast<int64_t>(Stored.Size()), fmtMIME64));
        const TSecret PassPhrase = PassPhrases.Obtain({}, false);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase.View());
        const TSecret Plain = Keep(Manager.DecryptText(Stored.View()));
        // A wrong pass phrase gives bytes that are no text: never printed
        // (a text too short to judge is shown as it is).
        if (Plain.Size() >= ShortestJudged && !LooksLikeText(Plain.View()))
            throw Failure("decoding it gives no text; the pass phrase is probably wrong");
        // Works from the inside out: bytes to text, then line breaks to LF. Each Keep takes over
        // one intermediate string, so that none stays behind as a plain copy.
        const TSecret Text = Keep(WithLfBreaks(Keep(TextFromBytes(Plain.View())).View()));
        Io.Out << Text.View() << std::flush;
        return ExitSuccess;
    } catch (const std::exception& Error) {
        ReportException(Io.Err, Options.File, Error);
        return ExitFailure;
    }
}

int RunPassFileCreate(const PassFileOptions& Options, Console& Io) {
    PassPhraseSource PassPhrases(Options.PassPhrase);
    std::unique_ptr<Terminal> OwnTerminal;
    Terminal* TextTerminal = nullptr;
    if (!Options.From) {
        // A typed pass phrase and the text share one terminal. If the pass phrase comes from a
        // file or descriptor, a terminal is opened for the text alone, and OwnTerminal keeps it
        // alive until the function ends.
        TextTerminal = PassPhrases.TerminalIfTyped();
        if (!TextTerminal) {
            OwnTerminal = Terminal::Open();
            TextTerminal = OwnTerminal.get();
        }
        if (!TextTerminal)
            throw UsageError("--from", "no terminal to type the text on; give --from TEXTFILE "
                                       "or --from - for standard input");
    }
    try {
        struct stat Existing {};
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is gone. Checking here spares the user typing a text that Commit would then refuse.
        if (!Options.Force && ::lstat(Options.File.c_str(), &Existing) == 0)
            throw Failure("exists; not replaced without --force");
        // Created before the text is read: if this throws, nothing has been typed yet.
        TNewFile Output(Options.File);

        TSecret Read;
        if (TextTerminal) {
            TextTerminal->Write("Type the text; end it with Ctrl-D at the start of a line.\n");
            Read = TextTerminal->ReadAll();
        } else {
            Read = ReadWholeFile(*Options.From);
        }
        // The text's characters (a file may be Windows-1252 from the old
        // program), its lines separated by CR LF, in the bytes the editor
        // writes: Windows-1252 where the text allows, so the old program
        // shows it as typed.
        const TSecret Text = Keep(
            TextBytesForFile(Keep(WithCrLfBreaks(Keep(TextFromBytes(Read.View())).View())).View()));
        // The text as read is no longer needed, so it is dropped before the wait for the pass
        // phrase.
        Read.Clear();

        // A typed pass phrase is confirmed, since a slip would give a file that the intended one
        // does not open.
        const TSecret PassPhrase = PassPhrases.Obtain({}, true);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase.View());
        Output.Write(Manager.EncryptText(Text.View()));
        try {
            // The name may have been taken since the lstat above, so Commit decides again, and its
            // exception is turned into the same message.
            Output.Commit(Options.Force);
        } catch (const EFileExists&) {
            throw Failure("exists; not replaced without --force");
        }
        return ExitSuccess;
    } catch (const std::exception& Error) {
        ReportException(Io.Err, Options.File, Error);
        return ExitFailure;
    }
}

void AddPassFileCommand(CLI::App& App, ChosenCommand& Chosen) {
    // Both subcommands fill this one object, which works because require_subcommand(1) admits just
    // one of them. The closures share its ownership, so it outlives this function and is still
    // there when the chosen command runs.
    auto Options = std::make_shared<PassFileOptions>();
    CLI::App* PassFile = App.add_subcommand("passfile", "Show or create a password file");
    PassFile->require_subcommand(1);
    CLI::App* Show = PassFile->add_subcommand(
        "show", "Print the text of a password file (the pass phrase is asked once)");
    Show->callback([&Chosen, Options] {
        Chosen = [Options](Console& Io) { return RunPassFileShow(*Options, Io); };
    });
    Show->add_option("FILE", Options->File, "Password file")->required();
    AddPassPhraseOptions(*Show, Options->PassPhrase);
    Show->footer(PassPhraseNote);
    CLI::App* Create = PassFile->add_subcommand(
        "create", "Encrypt a text into a new password file (the pass phrase is asked twice)");
    Create->callback([&Chosen, Options] {
        Chosen = [Options](Console& Io) { return RunPassFileCreate(*Options, Io); };
    });
    Create->add_option("FILE", Options->File, "Password file to write")->required();
    Create
        ->add_option("--from", Options->From,
                     "Text file, - for standard input (default: type "
                     "it at the terminal)")
        ->type_name("TEXTFILE");
    Create->add_flag("--force", Options->Force, "Replace an existing FILE");
    AddPassPhraseOptions(*Create, Options->PassPhrase);
    Create->footer(PassPhraseNote);
}

} // namespace quorvath::cli
