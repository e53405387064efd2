// Paths on Windows: the core keeps them narrow, in the ANSI code page, as the
// C and C++ runtimes take narrow file names there; the wide system calls
// take them converted. Only Windows platform files include this.
//
//   ::CreateFileW(WidePath(path).c_str(), ...);
//   std::string folder = NarrowPath(executable.parent_path().wstring());
#pragma once

#include <string>

// Empty when text is empty or cannot be converted.
std::wstring WidePath(const std::string& text);
std::string NarrowPath(const std::wstring& text);
