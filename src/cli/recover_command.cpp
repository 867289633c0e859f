#include "cli/recover_command.h"

#include "cli/algorithm_names.h"
#include "cli/failure.h"
#include "crypto/cipher/cipher.h"
#include "crypto/hash/hash.h"
#include "crypto/protection/coding_journal.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::cli {

namespace {

// The options that give the coder the journal recorded, beyond the defaults.
std::string SettingsOptions(const TCodingIdentity& Coder) {
    std::string Options;
    if (Coder.Cipher != FallbackCipherClass().ClassName)
        Options +=
            " --cipher " + RegisteredCipherName(CipherRegistry().FindByClassName(Coder.Cipher));
    TCipherMode Mode = cmCTS;
    if (CipherModeFromName(Coder.Mode, Mode) && Mode != cmCTS)
        Options += " --mode " + ModeShortName(Mode);
    if (Coder.KeyHash != FallbackHashClass().ClassName)
        Options +=
            " --key-hash " + RegisteredHashName(HashRegistry().FindByClassName(Coder.KeyHash));
    return Options;
}

// A file name as a shell word.
std::string Quoted(const std::string& Name) {
    std::string Word = "'";
    for (const char C : Name)
        Word += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Word + "'";
}

} // namespace

int RunRecover(Console& Io) {
    std::vector<std::pair<std::string, TJournalState>> Journals;
    try {
        Journals = TCodingJournal::LoadAll();
    } catch (const std::exception& Error) {
        ReportException(Io.Err, "recover", Error);
        return ExitFailure;
    }
    if (Journals.empty()) {
        Io.Out << "No coding in place was interrupted.\n";
        return ExitSuccess;
    }
    for (const auto& [Journal, State] : Journals) {
        const std::string Name = ShownName(State.Path);
        if (!StillThere(State)) {
            Io.Out << Name << ": its coding in place was interrupted, but the file is gone or has "
                   << "changed since; remove " << ShownName(Journal) << " to forget it\n";
            continue;
        }
        const TJournalLayer& First = State.Layers.front();
        const TJournalLayer& Last = State.Layers.back();
        const bool Encrypting = First.Direction == actEncode;
        Io.Out << Name << ": " << (Encrypting ? "encryption" : "decryption")
               << " in place interrupted";
        if (State.Layers.size() == 1)
            Io.Out << " (" << Last.Done << " of " << Last.Limit << " bytes coded)\n";
        else
            Io.Out << ", then its undoing (" << Last.Done << " of " << Last.Limit
                   << " bytes undone)\n";
        const std::string Options = SettingsOptions(State.Coder) + " " + Quoted(State.Path);
        Io.Out << "  to finish: quorvath-cli " << (Encrypting ? "encrypt" : "decrypt")
               << " --in-place" << Options << '\n'
               << "  to undo:   quorvath-cli " << (Encrypting ? "decrypt" : "encrypt")
               << " --in-place" << Options << '\n';
    }
    Io.Out.flush();
    return ExitSuccess;
}

} // namespace quorvath::cli
