// Start-up of the desktop program: the application's name, version and icon,
// and the six windows, made once each and kept for the whole run.
#pragma once

#include <QFont>
#include <memory>

#include "version.h"

class QApplication;

namespace quorvath {

class TCpassForm;
class TEncDecForm;
class TmainF;
class TPassEnter;
class TPasswordDlg;
class TVPassForm;

inline constexpr const char* ProgramName = "Quorvath";

// Name, version, desktop file name and icon of the application. These stand
// in for the version record of the program file.
void SetUpApplication(QApplication& App);

// The font of the windows, whose parts are placed by pixel for it.
QFont ProgramFont();

// The windows in the order they are made: the main window first; the
// others are its children, hidden between uses.
struct TProgramWindows {
    std::unique_ptr<TmainF> mainF;
    TCpassForm* CpassForm;
    TPasswordDlg* PasswordDlg;
    TVPassForm* VPassForm;
    TEncDecForm* EncDecForm;
    TPassEnter* PassEnter;
};

TProgramWindows CreateProgramWindows();

} // namespace quorvath
