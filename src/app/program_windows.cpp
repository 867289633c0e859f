/*
 * Sets the application's name, version, icon and font, and builds the six windows and connects
 * them. CreateProgramWindows makes the main window first because the others take it as their
 * parent, and Attach gives it their pointers, null until then, once all of them exist.
 */
#include "app/program_windows.h"

#include <QApplication>

#include "app/app_icon.h"
#include "app/batch_options_dialog.h"
#include "app/main_window.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "select/file_list_dialog.h"
#include "widgets/password_dialog.h"

namespace quorvath {

void SetUpApplication(QApplication& App) {
    QApplication::setApplicationName(QString::fromLatin1(ProgramName));
    QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvath"));
    QApplication::setWindowIcon(AppIcon());
    App.setFont(ProgramFont());
}

QFont ProgramFont() {
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    // The parts are placed for a narrow face: a condensed one where the
    // system has it.
    Font.setStretch(QFont::SemiCondensed);
    return Font;
}

TProgramWindows CreateProgramWindows() {
    TProgramWindows W;
    W.mainF = std::make_unique<TmainF>();
    TmainF* Main = W.mainF.get();
    W.CpassForm = new TCpassForm(Main->C1(), Main);
    W.PasswordDlg = new TPasswordDlg(Main);
    W.CpassForm->SetKeyDialog(*W.PasswordDlg);
    // The viewer takes the key dialog by reference, so that dialog has to exist by now. Editor and
    // viewer share the cipher manager from C1, which the main window owns.
    W.VPassForm = new TVPassForm(*W.PasswordDlg, Main->C1(), Main);
    W.EncDecForm = new TEncDecForm(Main);
    W.PassEnter = new TPassEnter(Main);
    Main->Attach(W.CpassForm, W.PasswordDlg, W.VPassForm, W.EncDecForm, W.PassEnter);
    return W;
}

} // namespace quorvath
