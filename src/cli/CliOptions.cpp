/*
 * Walks argv once and splits it into global options, the help and version flags, a command and
 * that command's arguments. The first word that is not a flag becomes the command, and every later
 * word becomes an argument, dashes included. ParseNumber and ParseColour are the value checks that
 * command parsing uses afterwards, and they report bad input by throwing UsageError.
 */
#include "cli/CliOptions.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

bool TakeGlobalOption(std::string_view argument, GlobalOptions& options) {
    if (argument == "--simulate") {
        options.simulate = true;
    } else if (argument.starts_with("--simulate=")) {
        options.simulate = true;
        // Skips the 11 characters of "--simulate=", so "--simulate=s.xml" gives "s.xml".
        options.stateFile = std::string(argument.substr(11));
        if (options.stateFile.empty()) throw UsageError("--simulate= needs a file name");
    } else if (argument == "--trace") {
        options.trace = true;
    } else if (argument == "--json") {
        options.json = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

Invocation ParseInvocation(int argc, const char* const* argv) {
    Invocation call;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (TakeGlobalOption(argument, call.options)) continue;
        if (argument == "--help" || argument == "-h") {
            call.help = true;
        } else if (argument == "--version") {
            call.version = true;
        } else if (call.command.empty()) {
            // Only before the command is an unknown dash word an error. After it, words such as
            // "--yes" pass through as arguments.
            if (argument.starts_with("-")) throw UsageError("unknown option " + std::string(argument));
            call.command = argument;
        } else {
            call.arguments.emplace_back(argument);
        }
    }
    // --help or --version alone is enough; otherwise a command must be given.
    if (call.command.empty() && !call.help && !call.version) throw UsageError("no command given");
    return call;
}

int ParseNumber(const std::string& text, int low, int high, const std::string& what) {
    // Nine digits at most keep the number within long and int before the bounds check. A sign, a
    // space or empty text fails, so "-1" and "+5" are rejected.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    // The -1 is never compared, because non-digit text throws first.
    const long value = digits ? std::strtol(text.c_str(), nullptr, 10) : -1;
    if (!digits || value < low || value > high)
        throw UsageError(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return static_cast<int>(value);
}

bool ParseColour(const std::string& text, uint8_t rgb[3]) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Each pair of hex digits becomes one byte, so "ff8000" gives 255, 128, 0.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
}
