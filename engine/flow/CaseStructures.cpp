#include "flow/CaseStructures.h"

#include <algorithm>

#include "foundation/TextRoutines.h"
#include "model/Elements.h"
#include "model/FlowServices.h"
#include "model/Descriptions.h"
#include "model/ReferenceList.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

std::string Pad(int Indent) { return std::string(static_cast<size_t>(Indent > 0 ? Indent : 0), ' '); }

TLoc LineBefore(const TLoc& Loc) { return TLoc{Loc.ModIdx, Loc.Position - 1}; }
TLoc LineAfter(const TLoc& Loc) { return TLoc{Loc.ModIdx, Loc.Position + 1}; }

std::string NameOrNil(const TAbsElement* Element) {
  return Element != nullptr ? ElementDisplayName(Element) : std::string("nil");
}

// On its first and last line, which it may share with the branches beside
// it, a block whose statements are known holds only those.
bool SomeRefIn(const TRefList& Refs, const TStrucBlock& Block) {
  for (int32_t i = 0; i < Refs.Count(); ++i)
    if (Block.HoldsStatement(Refs[i].Loc, Refs[i].StatSeqNo)) return true;
  return false;
}

// The first member of the enumeration with the element's name; -1 when none.
int IndexOfMember(const TPascalType& Enum, const TAbsBaseElement* Element) {
  for (int i = 0; i < Enum.Members.Count(); ++i)
    if (Enum.Members[i] != nullptr && Enum.Members[i]->NameId == Element->NameId) return i;
  return -1;
}

// The member a label value stands for: the member it names, or the one a
// constant (not a typed one, which code may change) holds, such as
// First = shLight or Last = High(TShade); -1 when none.
int HeldMember(const TPascalType& Enum, const TAbsBaseElement* Element) {
  const int Named = IndexOfMember(Enum, Element);
  if (Named >= 0 || !Element->IsConstant() || Element->IsTypedConstant() || Element->IsPredefined()) return Named;
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr || Typed->ExpressionCount() != 1 || Typed->Expressions().front() == nullptr) return -1;
  if (Typed->PasType != nullptr && !SameBottomType(Typed->PasType, &Enum)) return -1;
  for (const TAbsBaseElement* Member : Enum.Members.Items)
    if (Member == nullptr || Member->HasExplicitOrdinal()) return -1;
  int64_t Ordinal = 0;
  if (!Typed->Expressions().front()->EvaluatedOrdinal(Ordinal) || Ordinal < 0 || Ordinal >= Enum.Members.Count())
    return -1;
  return static_cast<int>(Ordinal);
}

// The member Steps members past the one the label value stands for
// (Succ(Last)); -1 when none, or when the steps leave the enumeration.
int LabelMember(const TPascalType& Enum, const TAbsBaseElement* Element, int32_t Steps) {
  if (Element == nullptr) return -1;
  const int Held = HeldMember(Enum, Element);
  if (Held < 0) return -1;
  const int64_t Target = static_cast<int64_t>(Held) + Steps;
  return Target >= 0 && Target < Enum.Members.Count() ? static_cast<int>(Target) : -1;
}

}  // namespace

// --- TCaseLabel ---------------------------------------------------------------------------

TCaseLabel::TCaseLabel(const TLoc& AStartLoc, TCaseStructure* ACase, TStructureContext& Context)
    : TIfStructure(TStructureKind::CaseLabel, AStartLoc, ACase, Context), CaseStructure(ACase) {
  // Every label hangs in the case's own block, also when the previous
  // label's else part has already taken the case's current block away.
  MainBlock->ParentBlock = ACase->MainBlock.get();
}

TCaseLabel* TCaseLabel::Create(const TLoc& AStartLoc, TCaseStructure* ACase, bool AfterBranch) {
  if (ACase == nullptr) return nullptr;
  uint16_t level = ACase->Level;
  if (TCaseLabel* prev = ACase->LastLabel()) {
    // A label after the previous branch on its line: that line is the last
    // of the branch and the first of the rest, as "end else" is of an if's.
    if (AfterBranch)
      prev->StartElseAt(AStartLoc, 4);
    else
      prev->StartElseAt(LineBefore(AStartLoc), 0);
    prev->SetStop(LineBefore(AStartLoc));
    level = static_cast<uint16_t>(std::min<int>(prev->Level + 1, kMaxStructureLevel));
  }
  ACase->Labels.push_back(std::make_unique<TCaseLabel>(AStartLoc, ACase, ACase->Context()));
  TCaseLabel* label = ACase->Labels.back().get();
  label->Level = level;
  label->AfterBranch = AfterBranch && ACase->Labels.size() > 1;
  label->MainBlock->SetStart(AStartLoc);
  return label;
}

