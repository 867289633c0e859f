/*
 * Builds the whole report in one string, so that a single flushed line reaches the stream.
 */
#include "cli/failure.h"

#include "crypto/protection/exceptions.h"

namespace quorvath::cli {

void ReportFailure(std::ostream& Err, std::string_view Name, std::string_view Cause) {
    std::string Line = "quorvath-cli: ";
    Line += ShownName(Name);
    Line += ": ";
    bool PendingBlank = false;
    for (const char C : Cause) {
        if (C == '\r' || C == '\n') {
            PendingBlank = true;
            continue;
        }
        // The blank waits for further text: "a\r\nb" gives "a b", and breaks at the end vanish.
        if (PendingBlank && Line.back() != ' ') Line += ' ';
        PendingBlank = false;
        Line += ShownName(std::string_view(&C, 1));
    }
    Err << Line << '\n' << std::flush;
}

void ReportException(std::ostream& Err, std::string_view Name, const std::exception& Error) {
    ReportFailure(Err, Name, Error.what());
}

} // namespace quorvath::cli
