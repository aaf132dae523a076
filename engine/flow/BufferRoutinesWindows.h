#pragma once
// The routines of the Windows API unit that write into a buffer passed as an
// argument: for each routine name the argument positions (from 0) that the
// call fills, and the positions whose reference gets the WinApiInfo mark.
// The table is constant data, sorted by name, names in lower case; it is
// read-only, so any thread may search it at any time. Positions go up to 15;
// bit n of a mask stands for position n.
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

struct TWindowsBufferRoutine {
  std::string_view Name;  // lower case
  uint16_t Written;       // positions the call writes
  uint16_t WinApiInfo;    // positions whose reference is marked WinApiInfo
};

inline constexpr int kWindowsBufferRoutineCount = 676;
// The highest argument position any row names.
inline constexpr int kWindowsBufferHighestArgIndex = 15;

// Every row, sorted by name.
std::span<const TWindowsBufferRoutine> WindowsBufferRoutines();

}  // namespace kiv
