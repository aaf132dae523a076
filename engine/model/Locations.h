#pragma once
// Places in the source and references to elements.
//
// A location (TLoc) names one line of a module: the module's index in the
// run's module list and the 0-based index of the line in the module's line
// list (the module's own lines with the lines of its include files inserted
// where they are included). A reference (TRef) is one place where an element
// is named, with the reference flags that describe how it is used there and
// up to four tags linking it to other elements.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

class TAbsElement;
class TAbsSubprog;
class TPascalParameter;
class TAnalysisGlobals;

// Index of a module in the run's module list: 0 the main module, 1 the
// predefined System unit, -1 no module.
using TModIndex = int32_t;

inline constexpr TModIndex kNoModule = -1;
inline constexpr TModIndex kMainModule = 0;
inline constexpr TModIndex kSystemModule = 1;

struct TLoc {
  TModIndex ModIdx = -1;
  int32_t Position = -1;

  friend constexpr bool operator==(const TLoc&, const TLoc&) = default;
};

// The undefined location (-1, -1).
inline constexpr TLoc NoLoc{-1, -1};

// Storage of a location list.
using TLocArray = std::vector<TLoc>;

// --- Reference flags -----------------------------------------------------

// The named reference flags with their bit numbers. Numbers 0 and 5 to 7
// carry no name.
enum class TRefFlag : uint8_t {
  Read = 1,
  SafeRead = 2,
  Set = 3,
  // Read in the right operand of a Boolean "and" or "or" under short-circuit
  // evaluation ($B-): it runs only when the left operand leaves the value
  // open (Done or Step(N), Ready and Step(N)).
  ShortCircuited = 4,
  AfterAt = 8,
  AfterAtBeforeBrackets = 9,
  InIfElse = 10,
  AlsoMemberAccess = 11,
  AsmCode = 12,
  AssignSource = 13,
  AssignTarget = 14,
  InIfMain = 15,
  Bool = 16,
  CRef = 17,
  Dereferenced = 18,
  ElementFollows = 19,
  ForInit1 = 20,
  ForInit2 = 21,
  Implicit = 22,
  InAnonMethod = 23,
  InAssignLeftSide = 24,
  InBrackets = 25,
  InExcept = 26,
  InCondCode = 27,
  InIfCond = 28,
  Initialized = 29,
  InLoop = 30,
  RepeatCond = 31,
  WhileCond = 32,
  Is = 33,
  CalledLocal = 34,
  CallsLocal = 35,
  NotSelf = 36,
  PropDeclaration = 37,
  Created = 38,
  Freed = 39,
  InTypecast = 40,
  Typecasted = 41,
  ConstP = 42,
  OutP = 43,
  UnkP = 44,
  ValP = 45,
  VarP = 46,
  Handled = 47,
  ParamWinApiInfo = 48,
  Initialization = 49,
  Finalization = 50,
  Selected = 51,
  // A member reached through a value of an interface type (Intf.Count): a
  // call of the routine that answers it goes through the interface, also
  // where the sole implementing class's routine stands for the interface's.
  ThroughInterface = 52,
  // What a pointer points at is the whole argument of a parameter of
  // unknown passing kind (FileRead(F, P^, N)): the routine may write it.
  PointeeToUnknown = 53,
  // The value of the cast is an operand of the "+" or "-" after it
  // (PByte(P) + 4), or is indexed (PByteArray(P)[N]): what is assigned or
  // passed is the sum or the element, not the cast.
  CastOperand = 54,
  // Named in the initial value of a constant or variable (a table of
  // handlers): a constant expression calls none of the code's routines, so
  // a routine named there is a value, never a call.
  InitialValue = 55,
};

// Highest reference-flag number; every operation ignores numbers above it.
inline constexpr int kMaxRefFlag = 55;

// A set of reference flags 0 to 55 in seven bytes: flag n is bit n mod 8 of
// byte n div 8.
struct TRefFlags {
  uint8_t Bytes[7] = {};

