#include "app/start_requests.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <sys/stat.h>

#include "app/main_window.h"
#include "select/file_list_dialog.h"
#include "widgets/path_text.h"

namespace quorvath {

namespace {

constexpr int kRetryMs = 200;
// More than this many unusable paths are summed up, so the message fits.
constexpr int kPathsNamed = 15;

} // namespace

StartRequests::StartRequests(TmainF& MainWindow, TEncDecForm& Dialog, QObject* Parent)
    : QObject(Parent), Main(MainWindow), FileListDialog(Dialog), Retry(new QTimer(this)) {
    Retry->setInterval(kRetryMs);
    // Dispatch opens dialogs; run from the timer's own handler, it would stop
    // the timer until they close (Qt fires no timer within its own handler),
    // and requests arriving meanwhile would not reach an open file list.
    connect(Retry, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, &StartRequests::Dispatch, Qt::QueuedConnection);
    });
}

void StartRequests::Add(const StartRequest& Request) {
    Queue.push_back(Request);
    BringToFront();
    Retry->start();
    QMetaObject::invokeMethod(this, &StartRequests::Dispatch, Qt::QueuedConnection);
}

bool StartRequests::ListWaitingForUser() const {
    return FileListDialog.isVisible() && QApplication::activeModalWidget() == &FileListDialog &&
           !Main.Batch().Running();
}

bool StartRequests::Free() const {
    return !Running && !Main.Batch().Running() && !QApplication::activeModalWidget();
}

void StartRequests::Dispatch() {
    // Runs again from the nested event loops of the dialogs that Run opens;
    // each request is taken off the queue before it is worked on.
    while (!Queue.empty()) {
        if (ListWaitingForUser()) {
            const StartRequest Request = Queue.front();
            Queue.pop_front();
            // Added, not started: the list may hold files the user did not
            // mean for this action.
            AddToList(Request);
            continue;
        }
        if (!Free()) return; // the timer asks again
        const StartRequest Request = Queue.front();
        Queue.pop_front();
        Running = true;
        Run(Request);
        Running = false;
    }
    Retry->stop();
}

void StartRequests::Run(const StartRequest& Request) {
    if (Request.Paths.isEmpty()) {
        // A start without files only brings the program forward; --encrypt
        // and --decrypt open the list to choose them in.
        if (Request.What != StartRequest::Action::List) Main.EncFileClick();
        return;
    }
    if (Request.What == StartRequest::Action::List) {
        AddToList(Request);
        Main.EncFileClick();
        return;
    }
    const QStringList Files = Existing(Request.Paths);
    if (Files.isEmpty()) return;
    // The batch codes the whole list: exactly the files given are coded,
    // and what the user had listed comes back afterwards.
    const QStringList SetAside = FileListDialog.Entries();
    FileListDialog.ClearList();
    FileListDialog.AddPaths(Files);
    if (Request.What == StartRequest::Action::Encrypt)
        Main.EncSel();
    else
        Main.DecSel();
    FileListDialog.AddPaths(SetAside);
}

void StartRequests::AddToList(const StartRequest& Request) {
    BringToFront();
    FileListDialog.AddPaths(Existing(Request.Paths));
}

QStringList StartRequests::Existing(const QStringList& Paths) {
    QStringList Found, Refused;
    for (const QString& Path : Paths) {
        struct stat Status {};
        const bool Exists = StatusOf(Path, Status);
        if (Exists && (S_ISREG(Status.st_mode) || S_ISDIR(Status.st_mode)))
            Found << Path;
        else
            Refused << (Exists ? QStringLiteral("%1 (not a file or folder)")
                               : QStringLiteral("%1 (not found)"))
                           .arg(ShownPath(Path));
    }
    if (!Refused.isEmpty()) {
        if (Refused.size() > kPathsNamed) {
            const qsizetype More = Refused.size() - kPathsNamed;
            Refused.resize(kPathsNamed);
            Refused << QStringLiteral("and %1 more").arg(More);
        }
        QWidget* Over = QApplication::activeModalWidget();
        QMessageBox Box(QMessageBox::Warning, QStringLiteral("Quorvath"),
                        QStringLiteral("Not listed:\n") + Refused.join(QLatin1Char('\n')),
                        QMessageBox::Ok, Over ? Over : &Main);
        Box.setObjectName(QStringLiteral("NotListedBox"));
        Box.exec();
    }
    return Found;
}

void StartRequests::BringToFront() {
    if (Main.isMinimized()) Main.setWindowState(Main.windowState() & ~Qt::WindowMinimized);
    Main.raise();
    Main.activateWindow();
    if (QWidget* Modal = QApplication::activeModalWidget()) {
        Modal->raise();
        Modal->activateWindow();
    }
}

} // namespace quorvath
