// The desktop program's command line: files and folders handed in from
// outside (a terminal, the file manager, a second start), and whether to
// encrypt or decrypt them at once.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvath {

// What one start asks of the program.
struct StartRequest {
    enum class Action { List, Encrypt, Decrypt };
    Action What = Action::List;
    QStringList Paths; // absolute, as given (not checked)

    bool operator==(const StartRequest&) const = default;
};

// A request to act on, or a text to print and the exit status to end with
// (--help, --version, a command line that cannot be acted on).
struct StartArguments {
    StartRequest Request;
    std::optional<int> ExitStatus;
    QString Text;
    bool TextIsError = false;
    // Only Qt can judge this, once the application exists: an option this
    // parser does not know may be one of Qt's own (-platform ...), and
    // --help-all lists those as well.
    bool NeedsApplication = false;
};

// Arguments as main() has them, the program's name first; relative paths
// are taken from WorkingFolder. Needs no application object, so --help and
// --version work without a window system. Once the application exists,
// --help-all prints its text and ends the process, as Qt does.
StartArguments ParseStartArguments(const QStringList& Arguments, const QString& WorkingFolder);

// A request as it travels to the running program.
QByteArray EncodeStartRequest(const StartRequest& Request);
// Nothing for bytes that are not an encoded request.
std::optional<StartRequest> DecodeStartRequest(const QByteArray& Bytes);

} // namespace quorvath
