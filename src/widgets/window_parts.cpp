/*
 * Builds the program's small window pieces and runs its file dialogs. Framed group boxes use a
 * proxy style that paints from the same rectangles it reports for layout. ExecFileDialog picks a
 * folder, offers the name stored on the dialog and places the dialog; acceptance records the
 * folder for all dialogs, but a file name only for that one.
 */
#include "widgets/window_parts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace quorvath {

namespace {

// Draws a group box as the first platform did: the frame's top edge runs
// through the middle of the caption's line and the caption, 8 pixels in,
// interrupts it. (Qt's styles put the caption above the frame, so children
// placed by pixel for the first platform would cross the frame.)
class TFramedCaptionStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    // Only group boxes are laid out here; other controls go to the base style. With a 16-pixel
    // line height, the frame starts 8 pixels down and the contents 16, clear of the caption.
    QRect subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Part,
                         const QWidget* Widget) const override {
        const auto* Box = qstyleoption_cast<const QStyleOptionGroupBox*>(Option);
        if (Control != CC_GroupBox || !Box)
            return QProxyStyle::subControlRect(Control, Option, Part, Widget);
        const QRect R = Box->rect;
        const int LineHeight = Box->fontMetrics.height();
        switch (Part) {
        case SC_GroupBoxFrame:
            return R.adjusted(0, LineHeight / 2, 0, 0);
        case SC_GroupBoxLabel:
            // An empty caption yields an empty rectangle, so the frame stays unbroken and no text
            // is drawn.
            if (Box->text.isEmpty()) return {};
            // Four pixels wider than the text, which is centred in it, so the text starts 6 + 2 =
            // 8 pixels in.
            return {R.left() + 6, R.top(), Box->fontMetrics.horizontalAdvance(Box->text) + 4,
                    LineHeight};
        case SC_GroupBoxContents:
            return R.adjusted(2, LineHeight, -2, -2);
        default:
            return {};
        }
    }

    void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                            QPainter* Painter, const QWidget* Widget) const override {
        const auto* Box = qstyleoption_cast<const QStyleOptionGroupBox*>(Option);
        if (Control != CC_GroupBox || !Box) {
            QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
            return;
        }
        const QRect Label = subControlRect(Control, Option, SC_GroupBoxLabel, Widget);
        // An etched frame, drawn here: the styles' own group box frame keeps
        // its top below the caption.
        const QRect Frame =
            subControlRect(Control, Option, SC_GroupBoxFrame, Widget).adjusted(0, 0, -1, -1);
        Painter->save();
        // Cutting the caption out of the clip breaks both frame lines there without painting over
        // the background. The text must wait for restore(), or it would be clipped away too.
        Painter->setClipRegion(QRegion(Box->rect).subtracted(Label));
        Painter->setPen(Box->palette.color(QPalette::Mid));
        // A one-pixel pen covers one pixel more than the rectangle's size, so in a box 100 pixels
        // wide this line spans x 0 to 98 and the light one 1 to 99.
        Painter->drawRect(Frame.adjusted(0, 0, -1, -1));
        Painter->setPen(Box->palette.color(QPalette::Light));
        Painter->drawRect(Frame.adjusted(1, 1, 0, 0));
        Painter->restore();
        if (!Label.isEmpty())
            proxy()->drawItemText(Painter, Label, Qt::AlignCenter | Qt::TextShowMnemonic,
                                  Box->palette, Box->state & State_Enabled, Box->text,
                                  QPalette::WindowText);
    }
};

QString& LastFolder() {
    static QString Folder;
    return Folder;
}

} // namespace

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

QGroupBox* MakeGroupBox(QWidget* Parent, const QString& Name, const QString& Caption) {
    auto* Box = new QGroupBox(Caption, Parent);
    Box->setObjectName(Name);
    UseFramedCaption(Box);
    return Box;
}

// QProxyStyle takes ownership of its base style, so a fresh instance is created by name instead of
// handing over the application's own.
void UseFramedCaption(QGroupBox* Box) {
    // Over whatever style the application uses; owned by the box.
    auto* Style = new TFramedCaptionStyle(QStyleFactory::create(QApplication::style()->name()));
    Style->setParent(Box);
    Box->setStyle(Style);
}

void MakeFixedDialog(QDialog* Dialog, const QString& Name, const QString& Caption, int Width,
                     int Height) {
    Dialog->setObjectName(Name);
    Dialog->setWindowTitle(Caption);
    Dialog->setWindowFlags(Qt::Dialog | FixedWindowButtons);
    Dialog->setFixedSize(Width, Height);
    Dialog->setSizeGripEnabled(false);
}

void OfferFileName(QFileDialog* Dialog, const QString& Name) {
    Dialog->setProperty("OfferedName", Name);
}

int ExecFileDialog(QFileDialog* Dialog, const QString& StartFolder) {
    QString Folder = StartFolder;
    // The last used folder is consulted only when StartFolder is empty; a given folder that does
    // not exist falls back to home.
    if (Folder.isEmpty()) Folder = LastFolder();
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
    Dialog->setDirectory(Folder);
    const QString Name = Dialog->property("OfferedName").toString();
    if (!Name.isEmpty() && Dialog->fileMode() != QFileDialog::Directory) Dialog->selectFile(Name);
    // A dialog not yet shown has no settled size unless it was resized explicitly, so the size
    // hint stands in.
    CentreOverParent(Dialog,
                     Dialog->testAttribute(Qt::WA_Resized) ? Dialog->size() : Dialog->sizeHint());
    const int Result = Dialog->exec();
    const QStringList Chosen = Dialog->selectedFiles();
    if (Result == QDialog::Accepted && !Chosen.isEmpty()) {
        const QFileInfo Info(Chosen.front());
        if (Dialog->fileMode() == QFileDialog::Directory) {
            LastFolder() = Info.absoluteFilePath();
        } else {
            LastFolder() = Info.absolutePath();
            OfferFileName(Dialog, Info.fileName());
        }
    }
    return Result;
}

void ShowError(QWidget* Parent, const QString& Message) {
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), Message,
                    QMessageBox::Ok, Parent);
    Box.setWindowFlags(DialogWindowFlags);
    Box.exec();
}

void CentreOnScreen(QWidget* Window) {
    const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    QRect Frame = Window->frameGeometry();
    Frame.moveCenter(Screen->availableGeometry().center());
    Window->move(Frame.topLeft());
}

void CentreOverParent(QWidget* Window, QSize Size) {
    QWidget* Owner = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
    // A hidden parent counts as none, which selects the primary screen.
    if (Owner && !Owner->isVisible()) Owner = nullptr;
    const QScreen* Screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Area = Screen->availableGeometry();
    QRect Place(QPoint(), Size);
    Place.moveCenter(Owner ? Owner->frameGeometry().center() : Area.center());
    // Kept on the screen, its top-left corner first.
    Place.moveRight(std::min(Place.right(), Area.right()));
    Place.moveBottom(std::min(Place.bottom(), Area.bottom()));
    // Left and top are clamped last so that they win when the window is too big: 2000 pixels wide
    // on a screen spanning 0 to 1919, it goes to -80 by its right edge, then back to 0.
    Place.moveLeft(std::max(Place.left(), Area.left()));
    Place.moveTop(std::max(Place.top(), Area.top()));
    Window->move(Place.topLeft());
}

} // namespace quorvath
