// Renders every window and dialog of the program to PNG files, for the
// README: `quorvath-screenshots FOLDER`. It runs on the offscreen platform
// unless another is asked for, so it needs no display.
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>

#include "app/batch_options_dialog.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "passfile/pass_hold.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "select/file_list_dialog.h"
#include "select/folder_picker.h"
#include "widgets/password_dialog.h"

using namespace quorvath;

namespace {

QDir Out;
bool Failed = false;

void Settle(int Milliseconds) {
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

void Save(QWidget* Window, const char* Name) {
    const QString Path = Out.filePath(QString::fromLatin1(Name));
    if (!Window->grab().save(Path, "PNG")) {
        std::fprintf(stderr, "quorvath-screenshots: cannot write %s\n", qPrintable(Path));
        Failed = true;
    } else {
        std::printf("%s\n", qPrintable(Path));
    }
}

// A window shown without its modal loop.
void Shot(QWidget* Window, const char* Name) {
    Window->show();
    Settle(100);
    Save(Window, Name);
    Window->hide();
}

// A dialog that only comes up modally: open it, grab it once it is up, close it.
void ModalShot(const std::function<void()>& Open, const char* Name, int Wait = 150) {
    QTimer::singleShot(Wait, [Name] {
        if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            Save(Dialog, Name);
            Dialog->done(0);
        } else {
            std::fprintf(stderr, "quorvath-screenshots: no dialog for %s\n", Name);
            Failed = true;
        }
    });
    Open();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    SetUpApplication(App);
    Out = QDir(QString::fromLocal8Bit(argv[1]));
    Out.mkpath(QStringLiteral("."));
    TProgramWindows W = CreateProgramWindows();
    TmainF& Main = *W.mainF;

    // The main window with the help text of the button under the mouse.
    Main.show();
    Settle(100);
    auto* CPassF = Main.findChild<QToolButton*>(QStringLiteral("CPassF"));
    QMouseEvent Move(QEvent::MouseMove, QPointF(5, 5), CPassF->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(CPassF, &Move);
    Main.statusBar()->showMessage(QStringLiteral("Done"));
    Settle(50);
    Save(&Main, "main-window.png");

    ModalShot([&] { Main.SpeedButton2Click(); }, "about.png");

    auto* List = W.EncDecForm->findChild<QListWidget*>(QStringLiteral("FileList"));
    List->addItems({QStringLiteral("/home/user/Documents/report.txt"),
                    QStringLiteral("/home/user/Documents/budget.ods"),
                    QStringLiteral("/home/user/Pictures/passport.jpg")});
    Shot(W.EncDecForm, "file-list.png");
    W.EncDecForm->findChild<QLineEdit*>(QStringLiteral("Fldr"))
        ->setText(QStringLiteral("/home/user/"));
    W.EncDecForm->SearchBClick();
    Shot(W.EncDecForm, "file-search.png");
    ModalShot(
        [] {
            QString Folder = QStringLiteral("/usr");
            PickFolder(Folder);
        },
        "folder-picker.png", 600);

    Shot(W.PassEnter, "batch-options.png");
    W.PasswordDlg->SetConfirming(false);
    W.PasswordDlg->Password()->setText(QStringLiteral("secret"));
    Shot(W.PasswordDlg, "key-dialog.png");
    W.PasswordDlg->SetConfirming(true);
    W.PasswordDlg->Confirm()->setText(QStringLiteral("secret"));
    Shot(W.PasswordDlg, "key-dialog-confirm.png");
    W.PasswordDlg->ClearPassword();

    const QString Sample = QStringLiteral("mail: jane@example.org  /  Kq7#vT2m\n"
                                          "bank: 4411 2087  /  PIN 5031\n"
                                          "router: admin  /  mönchsgrasmücke");
    W.CpassForm->PassHold()->SetText(Sample);
    Shot(W.CpassForm, "password-editor.png");
    W.VPassForm->PassHold()->SetText(Sample);
    Save(W.VPassForm, "password-viewer.png"); // shown, it would start opening a file

    // An empty batch: the options dialog goes by, then the error box.
    W.EncDecForm->ClearList();
    QTimer::singleShot(150, [&] { W.PassEnter->done(1); });
    ModalShot([&] { Main.EncSel(); }, "no-files.png", 400);
    return Failed ? 1 : 0;
}
