#include "widgets/file_list_box.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include "widgets/path_text.h"

namespace quorvath {

TFileListBox::TFileListBox(QWidget* Parent) : QListWidget(Parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // A long path keeps its file name in sight.
    setTextElideMode(Qt::ElideMiddle);
}

namespace {

// The list only refers to the files: whatever the source proposes, a drop
// is a copy, so that a file manager never removes what was dropped (a move)
// or makes a link. Sources that offer no copy are refused.
bool TakeAsCopy(QDropEvent* Event) {
    if (!Event->mimeData()->hasUrls() || !(Event->possibleActions() & Qt::CopyAction)) return false;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return true;
}

} // namespace

void TFileListBox::dragEnterEvent(QDragEnterEvent* Event) {
    if (!TakeAsCopy(Event)) Event->ignore();
}

void TFileListBox::dragMoveEvent(QDragMoveEvent* Event) {
    if (!TakeAsCopy(Event)) Event->ignore();
}

void TFileListBox::dropEvent(QDropEvent* Event) {
    QStringList Paths;
    for (const QUrl& Url : Event->mimeData()->urls())
        if (Url.isLocalFile()) Paths << LocalPath(Url);
    if (Paths.isEmpty() || !TakeAsCopy(Event)) return;
    emit PathsDropped(Paths);
}

QString TFileListBox::LocalPath(const QUrl& Url) {
    // The URL's path holds the name's bytes percent-encoded; toLocalFile
    // would read them as UTF-8 and lose any that are not.
    return PathText(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace quorvath
