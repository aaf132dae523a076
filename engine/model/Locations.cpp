/*
 * Implements the parts of references and locations that need complete element types, tag storage
 * or the run's data. A reference holds one tag inline and moves to an owned extras block when it
 * gets a second tag or a further expression index; the setters switch between the two forms, and
 * the getters give the same answers for both. The predicates follow a reference's tag or
 * expression index into the run to learn what the place means. The rest orders locations, adjusts
 * the flags of arguments and writes references as text.
 */
#include "model/Locations.h"

#include <cstddef>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Descriptions.h"
#include "model/FlowServices.h"
#include "model/ReferenceList.h"
#include "model/RoutineSlots.h"
#include "model/RoutineQueries.h"

namespace kiv {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Case-insensitive ordering of two texts, ASCII letters folded to lower case.
int CompareTextAscii(const std::string& A, const std::string& B) {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes above 127 sort after the ASCII characters whether or not char
    // is signed on the platform.
    const unsigned char a = static_cast<unsigned char>(FoldAscii(A[i]));
    const unsigned char b = static_cast<unsigned char>(FoldAscii(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  // With an equal beginning the shorter text comes first: "Unit" before "unit1".
  return A.size() < B.size() ? -1 : 1;
}

// The order in which the reference text prints the flag names.
constexpr TRefFlag kRefFlagTextOrder[] = {
    TRefFlag::Implicit,       TRefFlag::Read,
    TRefFlag::Set,            TRefFlag::ConstP,
    TRefFlag::ValP,           TRefFlag::OutP,
    TRefFlag::VarP,           TRefFlag::UnkP,
    TRefFlag::Handled,        TRefFlag::ParamWinApiInfo,
    TRefFlag::AfterAt,        TRefFlag::AfterAtBeforeBrackets,
    TRefFlag::SafeRead,       TRefFlag::InIfElse,
    TRefFlag::InIfMain,       TRefFlag::Bool,
    TRefFlag::CRef,           TRefFlag::CalledLocal,
    TRefFlag::CallsLocal,     TRefFlag::NotSelf,
    TRefFlag::Created,        TRefFlag::Freed,
    TRefFlag::ElementFollows, TRefFlag::ForInit1,
    TRefFlag::ForInit2,       TRefFlag::InIfCond,
    TRefFlag::Initialized,    TRefFlag::InLoop,
    TRefFlag::RepeatCond,     TRefFlag::WhileCond,
    TRefFlag::Is,             TRefFlag::AlsoMemberAccess,
    TRefFlag::AsmCode,        TRefFlag::InTypecast,
    TRefFlag::Typecasted,     TRefFlag::Dereferenced,
    TRefFlag::AssignSource,   TRefFlag::AssignTarget,
    TRefFlag::InAssignLeftSide, TRefFlag::InBrackets,
    TRefFlag::InExcept,       TRefFlag::InCondCode,
    TRefFlag::PropDeclaration, TRefFlag::Finalization,
    TRefFlag::Initialization, TRefFlag::Selected,
};

const char* RefFlagName(TRefFlag Flag) {
  switch (Flag) {
    case TRefFlag::Read: return "Read";
    case TRefFlag::SafeRead: return "SafeRead";
    case TRefFlag::Set: return "Set";
    case TRefFlag::AfterAt: return "AfterAt";
    case TRefFlag::AfterAtBeforeBrackets: return "AfterAtBeforeBrackets";
    case TRefFlag::InIfElse: return "InIfElse";
    case TRefFlag::AlsoMemberAccess: return "AlsoMemberAccess";
    case TRefFlag::AsmCode: return "AsmCode";
    case TRefFlag::AssignSource: return "AssignSource";
    case TRefFlag::AssignTarget: return "AssignTarget";
    case TRefFlag::InIfMain: return "InIfMain";
    case TRefFlag::Bool: return "Bool";
    case TRefFlag::CRef: return "CRef";
    case TRefFlag::Dereferenced: return "Dereferenced";
    case TRefFlag::ElementFollows: return "ElementFollows";
    case TRefFlag::ForInit1: return "ForInit1";
    case TRefFlag::ForInit2: return "ForInit2";
    case TRefFlag::Implicit: return "Implicit";
    case TRefFlag::InAnonMethod: return "InAnonMethod";
    case TRefFlag::InAssignLeftSide: return "InAssignLeftSide";
    case TRefFlag::InBrackets: return "InBrackets";
    case TRefFlag::InExcept: return "InExcept";
    case TRefFlag::InCondCode: return "InCondCode";
    case TRefFlag::InIfCond: return "InIfCond";
    case TRefFlag::Initialized: return "Initialized";
    case TRefFlag::InLoop: return "InLoop";
    case TRefFlag::RepeatCond: return "RepeatCond";
    case TRefFlag::WhileCond: return "WhileCond";
    case TRefFlag::Is: return "Is";
    case TRefFlag::CalledLocal: return "CalledLocal";
    case TRefFlag::CallsLocal: return "CallsLocal";
    case TRefFlag::NotSelf: return "NotSelf";
    case TRefFlag::PropDeclaration: return "PropDeclaration";
    case TRefFlag::Created: return "Created";
    case TRefFlag::Freed: return "Freed";
    case TRefFlag::InTypecast: return "InTypecast";
    case TRefFlag::Typecasted: return "Typecasted";
    case TRefFlag::ConstP: return "ConstP";
    case TRefFlag::OutP: return "OutP";
    case TRefFlag::UnkP: return "UnkP";
    case TRefFlag::ValP: return "ValP";
    case TRefFlag::VarP: return "VarP";
    case TRefFlag::Handled: return "Handled";
    case TRefFlag::ParamWinApiInfo: return "ParamWinApiInfo";
    case TRefFlag::Initialization: return "Initialization";
    case TRefFlag::Finalization: return "Finalization";
    case TRefFlag::Selected: return "Selected";
    case TRefFlag::ThroughInterface: return "ThroughInterface";
    case TRefFlag::PointeeToUnknown: return "PointeeToUnknown";
    case TRefFlag::CastOperand: return "CastOperand";
    case TRefFlag::InitialValue: return "InitialValue";
    case TRefFlag::ShortCircuited: return "ShortCircuited";
  }
  // Reached only by a value that has no case above, such as an unnamed flag number cast to the
  // enum.
  return "";
}

// The parameter's owning routine is the run's routine in Slot.
bool IsArgumentOfSlot(const TPascalParameter* Param, TRoutineSlot Slot) {
  // Both pointers are checked because the owner can be compared with the slot only through the
  // parameter's own run.
  if (Param == nullptr || Param->Globals == nullptr) return false;
  return IsRoutineSlot(*Param->Globals, Param->SubprogOwner, Slot);
}

// The expression at Index of the run's expression list; nil without an
// expression manager. An index beyond the list raises std::out_of_range.
const TBaseExpression* ExpressionAt(const TAnalysisGlobals* Globals, int32_t Index) {
  if (Globals == nullptr || Globals->ExprManager == nullptr) return nullptr;
  return Globals->ExprManager->Expression(Index);
}

}  // namespace

// --- Reference tags ---------------------------------------------------------------

TPascalParameter* TRef::Tag3() const {
  // Only SetTag3 writes this slot, with a parameter.
  return static_cast<TPascalParameter*>(GetTag(3));
}

// Defined here rather than in the header because converting between a parameter and its base class
// needs the complete class, which the header only declares.
void TRef::SetTag3(TPascalParameter* Tag) { SetTag(3, Tag); }

// Gives the extras block, creating it on first use. An inline tag moves to its own place in the
// block: with FTagSlot 4 it lands in Tags[3].
TRefExtras& TRef::Extras() {
  if (FTagSlot != kExtrasSlot) {
    auto* e = new TRefExtras;
    // The inline tag has to be saved before the next assignment, since the element pointer and the
    // block pointer share one union.
    if (FTagSlot != 0) e->Tags[FTagSlot - 1] = FTag.Element;
    FTag.Extras = e;
    FTagSlot = kExtrasSlot;
  }
  return *FTag.Extras;
}

// Goes back to the inline form when the block holds no expression index and at most one tag. This
// keeps references small, and it keeps HasTag true to its name: that method looks only at
// FTagSlot, which is not 0 while a block exists.
void TRef::DropEmptyExtras() {
  if (FTagSlot != kExtrasSlot) return;
  const TRefExtras& e = *FTag.Extras;
  if (e.ExprIndex2 != 0 || e.ExprIndex3 != 0 || e.ValueExprIndex != 0) return;
  int slot = 0;
  for (int i = 0; i < 4; ++i) {
    if (e.Tags[i] == nullptr) continue;
    // A second tag has no room inline, so the block stays.
    if (slot != 0) return;
    slot = i + 1;
  }
  // Read before the delete, because the tag lives in the block that is about to go.
  TAbsElement* single = slot != 0 ? e.Tags[slot - 1] : nullptr;
  delete FTag.Extras;
  FTag.Element = single;
  FTagSlot = static_cast<uint8_t>(slot);
}

// Slot is 1 to 4. Example: with tag 1 inline, setting tag 3 creates a block with Tags[0] and
// Tags[2] filled; clearing tag 1 afterwards leaves a single tag, and DropEmptyExtras puts it back
// inline with FTagSlot 3.
void TRef::SetTag(int Slot, TAbsElement* Tag) {
  if (FTagSlot == kExtrasSlot) {
    FTag.Extras->Tags[Slot - 1] = Tag;
    DropEmptyExtras();
  } else if (FTagSlot == 0 || FTagSlot == Slot) {
    FTag.Element = Tag;
    // A null tag must also reset the slot number, or the reference would count as tagged.
    FTagSlot = Tag != nullptr ? static_cast<uint8_t>(Slot) : 0;
  } else if (Tag != nullptr) {
    // The inline place belongs to another slot here. Clearing a tag that was never set needs no
    // work, which is why a null Tag falls through without creating a block.
    Extras().Tags[Slot - 1] = Tag;
  }
}

void TRef::SetExprIndex2(int32_t Value) {
  // Without a block the index already reads as 0, so storing 0 would only allocate a block and
  // free it again.
  if (Value == 0 && FTagSlot != kExtrasSlot) return;
  Extras().ExprIndex2 = Value;
  // Storing 0 may have removed the last reason for the block.
  DropEmptyExtras();
}

void TRef::SetExprIndex3(int32_t Value) {
  if (Value == 0 && FTagSlot != kExtrasSlot) return;
  Extras().ExprIndex3 = Value;
  DropEmptyExtras();
}

void TRef::SetValueExprIndex(int32_t Value) {
  if (Value == 0 && FTagSlot != kExtrasSlot) return;
  Extras().ValueExprIndex = Value;
  DropEmptyExtras();
}

// Does not free a block this reference already owns: the assignment operator calls FreeExtras
// first, and the copy constructor starts without one.
void TRef::CopyFrom(const TRef& Other) {
  CopyPlainFields(Other);
  // The block is duplicated, not shared. Each reference deletes its own block in its destructor,
  // so a shared one would be deleted twice.
  if (Other.FTagSlot == kExtrasSlot)
    FTag.Extras = new TRefExtras(*Other.FTag.Extras);
  else
    FTag.Element = Other.FTag.Element;
}

// Compares tags and further indexes through the getters, so two references with separate blocks
// are equal when their contents are. Tags are compared as pointers: they must name the same
// element object.
bool operator==(const TRef& A, const TRef& B) {
  if (!(A.Loc == B.Loc && A.Flags == B.Flags && A.StatSeqNo == B.StatSeqNo && A.Index == B.Index &&
        A.FExprIndex1 == B.FExprIndex1))
    return false;
  for (int slot = 1; slot <= 4; ++slot)
    if (A.GetTag(slot) != B.GetTag(slot)) return false;
  return A.ExprIndex2() == B.ExprIndex2() && A.ExprIndex3() == B.ExprIndex3() &&
         A.ValueExprIndex() == B.ValueExprIndex();
}

// --- Reference predicates over the run -------------------------------------------

bool TRef::IsAssignedArgument() const { return IsArgumentOfSlot(Tag3(), rsAssigned); }
bool TRef::IsDecArgument() const { return IsArgumentOfSlot(Tag3(), rsDec); }
bool TRef::IsIncArgument() const { return IsArgumentOfSlot(Tag3(), rsInc); }

bool TRef::IsNilCompareOperand(const TAbsElement* Element) const {
  // Index 0 means that no expression was recorded, so it must not reach the lookup.
  if (FExprIndex1 == 0 || Element == nullptr) return false;
  const TBaseExpression* e = ExpressionAt(Element->Globals, FExprIndex1);
  return e != nullptr && e->TestsEqualNil(Element);
}

bool TRef::IsNilCompareOperand2(const TAbsElement* Element) const {
  if (FExprIndex1 == 0 || Element == nullptr) return false;
  const TBaseExpression* e = ExpressionAt(Element->Globals, FExprIndex1);
  return e != nullptr && e->TestsNotNil(Element);
}

bool TRef::IsNilTestOf(const TAbsElement* Element) const {
  // Needs a recorded expression and an element, as the two tests above do, but asks about the
  // expression as a whole and not about a comparison nested in it.
  if (FExprIndex1 == 0 || Element == nullptr) return false;
  const TBaseExpression* e = ExpressionAt(Element->Globals, FExprIndex1);
  return e != nullptr && e->AsksNil(Element);
}

bool TRef::IsSetWithExprKind5(const TAnalysisGlobals& Globals) const {
  if (!IsSet() || FExprIndex1 == 0) return false;
  const TBaseExpression* e = ExpressionAt(&Globals, FExprIndex1);
  return e != nullptr && e->ValueKind() == 5;
}

// --- Location operations over the run ----------------------------------------------

bool LocInSubprogCode(const TLoc& Loc, const TAbsSubprog* Subprog) {
  // Both ends count as inside, and a null Subprog gives false.
  return Subprog != nullptr && LocInRange(Loc, Subprog->CodeBeginsLoc, Subprog->CodeEndsLoc);
}

// Kept without a caller yet: whether a location lies in a routine's statements rather than its declarations.
bool LocAtOrAfterCodeBegin(const TLoc& Loc, const TAbsSubprog* Subprog) {
  // There is no upper bound: a line of the same module after the routine's end also gives true.
  return Subprog != nullptr && LocAtOrAfter(Loc, Subprog->CodeBeginsLoc);
}

bool SameSubprogAt(const TAnalysisGlobals& Globals, const TLoc& A, const TLoc& B) {
  const TAbsSubprog* s = FindSubprogAt(Globals, A);
  // The null check matters when neither place lies in a subprogram: two null results would
  // otherwise compare as the same one.
  return s != nullptr && s == FindSubprogAt(Globals, B);
}

bool FindExitRefBetween(const TAnalysisGlobals& Globals, const TLoc& From, const TLoc& To, TLoc& Loc) {
  const TAbsBaseElement* exitRoutine = AsBase(RoutineSlot(Globals, rsExit));
  // The run may have no Exit routine, or one without a reference list; both count as nothing
  // found.
  if (exitRoutine == nullptr || exitRoutine->Refs == nullptr) return false;
  const TRefList& refs = *exitRoutine->Refs;
  for (int32_t i = 0; i < refs.Count(); ++i) {
    // Both ends are included. The first hit in list order is taken, which need not be the one
    // nearest to From.
    if (LocInRange(refs[i].Loc, From, To)) {
      Loc = refs[i].Loc;
      return true;
    }
  }
  return false;
}

std::string RefToText(const TRef& Ref, const TAnalysisGlobals* Globals) {
  std::string Text = "{" + std::to_string(Ref.Index) + "} " + LocText(Globals, Ref.Loc) + " ";
  Text += RefFlagsToText(Ref.Flags);
  // Counts the tags printed, so that the end of the text can point out a reference with more than
  // one.
  int tags = 0;
  if (Ref.Tag1() != nullptr) {
    Text += " Tag1=" + ElementOwnerQualifiedName(Ref.Tag1()) + " ";
    ++tags;
  }
  if (Ref.Tag2() != nullptr) {
    Text += " Tag2=" + ElementOwnerQualifiedName(Ref.Tag2()) + " ";
    ++tags;
  }
  // A parameter's name says little alone, so the routine that owns it follows in brackets.
  if (const TPascalParameter* param = Ref.Tag3()) {
    Text += " Tag3=" + ElementDisplayName(param) + " (" + ElementDisplayName(param->SubprogOwner) + ")";
    ++tags;
  }
  if (Ref.Tag4() != nullptr) {
    Text += " Tag4=" + ElementOwnerQualifiedName(Ref.Tag4()) + " ";
    ++tags;
  }
  Text += " StatSeqNo=" + std::to_string(Ref.StatSeqNo);
  if (tags > 1) Text += " (!!more than 1 tag!!)";
  return Text;
}

// Goes by module name, not index, so places in files of the same name sort together even when
// their module indexes differ. Two such places at the same position give 0, and a sort may leave
// them in either order.
int TLocComparer::Compare(const TLoc& Left, const TLoc& Right) const {
  const int c = CompareTextAscii(FModuleNameOfLoc(Left), FModuleNameOfLoc(Right));
  if (c != 0) return c;
  if (Left.Position == Right.Position) return 0;
  // Compared rather than subtracted, since the difference of two positions could overflow.
  return Left.Position < Right.Position ? -1 : 1;
}

void NormalizeArgRefFlags(const TRefFlags& Source, TRefFlags& Dest) {
  // The whole set is copied first and only Dest is changed after that, so the caller may pass the
  // same object for both.
  Dest = Source;
  if (Dest.Has(TRefFlag::ValP) || Dest.Has(TRefFlag::ConstP) || Dest.Has(TRefFlag::UnkP)) {
    // A routine cannot write the caller's variable through these kinds, or is not known to: Set
    // with ValP becomes Read with ValP. VarP is left as it came.
    Dest.Exclude(TRefFlag::Set);
    Dest.Include(TRefFlag::Read);
  }
  // What a pointer points at handed to an out parameter (Get(P^), Get(P[0]))
  // is written; the pointer itself is only read to reach it. So is a
  // member handed there (Get(R.Part)): the element is written in part, as
  // by R.Part := V, and read to reach the member.
  if (Dest.Has(TRefFlag::OutP) && !Dest.Has(TRefFlag::Dereferenced)) {
    if (Dest.Has(TRefFlag::AlsoMemberAccess)) {
      // Read is not touched in this branch; the added flag marks the partial write.
      Dest.Include(TRefFlag::InAssignLeftSide);
    } else {
      // For a plain out argument, Read with OutP becomes Set with OutP.
      Dest.Exclude(TRefFlag::Read);
      Dest.Include(TRefFlag::Set);
    }
  }
}

// The numbers are element flags, not TRefFlag values, so a cast would give wrong results: 46 means
// a value parameter here, while TRefFlag number 46 is VarP.
TRefFlag ParamKindToRefFlag(int ParamKindFlag) {
  // Element-flag numbers of the parameter passing kinds.
  switch (ParamKindFlag) {
    case 46: return TRefFlag::ValP;   // ValParam
    case 47:                          // ConstParam
    case 48: return TRefFlag::ConstP;  // UntypedConstParam
    case 49:                          // VarParam
    case 50: return TRefFlag::VarP;   // UntypedVarParam
    case 51:                          // OutParam
    case 52: return TRefFlag::OutP;   // UntypedOutParam
    default: return TRefFlag::UnkP;
  }
}

// Tells whether the reference is an argument, by looking for any of the five flags that
// ParamKindToRefFlag can return.
bool IsArgRefFlags(const TRefFlags& Flags) {
  return Flags.Has(TRefFlag::ConstP) || Flags.Has(TRefFlag::ValP) || Flags.Has(TRefFlag::OutP) ||
         Flags.Has(TRefFlag::VarP) || Flags.Has(TRefFlag::UnkP);
}

bool RefsCompatible(const TRef& A, const TRef& B) {
  TRef BWithoutSeq = B;
  // The statement number is levelled on a copy, so that the full comparison can be used while B
  // itself stays unchanged.
  BWithoutSeq.StatSeqNo = EmptyRef.StatSeqNo;
  if (BWithoutSeq == EmptyRef) return true;
  const bool aFor1 = A.IsForInit1(), aFor2 = A.IsForInit2();
  const bool bFor1 = B.IsForInit1(), bFor2 = B.IsForInit2();
  // Two references with the same one of these flags are compatible, as are two with neither; only
  // the pairing of one kind with the other is refused.
  return !((aFor1 && bFor2) || (aFor2 && bFor1));
}

std::string RefFlagsToText(const TRefFlags& Flags) {
  std::string Text;
  // The table sets the order, not the bit numbers: Read (1) with Implicit (22) gives
  // "Implicit+Read". A flag takes part only if it is listed in the table.
  for (TRefFlag f : kRefFlagTextOrder) {
    if (Flags.Has(f)) {
      Text += RefFlagName(f);
      Text += '+';
    }
  }
  // Has to come before the cut of the last "+", because pop_back on an empty string is undefined.
  if (Text.empty()) return "<empty>";
  Text.pop_back();
  return Text;
}

}  // namespace kiv
