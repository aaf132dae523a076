// The form checks: controls that overlap, label captions, accelerators,
// focus controls, shortcuts, click handlers, help contexts and hints of the
// objects read from the project's form files.
#include "analysis/checks/Forms.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckRegistry.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/ElementList.h"
#include "model/ReferenceList.h"
#include "model/ClassHierarchy.h"
#include "model/FormObjectQueries.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

const TDfmObject& AsForm(const TAbsElement& Element) { return static_cast<const TDfmObject&>(Element); }

// The names of the objects, one detail each.
std::vector<std::string> NamesOf(const TDfmObjectList& Objects) {
  std::vector<std::string> Names;
  for (const TDfmObject* Object : Objects) Names.push_back(Object->GetName());
  return Names;
}

const TFormWorkLists& WorkLists(const TCheckContext& Context) { return Context.FormLists(); }

bool IsClickCandidate(const TDfmObject& O) {
  return (O.IsButtonClass() || O.IsMenuItemClass()) && !O.DfmType->IsCheckBoxClass() &&
         !O.DfmType->IsRadioButtonClass();
}

bool IsFocusLabelCandidate(const TDfmObject& O) {
  return (O.IsLabelClass() || O.IsStaticTextClass()) && O.HasFocusControlFlag();
}

// A form object the checks judge: one of a known class that has a name. An
// object without a name (the IDE writes a component whose Name is empty as
// "object TMenuItem") has no field and nothing a finding could name: code
// reaches it only through its parent's items.
bool IsTypedDfmObject(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsDfmObject() && AsForm(Element).DfmType != nullptr && !AsForm(Element).IsUnnamed();
}

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

bool LabelCaptionLacksColon(const TAbsElement& Element, TCheckContext&) {
  const TDfmObject& O = AsForm(Element);
  if (!O.IsLabelClass()) return false;
  const std::string Caption = O.CaptionText();
  size_t First = 0, Last = Caption.size();
  while (First < Last && IsBlank(Caption[First])) ++First;
  while (Last > First && IsBlank(Caption[Last - 1])) --Last;
  // The colon belongs to a caption that names a field, not to a heading.
  return First < Last && Caption[Last - 1] != ':' && O.CaptionsControl();
}

// The object whose accelerator the object's repeats.
std::vector<std::string> ConflictingAccelerator(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  // A caption shown literally, or an object of a class without
  // accelerators, has no accelerator to conflict.
  if (!O.HasAcceleratorCaption()) return {};
  TDfmObject* Other = nullptr;
  if (!O.FindDuplicateAccelerator(WorkLists(Context).AccelCandidates, Other) || Other == nullptr) return {};
  return {"with " + Other->GetName()};
}

bool LacksFocusControlCheck(const TAbsElement& Element, TCheckContext& Context) {
  const TFormWorkLists& Lists = WorkLists(Context);
  return AsForm(Element).LacksFocusControl(Lists.FormObjects, Lists.FocusLabels);
}

// The objects whose shortcut the object's repeats.
std::vector<std::string> ConflictingShortCuts(const TAbsElement& Element, TCheckContext& Context) {
  const TIdList* Objects = Context.Globals.SymbolLists.Get(slDfmObjects);
  if (Objects == nullptr) return {};
  TDfmObjectList PairsA, PairsB;
  if (!AsForm(Element).CollectDuplicateShortCuts(Objects->Items, PairsA, PairsB)) return {};
  return NamesOf(PairsB);
}

// The component's field: the first of the run's fields of its name in its
// module, found through the work lists' index when they have one.
TAbsElement* FieldOf(const TDfmObject& O, const TAnalysisGlobals& Globals, const TFormWorkLists* Lists) {
  if (Lists == nullptr || !Lists->Indexed) {
    const TIdList* Fields = Globals.SymbolLists.Get(slFields);
    return Fields != nullptr ? FindSameNameInModule(*Fields, &O) : nullptr;
  }
  const auto Named = Lists->FieldsByName.find(O.NameId);
  if (Named == Lists->FieldsByName.end()) return nullptr;
  for (TAbsElement* Field : Named->second)
    if (Field->GetModIdx() == O.GetModIdx()) return Field;
  return nullptr;
}

