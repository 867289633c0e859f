// How the tool reports: exit statuses, the one-line failure report, and the
// exception that marks a command line the tool cannot act on.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvath::cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1; // some file or check failed
inline constexpr int ExitUsage = 2;   // the command line cannot be acted on

// A command line that cannot be acted on; Subject names what is wrong
// ("--cipher", "encrypt").
class UsageError : public std::runtime_error {
  public:
    UsageError(std::string Subject, const std::string& Cause)
        : std::runtime_error(Cause), Subject(std::move(Subject)) {}
    std::string Subject;
};

// A failure of one file or step that stops it but not the others.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes "quorvath-cli: NAME: cause" as one line: line breaks inside the
// cause (some library messages carry them) become blanks, and every other
// control character, in NAME as in the cause, is shown escaped.
void ReportFailure(std::ostream& Err, std::string_view Name, std::string_view Cause);

// The failure report for an exception of any kind.
void ReportException(std::ostream& Err, std::string_view Name, const std::exception& Error);

} // namespace quorvath::cli