void TCaseLabel::AddValue(TAbsBaseElement* Value, TAbsBaseElement* RangeEnd, int32_t ValueSteps,
                          int32_t RangeEndSteps) {
  CaseListsLow.push_back(Value);
  CaseListsHigh.push_back(RangeEnd);
  CaseSteps.emplace_back(ValueSteps, RangeEndSteps);
  if (CaseStructure->SelectorType == nullptr && Value != nullptr && Value->IsConstant())
    if (TPascalType* type = AsType(Value->PasType)) CaseStructure->SelectorType = type;
}

bool TCaseLabel::MarkMembers(const TPascalType& Enum, std::vector<bool>& InSet) const {
  InSet.assign(static_cast<size_t>(Enum.Members.Count()), false);
  bool Every = true;
  for (size_t i = 0; i < CaseListsLow.size(); ++i) {
    const std::pair<int32_t, int32_t> Steps = i < CaseSteps.size() ? CaseSteps[i] : std::pair<int32_t, int32_t>{};
    const TAbsBaseElement* high = i < CaseListsHigh.size() ? CaseListsHigh[i] : nullptr;
    const int lo = LabelMember(Enum, CaseListsLow[i], Steps.first);
    const int hi = high != nullptr ? LabelMember(Enum, high, Steps.second) : lo;
    if (lo < 0 || hi < 0) {
      Every = false;
      continue;
    }
    if (hi >= lo) std::fill(InSet.begin() + lo, InSet.begin() + hi + 1, true);
  }
  return Every;
}

void TCaseLabel::StartElseAt(const TLoc& Loc, TLayoutKind Layout) {
  TStrucBlock* elseBlock = MakeElseBlock();
  switch (Layout) {
    case 1:
      elseBlock->SetStart(LineAfter(Loc));
      MainBlock->SetStop(LineBefore(Loc));
      break;
    case 2:
      elseBlock->SetStart(Loc);
      MainBlock->SetStop(LineBefore(Loc));
      break;
    case 4:
      elseBlock->SetStart(Loc);
      MainBlock->SetStop(Loc);
      break;
    default:
      elseBlock->SetStart(LineAfter(Loc));
      MainBlock->SetStop(Loc);
      break;
  }
}

void TCaseLabel::SetStop(const TLoc& Loc) {
  StopLoc = Loc;
  if (ElseBlock == nullptr) MainBlock->SetStop(Loc);
}

void TCaseLabel::Dump(std::vector<std::string>& Lines, int Indent) const {
  DumpCond(Lines, Indent);
  const std::string pad = Pad(Indent);
  if (Empty) Lines.push_back(pad + "Empty=1");
  for (size_t i = 0; i < CaseListsLow.size(); ++i)
    Lines.push_back(pad + "CaseListsLow[" + std::to_string(i) + "]=" + NameOrNil(CaseListsLow[i]));
  for (size_t i = 0; i < CaseListsHigh.size(); ++i)
    Lines.push_back(pad + "CaseListsHigh[" + std::to_string(i) + "]=" + NameOrNil(CaseListsHigh[i]));
}

// --- TCaseStructure -------------------------------------------------------------------------

TCaseStructure::TCaseStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
    : TCondStructure(TStructureKind::Case, AStartLoc, AParent, Context) {
  MainBlock->SetStart(LineAfter(AStartLoc));
}

TCaseStructure::~TCaseStructure() {
  // Last first, as they were chained.
  while (!Labels.empty()) Labels.pop_back();
}

