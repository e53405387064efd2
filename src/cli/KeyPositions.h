// Names of the keyboard's key positions, for the command line: "paint" and
// "keys" accept and show a key by name instead of its position number.
//
// Positions are named in keylume's key order: 0 is Fn, then the keys row by
// row from Esc to "Pad ." (104), as the key table lists them, then the two
// extra keys of international layouts ("K45" 105, "K56" 106). Positions 107
// and 108 carry no name.
//
//   std::wstring name = KeyPositionName(1);             // L"Esc"
//   std::optional<uint32_t> at = FindKeyPosition(L"esc"); // 1; letter case does not count
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The key's name, empty for a position without one.
std::wstring KeyPositionName(uint32_t position);

// The position of the key named name (letter case does not count).
std::optional<uint32_t> FindKeyPosition(const std::wstring& name);

// Key names typed on the command line match without regard to letter case.
bool SameKeyName(const std::wstring& a, const std::wstring& b);
