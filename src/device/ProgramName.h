// The name at the head of the lines the core writes on standard error
// ("keylume: ...", "keylumectl: ..."), so that a message says which program
// wrote it. Each program sets it once, before anything else runs; it is
// "keylume" until then.
//
//   SetProgramName("keylumectl");
//   std::fprintf(stderr, "%s: the change was not sent\n", ProgramName());
#pragma once

const char* ProgramName();
// name must live as long as the program (a string literal).
void SetProgramName(const char* name);
