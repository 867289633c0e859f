// Carries out what starts ask for, the program's own and those handed over
// by later starts: lists the files, opens the file list or runs the batch.
// Work in progress is never disturbed: a request waits until the program is
// free, except that files go straight into a file list waiting for the user.
#pragma once

#include <QObject>
#include <QStringList>
#include <deque>

#include "app/start_arguments.h"

class QTimer;

namespace quorvath {

class TEncDecForm;
class TmainF;

class StartRequests : public QObject {
    Q_OBJECT
  public:
    StartRequests(TmainF& Main, TEncDecForm& FileListDialog, QObject* Parent = nullptr);

    // Queues Request and brings the program to the front; the work starts
    // from the event loop, so this returns at once.
    void Add(const StartRequest& Request);
    bool Waiting() const { return !Queue.empty(); }

  private:
    void Dispatch();
    bool ListWaitingForUser() const;
    bool Free() const;
    void Run(const StartRequest& Request);
    void AddToList(const StartRequest& Request);
    // The paths that are files or folders; the others are named in a message.
    QStringList Existing(const QStringList& Paths);
    void BringToFront();

    TmainF& Main;
    TEncDecForm& FileListDialog;
    std::deque<StartRequest> Queue;
    QTimer* Retry;
    bool Running = false;
};

} // namespace quorvath