void TCaseStructure::SetStop(const TLoc& Loc) {
  TCondStructure::SetStop(Loc);
  const TLoc before = LineBefore(Loc);
  const TLoc last = EndsOnBranchLine ? Loc : before;
  for (const auto& label : Labels) {
    if (TStrucBlock* rest = label->ElseBlock.get()) {
      // An else part that begins with a begin closed on its line (else begin
      // X := 1 end end) begins on that line, not below it.
      if (last.Position < rest->StartLoc.Position) rest->SetStart(last);
      rest->SetStop(last);
    }
    label->SetStop(last);
  }
  MainBlock->SetStop(before);
}

bool TCaseStructure::HasElse() const {
  const TCaseLabel* last = LastLabel();
  return last != nullptr && last->ElseBlock != nullptr;
}

bool TCaseStructure::AssignsElement(const TAbsBaseElement* Element) const {
  // Each label's own branch: a label's span runs on to the case's end and
  // would let a later branch's assignment count for an earlier one.
  if (Element == nullptr) return false;
  for (const auto& label : Labels)
    if (!Element->IsSetBetween(label->MainBlock->StartLoc, label->MainBlock->StopLoc)) return false;
  if (HasElse() && !Element->IsSetBetween(LastLabel()->ElseBlock->StartLoc, StopLoc)) return false;
  return true;
}

void TCaseStructure::StartElse(const TLoc& Loc, TLayoutKind Layout) {
  TCaseLabel* last = LastLabel();
  if (last == nullptr) return;
  const TLoc stop = Layout == 2 ? LineBefore(Loc) : Loc;
  MainBlock->SetStop(stop);
  last->SetStop(stop);
  last->MainBlock->SetStop(stop);
  last->StartElseAt(Loc, Layout);
}

int32_t TCaseStructure::BranchAt(const TLoc& Loc) const {
  for (int32_t i = 0; i < LabelCount(); ++i) {
    const TStrucBlock& branch = *Labels[static_cast<size_t>(i)]->MainBlock;
    if (LocInRange(Loc, branch.StartLoc, branch.StopLoc)) return i;
  }
  if (HasElse() && LocInRange(Loc, LastLabel()->ElseBlock->StartLoc, StopLoc)) return LabelCount();
  return -1;
}

bool TCaseStructure::InSameBranch(const TLoc& Loc1, const TLoc& Loc2) const {
  // By branch, not by the case's body, which holds every branch.
  const int32_t first = BranchAt(Loc1);
  const int32_t second = BranchAt(Loc2);
  return first == -1 || second == -1 || first == second;
}

void TCaseStructure::Dump(std::vector<std::string>& Lines, int Indent) const {
  DumpCond(Lines, Indent);
  const std::string pad = Pad(Indent);
  if (SelectorType != nullptr) Lines.push_back(pad + "SelectorType: " + ElementDisplayName(SelectorType));
  for (size_t i = 0; i < Labels.size(); ++i) {
    Lines.emplace_back();
    Lines.push_back(pad + "CaseLabel[" + std::to_string(i) + "]:");
    Labels[i]->Dump(Lines, Indent + 2);
  }
}

bool TCaseStructure::CollectEmptyLabels(TLocList& Locs) const {
  // With an else part an empty label is what keeps its values out of the
  // else: it has an effect and is nothing to report.
  if (HasElse()) return false;
  bool added = false;
  for (const auto& label : Labels) {
    if (!label->Empty) continue;
    Locs.Add(label->StartLoc);
    added = true;
  }
  return added;
}

const TPascalType* TCaseStructure::EnumSelector() const {
  if (SelectorType == nullptr) return nullptr;
  if (SelectorType->IsEnumTypeDecl()) return SelectorType;
  if (SelectorType->Helps != nullptr && SelectorType->Helps->IsEnumTypeDecl()) return SelectorType->Helps;
  return nullptr;
}

int32_t TCaseStructure::CollectMissingMembers(const TPascalType& Enum, TLocList* Locs, TQbxList* Values,
                                              bool EveryValueKnown) const {
  const int count = Enum.Members.Count();
  std::vector<bool> covered(static_cast<size_t>(count), false), named;
  // A value that names no member covers none.
  bool known = true;
  for (const auto& label : Labels) {
    known = label->MarkMembers(Enum, named) && known;
    for (size_t m = 0; m < covered.size(); ++m) covered[m] = covered[m] || named[m];
  }
  if (EveryValueKnown && !known) return 0;
  int32_t missing = 0;
  for (int m = 0; m < count; ++m) {
    if (covered[static_cast<size_t>(m)]) continue;
    if (Locs != nullptr) Locs->Add(StartLoc);
    if (Values != nullptr) Values->Add(Enum.Members[m]);
    ++missing;
  }
  return missing;
}