  constexpr bool Has(int Flag) const {
    return Flag >= 0 && Flag <= kMaxRefFlag && ((Bytes[Flag >> 3] >> (Flag & 7)) & 1) != 0;
  }
  constexpr bool Has(TRefFlag Flag) const { return Has(static_cast<int>(Flag)); }
  constexpr void Include(int Flag) {
    if (Flag >= 0 && Flag <= kMaxRefFlag) Bytes[Flag >> 3] = static_cast<uint8_t>(Bytes[Flag >> 3] | (1u << (Flag & 7)));
  }
  constexpr void Include(TRefFlag Flag) { Include(static_cast<int>(Flag)); }
  constexpr void Exclude(int Flag) {
    if (Flag >= 0 && Flag <= kMaxRefFlag) Bytes[Flag >> 3] = static_cast<uint8_t>(Bytes[Flag >> 3] & ~(1u << (Flag & 7)));
  }
  constexpr void Exclude(TRefFlag Flag) { Exclude(static_cast<int>(Flag)); }
  constexpr bool Empty() const {
    for (uint8_t b : Bytes)
      if (b != 0) return false;
    return true;
  }

  friend constexpr bool operator==(const TRefFlags&, const TRefFlags&) = default;
};

// A flag set from a list of flags.
constexpr TRefFlags MakeRefFlags(std::initializer_list<TRefFlag> Flags) {
  TRefFlags Result;
  for (TRefFlag f : Flags) Result.Include(f);
  return Result;
}

// A write of a member as the element holding it sees it: a read of the
// element, whose other members keep their values. A member passed to a var
// parameter may be given a value there: the element is written through it
// as by an assignment to the member.
constexpr TRefFlags OwnerFlagsOfMemberWrite(TRefFlags Flags) {
  if (!Flags.Has(TRefFlag::Set)) return Flags;
  if (Flags.Has(TRefFlag::VarP)) Flags.Include(TRefFlag::InAssignLeftSide);
  Flags.Exclude(TRefFlag::Set);
  Flags.Include(TRefFlag::Read);
  return Flags;
}

// The flags of the "@" operand, whole (@X) or one of its elements (@X[0];
// not a variable of the index, which is read inside the operand).
constexpr bool TakesAddress(const TRefFlags& Flags) {
  return Flags.Has(TRefFlag::AfterAt) ||
         (Flags.Has(TRefFlag::AfterAtBeforeBrackets) && Flags.Has(TRefFlag::ElementFollows));
}

// --- References ----------------------------------------------------------

// Index value of a reference that TRefList::NumberNewRefs has still to number.
inline constexpr uint16_t kUnnumberedRef = 0xFFFF;
// Highest number NumberNewRefs hands out; further references share it rather
// than turning into the "unnumbered" marker.
inline constexpr uint16_t kMaxRefNumber = 0xFFFE;

// The tags and expression indexes of a reference beyond the one tag and the
// first expression index that the reference holds inline.
struct TRefExtras {
  TAbsElement* Tags[4] = {};
  int32_t ExprIndex2 = 0;
  int32_t ExprIndex3 = 0;
  int32_t ValueExprIndex = 0;
};

// A reference: 32 bytes on 64-bit targets, 28 on 32-bit ones. About half of
// the references of real code carry a tag (an argument's parameter, an
// assignment link, a typecast's type or a constructor), but hardly any carry
// two, and the second and third expression index are rarer still. So one tag
// and the first expression index live inline; a reference with more moves
// all of its tags and its further indexes into an extras block that it owns
// (copied with the reference). The accessors hide where a tag lives.
struct TRef {
  TLoc Loc = NoLoc;
  TRefFlags Flags;
  uint8_t StatSeqNo = 0;
  uint16_t Index = 0;

  constexpr TRef() = default;
  TRef(const TRef& Other) { CopyFrom(Other); }
  TRef(TRef&& Other) noexcept { MoveFrom(Other); }
  TRef& operator=(const TRef& Other) {
    if (this != &Other) {
      FreeExtras();
      CopyFrom(Other);
    }
    return *this;
  }
  TRef& operator=(TRef&& Other) noexcept {
    if (this != &Other) {
      FreeExtras();
      MoveFrom(Other);
    }
    return *this;
  }
  ~TRef() { FreeExtras(); }

