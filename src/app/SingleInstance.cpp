#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr char kRaiseRequest[] = "raise\n";

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    // One instance per user: the socket name carries the user id, the lock
    // lives in the user's own runtime folder.
    serverName_ = name + QStringLiteral("-") + QString::number(::getuid());
    QString lockFolder = folder;
    if (lockFolder.isEmpty()) lockFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (lockFolder.isEmpty()) lockFolder = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(QDir(lockFolder).filePath(serverName_ + QStringLiteral(".lock")));
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::Claim(std::function<void()> onRaise) {
    if (!lock_->tryLock(0)) return false;
    // The lock is ours, so a socket of this name is left over from an
    // instance that did not end cleanly.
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

bool SingleInstance::AskRunningToRaise(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaiseRequest);
    return socket.waitForBytesWritten(timeoutMs);
}
