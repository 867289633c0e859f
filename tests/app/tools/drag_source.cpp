// A drag source for the window-manager test: a small window that, once
// pressed, drags the files named on its command line (each path's bytes as
// given) offering move, copy and link, with move proposed, as a file
// manager does. It prints what the drop target chose ("move", "copy",
// "link" or "none") and ends.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cstdio>

namespace {

class TDragSource : public QLabel {
  public:
    explicit TDragSource(QList<QUrl> Urls) : QLabel(QStringLiteral("drag me")), Urls(Urls) {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(200, 100);
        setAlignment(Qt::AlignCenter);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* Drag = new QDrag(this);
        auto* Data = new QMimeData;
        Data->setUrls(Urls);
        Drag->setMimeData(Data);
        const Qt::DropAction Chosen =
            Drag->exec(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, Qt::MoveAction);
        std::puts(Chosen == Qt::MoveAction   ? "move"
                  : Chosen == Qt::CopyAction ? "copy"
                  : Chosen == Qt::LinkAction ? "link"
                                             : "none");
        std::fflush(stdout);
        QApplication::quit();
    }

  private:
    QList<QUrl> Urls;
};

} // namespace

int main(int argc, char* argv[]) {
    QList<QUrl> Urls;
    for (int i = 1; i < argc; ++i)
        Urls << QUrl::fromEncoded("file://" + QByteArray(argv[i]).toPercentEncoding("/"));
    QApplication App(argc, argv);
    TDragSource Source(Urls);
    Source.show();
    return App.exec();
}