bool TCaseStructure::CoversAllEnumValues(TLocList* Locs, TQbxList* Values) const {
  if (HasElse()) return true;
  const TPascalType* enumType = EnumSelector();
  return enumType != nullptr && CollectMissingMembers(*enumType, Locs, Values, false) == 0;
}

namespace {

// The value a bound of a label names: its literal, or the value of the
// constant (not a typed one, which code may change) the run evaluated.
bool BoundValue(const TCaseLabel::TNamedBound& Bound, int64_t& Value) {
  if (Bound.Constant == nullptr) {
    Value = Bound.Literal;
    return true;
  }
  if (!Bound.Constant->IsConstant() || Bound.Constant->IsTypedConstant()) return false;
  const TAbsTypedElement* Typed = AsTyped(Bound.Constant);
  if (Typed == nullptr || Typed->ExpressionCount() != 1 || Typed->Expressions().front() == nullptr) return false;
  return Typed->Expressions().front()->EvaluatedOrdinal(Value);
}

}  // namespace

bool TCaseStructure::CoversEverySelectorValue() const {
  if (CoversAllEnumValues(nullptr, nullptr)) return true;
  // Boolean itself is never the selector's type (it steers nothing); the
  // other Boolean types (ByteBool) hold more values than True and False.
  if (SelectorType == nullptr || SelectorType->PasTypeKind == ktBoolean) {
    bool True = false, False = false;
    for (const auto& label : Labels)
      for (const TAbsBaseElement* value : label->CaseListsLow) {
        if (value == nullptr || !value->IsPredefined() || !value->IsConstant()) continue;
        True = True || SameText(value->GetName(), "true");
        False = False || SameText(value->GetName(), "false");
      }
    if (True && False) return true;
  }
  if (SelectorHigh < SelectorLow) return false;
  // The ranges in order of their low bounds, each taking the values from
  // the first one not yet named on.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const auto& label : Labels) {
    ranges.insert(ranges.end(), label->IntegerRanges.begin(), label->IntegerRanges.end());
    for (const auto& [from, to] : label->NamedRanges) {
      int64_t low = 0, high = 0;
      if (BoundValue(from, low) && BoundValue(to, high)) ranges.emplace_back(low, high);
    }
  }
  std::sort(ranges.begin(), ranges.end());
  int64_t next = SelectorLow;
  for (const auto& [low, high] : ranges) {
    if (low > next) return false;
    if (high >= next) {
      if (high >= SelectorHigh) return true;
      next = high + 1;
    }
  }
  return false;
}

bool TCaseStructure::MissesEnumValues(TLocList* Locs, TQbxList* Values) const {
  // Only an enumeration selector can miss values.
  if (HasElse()) return false;
  const TPascalType* enumType = EnumSelector();
  // A value the run cannot know (a constant of a unit it does not read, one
  // computed from such) may stand for any member: nothing is known missing.
  return enumType != nullptr && CollectMissingMembers(*enumType, Locs, Values, true) > 0;
}

bool TCaseStructure::EveryBranchHasRef(const TRefList& Refs) const {
  if (Labels.empty()) return false;
  for (const auto& label : Labels)
    if (!SomeRefIn(Refs, *label->MainBlock)) return false;
  const TCaseLabel* last = LastLabel();
  return last->ElseBlock == nullptr || SomeRefIn(Refs, *last->ElseBlock);
}

bool TCaseStructure::SomeRefInABranch(const TRefList& Refs) const {
  for (const auto& label : Labels)
    if (SomeRefIn(Refs, *label->MainBlock)) return true;
  const TCaseLabel* last = LastLabel();
  return last != nullptr && last->ElseBlock != nullptr && SomeRefIn(Refs, *last->ElseBlock);
}

}  // namespace kiv
