// The texts keylumectl shows: the usage, the tool's help (which documents the
// JSON shapes) and each command's help.
#pragma once

#include <string>

// The short usage shown after a usage error.
const char* UsageText();

const char* ToolHelpText();

// The help of command; empty for an unknown command.
std::string CommandHelpText(const std::string& command);

bool IsKnownCommand(const std::string& command);
