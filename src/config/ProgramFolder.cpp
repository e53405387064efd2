/*
 * Finds the executable's folder through the Linux /proc/self/exe link. When that fails,
 * ProgramFile returns name unchanged, because an empty path joined with name is name.
 */
#include "config/ProgramFolder.h"

#include <filesystem>
#include <system_error>

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path().string();
}

std::string ProgramFile(const std::string& name) { return (std::filesystem::path(ProgramFolder()) / name).string(); }
