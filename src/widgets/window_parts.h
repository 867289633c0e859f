// Small pieces every window of the program uses: modal results, flat
// buttons placed by pixel, group boxes, fixed single-border windows, file
// dialogs, the error display.
#pragma once

#include <QString>
#include <QToolButton>

class QDialog;
class QFileDialog;
class QGroupBox;
class QLabel;
class QWidget;

namespace quorvath {

// Modal results of the dialogs.
inline constexpr int ModalOk = 1;
inline constexpr int ModalCancel = 2;
inline constexpr int ModalEncrypt = 152;
inline constexpr int ModalDecrypt = 153;

// The title bar of a window that cannot be resized: system menu, minimise
// box and close box, and no maximise box (a window manager offers one for
// any window that does not ask otherwise).
inline constexpr Qt::WindowFlags FixedWindowButtons =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The title bar of a message box or a small fixed dialog: close box only.
inline constexpr Qt::WindowFlags DialogWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;

// A push button at a fixed place. (The first platform drew these flat,
// framed only under the mouse; here they keep a frame, so that a person can
// tell them from labels.)
QToolButton* MakeFlatButton(QWidget* Parent, const QString& Name, const QString& Caption, int X,
                            int Y, int Width, int Height);
QLabel* MakeLabel(QWidget* Parent, const QString& Name, const QString& Caption, int X, int Y);

// A group box placed by pixel: its frame begins half a line down and its
// caption interrupts the frame's top edge near the left, so the children's
// places (counted from the box's top) fall inside the frame.
QGroupBox* MakeGroupBox(QWidget* Parent, const QString& Name, const QString& Caption);
// Gives an existing group box that look.
void UseFramedCaption(QGroupBox* Box);

// A dialog with a fixed client size, a title bar with system menu,
// minimise box and close box, and no way to resize it.
void MakeFixedDialog(QDialog* Dialog, const QString& Name, const QString& Caption, int Width,
                     int Height);

// Offers Name in the file dialog the next time ExecFileDialog shows it.
void OfferFileName(QFileDialog* Dialog, const QString& Name);
// Shows a file dialog of the program modally: centred over its parent, in
// StartFolder (empty: the folder last used by any of the program's file
// dialogs, or the home folder), offering the name given by OfferFileName or
// chosen in it last. Returns its result; on acceptance the chosen folder
// becomes the last used one.
int ExecFileDialog(QFileDialog* Dialog, const QString& StartFolder = {});

// The application's error display: a critical message box.
void ShowError(QWidget* Parent, const QString& Message);

// Centres a window on the screen it is on.
void CentreOnScreen(QWidget* Window);
// Centres a window of the given size over its parent's window (on the
// screen when it has none shown), kept on the screen.
void CentreOverParent(QWidget* Window, QSize Size);

} // namespace quorvath
