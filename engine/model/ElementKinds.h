#pragma once
// The four small vocabularies every code element carries: directives, element
// flags, identifier kinds and type kinds. Their numbers are part of the
// model's contract (the parser, the predefined tables, the form parser and the
// checks set and test them by number) and their names are printed by the
// dumps, so neither may change.
#include <atomic>
#include <cstdint>

#include "foundation/BitSets.h"

namespace kiv {

// --- Directives (bit numbers of TDirectives) --------------------------------

enum TDirective : uint8_t {
  drNone0 = 0,
  drAbsolute = 1,
  drAbstract = 2,
  drKeyword3 = 3,  // mapped from keyword id 3, which no recogniser yields
  drAsmCode = 4,
  drAsmMacro = 5,
  drAssembler = 6,
  drAutomated = 7,
  drCdecl = 8,
  drDefaultProp = 9,
  drDefaultValue = 10,
  drDelayed = 11,
  drDependency = 12,
  drDeprecated = 13,
  drDispId = 14,
  drDynamic = 15,
  drExperimental = 16,
  drExport = 17,
  drExports = 18,
  drExternal = 19,
  drFar = 20,
  drFinal = 21,
  drForward = 22,
  drImplements = 23,
  drIndex = 24,
  drInlineCode = 25,
  drInlineMacro = 26,
  drInterrupt = 27,
  drLibrary = 28,
  drLocal = 29,
  drMessage = 30,
  drName = 31,
  drNear = 32,
  drInline = 33,
  drNoDefault = 34,
  drNoReturn = 35,
  drNone36 = 36,
  drOverload = 37,
  drOverride = 38,
  drPascal = 39,
  drPlatform = 40,
  drPrivate = 41,
  drProtected = 42,
  drPublic = 43,
  drPublished = 44,
  drRead = 45,
  drReadOnly = 46,
  drRegister = 47,
  drReintroduce = 48,
  drKeyword92 = 49,  // mapped from keyword id 92, which no recogniser yields
  drResident = 50,
  drSafecall = 51,
  drNone52 = 52,
  drStatic = 53,
  drStdcall = 54,
  drStored = 55,
  drUnsafe = 56,
  drVarargs = 57,
  drVirtual = 58,
  drWrite = 59,
  drWriteOnly = 60,
};

inline constexpr int kMaxDirective = 63;

// A set of directives 0 to 63; directive n is bit n. Numbers outside 0 to 63
// are ignored.
struct TDirectives {
  TBitSet<kMaxDirective + 1> Bits;

  constexpr TDirectives() = default;
  // The set whose bit n is bit n of Word.
  constexpr explicit TDirectives(uint64_t Word) { Bits.SetWord(0, Word); }

