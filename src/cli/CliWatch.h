// "watch": stays connected, forwards the platform's arrival and removal
// notices to the keyboard logic, and prints every publication that reaches
// the tool's members until SIGINT or SIGTERM.
#pragma once

#include "cli/CliOutput.h"
#include "cli/CliSession.h"

// Returns the exit code (0 when interrupted).
int RunWatch(CliSession& session, CliOutput& output);
