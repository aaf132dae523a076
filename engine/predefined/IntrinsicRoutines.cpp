#include "predefined/IntrinsicRoutines.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "model/AnalysisGlobals.h"
#include "foundation/TextRoutines.h"
#include "model/Elements.h"
#include "model/RoutineQueries.h"

namespace kiv {
namespace {

// Slot names in the order of TRoutineSlot.
constexpr std::array<std::string_view, rsSlotCount> kSlotNames = {
    "PredefAddr",           "PredefAllocMem",       "PredefAppend",          "PredefAssign1",
    "PredefAssign2",        "PredefAssign3",        "PredefAssigned",        "PredefAssignFile1",
    "PredefAssignFile2",    "PredefAssignFile3",    "PredefAtomicCmpExchange1", "PredefAtomicCmpExchange2",
    "PredefAtomicCmpExchange3", "PredefAtomicCmpExchange4", "PredefAtomicCmpExchange5", "PredefAtomicCmpExchange6",
    "PredefAtomicDecrement1", "PredefAtomicDecrement2", "PredefAtomicExchange1", "PredefAtomicExchange2",
    "PredefAtomicExchange3", "PredefAtomicIncrement1", "PredefAtomicIncrement2", "PredefBreak",
    "PredefBlockRead",      "PredefBlockWrite",     "PredefBuiltInArcTan1",  "PredefBuiltInArcTan2",
    "PredefBuiltInArcTan3", "PredefBuiltInArcTan21", "PredefBuiltInArcTan22", "PredefBuiltInArcTan23",
    "PredefBuiltInCos1",    "PredefBuiltInCos2",    "PredefBuiltInCos3",     "PredefBuiltInLn1",
    "PredefBuiltInLn2",     "PredefBuiltInLn3",     "PredefBuiltInXPlus11",  "PredefBuiltInXPlus12",
    "PredefBuiltInXPlus13", "PredefBuiltInLog101",  "PredefBuiltInLog102",   "PredefBuiltInLog103",
    "PredefBuiltInLog21",   "PredefBuiltInLog22",   "PredefBuiltInLog23",    "PredefBuiltInSin1",
    "PredefBuiltInSin2",    "PredefBuiltInSin3",    "PredefBuiltInSqrt1",    "PredefBuiltInSqrt2",
    "PredefBuiltInSqrt3",   "PredefBuiltInTan1",    "PredefBuiltInTan2",     "PredefBuiltInTan3",
    "PredefClose",          "PredefCloseFile",      "PredefContinue",        "PredefDec",
    "PredefDefault",        "PredefDelete",         "PredefDispose",         "PredefEof1",
    "PredefEof2",           "PredefEoln",           "PredefErase",           "PredefExclude",
    "PredefExit",           "PredefFail",           "PredefFilePos1",        "PredefFilePos2",
    "PredefFileSize",       "PredefFillChar",       "PredefFinalize1",       "PredefFinalize2",
    "PredefFlush",          "PredefFormat1",        "PredefFormat2",         "PredefFree",
    "PredefFreeMem",        "PredefGetDir",         "PredefGetMem",          "PredefGetMemory",
    "PredefGetTypeKind",    "PredefHalt",           "PredefHasWeakRef",      "PredefHi",
    "PredefHigh",           "PredefInc",            "PredefInclude",         "PredefInitialize1",
    "PredefInitialize2",    "PredefInsert",         "PredefIsConstValue",    "PredefIsManagedType",
    "PredefLength",
    "PredefLoadLibrary",    "PredefLoadPackage",    "PredefLo",              "PredefLow",
    "PredefMemoryBarrier",  "PredefMove",           "PredefMulDivInt641",    "PredefMulDivInt642",
    "PredefNew",            "PredefOrd",            "PredefRead",            "PredefReadln",
    "PredefReallocMem",     "PredefRename1",        "PredefRename2",         "PredefReset",
    "PredefReturnAddress",  "PredefRewrite",        "PredefSeek",            "PredefSeekEof",
    "PredefSeekEoln",       "PredefSetLength1",     "PredefSetLength2",      "PredefSetString",
    "PredefSetTextBuf1",    "PredefSetTextBuf2",    "PredefSizeOf",          "PredefTruncate",
    "PredefTypeHandle",     "PredefVal",            "PredefVarCast",         "PredefVarCopy",
    "PredefWrite",          "PredefWriteln",
};
static_assert(kSlotNames[rsSlotCount - 1] == "PredefWriteln", "one name per slot, in slot order");

// True when Element is the (non-nil) element of one of the slots.
bool InSlots(const TAbsElement* Element, std::initializer_list<TRoutineSlot> Slots) {
  if (Element == nullptr || Element->Globals == nullptr) return false;
  const TAnalysisGlobals& G = *Element->Globals;
  return std::any_of(Slots.begin(), Slots.end(), [&](TRoutineSlot S) { return IsRoutineSlot(G, Element, S); });
}

// True when Element is the intrinsic routine of that name (one the table
// declares without a slot).
bool IsIntrinsicNamed(const TAbsElement* Element, std::string_view Name) {
  return Element != nullptr && Element->HasFlag(efIntrinsic) && SameText(Element->GetName(), Name);
}

// True when Element is the routine of that name the System tables declare,
// intrinsic or not (one with a body the run does not read).
bool IsPredefinedRoutineNamed(const TAbsElement* Element, std::string_view Name) {
  return Element != nullptr && Element->IsPredefined() && Element->IsSubprog() && SameText(Element->GetName(), Name);
}

}  // namespace

// Kept without a caller in the product: a slot's table name; the tests name slots with it in their messages.
std::string_view RoutineSlotName(TRoutineSlot Slot) {
  return Slot < rsSlotCount ? kSlotNames[Slot] : std::string_view();
}

bool FindRoutineSlot(std::string_view Name, TRoutineSlot& Slot) {
  for (size_t i = 0; i < kSlotNames.size(); ++i) {
    if (kSlotNames[i] == Name) {
      Slot = static_cast<TRoutineSlot>(i);
      return true;
    }
  }
  return false;
}

bool IsIntrinsicDec(const TAbsElement* Element) { return InSlots(Element, {rsDec}); }

bool IsIntrinsicInc(const TAbsElement* Element) { return InSlots(Element, {rsInc}); }

bool IsIntrinsicAssigned(const TAbsElement* Element) { return InSlots(Element, {rsAssigned}); }

bool IsIntrinsicAddr(const TAbsElement* Element) { return InSlots(Element, {rsAddr}); }

bool IsIntrinsicNewOrDispose(const TAbsElement* Element) { return InSlots(Element, {rsNew, rsDispose}); }

bool IsIntrinsicReadWrite(const TAbsElement* Element) {
  return InSlots(Element, {rsRead, rsReadln, rsWrite, rsWriteln});
}

bool IsIntrinsicRead(const TAbsElement* Element) { return InSlots(Element, {rsRead}); }

bool IsSafeReadIntrinsic(const TAbsElement* Element) {
  return InSlots(Element, {rsAddr, rsAssigned, rsGetMem, rsGetMemory, rsHigh, rsLength, rsLow, rsSetLength1,
                           rsSetLength2, rsSizeOf}) ||
         IsSysUtilsSupports(Element);
}

bool IsValueTakingIntrinsic(const TAbsElement* Element) {
  return Element != nullptr && Element->HasFlag(efIntrinsic) && Element->IsFunctionOrDescendant() &&
         !InSlots(Element, {rsAddr, rsAssigned, rsDefault, rsGetTypeKind, rsHasWeakRef, rsIsConstValue,
                            rsIsManagedType, rsSizeOf, rsTypeHandle}) &&
         !SameText(Element->GetName(), "TypeInfo") && !SameText(Element->GetName(), "TypeOf");
}

bool IsIntegerResultIntrinsic(const TAbsElement* Element) {
  return InSlots(Element, {rsHi, rsHigh, rsLength, rsLo, rsLow, rsOrd, rsSizeOf});
}

bool IsArgumentTypedIntrinsic(const TAbsElement* Element) {
  return Element != nullptr && Element->HasFlag(efIntrinsic) && Element->IsFunctionOrDescendant() &&
         SameText(Element->GetName(), "Copy");
}

bool IsOrdinalTypedIntrinsic(const TAbsElement* Element) {
  return InSlots(Element, {rsHigh, rsLow}) || SuccOrPredStep(Element) != 0;
}

int32_t SuccOrPredStep(const TAbsElement* Element) {
  if (Element == nullptr || !Element->HasFlag(efIntrinsic) || !Element->IsFunctionOrDescendant()) return 0;
  return SameText(Element->GetName(), "Succ") ? 1 : SameText(Element->GetName(), "Pred") ? -1 : 0;
}

bool GetIntrinsicArgumentAccess(const TAbsElement* Routine, int Index, uint16_t& Access) {
  Access = 0;
  switch (Index) {
    case 0:
      // Delete takes characters out of the string and keeps the rest: it
      // reads the string before it writes it back. The atomic routines
      // read their target (AtomicCmpExchange compares it) before they may
      // write it. Dispose, as FreeMem, reads the pointer to free what it
      // points to and leaves the pointer as it was. VarArrayRedim resizes
      // the variant array it is given and keeps its elements. UniqueString
      // and DynArrayUnique give the string or array a copy of its own of
      // what it holds; SetCodePage converts what the string holds.
      if (InSlots(Routine, {rsAtomicCmpExchange1, rsAtomicCmpExchange2, rsAtomicCmpExchange3, rsAtomicCmpExchange4,
                            rsAtomicCmpExchange5, rsAtomicCmpExchange6, rsAtomicDecrement1, rsAtomicDecrement2,
                            rsAtomicExchange1, rsAtomicExchange2, rsAtomicExchange3, rsAtomicIncrement1,
                            rsAtomicIncrement2, rsDec, rsDelete, rsExclude, rsInc, rsInclude, rsReallocMem}) ||
          IsIntrinsicNamed(Routine, "VarArrayRedim") || IsPredefinedRoutineNamed(Routine, "UniqueString") ||
          IsPredefinedRoutineNamed(Routine, "DynArrayUnique") || IsPredefinedRoutineNamed(Routine, "SetCodePage"))
        Access = kIntrinsicArgReadWrite;
      else if (InSlots(Routine, {rsAppend, rsAssigned, rsBlockRead, rsBlockWrite, rsClose, rsCloseFile, rsDispose,
                                 rsEof1, rsEof2, rsEoln, rsErase, rsFilePos1, rsFilePos2, rsFileSize, rsFlush,
                                 rsFreeMem, rsRead, rsReadln, rsRename1, rsRename2, rsReset, rsRewrite, rsSeek,
                                 rsSeekEof, rsSeekEoln, rsSetTextBuf1, rsSetTextBuf2, rsTruncate, rsWrite,
                                 rsWriteln}))
        Access = kIntrinsicArgRead;
      else if (InSlots(Routine, {rsAssign1, rsAssign2, rsAssign3, rsAssignFile1, rsAssignFile2, rsAssignFile3,
                                 rsFillChar, rsFinalize1, rsFinalize2, rsNew, rsSetLength1, rsSetLength2,
                                 rsSetString, rsVarCast, rsVarCopy}))
        Access = kIntrinsicArgWrite;
      break;
    case 1:
      // Insert puts the source into the string it is given and keeps what
      // that string held. BlockWrite's buffer is written to the file: it is
      // read, whatever its untyped parameter says.
      if (InSlots(Routine, {rsInsert})) Access = kIntrinsicArgReadWrite;
      else if (InSlots(Routine, {rsGetDir, rsSetTextBuf1, rsSetTextBuf2, rsVal})) Access = kIntrinsicArgWrite;
      else if (InSlots(Routine, {rsBlockWrite})) Access = kIntrinsicArgRead;
      break;
    case 2:
      if (InSlots(Routine, {rsVal})) Access = kIntrinsicArgWrite;
      break;
    case 3:
      if (InSlots(Routine, {rsBlockRead, rsBlockWrite})) Access = kIntrinsicArgWrite;
      break;
    default:
      break;
  }
  return Access != 0;
}

bool GetIntrinsicArgumentAccess(const TAbsElement* Routine, int Index, const TAbsElement* Argument,
                                bool ElementFollows, uint16_t& Access) {
  if (!GetIntrinsicArgumentAccess(Routine, Index, Access)) return false;
  if (Index == 0 && Argument != nullptr && InSlots(Routine, {rsRead, rsReadln})) {
    uint8_t Kind = TypeKindOf(Argument);
    if (ElementFollows) {
      const TAbsTypedElement* Array = AsTyped(Argument);
      Kind = Array != nullptr && (Kind == ktArrayStat || Kind == ktArrayDyn) ? Array->BaseTypeKind
                                                                               : static_cast<uint8_t>(ktUnknown);
    }
    if (Kind != ktUnknown && Kind != ktFileTyped && Kind != ktFileUntyped) Access = kIntrinsicArgWrite;
  }
  return true;
}

}  // namespace kiv
