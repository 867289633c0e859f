// Small pieces every window of the program uses: modal results, flat
// buttons placed by pixel, fixed single-border windows, the error display.
#pragma once

#include <QString>
#include <QToolButton>

class QDialog;
class QLabel;
class QWidget;

namespace quorvath {

// Modal results of the dialogs.
inline constexpr int ModalOk = 1;
inline constexpr int ModalCancel = 2;
inline constexpr int ModalEncrypt = 152;
inline constexpr int ModalDecrypt = 153;

// A push button at a fixed place. (The first platform drew these flat,
// framed only under the mouse; here they keep a frame, so that a person can
// tell them from labels.)
QToolButton* MakeFlatButton(QWidget* Parent, const QString& Name, const QString& Caption, int X,
                            int Y, int Width, int Height);
QLabel* MakeLabel(QWidget* Parent, const QString& Name, const QString& Caption, int X, int Y);

// A dialog with a fixed client size, a title bar with system menu,
// minimise box and close box, and no way to resize it.
void MakeFixedDialog(QDialog* Dialog, const QString& Name, const QString& Caption, int Width,
                     int Height);

// The application's error display: a critical message box.
void ShowError(QWidget* Parent, const QString& Message);

// Centres a window on the screen it is on.
void CentreOnScreen(QWidget* Window);

} // namespace quorvath
