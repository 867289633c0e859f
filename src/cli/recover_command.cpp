/*
 * Prints a report on codings in place that did not finish, and changes no file itself. The
 * subcommand's callback only stores the work in Chosen; when that runs, RunRecover gets the
 * entries from journal_place::List and ListOne prints each. ListOne first settles the entries that
 * get no coding command (leftovers, unreadable journals, files in use, unknown settings), and then
 * builds the command lines from the journal's settings with SettingsOptions and Quoted.
 */
#include "cli/recover_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/algorithm_names.h"
#include "cli/command.h"
#include "cli/failure.h"
#include "crypto/cipher/cipher.h"
#include "crypto/files/journal_place.h"
#include "crypto/hash/hash.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::cli {

namespace {

// The options that give the coder the journal recorded, beyond the
// defaults; Mode: the mode its name gives.
std::string SettingsOptions(const TCodingIdentity& Coder, TCipherMode Mode) {
    // Each option brings its own leading space, so the result can directly follow a command word;
    // a coder with all the defaults gives an empty string. The names must already be known to the
    // registries, which ListOne checks before it calls this.
    std::string Options;
    if (Coder.Cipher != FallbackCipherClass().ClassName)
        Options +=
            " --cipher " + RegisteredCipherName(CipherRegistry().FindByClassName(Coder.Cipher));
    if (Mode != cmCTS) Options += " --mode " + ModeShortName(Mode);
    if (Coder.KeyHash != FallbackHashClass().ClassName)
        Options +=
            " --key-hash " + RegisteredHashName(HashRegistry().FindByClassName(Coder.KeyHash));
    return Options;
}

// A file name as one word for the shell: in single quotes, or where it holds
// control characters, in $'...' with them escaped, so that the line can
// neither run anything nor steer the terminal.
std::string Quoted(const std::string& Name) {
    if (ShownName(Name) == Name && Name.find('\\') == std::string::npos) {
        std::string Word = "'";
        // Nothing can be escaped inside single quotes, so a quote in the name closes the word,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        for (const char C : Name)
            Word += C == '\'' ? std::string("'\\''") : std::string(1, C);
        return Word + "'";
    }
    std::string Word = "$'";
    // Unlike plain single quotes, this form takes a backslash before a quote.
    for (const char C : ShownName(Name))
        Word += C == '\'' ? std::string("\\'") : std::string(1, C);
    return Word + "'";
}

void ListOne(const journal_place::TListed& Listed, Console& Io) {
    const std::string Name = ShownName(Listed.File);
    if (Listed.Leftover) {
        Io.Out << Name << ": left behind by a coding to a new name that was killed; it may hold "
               << "plain text\n  to remove it: rm " << Quoted(Listed.File) << '\n';
        return;
    }
    // A problem without a State leaves nothing more to tell. With a State it is printed further
    // down as a "but" line, after the progress. Entries that pass here must have a State with at
    // least one layer, as the lines below read both unchecked.
    if (!Listed.Problem.empty() && !Listed.State) {
        Io.Out << Name << ": " << Listed.Problem << '\n';
        return;
    }
    const TJournalState& State = *Listed.State;
    const TJournalLayer& First = State.Layers.front();
    const TJournalLayer& Last = State.Layers.back();
    // The first layer holds the direction originally asked for, and a further layer is its
    // undoing. So the first decides the wording and the commands, while the last tells how far the
    // work got.
    const bool Encrypting = First.Direction == actEncode;
    // Filled from the journal's mode name, either by RekeyModeFromName just below or, for a plain
    // coding, by CipherModeFromName in the settings check. Only after that check may it be used
    // for the options.
    TCipherMode Mode = cmCTS;
    // A change of key is only ever finished: undoing it would take the
    // two pass phrases the other way round, which its check refuses.
    const bool Rekey = RekeyModeFromName(State.Coder.Mode, Mode);
    // Returns before any command is offered, because the other program is still working on the
    // file.
    if (Listed.BeingCoded) {
        Io.Out << Name << ": "
               << (Rekey        ? "having its pass phrase changed"
                   : Encrypting ? "being encrypted"
                                : "being decrypted")
               << " in place now, by another program\n";
        return;
    }
    Io.Out << Name << ": "
           << (Rekey        ? "change of pass phrase"
               : Encrypting ? "encryption"
                            : "decryption")
           << " in place interrupted";
    if (State.Layers.size() == 1)
        Io.Out << " (" << Last.Done << " of " << Last.Limit << " bytes coded)\n";
    else
        Io.Out << ", then its undoing (" << Last.Done << " of " << Last.Limit << " bytes undone)\n";
    if (!Listed.Problem.empty()) Io.Out << "  but: " << Listed.Problem << '\n';
    // Must come before SettingsOptions, which looks up the same class names and relies on finding
    // them. A change of key has had its mode resolved above, so it skips the second mode lookup.
    if (!CipherRegistry().FindByClassName(State.Coder.Cipher) ||
        !HashRegistry().FindByClassName(State.Coder.KeyHash) ||
        !(Rekey || CipherModeFromName(State.Coder.Mode, Mode))) {
        Io.Out << "  but: its journal names settings this program does not have ("
               << ShownName(State.Coder.Cipher) << " in " << ShownName(State.Coder.Mode)
               << ", key hash " << ShownName(State.Coder.KeyHash) << ")\n";
        return;
    }
    const std::string Options = SettingsOptions(State.Coder, Mode) + " " + Quoted(Listed.File);
    if (Rekey) {
        Io.Out << "  to finish: quorvath-cli rekey" << Options << '\n';
        return;
    }
    // Finishing repeats the original direction and undoing takes the opposite one, both with the
    // same settings: an interrupted encryption is finished with encrypt and undone with decrypt.
    Io.Out << "  to finish: quorvath-cli " << (Encrypting ? "encrypt" : "decrypt") << " --in-place"
           << Options << '\n'
           << "  to undo:   quorvath-cli " << (Encrypting ? "decrypt" : "encrypt") << " --in-place"
           << Options << '\n';
}

} // namespace

int RunRecover(const std::vector<std::string>& Paths, Console& Io) {
    std::vector<journal_place::TListed> Found;
    try {
        Found = journal_place::List(Paths);
    } catch (const std::exception& Error) {
        ReportException(Io.Err, "recover", Error);
        return ExitFailure;
    }
    if (Found.empty()) {
        Io.Out << "No coding in place was interrupted.\n";
        return ExitSuccess;
    }
    // Problems of single files are part of the listing and do not change the exit code; only a
    // failure of List itself does.
    for (const journal_place::TListed& Listed : Found)
        ListOne(Listed, Io);
    Io.Out.flush();
    return ExitSuccess;
}

void AddRecoverCommand(CLI::App& App, ChosenCommand& Chosen) {
    // Shared, because the option fills the list during parsing, after this function has returned,
    // and the stored command reads it later still. Chosen is held by reference and must outlive
    // the parsing.
    auto Paths = std::make_shared<std::vector<std::string>>();
    CLI::App* Recover = App.add_subcommand(
        "recover", "List the files whose coding in place was interrupted, and how to finish or "
                   "undo each");
    Recover->callback(
        [&Chosen, Paths] { Chosen = [Paths](Console& Io) { return RunRecover(*Paths, Io); }; });
    Recover->add_option("PATH", *Paths,
                        "Files, or folders whose files, to look at (default: where this user's "
                        "codings kept journals)");
}

} // namespace quorvath::cli
