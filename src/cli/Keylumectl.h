// keylumectl as a function, so that main stays a single call.
#pragma once

// Runs the whole tool and returns its exit code (see CliExit).
int RunKeylumectl(int argc, const char* const* argv);
