// The key-assignment request of "assign", built exactly as the macro editor
// builds it: a single key or a function key (type 2 with the key code), a key
// combination (type 3 with its record), a macro of the library (type from the
// play mode), or the key's own function (type 0).
#pragma once

#include "config/AppConfig.h"
#include "cli/CliCommands.h"
#include "macro/MacroRecord.h"

#include <list>
#include <stdexcept>

// A library macro that holds a value the keyboard cannot take: the command
// is refused with the reason alone, as a file's faults are, not with the usage.
class MacroRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills request (which keeps the fields that the choice does not mention).
// Throws UsageError for an unknown key, function, combination or group, and
// MacroRefused for a group that cannot go to the keyboard as it is.
void BuildAssignment(const CommandRequest& command, AppConfig& config, const std::list<MacroRecordGroup>& groups,
                     macrokey_pack_t& request);
