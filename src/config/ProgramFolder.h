// The program folder: the folder that holds the running executable. config.xml,
// macro.xml, the resource folder and the updater live there, whatever the
// current directory is.
#pragma once

#include <string>

// The folder of the running executable, without a trailing slash; empty when
// the system cannot tell.
std::string ProgramFolder();

// ProgramFolder() joined with name.
std::string ProgramFile(const std::string& name);
