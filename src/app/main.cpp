// Start-up of the desktop program. The windows come with the next steps of
// the project; until then the program says what is coming.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    QApplication::setApplicationName("Quorvath");
    QApplication::setApplicationVersion("1.2.0.7");
    QMessageBox::information(nullptr, "Quorvath",
                             "The crypto library is in place. The main window, the file list, "
                             "the batch run and the password file windows come next.");
    return 0;
}
