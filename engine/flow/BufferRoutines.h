#pragma once
// Library routines that fill a buffer passed as an argument. A call such as
// ReadFile(H, Buf, ...) or GetWindowText(Wnd, Buf, ...) sets Buf although the
// call shows it only as an argument; the parser and the reference recording
// ask, for every argument of every recorded call, whether the called routine
// writes through it, and turn a yes into a write reference.
//
// The knowledge covers routines of seven library units, told apart by the
// short name of the declaring unit (Winapi.Windows is Windows). The intrinsic
// SetString is none of them: it reads the buffer it is given and writes only
// its var string, as its declaration says. Routines are matched by name id: the run interns the
// known names once, before parsing (InternBufferRoutineNames), and keeps the
// answer; afterwards it is only read, so any thread may ask. Nothing depends
// on the routine's parameter list: its name, its unit and the position decide.
//
// This unit also holds one question of the usage analysis inside routines:
// whether a set of fields covers a whole branch of a record's variant part.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class TAbsElement;
class TPascalField;
class TPascalType;
class TStringTable;

// The units whose routines the tables know.
enum class TBufferUnit : uint8_t { None, Windows, SHFolder, ShlObj, ShLwApi, SysUtils, TlHelp32, FileCtrl };

// The unit a short unit name stands for, compared without case; None for any
// other name.
TBufferUnit BufferUnitOfShortName(std::string_view ShortName);

// The routines of the units other than Windows: name (lower case), unit and
// the one argument position the call writes.
struct TOtherBufferRoutine {
  std::string_view Name;
  TBufferUnit Unit;
  int8_t ArgIndex;
};
inline constexpr int kOtherBufferRoutineCount = 27;
// Kept without a product caller: its tests check the unit's behaviour through it.
std::span<const TOtherBufferRoutine> OtherBufferRoutines();

// What the tables say of one routine name.
struct TBufferRoutineEntry {
  int32_t NameId = -1;
  uint16_t WindowsWritten = 0;     // positions a Windows routine of the name writes
  uint16_t WindowsWinApiInfo = 0;  // positions marked WinApiInfo for it
  TBufferUnit OtherUnit = TBufferUnit::None;
  int8_t OtherArgIndex = -1;  // the position a routine of OtherUnit writes
};

// The known routine names as ids of one run's name table, with their
// entries; empty until interned. Lookups neither allocate nor lock.
class TBufferRoutineNames {
 public:
  // The entry of a name id; nil for a name no table knows.
  const TBufferRoutineEntry* Find(int32_t NameId) const;
  // The number of distinct names held (703 once interned).
  int Count() const { return static_cast<int>(FEntries.size()); }

 private:
  friend TBufferRoutineNames InternBufferRoutineNames(TStringTable& Names);
  void Insert(const TBufferRoutineEntry& Entry);
  std::vector<TBufferRoutineEntry> FEntries;
  // Open addressing over FEntries: slot value is entry index + 1, 0 free.
  std::vector<uint16_t> FSlots;
};

// Interns every known name (the Windows names, then the others) into the
// run's lower-cased name table and gives their entries. Called once per run
// before parsing; a name the table already holds keeps its id.
TBufferRoutineNames InternBufferRoutineNames(TStringTable& Names);

// Whether the call of Subprog (the routine that the argument's formal
// parameter belongs to) writes the argument at ArgIndex (from 0). WinApiInfo
// tells whether the argument's reference gets the WinApiInfo mark. A nil
// routine, an unknown routine, a unit outside the seven or a position outside
// the tables gives false and false.
bool WritesBufferArgument(const TBufferRoutineNames& Names, const TAbsElement* Subprog, int ArgIndex,
                          bool& WinApiInfo);

// The Windows table alone, by the routine's name id, whatever its unit.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool WritesWindowsBufferArgument(const TBufferRoutineNames& Names, const TAbsElement* Subprog, int ArgIndex,
                                 bool& WinApiInfo);

// Whether Fields holds every field of at least one case branch of the variant
// part of RecordType (fields compared by identity); of a variant part nested
// in a branch, every field of one of its branches. A type without members
// counts as covered; a branch number up to the highest one that no field
// carries counts as covered; no variant part at all is not covered.
bool VariantBranchCovered(const TPascalType* RecordType, std::span<TPascalField* const> Fields);

}  // namespace kiv
