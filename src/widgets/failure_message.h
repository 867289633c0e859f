// The text shown for a failure caught in a window or reported by the batch:
// the exception's message as it stands. The library's exceptions derive
// from std::exception and carry UTF-8 text (file names included), so one
// catch clause and this one conversion serve every caller. Needs no widgets.
#pragma once

#include <QString>
#include <exception>

namespace quorvath {

QString FailureMessage(const std::exception& Failure);

} // namespace quorvath
