// SingleInstance: keeps a second keylume from starting beside a running one.
// The first instance holds a lock file named by the instance name and
// listens on a local socket of the same name; a later start finds the lock
// taken, asks the first instance over the socket to bring its window back
// (restored, shown, raised), and ends without a window of its own.
//
// The lock is released when the holder ends, also by a crash: a lock left
// by a process that no longer runs is taken over.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class SingleInstance {
public:
    // name: the program's instance name. folder: where the lock lives (the
    // user's runtime folder when empty).
    explicit SingleInstance(const QString& name, const QString& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the only instance: it then holds the lock and
    // listens; onRaise runs on the UI thread whenever a later start asks.
    bool Claim(std::function<void()> onRaise);
    // Asks the running instance to bring its window back. False when no
    // instance answered within timeoutMs.
    bool AskRunningToRaise(int timeoutMs = 2000) const;

private:
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
