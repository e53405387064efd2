/*
 * Keeps the prefix as an atomic pointer; the text itself is never copied.
 */
#include "device/ProgramName.h"

#include <atomic>

namespace {

std::atomic<const char*> programName{"keylume"};

}  // namespace

const char* ProgramName() { return programName.load(); }

void SetProgramName(const char* name) { programName.store(name); }
