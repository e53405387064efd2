// What a program run by the command-line tests left behind: its exit code and
// what it wrote to its standard output and error (kept in files, read whole).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
