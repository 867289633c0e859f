#include "widgets/file_list_box.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace quorvath {

TFileListBox::TFileListBox(QWidget* Parent) : QListWidget(Parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // A long path keeps its file name in sight.
    setTextElideMode(Qt::ElideMiddle);
}

void TFileListBox::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TFileListBox::dragMoveEvent(QDragMoveEvent* Event) {
    if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TFileListBox::dropEvent(QDropEvent* Event) {
    QStringList Paths;
    for (const QUrl& Url : Event->mimeData()->urls())
        if (Url.isLocalFile()) Paths << Url.toLocalFile();
    if (Paths.isEmpty()) return;
    Event->acceptProposedAction();
    emit PathsDropped(Paths);
}

} // namespace quorvath