  constexpr bool Has(int D) const { return Bits.Contains(D); }
  constexpr void Include(int D) { Bits.Include(D); }
  constexpr void Exclude(int D) { Bits.Exclude(D); }
  constexpr bool Empty() const { return Bits.IsEmpty(); }
  friend constexpr bool operator==(const TDirectives&, const TDirectives&) = default;
};

// --- Element flags (bit numbers of TElementFlags) ---------------------------

enum TElementFlag : uint8_t {
  efNone0 = 0,
  efFlag1 = 1,
  efFlag2 = 2,
  efFlag3 = 3,
  efScopedEnumValue = 4,  // no printed name
  efSetValue = 5,         // no printed name; an untyped constant whose value is a set ([...], Base + [...])
  efDeclared = 10,
  efIntrinsic = 11,
  efPredefined = 12,
  efMustKeep = 13,
  efZeroInitField = 14,
  efProbably_ZeroInitField = 15,
  efZeroInitString = 16,
  efProbably_ZeroInitString = 17,
  efProgram_Module = 18,
  efPackage_Module = 19,
  efLibrary = 20,
  efUnit = 21,
  efMain_Block = 22,
  efInit_Block = 23,
  efFinal_Block = 24,
  efSystem_Scope = 25,
  efInterfaced_Scope = 26,
  efModuleGlobal_Scope = 27,
  efLocal_Scope = 28,
  efPrivate = 29,
  efStrictPrivate = 30,
  efProtected = 31,
  efStrictProtected = 32,
  efPublic = 33,
  efPublished = 34,
  efAutomated = 35,
  efPublicPublished = 36,  // printed "Public/Published"
  efBadClassScopeOrder = 37,
  efAbstractClass = 38,
  efSealedClass = 39,
  efClassVar = 40,
  efClassProperty = 41,
  efHasNestedConstants = 42,
  efHasNestedTypes = 43,
  efNestedConstant = 44,
  efNestedType = 45,
  efValParam = 46,
  efConstParam = 47,
  efUntypedConstParam = 48,
  efVarParam = 49,
  efUntypedVarParam = 50,
  efOutParam = 51,
  efUntypedOutParam = 52,
  efAbsoluteSource = 53,
  efClassInstantiated = 54,
  efDefaultParam = 55,
  efExceptionVar = 56,  // no printed name; dumped as "ExceptionVar=1"
  efIsFormInherited = 57,
  efDfmParent = 58,
  efShowAccelChar = 59,
  efTabStop = 60,
  efFormRef = 61,
  efImplemented = 62,
  efClassMethod = 63,
  efCalledAsFunc = 64,
  efInheritedCalled = 65,
  efHasDotMember = 66,
  efHasField = 67,
  efHasFocusControl = 68,
  efHasGUID = 69,
  efHasHint = 70,
  efHasOnClickEvent = 71,
  efFlag72 = 72,  // no printed name; set on the innermost open routine
  efForLoopVar = 73,
  efInlineConst = 74,
  efInlineVar = 75,
  efThreadVar = 76,
  efEnumerated = 77,
  efProcTypeSub = 78,
  efResourceString = 79,
  efResultVar = 80,
  efTypedConstant = 81,
  efVariantField = 82,
  efManagedType = 83,  // no printed name
  efRecordWithManagedField = 84,
  efNameAsResult = 85,
  efShowHint = 86,
  efParentShowHint = 87,
  efPossiblyUsed = 88,
  efRepeatsUnresolvedName = 89,  // no printed name
  efDistinctType = 90,           // no printed name
  efAttributed = 91,             // no printed name
  efMethodReference = 92,        // no printed name
  efStandInType = 93,            // no printed name
  efConvertedEnum = 94,          // no printed name
  efExplicitOrdinal = 95,        // no printed name
  efFixedLayout = 96,            // no printed name
  efNamedByOtherCondition = 97,  // no printed name; a condition of a module using its unit names it
  efHoldsReference = 98,         // no printed name; of a type not found that "as" or "is" names: a class or an interface
  efInheritedConstructorNotSeen = 99,  // no printed name; of a method whose inherited call names a constructor of a
                                       // class above that the run does not see
};

inline constexpr int kMaxElementFlag = 99;

// A set of element flags 0 to 99; flag n is bit n. Numbers outside 0 to 99
// are ignored.
//
// The parsing thread is the only writer of an element's flags, but it marks
// the use of elements that readers already query (a reference to a member
// sets a use flag on its class) while the expression workers read other
// flags of the same word. So each word is loaded and stored as a relaxed
// atomic: plain loads and stores on the processors we build for, and no data
// race between the writer and the readers. Updates are load-then-store, not
// read-modify-write, which is enough with a single writer.
struct TElementFlags {
  static constexpr int kWords = (kMaxElementFlag + 64) / 64;

  TElementFlags() = default;
  TElementFlags(const TElementFlags& Other) { CopyFrom(Other); }
  TElementFlags& operator=(const TElementFlags& Other) {
    if (this != &Other) CopyFrom(Other);
    return *this;
  }

  bool Has(int F) const { return InRange(F) && ((Load(F >> 6) >> (F & 63)) & 1u) != 0; }
  void Include(int F) {
    if (InRange(F)) Store(F >> 6, Load(F >> 6) | (uint64_t{1} << (F & 63)));
  }
  void Exclude(int F) {
    if (InRange(F)) Store(F >> 6, Load(F >> 6) & ~(uint64_t{1} << (F & 63)));
  }
  void Set(int F, bool Value) {
    if (Value)
      Include(F);
    else
      Exclude(F);
  }
  // Clears flags First..Last (a flag group), then sets Flag (ignored above 97).
  void SetInGroup(int First, int Last, int Flag) {
    for (int f = First; f <= Last; ++f) Exclude(f);
    Include(Flag);
  }
  bool Empty() const {
    for (int I = 0; I < kWords; ++I)
      if (Load(I) != 0) return false;
    return true;
  }
  friend bool operator==(const TElementFlags& A, const TElementFlags& B) {
    for (int I = 0; I < kWords; ++I)
      if (A.Load(I) != B.Load(I)) return false;
    return true;
  }

