#include "widgets/window_parts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

namespace quorvath {

QToolButton* MakeFlatButton(QWidget* Parent, const QString& Name, const QString& Caption, int X,
                            int Y, int Width, int Height) {
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setText(Caption);
    Button->setAutoRaise(false);
    Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Button->setGeometry(X, Y, Width, Height);
    return Button;
}

QLabel* MakeLabel(QWidget* Parent, const QString& Name, const QString& Caption, int X, int Y) {
    auto* Label = new QLabel(Caption, Parent);
    Label->setObjectName(Name);
    Label->move(X, Y);
    Label->adjustSize();
    return Label;
}

void MakeFixedDialog(QDialog* Dialog, const QString& Name, const QString& Caption, int Width,
                     int Height) {
    Dialog->setObjectName(Name);
    Dialog->setWindowTitle(Caption);
    Dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    Dialog->setFixedSize(Width, Height);
    Dialog->setSizeGripEnabled(false);
}

void ShowError(QWidget* Parent, const QString& Message) {
    QMessageBox::critical(Parent, QApplication::applicationName(), Message);
}

void CentreOnScreen(QWidget* Window) {
    const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    QRect Frame = Window->frameGeometry();
    Frame.moveCenter(Screen->availableGeometry().center());
    Window->move(Frame.topLeft());
}

} // namespace quorvath