// The references of the component's field in code; nil when it has none.
const TRefList* FieldRefsOf(const TDfmObject& O, const TAnalysisGlobals& Globals,
                            const TFormWorkLists* Lists = nullptr) {
  TAbsElement* Field = FieldOf(O, Globals, Lists);
  if (Field == nullptr || !Field->IsBaseElement()) return nullptr;
  TAbsBaseElement* Base = static_cast<TAbsBaseElement*>(Field);
  return Base->RefCount() > 0 ? &Base->GetRefs() : nullptr;
}

// The component's field gets a handler in code (Button1.OnClick := ...).
bool HandlerAssignedInCode(const TDfmObject& O, const TAnalysisGlobals& Globals, const TFormWorkLists& Lists) {
  const TRefList* Refs = FieldRefsOf(O, Globals, &Lists);
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& Ref = (*Refs)[I];
    if (Ref.IsRead() && Ref.IsAlsoMemberAccess() && Ref.IsInAssignLeftSide()) return true;
  }
  return false;
}

bool IsSubItemMethodName(std::string_view Name) { return SameText(Name, "Add") || SameText(Name, "Insert"); }

// Whether the reference, one of the component's field that reaches a member
// of it (Menu.Add, Button.Left), reaches one that Wanted accepts: with
// KnownMember, the element the reference names as reached when it has one;
// else a name written after the component's on the reference's line (a
// member of a class the run does not read is known only by the text of its
// line; Wanted gets no element then).
template <class TWanted>
bool ReachesMember(const TRef& Ref, const TSourceModuleList& Modules, const std::string& UpperName, bool KnownMember,
                   TWanted Wanted) {
  if (const TAbsElement* Member = Ref.Tag2(); KnownMember && Member != nullptr)
    return Wanted(Member, Member->GetName());
  const std::string Line = UpperCase(LineTextOfLoc(Modules, Ref.Loc));
  const auto isNameChar = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; };
  for (size_t At = Line.find(UpperName); At != std::string::npos; At = Line.find(UpperName, At + 1)) {
    if (At > 0 && (isNameChar(Line[At - 1]) || Line[At - 1] == '.')) continue;
    size_t K = At + UpperName.size();
    while (K < Line.size() && Line[K] == ' ') ++K;
    if (K >= Line.size() || Line[K] != '.') continue;
    ++K;
    while (K < Line.size() && Line[K] == ' ') ++K;
    size_t E = K;
    while (E < Line.size() && isNameChar(Line[E])) ++E;
    if (Wanted(nullptr, std::string_view(Line).substr(K, E - K))) return true;
  }
  return false;
}

// Whether some reference of the component's field passes Test, which gets
// the reference, the run's modules and the component's name in capitals.
template <class TTest>
bool SomeFieldRef(const TDfmObject& O, const TAnalysisGlobals& Globals, const TFormWorkLists* Lists, TTest Test) {
  const TRefList* Refs = FieldRefsOf(O, Globals, Lists);
  const std::string Name = UpperCase(O.GetName());
  if (Refs == nullptr || Name.empty()) return false;
  const TSourceModuleList& Modules = SourceModulesOf(Globals);
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if (Test((*Refs)[I], Modules, Name)) return true;
  return false;
}

// Code gives the menu item its sub-items (menuCopyAs.Add(Item),
// Recent.Insert(0, Item)): a click opens them, a handler has nothing to do.
bool FilledWithItemsInCode(const TDfmObject& O, const TAnalysisGlobals& Globals, const TFormWorkLists& Lists) {
  const auto SubItemMethod = [](const TAbsElement* Member, std::string_view MemberName) {
    return (Member == nullptr || Member->IsSubprog()) && IsSubItemMethodName(MemberName);
  };
  return SomeFieldRef(O, Globals, &Lists, [&](const TRef& Ref, const TSourceModuleList& Modules, const std::string& Name) {
    return Ref.IsRead() && Ref.IsAlsoMemberAccess() && !Ref.IsInAssignLeftSide() &&
           ReachesMember(Ref, Modules, Name, true, SubItemMethod);
  });
}

bool IsPlacingProperty(std::string_view Name) {
  for (std::string_view P : {"Left", "Top", "Width", "Height", "BoundsRect", "Align", "Parent"})
    if (SameText(Name, P)) return true;
  return false;
}

