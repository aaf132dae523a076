/*
 * Turns table rows into check entries, keeps them sorted per checker and guards what a running
 * check may read. TableCheck copies a row's declarations into a TCheck, and TCheckRegistry::Add
 * stores that entry at the place its row has among its checker's rows. During a run, Judge must
 * come first for each check: it loads the needs and identity that the context's guarded accessors
 * and Id() then consult. The static assertions tie the visit bits to the element classes, which
 * VisitKindOf relies on.
 */
#include "analysis/checks/CheckRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "analysis/checks/Forms.h"
#include "model/Elements.h"
#include "model/FindingLocations.h"

namespace kiv {

// Group numbers and TCheckBlock values run in different orders, so a cast would not do: CONV has
// group 1, but block value 1 is Reductions. Group 0 covers STWA, WARN, MEMO and COWA, which all
// land in Alerts.
TCheckBlock BlockOf(const TCheckIdent& Id) {
  switch (Id.Group) {
    case 1:
      return TCheckBlock::Conventions;
    case 2:
      return TCheckBlock::Optimizations;
    case 3:
      return TCheckBlock::Reductions;
    default:
      return TCheckBlock::Alerts;
  }
}

void TFindingLists::Clear() {
  Locs.Clear();
  Elems.Clear();
  Texts.Clear();
}

void TFindingLists::Add(const TLoc& Loc, TAbsElement* Element, std::string_view Text, bool AllowSameLoc) {
  AddIssueLocation(Locs, Elems, Loc, AllowSameLoc, Text, &Texts, Element);
}

TAbsElement* TFindingLists::Element(int32_t Index) const {
  return Index < Elems.GetCount() ? static_cast<TAbsElement*>(Elems.GetItem(Index)) : nullptr;
}

std::string_view TFindingLists::Text(int32_t Index) const {
  return Index < Texts.GetCount() ? std::string_view(Texts.Get(Index)) : std::string_view();
}

// Throws unless the needs share a bit with Need. STWA6 declares 1 | 16 = 17, so asking for form
// work lists (4) gives 17 & 4 = 0 and throws.
void TCheckContext::Require(TCheckNeeds Need, std::string_view What) const {
  if ((Needs & Need) == 0) throw std::logic_error("a check reads " + std::string(What) + " it did not declare");
}

void TCheckContext::Judge(const TCheck& Check) {
  Needs = Check.Needs;
  // Keeps a pointer, not a copy, so the check must outlive its use by this context.
  FId = &Check.Id;
}

const TCheckIdent& TCheckContext::Id() const {
  if (FId == nullptr) throw std::logic_error("a check asks who it is outside a checker");
  return *FId;
}

IUsagePathSource* TCheckContext::CodePaths() const {
  Require(cnUsagePaths, "code paths");
  return FHost.CodePaths();
}

IUsageAnalysis* TCheckContext::UsageAnalysis() const {
  Require(cnUsagePaths, "usage analysis");
  return FHost.UsageAnalysis();
}

const TFormWorkLists& TCheckContext::FormLists() const {
  Require(cnFormWorkLists, "form work lists");
  // Static because a reference to it is returned and must stay valid after the call.
  static const TFormWorkLists None;
  return FFormLists != nullptr ? *FFormLists : None;
}

bool TCheckContext::FormDeclaresObject(int32_t Module, int32_t NameId) const {
  Require(cnFormObjectNames, "form object names");
  return FHost.FormDeclaresObject(Module, NameId);
}

TCheck TableCheck(std::string_view Code) {
  const TCheckRow* Row = FindCheckRow(Code);
  if (Row == nullptr) throw std::logic_error("no check " + std::string(Code) + " in the table");
  TCheck Check;
  // The code is taken from the row, so the identity does not depend on the lifetime of the
  // caller's text.
  Check.Id = TCheckIdent::Of(*Row);
  Check.Title = Row->Title;
  Check.Checker = Row->Checker;
  Check.Needs = Row->Needs;
  Check.Visits = Row->Visits;
  Check.CommentKind = Row->CommentKind;
  Check.TextQuoted = Row->TextQuoted;
  return Check;
}

// Each kind bit is the bit of its element class.
static_assert(kElemClassCount == 19 && vkAnyElement == (1u << kElemClassCount) - 1);
// The count alone would miss two classes swapped in TElemClass; these named comparisons stop the
// build instead.
static_assert(vkFormObject == 1u << static_cast<unsigned>(TElemClass::DfmObject));
static_assert(vkModule == 1u << static_cast<unsigned>(TElemClass::Module));
static_assert(vkLabel == 1u << static_cast<unsigned>(TElemClass::JumpLabel));
static_assert(vkType == 1u << static_cast<unsigned>(TElemClass::PascalType));
static_assert(vkVariable == 1u << static_cast<unsigned>(TElemClass::PascalVariable));
static_assert(vkFieldInstance == 1u << static_cast<unsigned>(TElemClass::PascalFieldInstance));
static_assert(vkPropertyInstance == 1u << static_cast<unsigned>(TElemClass::PascalPropertyInstance));
static_assert(vkField == 1u << static_cast<unsigned>(TElemClass::PascalField));
static_assert(vkProperty == 1u << static_cast<unsigned>(TElemClass::PascalProperty));
static_assert(vkParameter == 1u << static_cast<unsigned>(TElemClass::PascalParameter));
static_assert(vkConstant == 1u << static_cast<unsigned>(TElemClass::PascalConstant));
static_assert(vkModuleBlock == 1u << static_cast<unsigned>(TElemClass::ModuleBlock));
static_assert(vkProcedure == 1u << static_cast<unsigned>(TElemClass::PascalProcedure));
static_assert(vkMethodProcedure == 1u << static_cast<unsigned>(TElemClass::PascalStrucProcedure));
static_assert(vkFunction == 1u << static_cast<unsigned>(TElemClass::PascalFunction));
static_assert(vkMethodFunction == 1u << static_cast<unsigned>(TElemClass::PascalStrucFunction));
static_assert(vkOperator == 1u << static_cast<unsigned>(TElemClass::PascalOperator));
static_assert(vkConstructor == 1u << static_cast<unsigned>(TElemClass::PascalConstructor));
static_assert(vkDestructor == 1u << static_cast<unsigned>(TElemClass::PascalDestructor));

// Yields exactly one bit, to be tested against a Visits mask: a parameter is class 9, giving 1 <<
// 9 = 512.
TVisits VisitKindOf(const TAbsElement& Element) { return 1u << static_cast<unsigned>(Element.ElemClass()); }

void TCheckRegistry::Add(const TCheck& Check) {
  std::span<const std::string_view> Order = CheckOrder(Check.Checker);
  auto Place = std::find(Order.begin(), Order.end(), Check.Id.Code);
  // TChecker::None has an empty order and so is refused here, before its value 5 could index the
  // five lists of FOrdered.
  if (Place == Order.end() || Check.Id.Section == 0)
    throw std::logic_error("no place for check " + std::string(Check.Id.Code) + " in its checker");
  auto Rank = [Order](const TCheck* C) {
    return std::find(Order.begin(), Order.end(), C->Id.Code) - Order.begin();
  };
  // Each entry has its own allocation, so the pointers in FOrdered stay valid when FChecks grows.
  FChecks.push_back(std::make_unique<TCheck>(Check));
  std::vector<const TCheck*>& List = FOrdered[static_cast<size_t>(Check.Checker)];
  // After every check of the same or an earlier place: a code's second test
  // follows its first.
  auto Before = std::upper_bound(List.begin(), List.end(), FChecks.back().get(),
                                 [&](const TCheck* A, const TCheck* B) { return Rank(A) < Rank(B); });
  // Inserting here keeps the list sorted, as the next upper_bound requires. With STWA1 and STWA4
  // listed (ranks 0 and 2), STWA3 (rank 1) goes between them.
  List.insert(Before, FChecks.back().get());
}

}  // namespace kiv
