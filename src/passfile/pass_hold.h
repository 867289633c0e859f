// The text area of the password file windows: a plain-text editor with the
// pop-up menu Undo, Cut, Copy, Paste, Delete, which hands out its text with
// lines separated by CR LF, as password files keep them.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

class QMenu;

namespace quorvath {

class TPassHold : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TPassHold(QWidget* Parent);

    // The text, character for character, with CR LF between lines.
    QString Text() const;
    // Replaces the text; CR LF and LF both end a line.
    void SetText(const QString& Text);
    // Deletes the selection (nothing without one).
    void DeleteSelection();

    QMenu* PopupMenu() const { return PopupMenu1; }

  private:
    QMenu* PopupMenu1;
};

// Text as the bytes kept in files and handed to the library: Windows-1252
// where the text allows, as the old program reads them, otherwise UTF-8
// (see TextBytesForFile).
std::string TextBytes(const QString& Text);
// Bytes read from a file or decoded by the library as text (UTF-8, or the
// old program's Windows-1252).
QString TextOfBytes(std::string_view Bytes);

} // namespace quorvath
