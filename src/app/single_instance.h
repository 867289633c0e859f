// One running program per user: a later start hands its request to the
// running one over a local socket in the user's runtime folder, and ends.
#pragma once

#include <QObject>
#include <QString>

#include "app/start_arguments.h"

class QLocalServer;
class QLocalSocket;

namespace quorvath {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // ServerName: the socket's full path; empty for none (every start then
    // runs on its own).
    explicit SingleInstance(QString ServerName, QObject* Parent = nullptr);
    ~SingleInstance() override;

    // The socket in the user's runtime folder ($XDG_RUNTIME_DIR); empty
    // when that folder could be reached by other users.
    static QString DefaultServerName();
    // The socket in Folder, if Folder is the user's own and closed to
    // everyone else; empty otherwise.
    static QString ServerNameIn(const QString& Folder);

    enum class Role {
        Handed,    // a running program took the request: end this start
        Listening, // this start is the running program now
        Alone,     // neither: run without taking requests
    };
    // Hands Request to the running program, or becomes it. Two starts at the
    // same moment settle it under a lock, so exactly one listens.
    Role Claim(const StartRequest& Request);

    // The parts of Claim. HandOver is true once the running program
    // confirmed that it has the request; it blocks, so it may run on a
    // thread without an event loop.
    bool HandOver(const StartRequest& Request, int TimeoutMs = 5000) const;
    bool Listen();

    const QString& ServerName() const { return Name; }

  signals:
    // A request from another start, on this object's thread.
    void Received(const quorvath::StartRequest& Request);

  private:
    void Accept();
    void Read(QLocalSocket* Socket);

    QString Name;
    QLocalServer* Server = nullptr;
};

} // namespace quorvath
