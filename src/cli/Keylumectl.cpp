/*
 * Runs keylumectl in two stages: parsing, where help and version answer at once and any UsageError
 * prints the usage text, then running the parsed command with this process's file locations.
 * Results go to the stream from TakeStandardOutput, messages to standard error through
 * ShownMessage.
 */
#include "cli/Keylumectl.h"

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliText.h"
#include "cli/StandardOutput.h"
#include "device/ProgramName.h"
#include "device/virtual/VirtualStateFile.h"

#include "KeylumeVersion.h"

#include <clocale>
#include <cstdio>

namespace {

int Usage(const std::string& message) {
    std::fprintf(stderr, "keylumectl: %s\n%s", ShownMessage(message).c_str(), UsageText());
    return kExitUsage;
}

// call and request are declared before the first try because the second stage needs both;
// call.options.json picks the output form only once parsing has succeeded.
int Run(int argc, const char* const* argv, FILE* out) {
    Invocation call;
    CommandRequest request;
    try {
        call = ParseInvocation(argc, argv);
        if (call.help) {
            if (call.command.empty()) {
                std::fputs(ToolHelpText(), out);
                return kExitDone;
            }
            // Help for a name that is not a command is a usage error with exit kExitUsage, not
            // empty help.
            if (!IsKnownCommand(call.command)) throw UsageError("unknown command \"" + call.command + "\"");
            std::fputs(CommandHelpText(call.command).c_str(), out);
            return kExitDone;
        }
        if (call.version) {
            std::fprintf(out, "keylumectl %s\n", kKeylumeVersion);
            return kExitDone;
        }
        request = ParseCommand(call);
    } catch (const UsageError& problem) {
        return Usage(problem.what());
    }

    CliOutput output(out, call.options.json);
    std::string error;
    int exit = kExitDone;
    try {
        exit = RunCommand(request, call.options, FindFileLocations(), output, error);
    } catch (const UsageError& problem) {
        // A UsageError raised while the command runs gets the same usage text and exit code as one
        // raised in parsing.
        return Usage(problem.what());
    } catch (const VirtualStateFileError& problem) {
        // The file named on the command line is the fault, not the command.
        std::fprintf(stderr, "keylumectl: %s\n", ShownMessage(problem.what()).c_str());
        return kExitUsage;
    }
    // Messages quote names and values from files, shown escaped as on standard output.
    if (exit != kExitDone && !error.empty())
        std::fprintf(stderr, "keylumectl: %s\n", ShownMessage(error).c_str());
    return exit;
}

}  // namespace

int RunKeylumectl(int argc, const char* const* argv) {
    SetProgramName("keylumectl");
    // LC_CTYPE from the environment makes wide-character functions such as towlower follow the
    // user's locale.
    std::setlocale(LC_CTYPE, "");
    // Taken before any command runs, so the core's diagnostic prints go to the null device from
    // the start.
    FILE* out = TakeStandardOutput();
    const int exit = Run(argc, argv, out);
    // The stream may be a buffered duplicate rather than stdout, so it is flushed before the exit
    // code is returned.
    std::fflush(out);
    return exit;
}
