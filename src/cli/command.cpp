/*
 * Binds the options shared by several commands straight to the caller's variables, which must
 * therefore live until parsing is over.
 */
#include "cli/command.h"

#include <CLI/CLI.hpp>

#include "cli/pass_phrase.h"

namespace quorvath::cli {

// Jobs stays empty when the option is not given, which is how a command tells the default from a
// number.
void AddJobsOption(CLI::App& Command, std::optional<int>& Jobs, const char* Description) {
    Command.add_option("-j,--jobs", Jobs, Description)->type_name("N");
}

void AddPassPhraseOptions(CLI::App& Command, PassPhraseOptions& Options) {
    auto* File = Command
                     .add_option("--passphrase-file", Options.File,
                                 "Read the pass phrase from the first line of PATH")
                     ->type_name("PATH");
    auto* Fd = Command
                   .add_option("--passphrase-fd", Options.Fd,
                               "Read the pass phrase from the first line of descriptor N")
                   ->type_name("N");
    // CLI11 makes an exclusion mutual, so naming it on one option is enough; giving both is a
    // parse error.
    File->excludes(Fd);
}

// Footers are printed as they stand, so they carry their own line breaks.
const char* const PassPhraseNote =
    "The pass phrase is typed at the terminal with echo off, or read from the\n"
    "first line of --passphrase-file or --passphrase-fd; either way the same text\n"
    "gives the same key, as in the desktop program. No option or environment\n"
    "variable takes the pass phrase itself: a command line can be read by every\n"
    "user of the machine.";

} // namespace quorvath::cli
