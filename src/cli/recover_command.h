// recover: the files whose coding in place was interrupted (a crash, a
// kill, a full disk), how far each got, and the commands that finish or
// undo the work; journals that cannot be used and files that a killed
// coding to a new name left behind.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"

namespace quorvath::cli {

// Paths: files and folders to look at; none: the folders where journals
// were kept.
int RunRecover(const std::vector<std::string>& Paths, Console& Io);

} // namespace quorvath::cli