// The form's code places the control at run time, so that the form file's
// bounds are not where it shows: it sets its bounds (Button.SetBounds(...),
// Button.Top := ...), aligns it or moves it to another parent, or hands it
// to a routine, which may do so (Layout.PlaceRight(LabelCity, EditCity)).
bool PlacedInCode(const TDfmObject& O, const TAnalysisGlobals& Globals) {
  return SomeFieldRef(O, Globals, nullptr, [](const TRef& Ref, const TSourceModuleList& Modules, const std::string& Name) {
    if (!Ref.IsAlsoMemberAccess()) return Ref.IsValP() || Ref.Has(TRefFlag::ConstP) || Ref.IsVarP() || Ref.IsUnkP();
    // The line's text decides: the element a reference on the left of an
    // assignment names is what the right side gives.
    const bool Assigned = Ref.IsInAssignLeftSide();
    return ReachesMember(Ref, Modules, Name, false, [Assigned](const TAbsElement*, std::string_view MemberName) {
      return SameText(MemberName, "SetBounds") || (Assigned && IsPlacingProperty(MemberName));
    });
  });
}

// The later siblings the object overlaps, both where the form file puts
// them: a control that the form's code places may show elsewhere.
std::vector<std::string> OverlappedLaterSiblings(const TAbsElement& Element, TCheckContext& Context) {
  TDfmObjectList PairsA, PairsB;
  const TDfmObject& O = AsForm(Element);
  if (!O.CollectOverlappingSiblings(PairsA, PairsB) || PlacedInCode(O, Context.Globals)) return {};
  TDfmObjectList Kept;
  for (TDfmObject* Other : PairsB)
    if (Other != nullptr && !PlacedInCode(*Other, Context.Globals)) Kept.push_back(Other);
  return NamesOf(Kept);
}

// Another object of the button's form takes it in a property of its own
// (MultiView1.MasterButton = DrawerBtn): that component handles the
// button's click. A property that only gives it the focus (ActiveControl,
// FocusControl) handles none.
bool IsFocusProperty(std::string_view Property) {
  return SameText(Property, "ActiveControl") || SameText(Property, "FocusControl");
}

bool TakenByOtherObject(const TDfmObject& O, const TFormWorkLists& Lists) {
  const std::string Name = O.GetName();
  if (Name.empty()) return false;
  const auto Taken = Lists.TakenBy.find({O.OwnerForm, UpperCase(Name)});
  if (Taken == Lists.TakenBy.end()) return false;
  for (const TAbsElement* Other : Taken->second)
    if (Other != &O) return true;
  return false;
}

// The index of TakenByOtherObject: an object's property that names another
// takes it for the object's form and, when the object is a form, for
// itself.
void IndexTakenObjects(const TIdList& Objects, TFormWorkLists& Lists) {
  for (const TAbsElement* E : Objects.Items) {
    const TDfmObject* Other = AsDfmObject(E);
    if (Other == nullptr) continue;
    const TAutoStringList& Values = Other->PropValues();
    for (int32_t I = 0; I < Values.GetCount(); ++I) {
      const std::string& Line = Values.Get(I);
      const size_t Semi = Line.find(';');
      if (Semi == std::string::npos || IsFocusProperty(std::string_view(Line).substr(0, Semi))) continue;
      const std::string Taken = UpperCase(std::string_view(Line).substr(Semi + 1));
      Lists.TakenBy[{Other->OwnerForm, Taken}].push_back(Other);
      if (Other != Other->OwnerForm) Lists.TakenBy[{Other, Taken}].push_back(Other);
    }
  }
}

bool LacksClickHandler(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  if (!IsClickCandidate(O)) return false;
  const TFormWorkLists& Lists = WorkLists(Context);
  const auto Named = Lists.ObjectsByName.find(O.NameId);
  const TElementSpan SameNamed = Named != Lists.ObjectsByName.end() ? TElementSpan(Named->second) : TElementSpan();
  // A control bound to an action is clicked through the action's handler.
  if (!LacksProperty(&O, "Action", SameNamed)) return false;
  const bool Unhandled =
      O.IsMenuItemClass()
          ? !HasClickHandlerOrInherited(&O, Lists.FormObjects, Lists.ClickCandidates)
          : O.IsButtonClass() && LacksProperty(&O, "OnClick", SameNamed) &&
                ModalResultOrInherited(&O, SameNamed) == 0;
  return Unhandled && !HandlerAssignedInCode(O, Context.Globals, Lists) && !TakenByOtherObject(O, Lists) &&
         !(O.IsMenuItemClass() && FilledWithItemsInCode(O, Context.Globals, Lists));
}

