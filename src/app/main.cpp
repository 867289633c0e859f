// Start-up of the desktop program: the command line, the hand-over to a
// program already running, the application with its six windows, and the
// event loop until the main window closes.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/interrupted_coding.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "app/single_instance.h"
#include "app/start_arguments.h"
#include "app/start_requests.h"
#include "crypto/protection/secure_memory.h"
#include "widgets/path_text.h"

namespace {

int Print(const quorvath::StartArguments& Arguments) {
    std::fputs(Arguments.Text.toLocal8Bit().constData(), Arguments.TextIsError ? stderr : stdout);
    return *Arguments.ExitStatus;
}

} // namespace

int main(int argc, char* argv[]) {
    // Pass phrases stand in the key dialog's text field, which keeps copies
    // out of our reach: the process never leaves a core dump.
    quorvath::KeepSecretsOutOfCoreDumps();
    // The command line is read before any window system is reached, so
    // --help, --version and its faults are told without one. Qt's own
    // options (-platform ...) are only known once the application has taken
    // them out: an unknown option, and --help-all, are seen to after that.
    // Paths keep their bytes, whatever their encoding: from argv itself,
    // not from Qt's copy of it.
    const auto Arguments = [&] {
        QStringList Raw;
        for (int i = 0; i < argc; ++i)
            Raw << quorvath::PathText(QByteArray(argv[i]));
        return Raw;
    };
    const quorvath::StartArguments Early =
        quorvath::ParseStartArguments(Arguments(), quorvath::WorkingFolder());
    if (Early.ExitStatus && !Early.NeedsApplication) return Print(Early);

    QApplication App(argc, argv);
    // The application took its own options out of argv.
    const quorvath::StartArguments Start =
        quorvath::ParseStartArguments(Arguments(), quorvath::WorkingFolder());
    if (Start.ExitStatus) return Print(Start);
    quorvath::SetUpApplication(App);

    quorvath::SingleInstance Instance(quorvath::SingleInstance::DefaultServerName());
    if (Instance.Claim(Start.Request) == quorvath::SingleInstance::Role::Handed) return 0;

    quorvath::TProgramWindows Windows = quorvath::CreateProgramWindows();
    quorvath::StartRequests Requests(*Windows.mainF, *Windows.EncDecForm);
    QObject::connect(&Instance, &quorvath::SingleInstance::Received, &Requests,
                     &quorvath::StartRequests::Add);
    Windows.mainF->show();
    // Interrupted work first: the files of this start may be among them.
    QTimer::singleShot(0, Windows.mainF.get(), [&] {
        quorvath::OfferToFinishInterruptedCoding(Windows.mainF.get(), *Windows.PasswordDlg);
        if (Start.Request != quorvath::StartRequest()) Requests.Add(Start.Request);
    });
    return App.exec();
}
