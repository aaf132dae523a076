/*
 * Answers whether a routine writes into the buffer passed as a given argument, and whether a set
 * of written fields fills one branch of a variant record. Interning merges the Windows table and
 * the table below into one hash table keyed by name id. A query finds the entry by the routine's
 * name id and then lets the declaring unit choose which half of the entry answers. The ids match
 * only if the table was interned into the same string table that numbers the elements' names. The
 * variant record test uses none of these tables.
 */
#include "flow/BufferRoutines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "flow/BufferRoutinesWindows.h"
#include "foundation/StringTable.h"
#include "model/Elements.h"

namespace kiv {

namespace {

using U = TBufferUnit;

constexpr std::array<TOtherBufferRoutine, kOtherBufferRoutineCount> kOtherRows{{
    {"shgetfolderpath", U::SHFolder, 4},
    {"shgetfolderpatha", U::SHFolder, 4},
    {"shgetfolderpathw", U::SHFolder, 4},
    {"shgetspecialfolderpath", U::ShlObj, 1},
    {"shgetspecialfolderpatha", U::ShlObj, 1},
    {"shgetspecialfolderpathw", U::ShlObj, 1},
    {"pathcanonicalize", U::ShLwApi, 0},
    {"pathcanonicalizea", U::ShLwApi, 0},
    {"pathcanonicalizew", U::ShLwApi, 0},
    {"floattotext", U::SysUtils, 0},
    {"floattotextfmt", U::SysUtils, 0},
    {"strcat", U::SysUtils, 0},
    {"strcopy", U::SysUtils, 0},
    {"strecopy", U::SysUtils, 0},
    {"strlcat", U::SysUtils, 0},
    {"strlcopy", U::SysUtils, 0},
    {"strpcopy", U::SysUtils, 0},
    {"strplcopy", U::SysUtils, 0},
    {"heap32listnext", U::TlHelp32, 1},
    {"process32next", U::TlHelp32, 1},
    {"process32nexta", U::TlHelp32, 1},
    {"process32nextw", U::TlHelp32, 1},
    {"thread32next", U::TlHelp32, 1},
    {"module32next", U::TlHelp32, 1},
    {"module32nexta", U::TlHelp32, 1},
    {"module32nextw", U::TlHelp32, 1},
    {"selectdirectory", U::FileCtrl, 2},
}};

struct TUnitName {
  std::string_view Name;
  TBufferUnit Unit;
};
constexpr std::array<TUnitName, 7> kUnitNames{{
    {"windows", U::Windows},
    {"shfolder", U::SHFolder},
    {"shlobj", U::ShlObj},
    {"shlwapi", U::ShLwApi},
    {"sysutils", U::SysUtils},
    {"tlhelp32", U::TlHelp32},
    {"filectrl", U::FileCtrl},
}};

// Only Text is folded, so Lower must already be in lower case: a capital in it would never match.
// Bytes outside A to Z are compared as they are.
bool SameTextAscii(std::string_view Lower, std::string_view Text) {
  if (Lower.size() != Text.size()) return false;
  for (size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C != Lower[I]) return false;
  }
  return true;
}

// The multiplier is odd, so under a power-of-two mask consecutive ids fall into different slots
// until the table size is reached.
uint32_t SlotHash(int32_t NameId) { return static_cast<uint32_t>(NameId) * 0x9E3779B1u; }

// Has to pass before WindowsAnswer is called, since a negative index would make its shift
// undefined.
bool InRange(int ArgIndex) { return ArgIndex >= 0 && ArgIndex <= kWindowsBufferHighestArgIndex; }

// The Windows answer of one entry.
bool WindowsAnswer(const TBufferRoutineEntry& E, int ArgIndex, bool& WinApiInfo) {
  // Bit N stands for argument N: index 2 tests mask 4, so a Written value of 6 covers arguments 1
  // and 2. WinApiInfo is set from its own mask, whatever the result.
  const auto Bit = static_cast<uint16_t>(1u << ArgIndex);
  WinApiInfo = (E.WindowsWinApiInfo & Bit) != 0;
  return (E.WindowsWritten & Bit) != 0;
}

}  // namespace

TBufferUnit BufferUnitOfShortName(std::string_view ShortName) {
  for (const TUnitName& U : kUnitNames)
    if (SameTextAscii(U.Name, ShortName)) return U.Unit;
  return TBufferUnit::None;
}

// Kept without a caller in the product: the other buffer routines' table; the tests check the table through it.
std::span<const TOtherBufferRoutine> OtherBufferRoutines() { return kOtherRows; }

// --- TBufferRoutineNames ------------------------------------------------------

const TBufferRoutineEntry* TBufferRoutineNames::Find(int32_t NameId) const {
  if (FSlots.empty() || NameId < 0) return nullptr;
  const uint32_t Mask = static_cast<uint32_t>(FSlots.size()) - 1;
  // Linear probing, wrapping at the table's end. An unknown name ends at the first empty slot, so
  // the table must never become full, or this loop would not stop.
  for (uint32_t S = SlotHash(NameId) & Mask;; S = (S + 1) & Mask) {
    const uint16_t V = FSlots[S];
    if (V == 0) return nullptr;
    const TBufferRoutineEntry& E = FEntries[V - 1u];
    if (E.NameId == NameId) return &E;
  }
}

