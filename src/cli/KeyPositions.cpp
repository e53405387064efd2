#include "cli/KeyPositions.h"

#include "macro/KeyTable.h"

#include <cwctype>

namespace {

// Rows of the key table past its first 105 that name keys of their own
// position; the other rows repeat keys already named.
constexpr uint32_t kLayoutRows = 105;
constexpr uint32_t kExtraKeyRows[] = {116, 117};  // "K45", "K56"

}  // namespace

std::wstring KeyPositionName(uint32_t position) {
    const auto rows = KeyTableEntries();
    if (position < kLayoutRows) return rows[position].name;
    const uint32_t extra = position - kLayoutRows;
    if (extra < std::size(kExtraKeyRows)) return rows[kExtraKeyRows[extra]].name;
    return {};
}

std::optional<uint32_t> FindKeyPosition(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    for (uint32_t position = 0; position < kLayoutRows + std::size(kExtraKeyRows); ++position)
        if (SameKeyName(KeyPositionName(position), name)) return position;
    return std::nullopt;
}

bool SameKeyName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}
