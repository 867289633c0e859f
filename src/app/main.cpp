// Start-up of the desktop program: the application, its six windows, and
// the event loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/program_windows.h"

int main(int argc, char* argv[]) {
    // Answered before any window system is reached, so it works without one.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", quorvath::ProgramName, quorvath::ProgramVersion);
            return 0;
        }
    QApplication App(argc, argv);
    quorvath::SetUpApplication(App);
    quorvath::TProgramWindows Windows = quorvath::CreateProgramWindows();
    Windows.mainF->show();
    return App.exec();
}
