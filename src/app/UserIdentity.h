// UserIdentity: a name for the user running keylume, so that each user has a
// single instance of their own: the user id on POSIX (UserIdentityPosix.cpp),
// the user name on Windows (UserIdentityWindows.cpp).
#pragma once

#include <QString>

QString UserIdentity();
