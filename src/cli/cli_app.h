// The command line of quorvath-cli: its commands and options, parsed with
// CLI11, handed to the command units. Exit statuses: 0 success, 1 a file or
// check failed, 2 a command line that cannot be acted on.
#pragma once

#include "cli/console.h"

namespace quorvath::cli {

int RunCommandLine(int Argc, const char* const* Argv, Console& Io);

// RunCommandLine on the process's own streams, reporting what escapes.
int Main(int Argc, char** Argv);

} // namespace quorvath::cli