bool MenuItemLacksHelpContext(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  if (!O.IsMenuItemClass() || O.CaptionText() == "-") return false;
  const TFormWorkLists& Lists = WorkLists(Context);
  const auto Named = Lists.ObjectsByName.find(O.NameId);
  const TElementSpan SameNamed = Named != Lists.ObjectsByName.end() ? TElementSpan(Named->second) : TElementSpan();
  return HelpContextOrInherited(&O, Lists.FormObjects, SameNamed) == 0;
}

bool HintNeverShows(const TAbsElement& Element, TCheckContext&) {
  return Element.HasFlag(efHasHint) && !Element.IsShowHint() && !Element.IsParentShowHint();
}

TCheck FormCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                 bool (*Predicate)(const TAbsElement&, TCheckContext&)) {
  return ElementCheck(Code, Gate, Predicate);
}

// A check with details of its own: those the function answers.
TCheck FormCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                 std::vector<std::string> (*Details)(const TAbsElement&, TCheckContext&)) {
  TCheck Check = ElementCheck(Code, Gate, nullptr);
  Check.Details = Details;
  return Check;
}

// A form check that reads the work lists, and what it puts into them.
TCheck WithWork(TCheck Check, void (*Collect)(TAbsElement&, TFormWorkLists&)) {
  Check.CollectWork = Collect;
  return Check;
}

void CollectClickCandidate(TAbsElement& Object, TFormWorkLists& Lists) {
  if (IsClickCandidate(AsForm(Object))) Lists.ClickCandidates.push_back(&Object);
}

void CollectAccelCandidate(TAbsElement& Object, TFormWorkLists& Lists) {
  if (AsForm(Object).HasAcceleratorCaption()) Lists.AccelCandidates.push_back(&Object);
}

void CollectFocusLabel(TAbsElement& Object, TFormWorkLists& Lists) {
  if (IsFocusLabelCandidate(AsForm(Object))) Lists.FocusLabels.push_back(&Object);
}

// The object's own name is the detail of its finding.
template <bool (*Found)(const TAbsElement&, TCheckContext&)>
std::vector<std::string> NamedWhen(const TAbsElement& Element, TCheckContext& Context) {
  if (!Found(Element, Context)) return {};
  return {Element.GetName()};
}

}  // namespace

TFormWorkLists CollectFormWorkLists(const ICheckHost& Host, std::span<const TCheck* const> Checks,
                                    const TAnalysisGlobals& Globals, const TIdList& Objects) {
  TFormWorkLists Lists;
  for (TAbsElement* Element : Objects.Items) {
    const TDfmObject* O = AsDfmObject(Element);
    if (O == nullptr) continue;
    if (O->IsForm()) Lists.FormObjects.push_back(Element);
    if (O->DfmType == nullptr) continue;
    for (const TCheck* Check : Checks)
      if (Check->CollectWork != nullptr && Host.IsCheckActive(O, Check->Id)) Check->CollectWork(*Element, Lists);
  }
  Lists.Indexed = true;
  for (TAbsElement* Element : Objects.Items)
    if (AsDfmObject(Element) != nullptr) Lists.ObjectsByName[Element->NameId].push_back(Element);
  if (const TIdList* Fields = Globals.SymbolLists.Get(slFields); Fields != nullptr)
    for (TAbsElement* Field : Fields->Items)
      if (Field != nullptr) Lists.FieldsByName[Field->NameId].push_back(Field);
  IndexTakenObjects(Objects, Lists);
  return Lists;
}

void AddFormChecks(TCheckRegistry& Registry) {
  Registry.Add(FormCheck("COWA1", IsTypedDfmObject, OverlappedLaterSiblings));
  Registry.Add(FormCheck("COWA2", IsTypedDfmObject, LabelCaptionLacksColon));
  Registry.Add(WithWork(FormCheck("COWA3", IsTypedDfmObject, ConflictingAccelerator), CollectAccelCandidate));
  Registry.Add(WithWork(FormCheck("COWA4", IsTypedDfmObject, LacksFocusControlCheck), CollectFocusLabel));
  Registry.Add(FormCheck("COWA5", IsTypedDfmObject, ConflictingShortCuts));
  Registry.Add(WithWork(FormCheck("COWA6", IsTypedDfmObject, NamedWhen<LacksClickHandler>), CollectClickCandidate));
  Registry.Add(FormCheck("COWA7", IsTypedDfmObject, NamedWhen<MenuItemLacksHelpContext>));
  Registry.Add(FormCheck("COWA8", nullptr, NamedWhen<HintNeverShows>));
}

}  // namespace kiv
