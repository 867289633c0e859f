// What every command of quorvath-cli shares: each command unit adds its
// subcommand and options to the parser, and sets Chosen to what runs when
// the parser chose it; options that several commands take are added here.
#pragma once

#include <functional>
#include <optional>

#include "cli/console.h"

namespace CLI {
class App;
}

namespace quorvath::cli {

struct PassPhraseOptions;

// The run of the command the parser chose: its exit status. Throws
// UsageError for a command line it cannot act on.
using ChosenCommand = std::function<int(Console& Io)>;

// -j, --jobs N.
void AddJobsOption(CLI::App& Command, std::optional<int>& Jobs, const char* Description);
// --passphrase-file PATH, --passphrase-fd N; PassPhraseNote goes into the
// footer of a command that takes them.
void AddPassPhraseOptions(CLI::App& Command, PassPhraseOptions& Options);
extern const char* const PassPhraseNote;

// The commands, each defined in its unit.
void AddCodingCommands(CLI::App& App, ChosenCommand& Chosen);  // encrypt, decrypt, rekey
void AddPassFileCommand(CLI::App& App, ChosenCommand& Chosen); // passfile show, create
void AddHashCommand(CLI::App& App, ChosenCommand& Chosen);     // hash
void AddListCommands(CLI::App& App, ChosenCommand& Chosen);    // list, selftest
void AddRecoverCommand(CLI::App& App, ChosenCommand& Chosen);  // recover

} // namespace quorvath::cli