  // Tag1: type of the outermost typecast (Typecasted).
  TAbsElement* Tag1() const { return GetTag(1); }
  // Tag2: the constructor called (Created).
  TAbsElement* Tag2() const { return GetTag(2); }
  // Tag3: the parameter receiving an argument.
  TPascalParameter* Tag3() const;
  // Tag4: the assignment link (source <-> target).
  TAbsElement* Tag4() const { return GetTag(4); }
  void SetTag1(TAbsElement* Tag) { SetTag(1, Tag); }
  void SetTag2(TAbsElement* Tag) { SetTag(2, Tag); }
  void SetTag3(TPascalParameter* Tag);
  void SetTag4(TAbsElement* Tag) { SetTag(4, Tag); }
  // Expression indexes, 0 = none.
  int32_t ExprIndex1() const { return FExprIndex1; }
  int32_t ExprIndex2() const { return FTagSlot == kExtrasSlot ? FTag.Extras->ExprIndex2 : 0; }
  int32_t ExprIndex3() const { return FTagSlot == kExtrasSlot ? FTag.Extras->ExprIndex3 : 0; }
  void SetExprIndex1(int32_t Value) { FExprIndex1 = Value; }
  void SetExprIndex2(int32_t Value);
  void SetExprIndex3(int32_t Value);
  // The right side of an assignment to an element of the variable (A[I] :=
  // V, A[0] := V), whose first expression index names its first index or
  // nothing, or to the member a chain reaches (Obj.Prop := V), whose
  // expression names the chain's first element; 0 = not recorded. No search
  // by expression index finds it.
  int32_t ValueExprIndex() const { return FTagSlot == kExtrasSlot ? FTag.Extras->ValueExprIndex : 0; }
  void SetValueExprIndex(int32_t Value);
  // Some tag is set.
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool HasTag() const { return FTagSlot != 0; }

  // Every field equal (tags and expression indexes by value).
  friend bool operator==(const TRef& A, const TRef& B);

  constexpr bool Has(TRefFlag Flag) const { return Flags.Has(Flag); }

  // Removes Set and AssignTarget, adds Read.
  constexpr void MakeRead() {
    Flags.Exclude(TRefFlag::Set);
    Flags.Exclude(TRefFlag::AssignTarget);
    Flags.Include(TRefFlag::Read);
  }

