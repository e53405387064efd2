/*
 * Names the user by the numeric real user id, written in decimal.
 */
#include "app/UserIdentity.h"

#include <unistd.h>

QString UserIdentity() { return QString::number(::getuid()); }
