// TFileListBox: a list box that takes files and folders dropped on it and
// hands them on as local paths; what they mean is up to its window. Long
// entries are cut in the middle, so a path keeps its file name in sight.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QUrl>

namespace quorvath {

class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* Parent);

    // The local path of a file: URL, its bytes kept (see path_text.h).
    static QString LocalPath(const QUrl& Url);

  signals:
    void PathsDropped(const QStringList& Paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
};

} // namespace quorvath
