/*
 * Turns a command line into either a request or a text with an exit status, and packs requests
 * into bytes and back for the trip between two starts. ParseStartArguments settles help and
 * version first, then errors, and only then fills the request. Decoding mirrors encoding field by
 * field, so the two have to change together, and it accepts a request whole or not at all.
 */
#include "app/start_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QIODevice>

#include "app/program_windows.h"
#include "version.h"
#include "widgets/path_text.h"

namespace quorvath {

namespace {

constexpr quint32 kRequestMagic = 0x51525631; // "QRV1"

constexpr const char* kDescription =
    "Protects files with a pass phrase.\n"
    "\n"
    "With FILEs, the program starts with the file list (\"Encrypt/Decrypt files\")\n"
    "open and the files listed; a folder adds the files directly in it, as\n"
    "\"All in folder\" does. With --encrypt or --decrypt it codes exactly those\n"
    "files at once: the batch options dialog first, then the key dialog, as from\n"
    "the file list. Without FILE, --encrypt and --decrypt open the file list.\n"
    "\n"
    "While the program runs, another start hands its files to the running program\n"
    "instead of opening a second window: they are added to the file list when it\n"
    "is open, or wait until the work in progress is done. This is how the\n"
    "desktop's \"Encrypt\" and \"Decrypt\" actions and the file managers'\n"
    "\"Encrypt with Quorvath\" and \"Decrypt with Quorvath\" reach it.";

} // namespace

StartArguments ParseStartArguments(const QStringList& Arguments, const QString& WorkingFolder) {
    QCommandLineParser Parser;
    Parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption Help = Parser.addHelpOption();
    const QCommandLineOption Version = Parser.addVersionOption();
    const QCommandLineOption Encrypt(
        {QStringLiteral("e"), QStringLiteral("encrypt")},
        QStringLiteral("Encrypt the FILEs at once (without FILE: open the file list)."));
    const QCommandLineOption Decrypt(
        {QStringLiteral("d"), QStringLiteral("decrypt")},
        QStringLiteral("Decrypt the FILEs at once (without FILE: open the file list)."));
    Parser.addOption(Encrypt);
    Parser.addOption(Decrypt);
    Parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Files and folders to list; a folder adds the files in it."),
        QStringLiteral("[FILE...]"));

    StartArguments Result;
    // Unlike process(), parse() neither prints nor exits, and it still records the options it
    // knows when others are wrong. So "--bogus --version" gives the version and status 0, because
    // Parsed is looked at only further down.
    const bool Parsed = Parser.parse(Arguments);
    // Help and version come first: what follows them does not matter.
    if (Parser.isSet(Help)) {
        Result.ExitStatus = 0;
        // The program's name, whatever path it was started by (and Qt has
        // none before the application object exists).
        const QString Text = Parser.helpText();
        // The help text's first line is its usage line; everything from the first line break on is
        // kept behind the fixed one.
        Result.Text = QStringLiteral("Usage: quorvath [options] [FILE...]") +
                      Text.mid(Text.indexOf(QLatin1Char('\n')));
        return Result;
    }
    // addHelpOption registers this name too. Without an application object the result has status 0
    // and no text, and NeedsApplication tells the caller to parse again once there is one.
    if (Parser.isSet(QStringLiteral("help-all"))) {
        Result.ExitStatus = 0;
        Result.NeedsApplication = true;
        if (QCoreApplication::instance()) Parser.process(Arguments); // does not return
        return Result;
    }
    if (Parser.isSet(Version)) {
        Result.ExitStatus = 0;
        Result.Text = QStringLiteral("%1 %2\n").arg(QString::fromLatin1(ProgramName),
                                                    QString::fromLatin1(ProgramVersion));
        return Result;
    }
    const auto Fail = [&Result](const QString& Why) {
        Result.ExitStatus = 2;
        Result.TextIsError = true;
        Result.Text = QStringLiteral("quorvath: %1 (see --help)\n").arg(Why);
        return Result;
    };
    if (!Parsed) {
        // Set before Fail, which returns a copy of Result. An unknown option may turn out to be
        // Qt's, but "--encrypt=x" is an error for good: the option is known and takes no value, so
        // the flag stays false.
        Result.NeedsApplication = !Parser.unknownOptionNames().isEmpty();
        return Fail(Parser.errorText());
    }
    if (Parser.isSet(Encrypt) && Parser.isSet(Decrypt))
        return Fail(QStringLiteral("--encrypt and --decrypt exclude each other"));

    // ExitStatus stays unset from here on, which marks the result as a request. With "-d a.txt"
    // started in /home/u, What is Decrypt and Paths holds /home/u/a.txt; empty arguments are
    // dropped.
    Result.Request.What = Parser.isSet(Encrypt)   ? StartRequest::Action::Encrypt
                          : Parser.isSet(Decrypt) ? StartRequest::Action::Decrypt
                                                  : StartRequest::Action::List;
    // Made absolute here: a running program that receives them has another
    // working folder.
    for (const QString& Path : Parser.positionalArguments())
        if (!Path.isEmpty()) Result.Request.Paths << AbsolutePath(Path, WorkingFolder);
    return Result;
}

QByteArray EncodeStartRequest(const StartRequest& Request) {
    QByteArray Bytes;
    QDataStream Out(&Bytes, QIODevice::WriteOnly);
    // Fixed on both sides, so that two starts built with different Qt versions agree on the
    // layout. A request without paths takes 9 bytes: 4 for the magic, 1 for the action, 4 for the
    // count of paths.
    Out.setVersion(QDataStream::Qt_6_0);
    Out << kRequestMagic << static_cast<quint8>(Request.What) << Request.Paths;
    return Bytes;
}

std::optional<StartRequest> DecodeStartRequest(const QByteArray& Bytes) {
    QDataStream In(Bytes);
    In.setVersion(QDataStream::Qt_6_0);
    quint32 Magic = 0;
    quint8 What = 0;
    StartRequest Request;
    In >> Magic >> What >> Request.Paths;
    // A read past the end only sets the status, so one check after all three reads is enough.
    // Bytes left over are refused too. The range check comes before the cast to Action and relies
    // on Decrypt being the last enumerator: 3 and above are refused.
    if (In.status() != QDataStream::Ok || !In.atEnd() || Magic != kRequestMagic ||
        What > static_cast<quint8>(StartRequest::Action::Decrypt))
        return std::nullopt;
    // A relative path would be resolved against the receiving program's working folder, so a
    // single one rejects the whole request.
    for (const QString& Path : Request.Paths)
        if (!QDir::isAbsolutePath(Path)) return std::nullopt;
    Request.What = static_cast<StartRequest::Action>(What);
    return Request;
}

} // namespace quorvath
