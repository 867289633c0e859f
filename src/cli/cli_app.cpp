/*
 * Parses the arguments, runs the command they select and turns the outcome into an exit status.
 * Parsing does no work itself: a command's callback stores a function in Chosen, which is called
 * with the console once parsing has succeeded. Parse errors and a command's UsageError end as
 * ExitUsage inside RunCommandLine; other standard exceptions pass through to Main, which reports
 * them as ExitFailure.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <unistd.h>

#include "cli/command.h"
#include "cli/failure.h"
#include "crypto/protection/secure_memory.h"
#include "version.h"

namespace quorvath::cli {

namespace {

// The deepest command named on the line, for the usage error.
std::string CommandNamed(const CLI::App& App) {
    std::string Name = "usage";
    const CLI::App* Level = &App;
    for (;;) {
        // Called without a filter, this gives the subcommands met during parsing, not those
        // registered, so the walk ends at the last level the user reached.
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
    // The empty filter selects every registered subcommand, parsed or not.
    for (const CLI::App* Sub : Command.get_subcommands({}))
        if (IsOptionOf(*Sub, Word)) return true;
    return false;
}

std::string WithDashedNameHint(std::string Message, const CLI::App& App, int Argc,
                               const char* const* Argv) {
    // These are pieces of CLI11's own message texts; if its wording changes, the hint silently
    // disappears.
    const bool FileMissing = Message.find("FILE is required") != std::string::npos ||
                             Message.find("not expected") != std::string::npos;
    bool Dashed = false;
    for (int I = 1; I < Argc; ++I) {
        const std::string Word = Argv[I];
        // Only the first two characters are compared, because a short option may carry its value:
        // "-oout" is tested as "-o" and counts as an option. A lone "-" and words starting with
        // "--" are passed over.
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

    ChosenCommand Chosen;
    AddCodingCommands(App, Chosen);
    AddPassFileCommand(App, Chosen);
    AddHashCommand(App, Chosen);
    AddListCommands(App, Chosen);
    AddRecoverCommand(App, Chosen);

    try {
        // Help and version requests leave parse as exceptions too. Success derives from
        // ParseError, so its handler has to come first, or they would be reported as errors.
        App.parse(Argc, Argv);
    } catch (const CLI::Success& Done) {
        return App.exit(Done, Io.Out, Io.Err) == 0 ? ExitSuccess : ExitUsage;
    } catch (const CLI::ParseError& Error) {
        ReportFailure(Io.Err, CommandNamed(App),
                      WithDashedNameHint(Error.what(), App, Argc, Argv) + " (see --help)");
        return ExitUsage;
    }

    try {
        if (Chosen) return Chosen(Io);
    } catch (const UsageError& Error) {
        ReportFailure(Io.Err, Error.Subject, Error.what());
        return ExitUsage;
    }
    return ExitUsage; // not reached: require_subcommand(1)
}

int Main(int Argc, char** Argv) {
    // Comes before any command can read a pass phrase.
    KeepSecretsOutOfCoreDumps();
    Console Io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    int Status;
    try {
        Status = RunCommandLine(Argc, Argv, Io);
    } catch (const std::exception& Error) {
        ReportException(Io.Err, "error", Error);
        Status = ExitFailure;
    }
    // Buffered output may fail only when written out, so the stream is flushed before its state is
    // tested; otherwise a full disk could still end in success.
    std::cout.flush();
    if (!std::cout) {
        ReportFailure(Io.Err, "stdout", "write error");
        // A status that already tells of a failure is kept, so ExitUsage does not become
        // ExitFailure.
        if (Status == ExitSuccess) Status = ExitFailure;
    }
    return Status;
}

} // namespace quorvath::cli
