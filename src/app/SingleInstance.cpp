#include "app/SingleInstance.h"

#include "app/UserIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr char kRaiseRequest[] = "raise\n";
// A local socket connects at once or not at all; this is room for a loaded
// machine.
constexpr int kAnswerMs = 1000;

// True when a running keylume listens on the socket of that name.
bool Answers(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    return socket.waitForConnected(kAnswerMs);
}

void SayTakenOver(const QString& lockPath) {
    std::fprintf(stderr, "keylume: no keylume answers for the lock %s; it was left over and is taken over\n",
                 QFile::encodeName(lockPath).constData());
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    // One instance per user: the socket name carries the user's identity, the lock
    // lives in the user's own runtime folder.
    serverName_ = name + QStringLiteral("-") + UserIdentity();
    QString lockFolder = folder;
    if (lockFolder.isEmpty()) lockFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lockFolder.isEmpty()) lockFolder = QDir::tempPath();
    lockPath_ = QDir(lockFolder).filePath(serverName_ + QStringLiteral(".lock"));
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::Claim(std::function<void()> onRaise) {
    const bool lockThere = QFileInfo::exists(lockPath_);
    if (lock_->tryLock(0)) {
        // The lock named a process that no longer runs.
        if (lockThere) SayTakenOver(lockPath_);
    } else if (Answers(serverName_) || !TakeOverUnansweredLock()) {
        return false;
    }
    // The lock is ours, or nobody answered for it: a socket of this name is
    // left over from an instance that did not end cleanly.
    QLocalServer::removeServer(serverName_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRaise = std::move(onRaise)] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRaise] {
                if (socket->readAll().startsWith(kRaiseRequest) && onRaise) onRaise();
                socket->disconnectFromServer();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    server_->listen(serverName_);
    return true;
}

bool SingleInstance::TakeOverUnansweredLock() {
    const QByteArray shown = QFile::encodeName(lockPath_);
    if (QFileInfo(lockPath_).isDir() && !QDir().rmdir(lockPath_)) {
        std::fprintf(stderr,
                     "keylume: %s is a folder with something in it; it is left alone and keylume runs without its "
                     "lock\n",
                     shown.constData());
        return true;
    }
    // A lock whose holder still runs cannot be removed, even one that does
    // not answer yet because it has only just started.
    lock_->removeStaleLockFile();
    if (!lock_->tryLock(0)) return false;
    SayTakenOver(lockPath_);
    return true;
}

bool SingleInstance::AskRunningToRaise(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaiseRequest);
    return socket.waitForBytesWritten(timeoutMs);
}