  constexpr bool IsRead() const { return Has(TRefFlag::Read); }
  constexpr bool IsSafeRead() const { return Has(TRefFlag::SafeRead); }
  constexpr bool IsSet() const { return Has(TRefFlag::Set); }
  // Named in an asm block: its instructions may write the element as well
  // as read it (mov [V], eax), which the run does not follow.
  constexpr bool IsInAsm() const { return Has(TRefFlag::AsmCode); }
  constexpr bool IsAfterAt() const { return Has(TRefFlag::AfterAt); }
  // The operand of "@" (TakesAddress).
  constexpr bool IsAddressTaken() const { return TakesAddress(Flags); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  constexpr bool IsInIfElse() const { return Has(TRefFlag::InIfElse); }
  constexpr bool IsAlsoMemberAccess() const { return Has(TRefFlag::AlsoMemberAccess); }
  constexpr bool IsAssignSource() const { return Has(TRefFlag::AssignSource); }
  constexpr bool IsAssignTarget() const { return Has(TRefFlag::AssignTarget); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  constexpr bool IsInIfMain() const { return Has(TRefFlag::InIfMain); }
  constexpr bool IsCRef() const { return Has(TRefFlag::CRef); }
  constexpr bool IsDereferenced() const { return Has(TRefFlag::Dereferenced); }
  constexpr bool IsElementFollows() const { return Has(TRefFlag::ElementFollows); }
  constexpr bool IsForInit1() const { return Has(TRefFlag::ForInit1); }
  constexpr bool IsForInit2() const { return Has(TRefFlag::ForInit2); }
  constexpr bool IsImplicit() const { return Has(TRefFlag::Implicit); }
  constexpr bool IsInAssignLeftSide() const { return Has(TRefFlag::InAssignLeftSide); }
  constexpr bool IsInExcept() const { return Has(TRefFlag::InExcept); }
  constexpr bool IsInCondCode() const { return Has(TRefFlag::InCondCode); }
  constexpr bool IsInIfCond() const { return Has(TRefFlag::InIfCond); }
  constexpr bool IsInitialized() const { return Has(TRefFlag::Initialized); }
  constexpr bool IsInLoop() const { return Has(TRefFlag::InLoop); }
  constexpr bool IsIsTest() const { return Has(TRefFlag::Is); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  constexpr bool IsCallsLocal() const { return Has(TRefFlag::CallsLocal); }
  constexpr bool IsCreated() const { return Has(TRefFlag::Created); }
  constexpr bool IsFreed() const { return Has(TRefFlag::Freed); }
  constexpr bool IsTypecasted() const { return Has(TRefFlag::Typecasted); }
  constexpr bool IsOutP() const { return Has(TRefFlag::OutP); }
  constexpr bool IsUnkP() const { return Has(TRefFlag::UnkP); }
  constexpr bool IsValP() const { return Has(TRefFlag::ValP); }
  constexpr bool IsVarP() const { return Has(TRefFlag::VarP); }
  constexpr bool IsHandled() const { return Has(TRefFlag::Handled); }

  // An element of it is written (A[I] := V, A[I].X := V): the place of the
  // element is taken from the variable's value.
  constexpr bool IsElementWrite() const { return IsSet() && IsElementFollows(); }
  // A write that gives the element a value: not the "@" operand, whose
  // address lets the value be read through a pointer as well as written.
  constexpr bool IsValueWrite() const { return IsSet() && !IsAddressTaken(); }
  // Set without VarP and without OutP.
  constexpr bool IsDirectSet() const { return IsSet() && !IsVarP() && !IsOutP(); }
  // The element itself handed to a parameter of unknown passing kind, which
  // may set it without reading it: not a member, element or target reached
  // through it.
  constexpr bool IsBarePassOfUnknownKind() const {
    return IsUnkP() && !IsAlsoMemberAccess() && !IsElementFollows() && !IsDereferenced();
  }
  // Read without SafeRead and without InAssignLeftSide.
  constexpr bool IsPlainRead() const { return IsRead() && !IsSafeRead() && !IsInAssignLeftSide(); }

  // Tag3 is a parameter of the run's predefined Assigned, Dec or Inc.
  bool IsAssignedArgument() const;
  bool IsDecArgument() const;
  bool IsIncArgument() const;
  // ExprIndex1 names an expression of Element's run that (or a nested one of
  // which) compares Element with nil by "=" / by "<>". An index beyond the
  // run's expression list raises std::out_of_range.
  bool IsNilCompareOperand(const TAbsElement* Element) const;
  bool IsNilCompareOperand2(const TAbsElement* Element) const;
  // ExprIndex1 names an expression of Element's run that as a whole asks
  // whether Element is nil (TBaseExpression::AsksNil).
  bool IsNilTestOf(const TAbsElement* Element) const;
  // Set, and ExprIndex1 names an expression of the run whose value kind is 5
  // (the nil constant).
  bool IsSetWithExprKind5(const TAnalysisGlobals& Globals) const;

 private:
  // FTagSlot: 0 no tag, 1..4 the tag that FTag.Element holds, kExtrasSlot
  // FTag.Extras holds every tag and the further expression indexes.
  static constexpr uint8_t kExtrasSlot = 0xFF;

  TAbsElement* GetTag(int Slot) const {
    if (FTagSlot == kExtrasSlot) return FTag.Extras->Tags[Slot - 1];
    return FTagSlot == Slot ? FTag.Element : nullptr;
  }
  void SetTag(int Slot, TAbsElement* Tag);
  TRefExtras& Extras();
  void DropEmptyExtras();
  void CopyFrom(const TRef& Other);
  // Every field but the tag storage.
  void CopyPlainFields(const TRef& Other) {
    Loc = Other.Loc;
    Flags = Other.Flags;
    StatSeqNo = Other.StatSeqNo;
    Index = Other.Index;
    FTagSlot = Other.FTagSlot;
    FExprIndex1 = Other.FExprIndex1;
  }
  void MoveFrom(TRef& Other) noexcept {
    CopyPlainFields(Other);
    FTag = Other.FTag;
    Other.FTagSlot = 0;
    Other.FTag.Element = nullptr;
  }
  void FreeExtras() {
    if (FTagSlot == kExtrasSlot) delete FTag.Extras;
  }

  uint8_t FTagSlot = 0;
  int32_t FExprIndex1 = 0;
  union {
    TAbsElement* Element;
    TRefExtras* Extras;
  } FTag{nullptr};
};

static_assert(sizeof(TRef) <= (sizeof(void*) == 8 ? 32 : 28), "a reference must stay small");

// Index 0, location (-1, -1), no flags, no tags, no expressions, StatSeqNo 0.
inline const TRef EmptyRef{};

// The order of statement A against statement B of the same line: negative
// when A comes first, positive when B does, 0 for the same statement.
// Statement numbers wrap around; on one line they lie close together.
inline int StatementOrder(uint8_t A, uint8_t B) { return static_cast<int8_t>(static_cast<uint8_t>(A - B)); }

// The statements of a loop body or branch on one of its lines: those
// numbered after Before up to Last. The statements that share the line
// before or after them are not in it.
struct TStatementSpan {
  int32_t Line = -1;
  uint8_t Before = 0;
  uint8_t Last = 0;

  bool Holds(int32_t ALine, uint8_t Statement) const {
    return ALine == Line && StatementOrder(Statement, Before) > 0 && StatementOrder(Statement, Last) <= 0;
  }
};

// Storage of a reference list.
using TRefArray = std::vector<TRef>;

// --- Location operations ---------------------------------------------------

// Same module and A.Position >= B.Position.
constexpr bool LocAtOrAfter(const TLoc& A, const TLoc& B) {
  return A.ModIdx == B.ModIdx && A.Position >= B.Position;
}

// Loc in the module of From and of To, From.Position <= Loc.Position <= To.Position.
constexpr bool LocInRange(const TLoc& Loc, const TLoc& From, const TLoc& To) {
  return Loc.ModIdx == From.ModIdx && Loc.ModIdx == To.ModIdx && From.Position <= Loc.Position &&
         Loc.Position <= To.Position;
}

// A before B: a smaller module index, or the same module and a smaller position.
constexpr bool LocBefore(const TLoc& A, const TLoc& B) {
  return A.ModIdx < B.ModIdx || (A.ModIdx == B.ModIdx && A.Position < B.Position);
}

// The lists that know how many of their first entries stand in location
// order share these two; LocOf gives an entry's location.
// Whether Loc may stand at Index of the ordered first InOrder entries of
// Items, between the entries before and after it there (Next: the index of
// the entry after it).
template <class TItems, class TLocOf>
bool LocFitsInOrder(const TItems& Items, int32_t InOrder, int32_t Index, int32_t Next, const TLoc& Loc,
                    TLocOf LocOf) {
  if (Index > 0 && LocBefore(Loc, LocOf(Items[static_cast<size_t>(Index - 1)]))) return false;
  return Next >= InOrder || !LocBefore(LocOf(Items[static_cast<size_t>(Next)]), Loc);
}
// How many of the first Count entries of Items stand in location order.
template <class TItems, class TLocOf>
int32_t CountLocsInOrder(const TItems& Items, int32_t Count, TLocOf LocOf) {
  int32_t InOrder = 0;
  while (InOrder < Count &&
         (InOrder == 0 || !LocBefore(LocOf(Items[static_cast<size_t>(InOrder)]),
                                     LocOf(Items[static_cast<size_t>(InOrder - 1)]))))
    ++InOrder;
  return InOrder;
}

// The neighbouring lines of a position, for scans that step line by line.
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
constexpr int32_t NextPosition(int32_t Position) { return Position + 1; }
constexpr int32_t PrevPosition(int32_t Position) { return Position - 1; }

// The next / previous line of the same module.
// Kept without a product caller (these two): its tests check the unit's behaviour through them.
constexpr void LocNext(const TLoc& Loc, TLoc& Result) { Result = TLoc{Loc.ModIdx, Loc.Position + 1}; }
constexpr void LocPrev(const TLoc& Loc, TLoc& Result) { Result = TLoc{Loc.ModIdx, Loc.Position - 1}; }

// Gives the module name of a location as the source module prints it:
// "System" for module 1, else the name of the file that holds the position,
// without folder and without a ".pas" extension.
using TModuleNameOfLoc = std::function<std::string(const TLoc&)>;

// Loc between the subprogram's CodeBeginsLoc and CodeEndsLoc (same module).
bool LocInSubprogCode(const TLoc& Loc, const TAbsSubprog* Subprog);
// Loc in the module of the subprogram's CodeBeginsLoc, at or after it.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool LocAtOrAfterCodeBegin(const TLoc& Loc, const TAbsSubprog* Subprog);
// A subprogram is found for A and the same one for B.
bool SameSubprogAt(const TAnalysisGlobals& Globals, const TLoc& A, const TLoc& B);
// The first reference (in list order) of the run's predefined Exit that lies
// in the module of From and To between their positions; false (Loc
// untouched) when none.
bool FindExitRefBetween(const TAnalysisGlobals& Globals, const TLoc& From, const TLoc& To, TLoc& Loc);

// Orders locations by module name (ignoring ASCII case), then by position.
class TLocComparer {
 public:
  explicit TLocComparer(TModuleNameOfLoc ModuleNameOfLoc) : FModuleNameOfLoc(std::move(ModuleNameOfLoc)) {}
  virtual ~TLocComparer() = default;

  // -1, 0 or 1.
  virtual int Compare(const TLoc& Left, const TLoc& Right) const;

 private:
  TModuleNameOfLoc FModuleNameOfLoc;
};


// --- Reference-flag operations -------------------------------------------

// Adds the flag; numbers above 55 change nothing.
// Kept without a product caller: its tests check the unit's behaviour through it.
constexpr void IncludeRefFlag(TRefFlags& Flags, int Flag) { Flags.Include(Flag); }

// Dest := Source without Exclude and with Include (each ignored above 55).
// Kept without a product caller: its tests check the unit's behaviour through it.
constexpr void ReplaceRefFlag(const TRefFlags& Source, int Exclude, int Include, TRefFlags& Dest) {
  Dest = Source;
  Dest.Exclude(Exclude);
  Dest.Include(Include);
}

// Value, const or unknown-kind arguments are reads; out arguments are writes
// (of a member reached through the element: a read of the element that
// writes it in part).
void NormalizeArgRefFlags(const TRefFlags& Source, TRefFlags& Dest);

// Reference flag of a parameter passing kind given as its element-flag number
// (46 ValParam .. 52 UntypedOutParam); UnkP for any other number.
TRefFlag ParamKindToRefFlag(int ParamKindFlag);

// The set holds ConstP, ValP, OutP, VarP or UnkP.
bool IsArgRefFlags(const TRefFlags& Flags);
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
constexpr bool RefFlagsHaveAlsoMemberAccess(const TRefFlags& Flags) { return Flags.Has(TRefFlag::AlsoMemberAccess); }
constexpr bool RefFlagsHaveTypecasted(const TRefFlags& Flags) { return Flags.Has(TRefFlag::Typecasted); }

// --- Reference comparisons -------------------------------------------------

// All fields equal.
// Kept without a product caller: its tests check the unit's behaviour through it.
inline bool RefsEqual(const TRef& A, const TRef& B) { return A == B; }

// True when B is EmptyRef in every field but StatSeqNo; otherwise false
// exactly when one of the two holds ForInit1 and the other ForInit2.
bool RefsCompatible(const TRef& A, const TRef& B);

// Debug text of a reference: "{" Index "} ", the location text, " ", the
// flag names, the tags, " StatSeqNo=" and a warning when more than one tag is
// set. Globals gives the location text (nil: only the special locations).
std::string RefToText(const TRef& Ref, const TAnalysisGlobals* Globals);

// The flag part of the reference text: the names of the set flags, each
// followed by "+", the last "+" cut; "<empty>" without a named flag.
std::string RefFlagsToText(const TRefFlags& Flags);

}  // namespace kiv
