/*
 * Names the user by their Windows account name; a failed or empty lookup gives one fixed fallback
 * name.
 */
#include "app/UserIdentity.h"

#include <windows.h>

#include <lmcons.h>

QString UserIdentity() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(name, &size) || size == 0) return QStringLiteral("user");
    // The size counts the terminating NUL.
    return QString::fromWCharArray(name, static_cast<qsizetype>(size - 1));
}
