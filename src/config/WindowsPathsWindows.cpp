/*
 * Converts paths between the ANSI code page and UTF-16, calling each Windows function twice: first
 * without a buffer to learn the size, then to fill a string of exactly that size.
 */
#include "config/WindowsPaths.h"

#include <windows.h>

std::wstring WidePath(const std::string& text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminating null is counted or written.
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    // A size of 0 means the conversion failed, and failure reads as empty.
    if (size <= 0) return {};
    std::wstring result(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

std::string NarrowPath(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), result.data(), size, nullptr,
                          nullptr);
    return result;
}
