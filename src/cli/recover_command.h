// recover: the files whose coding in place was interrupted (a crash, a
// kill, a full disk), how far each got, and the commands that finish or
// undo the work.
#pragma once

#include "cli/console.h"

namespace quorvath::cli {

int RunRecover(Console& Io);

} // namespace quorvath::cli
