/*
 * Extends a plain-text editor with its own pop-up menu and converts between its text and file
 * bytes. Loading passes bytes through TextOfBytes and then SetText, which reduces CR LF to LF;
 * saving passes Text, which restores CR LF, through TextBytes.
 */
#include "passfile/pass_hold.h"

#include <QMenu>

#include "crypto/protection/secure_memory.h"
#include "crypto/protection/text_encoding.h"

namespace quorvath {

TPassHold::TPassHold(QWidget* Parent) : QPlainTextEdit(Parent) {
    setObjectName(QStringLiteral("PassHold"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto Item = [this](const char* Name, const char* Caption, auto Action) {
        QAction* A = PopupMenu1->addAction(QString::fromLatin1(Caption));
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, Action);
        return A;
    };
    Item("Undo1", "Undo", &QPlainTextEdit::undo);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Item("Cut1", "Cut", &QPlainTextEdit::cut);
    Item("Copy1", "Copy", &QPlainTextEdit::copy);
    Item("Paste1", "Paste", &QPlainTextEdit::paste);
    Item("Delete1", "Delete", &TPassHold::DeleteSelection);
    // The signal gives a point in viewport coordinates, so the viewport, not the editor's frame,
    // must map it to the screen.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu1->popup(viewport()->mapToGlobal(At)); });
}

QString TPassHold::Text() const {
    // The document's own characters: toPlainText would turn a no-break space
    // into a space and a line separator (U+2028) into a line break. Only the
    // breaks between paragraphs are line breaks of the text.
    QString Raw = document()->toRawText();
    // Must come before WithCrLfBreaks, which recognises just CR and LF and would leave paragraph
    // separators as they are.
    Raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return QString::fromStdString(WithCrLfBreaks(Raw.toStdString()));
}

void TPassHold::SetText(const QString& Text) {
    setPlainText(QString::fromStdString(WithLfBreaks(Text.toStdString())));
}

void TPassHold::DeleteSelection() {
    // textCursor returns a copy, so the changed cursor has to be handed back with setTextCursor.
    QTextCursor Cursor = textCursor();
    if (!Cursor.hasSelection()) return;
    Cursor.removeSelectedText();
    setTextCursor(Cursor);
}

std::string TextBytes(const QString& Text) {
    return TextBytesForFile(Text.toStdString());
}

QString TextOfBytes(std::string_view Bytes) {
    const TSecret Text = TSecret::Take(TextFromBytes(Bytes));
    return QString::fromUtf8(Text.View().data(), static_cast<qsizetype>(Text.Size()));
}

} // namespace quorvath