// FSlots must have its final size before the first call, because the mask comes from it and
// nothing rehashes later.
void TBufferRoutineNames::Insert(const TBufferRoutineEntry& Entry) {
  // Names the tables share (none today) merge into one entry.
  const uint32_t Mask = static_cast<uint32_t>(FSlots.size()) - 1;
  uint32_t S = SlotHash(Entry.NameId) & Mask;
  for (; FSlots[S] != 0; S = (S + 1) & Mask) {
    TBufferRoutineEntry& E = FEntries[FSlots[S] - 1u];
    if (E.NameId != Entry.NameId) continue;
    // The argument bits of both rows are joined. An entry has room for one other unit, so a later
    // row that names one replaces the earlier, and a row without one leaves it alone.
    E.WindowsWritten |= Entry.WindowsWritten;
    E.WindowsWinApiInfo |= Entry.WindowsWinApiInfo;
    if (Entry.OtherUnit != TBufferUnit::None) {
      E.OtherUnit = Entry.OtherUnit;
      E.OtherArgIndex = Entry.OtherArgIndex;
    }
    return;
  }
  FEntries.push_back(Entry);
  // A slot holds the entry's index plus one, which is the size after the push, so that 0 can mean
  // empty.
  FSlots[S] = static_cast<uint16_t>(FEntries.size());
}

TBufferRoutineNames InternBufferRoutineNames(TStringTable& Names) {
  TBufferRoutineNames Result;
  // Counts rows, not distinct names, so it is an upper bound. A total of 100 gives 300, rounded up
  // to 512 slots; the masks rely on that power of two.
  const size_t Total = WindowsBufferRoutines().size() + kOtherRows.size();
  Result.FEntries.reserve(Total);
  // At most a third of the slots filled keeps the probe chains short.
  Result.FSlots.assign(std::bit_ceil(Total * 3), 0);
  for (const TWindowsBufferRoutine& Row : WindowsBufferRoutines()) {
    TBufferRoutineEntry E;
    E.NameId = Names.Add(Row.Name);
    E.WindowsWritten = Row.Written;
    E.WindowsWinApiInfo = Row.WinApiInfo;
    Result.Insert(E);
  }
  for (const TOtherBufferRoutine& Row : kOtherRows) {
    TBufferRoutineEntry E;
    E.NameId = Names.Add(Row.Name);
    E.OtherUnit = Row.Unit;
    E.OtherArgIndex = Row.ArgIndex;
    Result.Insert(E);
  }
  return Result;
}

// --- The questions --------------------------------------------------------------

// Kept without a caller yet: the Windows-API half of WritesBufferArgument, for asking the Windows table alone.
bool WritesWindowsBufferArgument(const TBufferRoutineNames& Names, const TAbsElement* Subprog, int ArgIndex,
                                 bool& WinApiInfo) {
  WinApiInfo = false;
  if (Subprog == nullptr || !InRange(ArgIndex)) return false;
  const TBufferRoutineEntry* E = Names.Find(Subprog->NameId);
  return E != nullptr && WindowsAnswer(*E, ArgIndex, WinApiInfo);
}

bool WritesBufferArgument(const TBufferRoutineNames& Names, const TAbsElement* Subprog, int ArgIndex,
                          bool& WinApiInfo) {
  WinApiInfo = false;
  if (Subprog == nullptr) return false;
  if (!InRange(ArgIndex)) return false;
  // The name goes first: only a known name costs the unit name's text.
  const TBufferRoutineEntry* E = Names.Find(Subprog->NameId);
  if (E == nullptr) return false;
  const TBufferUnit Unit = BufferUnitOfShortName(Subprog->GetDeclModuleShortName());
  // An unlisted unit has to stop here, or it would equal the None of an entry that has no other
  // unit.
  if (Unit == TBufferUnit::None) return false;
  if (Unit == TBufferUnit::Windows) return WindowsAnswer(*E, ArgIndex, WinApiInfo);
  // For shgetfolderpath declared in SHFolder, argument 4 gives true and argument 3 false.
  // WinApiInfo stays false for units other than Windows.
  return E->OtherUnit == Unit && E->OtherArgIndex == ArgIndex;
}

bool VariantBranchCovered(const TPascalType* RecordType, std::span<TPascalField* const> Fields) {
  // With no record type or no members there is nothing to fill, which counts as covered; a record
  // with members but no variant branch does not.
  if (RecordType == nullptr || RecordType->Members.Count() == 0) return true;
  std::vector<TPascalField*> Variant;
  int Highest = 0;
  RecordType->Members.CollectVariantFields(Variant, Highest);
  if (Highest <= 0) return false;
  // Fields are matched by pointer, so the caller must pass the field objects of this very record
  // type.
  const auto Written = [&](const TPascalField* F) { return std::find(Fields.begin(), Fields.end(), F) != Fields.end(); };
  // A branch is covered when each of its own fields is in Fields and, when a
  // variant part is nested in it, every field of one of that part's
  // alternatives is.
  for (int B = 1; B <= Highest; ++B) {
    bool Own = true;
    std::vector<int16_t> Nested, NestedMissing;
    for (const TPascalField* F : Variant) {
      if (F->CaseBranchIndex != B) continue;
      const int16_t N = F->NestedBranchIndex;
      // A field outside any nested part is required whichever nested alternative is chosen, so one
      // unwritten field rules out the whole branch.
      if (N <= 0) {
        Own = Own && Written(F);
        continue;
      }
      if (std::find(Nested.begin(), Nested.end(), N) == Nested.end()) Nested.push_back(N);
      if (!Written(F) && std::find(NestedMissing.begin(), NestedMissing.end(), N) == NestedMissing.end())
        NestedMissing.push_back(N);
    }
    // With nested alternatives 1 and 2 and a field missing only in 2, 1 < 2 holds and alternative
    // 1 covers the branch; with both incomplete, 2 < 2 fails. Without nested parts the test is 0 <
    // 1, leaving the decision to Own.
    if (Own && NestedMissing.size() < Nested.size() + (Nested.empty() ? 1 : 0)) return true;
  }
  return false;
}

}  // namespace kiv
