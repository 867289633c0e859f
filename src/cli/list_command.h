// list and selftest: what the registries hold, and whether every registered
// class still gives its known answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"

namespace quorvath::cli {

// What: "ciphers", "hashes" or "formats". Rows in registry order: registry
// name, class name, and the description the managers compose.
int RunList(std::string_view What, Console& Io);

// One line per class, "TCipher_Blowfish: OK" or "...: FAILED"; a failure is
// also reported on stderr and gives exit status 1.
int RunSelfTestCommand(Console& Io);

// Rows of cells as columns two blanks apart; the last column is not padded.
std::string Columns(const std::vector<std::vector<std::string>>& Rows);

} // namespace quorvath::cli
