// keylumectl: the keyboard from the command line (see CliText.cpp for its usage).
#include "cli/Keylumectl.h"

int main(int argc, char** argv) { return RunKeylumectl(argc, argv); }
