#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <unistd.h>

#include "cli/coding_command.h"
#include "cli/failure.h"
#include "cli/hash_command.h"
#include "cli/list_command.h"
#include "cli/passfile_command.h"
#include "cli/recover_command.h"
#include "crypto/protection/secure_memory.h"
#include "version.h"

namespace quorvath::cli {

namespace {

// Footers are printed as they stand, so they carry their own line breaks.
constexpr const char* kSettingsNote =
    "A file coded with --cipher, --mode or --key-hash can only be read back with\n"
    "the same three settings: the file carries no record of them, and the desktop\n"
    "program always uses Blowfish, cts and RipeMD256.";

constexpr const char* kPassPhraseNote =
    "The pass phrase is typed at the terminal with echo off, or read from the\n"
    "first line of --passphrase-file or --passphrase-fd; either way the same text\n"
    "gives the same key, as in the desktop program. No option or environment\n"
    "variable takes the pass phrase itself: a command line can be read by every\n"
    "user of the machine.";

void AddPassPhraseOptions(CLI::App& Command, PassPhraseOptions& Options) {
    auto* File = Command
                     .add_option("--passphrase-file", Options.File,
                                 "Read the pass phrase from the first line of PATH")
                     ->type_name("PATH");
    auto* Fd = Command
                   .add_option("--passphrase-fd", Options.Fd,
                               "Read the pass phrase from the first line of descriptor N")
                   ->type_name("N");
    File->excludes(Fd);
}

void AddJobsOption(CLI::App& Command, std::optional<int>& Jobs, const char* Description) {
    Command.add_option("-j,--jobs", Jobs, Description)->type_name("N");
}

void AddCodingCommand(CLI::App& App, const char* Name, bool Encrypt, CodingOptions& Options,
                      bool& Chosen) {
    CLI::App* Command = App.add_subcommand(
        Name, Encrypt ? "Encrypt files, as the desktop program does"
                      : "Decrypt files written by encrypt or by the desktop program");
    Command->callback([&Options, &Chosen, Encrypt] {
        Options.Encrypt = Encrypt;
        Chosen = true;
    });
    Command->add_option("FILE", Options.Files, "Files to code")->required();
    auto* Output = Command->add_option("-o,--output", Options.Output, "Destination (one FILE only)")
                       ->type_name("PATH");
    auto* InPlace = Command->add_flag("--in-place", Options.InPlace, "Code each file in place");
    Output->excludes(InPlace);
    Command
        ->add_option("--suffix", Options.Suffix,
                     Encrypt ? "Inserted before the extension of the name (default \"_enc\")"
                             : "Removed from the name (default \"_enc\")")
        ->type_name("TEXT");
    Command->add_flag("--force", Options.Force, "Replace an existing destination");
    Command->add_flag("--per-file", Options.PassPhrase.PerFile,
                      "Ask a pass phrase for each file (terminal only)");
    AddPassPhraseOptions(*Command, Options.PassPhrase);
    Command->add_option("--cipher", Options.Cipher, "Registered cipher (default Blowfish)")
        ->type_name("NAME");
    Command->add_option("--mode", Options.Mode, "cts, cbc, cfb, ofb or ecb (default cts)")
        ->type_name("MODE");
    Command
        ->add_option("--key-hash", Options.KeyHash,
                     "Registered hash of the pass phrase "
                     "(default RipeMD256)")
        ->type_name("NAME");
    Command->add_flag("-q,--quiet", Options.Quiet, "No progress and no per-file lines");
    if (!Encrypt)
        Command->add_flag("--no-check", Options.NoCheck,
                          "Decrypt even where the result looks wrong (a wrong pass phrase, a "
                          "file that is not encrypted)");
    AddJobsOption(*Command, Options.Jobs,
                  "Files coded at once (default: one per processor; "
                  "--per-file codes one after another)");
    Command->footer(std::string(kPassPhraseNote) + "\n\n" + kSettingsNote);
}

// The deepest command named on the line, for the usage error.
std::string ChosenCommand(const CLI::App& App) {
    std::string Name = "usage";
    const CLI::App* Level = &App;
    for (;;) {
        const auto Chosen = Level->get_subcommands();
        if (Chosen.empty()) return Name;
        Level = Chosen.front();
        Name = Level->get_name();
    }
}

// A file name that begins with '-' reads as an option, and CLI11 then says
// that FILE is missing or that the name was not expected: say how to give
// such a name.
bool IsOptionOf(const CLI::App& Command, const std::string& Word) {
    for (const CLI::Option* Option : Command.get_options())
        if (Option->check_name(Word)) return true;
    for (const CLI::App* Sub : Command.get_subcommands({}))
        if (IsOptionOf(*Sub, Word)) return true;
    return false;
}

std::string WithDashedNameHint(std::string Message, const CLI::App& App, int Argc,
                               const char* const* Argv) {
    const bool FileMissing = Message.find("FILE is required") != std::string::npos ||
                             Message.find("not expected") != std::string::npos;
    bool Dashed = false;
    for (int I = 1; I < Argc; ++I) {
        const std::string Word = Argv[I];
        if (Word.size() > 1 && Word[0] == '-' && Word[1] != '-')
            Dashed = Dashed || !IsOptionOf(App, Word.substr(0, 2));
    }
    if (FileMissing && Dashed)
        Message += "; a file name that begins with '-' goes after \"--\" (encrypt -- -name) or "
                   "as ./-name";
    return Message;
}

} // namespace

int RunCommandLine(int Argc, const char* const* Argv, Console& Io) {
    CLI::App App("Quorvath: files and password files protected by a pass phrase.", "quorvath-cli");
    // Scripts read the first line; the licence follows, as GNU tools print it.
    App.set_version_flag("--version",
                         std::string("quorvath-cli ") + ProgramVersion +
                             "\n"
                             "License GPLv3+: GNU GPL version 3 or later "
                             "<https://gnu.org/licenses/gpl.html>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.");
    App.require_subcommand(1);

    CodingOptions Coding;
    bool CodingChosen = false;
    AddCodingCommand(App, "encrypt", true, Coding, CodingChosen);
    AddCodingCommand(App, "decrypt", false, Coding, CodingChosen);

    PassFileOptions PassFile;
    CLI::App* PassFileCommand = App.add_subcommand("passfile", "Show or create a password file");
    PassFileCommand->require_subcommand(1);
    CLI::App* Show = PassFileCommand->add_subcommand(
        "show", "Print the text of a password file (the pass phrase is asked once)");
    Show->add_option("FILE", PassFile.File, "Password file")->required();
    AddPassPhraseOptions(*Show, PassFile.PassPhrase);
    Show->footer(kPassPhraseNote);
    CLI::App* Create = PassFileCommand->add_subcommand(
        "create", "Encrypt a text into a new password file (the pass phrase is asked twice)");
    Create->add_option("FILE", PassFile.File, "Password file to write")->required();
    Create
        ->add_option("--from", PassFile.From,
                     "Text file, - for standard input (default: type "
                     "it at the terminal)")
        ->type_name("TEXTFILE");
    Create->add_flag("--force", PassFile.Force, "Replace an existing FILE");
    AddPassPhraseOptions(*Create, PassFile.PassPhrase);
    Create->footer(kPassPhraseNote);

    HashOptions Hash;
    CLI::App* HashCommand = App.add_subcommand(
        "hash", "Print \"DIGEST  NAME\" for each file (- or nothing: standard input)");
    HashCommand->add_option("-a,--algorithm", Hash.Algorithm, "Registered hash (default RipeMD256)")
        ->type_name("NAME");
    HashCommand
        ->add_option("-f,--format", Hash.Format,
                     "hex, hexl, base64, uu, xx or their numbers (default hexl)")
        ->type_name("FORMAT");
    auto* Check = HashCommand
                      ->add_option("--check", Hash.CheckList,
                                   "Read \"DIGEST  NAME\" or \"HASH (NAME) = DIGEST\" lines "
                                   "(the HASH named decides) and print NAME: OK or FAILED")
                      ->type_name("LISTFILE");
    auto* Files = HashCommand->add_option("FILE", Hash.Files, "Files to digest");
    Check->excludes(Files);
    HashCommand
        ->add_flag("--tag", Hash.Tag, "Print \"HASH (NAME) = DIGEST\" lines, as sha1sum --tag")
        ->excludes(Check);
    AddJobsOption(*HashCommand, Hash.Jobs, "Files read at once (default: one per processor)");

    std::string ListWhat;
    CLI::App* List = App.add_subcommand("list", "List the registered ciphers, hashes or formats");
    List->add_option("WHAT", ListWhat, "ciphers, hashes or formats")
        ->required()
        ->check(CLI::IsMember({"ciphers", "hashes", "formats"}));

    CLI::App* SelfTest =
        App.add_subcommand("selftest", "Check every registered class against its known answer");

    CLI::App* Recover = App.add_subcommand(
        "recover", "List the files whose coding in place was interrupted, and how to finish or "
                   "undo each");
    std::vector<std::string> RecoverPaths;
    Recover->add_option("PATH", RecoverPaths,
                        "Files, or folders whose files, to look at (default: where this user's "
                        "codings kept journals)");

    try {
        App.parse(Argc, Argv);
    } catch (const CLI::Success& Done) {
        return App.exit(Done, Io.Out, Io.Err) == 0 ? ExitSuccess : ExitUsage;
    } catch (const CLI::ParseError& Error) {
        ReportFailure(Io.Err, ChosenCommand(App),
                      WithDashedNameHint(Error.what(), App, Argc, Argv) + " (see --help)");
        return ExitUsage;
    }

    try {
        if (CodingChosen) return RunCoding(Coding, Io);
        if (Show->parsed()) return RunPassFileShow(PassFile, Io);
        if (Create->parsed()) return RunPassFileCreate(PassFile, Io);
        if (HashCommand->parsed()) return RunHash(Hash, Io);
        if (List->parsed()) return RunList(ListWhat, Io);
        if (SelfTest->parsed()) return RunSelfTestCommand(Io);
        if (Recover->parsed()) return RunRecover(RecoverPaths, Io);
    } catch (const UsageError& Error) {
        ReportFailure(Io.Err, Error.Subject, Error.what());
        return ExitUsage;
    }
    return ExitUsage; // not reached: require_subcommand(1)
}

int Main(int Argc, char** Argv) {
    KeepSecretsOutOfCoreDumps();
    Console Io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    int Status;
    try {
        Status = RunCommandLine(Argc, Argv, Io);
    } catch (const std::exception& Error) {
        ReportException(Io.Err, "error", Error);
        Status = ExitFailure;
    }
    std::cout.flush();
    if (!std::cout) {
        ReportFailure(Io.Err, "stdout", "write error");
        if (Status == ExitSuccess) Status = ExitFailure;
    }
    return Status;
}

} // namespace quorvath::cli
