// SingleInstance: keeps a second keylume from starting beside a running one.
// The first instance holds a lock file named by the instance name and
// listens on a local socket of the same name; a later start finds the lock
// taken, asks the first instance over the socket to bring its window back
// (restored, shown, raised), and ends without a window of its own.
//
// The lock is released when the holder ends, also by a crash: a lock left
// by a process that no longer runs is taken over. So is any lock that no
// running keylume answers for (empty, garbage, cut short by a crash while it
// was written), saying so on the standard error: only a keylume that answers
// keeps a later start from running. An empty folder where the lock belongs
// is removed; a folder with something in it is left alone, and keylume runs
// without the lock, its socket still telling later starts that it runs.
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

    // True when this is the only instance: it then holds the lock (or there
    // is a folder in its way) and listens; onRaise runs on the UI thread
    // whenever a later start asks. False when a running keylume answers, or
    // holds the lock while it starts.
    bool Claim(std::function<void()> onRaise);
    // Asks the running instance to bring its window back. False when no
    // instance answered within timeoutMs.
    bool AskRunningToRaise(int timeoutMs = 2000) const;

private:
    // False when the lock is held by a process that is running.
    bool TakeOverUnansweredLock();

    QString serverName_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
