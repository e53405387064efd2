// keylumectl's backup and restore: a whole keyboard setup written to a setup
// file, and a setup file restored through the keyboard logic (or, with
// --dry-run, only the changes listed).
//
//   std::optional<KeyboardSetup> file = ReadSetupFile(request.file, config, error);  // before connecting
//   int exit = RunBackup(session, request, output, error);
#pragma once

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "keyboard/KeyboardSetup.h"

#include <optional>
#include <string>

// The setup in path; empty, with the reason in error, when it cannot be read
// or is refused.
std::optional<KeyboardSetup> ReadSetupFile(const std::string& path, AppConfig& config, std::string& error);

int RunBackup(CliSession& session, const CommandRequest& request, CliOutput& output, std::string& error);
int RunRestore(CliSession& session, const KeyboardSetup& file, bool dryRun, CliOutput& output, std::string& error);
