#include "app/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvath {

namespace {

// A request is a length (4 bytes, most significant first) and that many
// bytes. Command lines are far smaller; anything longer is not ours.
constexpr quint32 kMaxRequestSize = 64u << 20;
constexpr char kReceived = 'K';
// A start that connects and says nothing is dropped after this long.
constexpr int kServerPatienceMs = 10000;

QByteArray Framed(const QByteArray& Payload) {
    QByteArray Frame;
    QDataStream Out(&Frame, QIODevice::WriteOnly);
    Out << static_cast<quint32>(Payload.size());
    return Frame + Payload;
}

} // namespace

SingleInstance::SingleInstance(QString ServerName, QObject* Parent)
    : QObject(Parent), Name(std::move(ServerName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultServerName() {
    return ServerNameIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString SingleInstance::ServerNameIn(const QString& Folder) {
    if (Folder.isEmpty()) return {};
    // Anyone who can write to the folder could put a socket of theirs in
    // our place and be handed the names of the user's files.
    struct stat Info {};
    if (::stat(QFile::encodeName(Folder).constData(), &Info) != 0 || !S_ISDIR(Info.st_mode) ||
        Info.st_uid != ::getuid() || (Info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QDir(Folder).filePath(QStringLiteral("quorvath.socket"));
}

SingleInstance::Role SingleInstance::Claim(const StartRequest& Request) {
    if (Name.isEmpty()) return Role::Alone;
    // Without the lock, two starts could both find no program running and
    // both listen, the second taking the name from the first.
    QLockFile Lock(Name + QStringLiteral(".lock"));
    const bool Locked = Lock.tryLock(3000);
    if (HandOver(Request)) return Role::Handed;
    const bool Listening = Listen();
    if (Locked) Lock.unlock();
    return Listening ? Role::Listening : Role::Alone;
}

bool SingleInstance::HandOver(const StartRequest& Request, int TimeoutMs) const {
    if (Name.isEmpty()) return false;
    const QDeadlineTimer Deadline(TimeoutMs);
    QLocalSocket Socket;
    Socket.connectToServer(Name);
    if (!Socket.waitForConnected(static_cast<int>(Deadline.remainingTime()))) return false;
    Socket.write(Framed(EncodeStartRequest(Request)));
    while (Socket.bytesToWrite() > 0)
        if (!Socket.waitForBytesWritten(static_cast<int>(Deadline.remainingTime()))) return false;
    while (Socket.bytesAvailable() < 1)
        if (!Socket.waitForReadyRead(static_cast<int>(Deadline.remainingTime()))) return false;
    char Answer = 0;
    return Socket.getChar(&Answer) && Answer == kReceived;
}

bool SingleInstance::Listen() {
    if (Name.isEmpty()) return false;
    delete Server;
    Server = new QLocalServer(this);
    // The socket is made for the user alone, whatever the umask.
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server->listen(Name)) {
        // A socket left by a program that ended without removing it: no
        // one answered on it, or Claim would not have come here.
        QLocalServer::removeServer(Name);
        if (!Server->listen(Name)) {
            delete Server;
            Server = nullptr;
            return false;
        }
    }
    connect(Server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* Socket = Server->nextPendingConnection()) {
        Socket->setReadBufferSize(kMaxRequestSize + 4);
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Read(Socket); });
        QTimer::singleShot(kServerPatienceMs, Socket, &QObject::deleteLater);
        Read(Socket); // what arrived with the connection
    }
}

void SingleInstance::Read(QLocalSocket* Socket) {
    if (Socket->bytesAvailable() < 4) return;
    quint32 Size = 0;
    {
        QDataStream Header(Socket->peek(4));
        Header >> Size;
    }
    if (Size > kMaxRequestSize) {
        Socket->abort();
        return;
    }
    if (Socket->bytesAvailable() < 4 + static_cast<qint64>(Size)) return;
    Socket->skip(4);
    const std::optional<StartRequest> Request = DecodeStartRequest(Socket->read(Size));
    if (!Request) {
        Socket->abort();
        return;
    }
    Socket->putChar(kReceived);
    Socket->flush();
    Socket->disconnectFromServer();
    emit Received(*Request);
}

} // namespace quorvath