 private:
  static bool InRange(int F) { return F >= 0 && F <= kMaxElementFlag; }
  uint64_t Load(int I) const {
    return std::atomic_ref<uint64_t>(FWords[static_cast<size_t>(I)]).load(std::memory_order_relaxed);
  }
  void Store(int I, uint64_t W) {
    std::atomic_ref<uint64_t>(FWords[static_cast<size_t>(I)]).store(W, std::memory_order_relaxed);
  }
  void CopyFrom(const TElementFlags& Other) {
    for (int I = 0; I < kWords; ++I) Store(I, Other.Load(I));
  }

  alignas(std::atomic_ref<uint64_t>::required_alignment) mutable uint64_t FWords[kWords] = {};
};

// --- Identifier kinds --------------------------------------------------------

enum TPascalIdKind : uint8_t {
  ikUnknown = 0,
  ikClassConstructor = 1,
  ikClassDestructor = 2,
  ikClassField = 3,
  ikClassFunction = 4,
  ikClassOperator = 5,
  ikClassProcedure = 6,
  ikClassProp = 7,
  ikConst = 8,
  ikConstructor = 9,
  ikDestructor = 10,
  ikDispInterfaceFunc = 11,
  ikDispInterfaceProc = 12,
  ikFunction = 15,
  ikInterfaceFunc = 16,
  ikInterfaceProc = 17,
  ikLabel = 19,
  ikModule = 20,
  ikOperator = 22,
  ikParam = 23,
  ikProcedure = 24,
  ikRecordConstructor = 26,
  ikRecordDestructor = 27,
  ikRecField = 28,
  ikRecordFunction = 29,
  ikRecordOperator = 30,
  ikRecordProcedure = 31,
  ikRecordProp = 32,
  ikType = 33,
  ikVar = 34,
};

// --- Type kinds --------------------------------------------------------------

enum TPasTypeKind : uint8_t {
  ktUnknown = 0,
  ktAnsiChar = 1,
  ktAnsiString = 2,
  ktArrayDyn = 3,
  ktArrayStat = 4,
  ktBoolean = 5,
  ktByteBool = 6,
  ktClass = 7,
  ktClassRef = 8,
  ktClassUndefined = 9,
  ktComp = 10,
  ktCurrency = 11,
  ktDispInterface = 12,
  ktDispInterfaceUndefined = 13,
  ktDouble = 14,
  ktEnum = 15,
  ktExtended = 16,
  ktFileTyped = 17,
  ktFileUntyped = 18,
  ktFloat = 19,
  ktInt8 = 20,
  ktInt16 = 21,
  ktInt32 = 22,
  ktInt64 = 23,
  ktInterface = 24,
  ktInterfaceUndefined = 25,
  ktLongBool = 26,
  ktOldObject = 27,
  ktOleVariant = 28,
  ktPAnsiChar = 29,
  ktPointer = 30,
  ktProceduralType = 31,
  ktPWideChar = 32,
  ktReal = 33,
  ktReal48 = 34,
  ktRecord = 35,
  ktSet = 36,
  ktShortString = 37,
  ktSimple = 38,
  ktSingle = 39,
  ktSubrange = 40,
  ktUInt8 = 41,
  ktUInt16 = 42,
  ktUInt32 = 43,
  ktUInt64 = 44,
  ktUnicodeString = 45,
  ktVariant = 46,
  ktWideChar = 47,
  ktWideString = 48,
  ktWordBool = 49,
};

inline constexpr int kMaxPasTypeKind = 49;

// Kind groups of the model's type tests.
constexpr bool IsUnsignedIntegerKind(int K) { return K >= ktUInt8 && K <= ktUInt64; }
constexpr bool IsIntegerKind(int K) { return (K >= ktInt8 && K <= ktInt64) || IsUnsignedIntegerKind(K); }
constexpr bool IsStructuredKind(int K) {
  return K == ktClass || K == ktClassRef || K == ktRecord || K == ktOldObject || K == ktInterface ||
         K == ktDispInterface;
}
// The kinds whose types keep member lists (classes, records, interfaces and
// their forward forms).
constexpr bool IsMemberOwnerKind(int K) {
  return K == ktClass || K == ktClassRef || K == ktClassUndefined || K == ktDispInterface ||
         K == ktDispInterfaceUndefined || K == ktInterface || K == ktInterfaceUndefined || K == ktOldObject ||
         K == ktRecord;
}

}  // namespace kiv
