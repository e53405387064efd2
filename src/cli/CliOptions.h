// Command-line parsing of keylumectl: the options every command shares, the
// command and its arguments, and the value parsers the commands use. Nothing
// here touches the keyboard or a file, so every usage error is found before
// anything is opened.
//
//   Invocation call = ParseInvocation(argc, argv);   // throws UsageError
//   int speed = ParseNumber("7", 0, 15, "speed");     // throws UsageError
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The tool's exit codes.
enum CliExit : int {
    kExitDone = 0,
    kExitNotTaken = 1,      // the keyboard did not take the change (or could not be read), or macro.xml cannot be read
    kExitUsage = 2,
    kExitNoKeyboard = 3,
    kExitNoPermission = 4,  // a keyboard is there but cannot be opened
};

// A usage error: its message is one line, shown with the usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    bool simulate = false;
    std::string stateFile;  // with --simulate=FILE
    bool trace = false;
    bool json = false;
};

struct Invocation {
    GlobalOptions options;
    std::string command;  // empty with --help or --version and no command
    std::vector<std::string> arguments;
    bool help = false;
    bool version = false;
};

// The global options may stand before or after the command; "--help" (or
// "-h") asks for the tool's help, or for the command's help after a command;
// "--version" for the tool's version.
Invocation ParseInvocation(int argc, const char* const* argv);

// A decimal number within [low, high]; what names the value in the message.
int ParseNumber(const std::string& text, int low, int high, const std::string& what);

// "RRGGBB" in hex digits of either case.
bool ParseColour(const std::string& text, uint8_t rgb[3]);
