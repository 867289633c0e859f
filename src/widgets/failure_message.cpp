/*
 * Decodes an exception's what() text as UTF-8 into a QString.
 */
#include "widgets/failure_message.h"

namespace quorvath {

QString FailureMessage(const std::exception& Failure) {
    return QString::fromUtf8(Failure.what());
}

} // namespace quorvath
