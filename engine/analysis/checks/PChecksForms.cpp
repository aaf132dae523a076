// The form checks: controls that overlap, label captions, accelerators,
// focus controls, shortcuts, click handlers, help contexts and hints of the
// objects read from the project's form files.
#include "analysis/checks/PChecksForms.h"

#include <string>

#include "analysis/checks/PCheckConditions.h"
#include "analysis/checks/PCheckRegistry.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "model/PDfmObject.h"
#include "model/PIdList.h"
#include "model/PRefList.h"
#include "model/PSubprogHelpers.h"

namespace kiv {

namespace {

// The cast is unchecked. Predicates may use it because their gate, IsTypedDfmObject, has already
// tested the element.
const TDfmObject& AsForm(const TAbsElement& Element) { return static_cast<const TDfmObject&>(Element); }

// An element finding about Object with its own detail text.
void ReportForm(TCheckContext& Context, const TAbsElement& Object, std::string_view Code, const std::string& Text) {
  // A code without a catalogue row is dropped silently: nothing is reported.
  const TCheckRow* Info = FindCheckRow(Code);
  if (Info == nullptr) return;
  const TCheckIdent Id = TCheckIdent::Of(*Info);
  Context.ReportElement(&Object, Id, Text);
}

const TFormWorkLists& WorkLists(const TCheckContext& Context) { return Context.FormLists(); }

// Needs a non-null DfmType. The COWA6 predicate and the collection of ClickCandidates both use
// this test, so a change here affects both.
bool IsClickCandidate(const TDfmObject& O) {
  return (O.IsButtonClass() || O.IsMenuItemClass()) && !O.DfmType->IsCheckBoxClass() &&
         !O.DfmType->IsRadioButtonClass();
}

bool IsFocusLabelCandidate(const TDfmObject& O) {
  return (O.IsLabelClass() || O.IsStaticTextClass()) && O.HasFocusControlFlag();
}

// IsDfmObject must come first, because AsForm casts without a test. The type test lets the
// predicates behind this gate use DfmType directly.
bool IsTypedDfmObject(const TAbsElement& Element, const TCheckContext&) {
  return Element.IsDfmObject() && AsForm(Element).DfmType != nullptr;
}

// Reports one finding per overlapping sibling, each naming the other control. It answers false
// even then, because true would add an element finding with the check's title on top. The other
// predicates here that call ReportForm do the same.
bool OverlapsLaterSiblings(const TAbsElement& Element, TCheckContext& Context) {
  TDfmObjectList PairsA, PairsB;
  if (!AsForm(Element).CollectOverlappingSiblings(PairsA, PairsB)) return false;
  for (const TDfmObject* Other : PairsB)
    ReportForm(Context, Element, "COWA1", "Controls that overlap visually " + Other->GetName());
  return false;
}

// The cast matters where char is signed: bytes from 0x80 up, as in accented letters, would be
// negative and count as blank.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Answers true itself, so the finding carries the check's title. Example: " Name: " is trimmed to
// "Name:" and passes, while "Name " is a finding if the label captions a control. An empty or
// blank caption leaves First equal to Last and is no finding.
bool LabelCaptionLacksColon(const TAbsElement& Element, TCheckContext&) {
  const TDfmObject& O = AsForm(Element);
  if (!O.IsLabelClass()) return false;
  const std::string Caption = O.CaptionText();
  // The caption without its outer blanks is the half-open range from First to Last, so its last
  // character is at Last - 1.
  size_t First = 0, Last = Caption.size();
  while (First < Last && IsBlank(Caption[First])) ++First;
  while (Last > First && IsBlank(Caption[Last - 1])) --Last;
  // The colon belongs to a caption that names a field, not to a heading.
  return First < Last && Caption[Last - 1] != ':' && O.CaptionsControl();
}

bool HasConflictingAccelerator(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  // A caption shown literally, or an object of a class without
  // accelerators, has no accelerator to conflict.
  if (!O.HasAcceleratorCaption()) return false;
  TDfmObject* Other = nullptr;
  // Other is tested as well as the result because the text below takes its name.
  if (!O.FindDuplicateAccelerator(WorkLists(Context).AccelCandidates, Other) || Other == nullptr) return false;
  ReportForm(Context, Element, "COWA3", "Conflicting accelerators with " + Other->GetName());
  return false;
}

bool LacksFocusControlCheck(const TAbsElement& Element, TCheckContext& Context) {
  const TFormWorkLists& Lists = WorkLists(Context);
  return AsForm(Element).LacksFocusControl(Lists.FormObjects, Lists.FocusLabels);
}

// Compares against the objects of the whole symbol list, not just siblings, and reports one
// finding per object in PairsB.
bool HasConflictingShortCut(const TAbsElement& Element, TCheckContext& Context) {
  const TIdList* Objects = Context.Globals.SymbolLists.Get(slDfmObjects);
  if (Objects == nullptr) return false;
  TDfmObjectList PairsA, PairsB;
  if (!AsForm(Element).CollectDuplicateShortCuts(Objects->Items, PairsA, PairsB)) return false;
  for (const TDfmObject* Other : PairsB)
    ReportForm(Context, Element, "COWA5", "Conflicting shortcuts " + Other->GetName());
  return false;
}

// The component's field gets a handler in code (Button1.OnClick := ...).
bool HandlerAssignedInCode(const TDfmObject& O, const TAnalysisGlobals& Globals) {
  // The form object and its field in code are separate elements, matched by name within the
  // module. Without such a field there are no references to look at and the answer is false.
  const TIdList* Fields = Globals.SymbolLists.Get(slFields);
  TAbsElement* Field = Fields != nullptr ? FindSameNameInModule(*Fields, &O) : nullptr;
  if (Field == nullptr || !Field->IsBaseElement()) return false;
  TAbsBaseElement* Base = static_cast<TAbsBaseElement*>(Field);
  if (Base->RefCount() == 0) return false;
  const TRefList& Refs = Base->GetRefs();
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& Ref = Refs[I];
    // In Button1.OnClick := Handler the field Button1 is itself only read, to reach its member,
    // though it stands left of the assignment. A plain write to the field does not match.
    if (Ref.IsRead() && Ref.IsAlsoMemberAccess() && Ref.IsInAssignLeftSide()) return true;
  }
  return false;
}

bool LacksClickHandler(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  if (!IsClickCandidate(O)) return false;
  // A control bound to an action is clicked through the action's handler.
  if (!LacksProperty(&O, "Action")) return false;
  const TFormWorkLists& Lists = WorkLists(Context);
  // A menu item may get its handler by inheritance, so the forms and the other candidates are
  // consulted. A button counts as handled when it has its own OnClick or a nonzero ModalResult,
  // since such a button closes a modal form without a handler. For example, ModalResult 1 gives no
  // finding.
  const bool Unhandled =
      O.IsMenuItemClass()
          ? !HasClickHandlerOrInherited(&O, Lists.FormObjects, Lists.ClickCandidates)
          : O.IsButtonClass() && LacksProperty(&O, "OnClick") && O.ModalResult == 0;
  // The search through the references in code comes last and runs only for objects that still look
  // unhandled.
  if (!Unhandled || HandlerAssignedInCode(O, Context.Globals)) return false;
  ReportForm(Context, Element, "COWA6", "Buttons/menuitems with OnClick-event that is unassigned " + O.GetName());
  return false;
}

bool MenuItemLacksHelpContext(const TAbsElement& Element, TCheckContext& Context) {
  const TDfmObject& O = AsForm(Element);
  // A caption of "-" is a menu separator, which cannot be chosen and so needs no help context.
  if (!O.IsMenuItemClass() || O.HelpContext != 0 || O.CaptionText() == "-") return false;
  ReportForm(Context, Element, "COWA7", "Menu items that have HelpContext=0 " + O.GetName());
  return false;
}

bool HintNeverShows(const TAbsElement& Element, TCheckContext& Context) {
  // A hint is reported only if the object neither shows hints itself nor takes the setting from
  // its parent.
  if (!Element.HasFlag(efHasHint) || Element.IsShowHint() || Element.IsParentShowHint()) return false;
  ReportForm(Context, Element, "COWA8", "Hint is not activated " + Element.GetName());
  return false;
}

TCheck FormCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                 bool (*Predicate)(const TAbsElement&, TCheckContext&)) {
  return ElementCheck(Code, Gate, Predicate);
}

}  // namespace

// Fills the four lists in one pass, in the order of Objects. They hold plain pointers and own
// nothing, so the objects must outlive them.
TFormWorkLists CollectFormWorkLists(const ICheckHost& Host, const TIdList& Objects) {
  TFormWorkLists Lists;
  // An object for which the check is not active stays out of that check's list, so it is not
  // offered as a counterpart to other objects either. A code without a catalogue row counts as
  // inactive.
  const auto Active = [&](const TAbsElement* O, std::string_view Code) {
    const TCheckRow* Info = FindCheckRow(Code);
    return Info != nullptr && Host.IsCheckActive(O, TCheckIdent::Of(*Info));
  };
  for (TAbsElement* Element : Objects.Items) {
    const TDfmObject* O = AsDfmObject(Element);
    if (O == nullptr) continue;
    // Comes before the type test on purpose: a form without a DfmType still belongs in
    // FormObjects, which the focus and click checks search.
    if (O->IsForm()) Lists.FormObjects.push_back(Element);
    // Guards the tests below, since IsClickCandidate dereferences DfmType.
    if (O->DfmType == nullptr) continue;
    if (IsClickCandidate(*O) && Active(O, "COWA6")) Lists.ClickCandidates.push_back(Element);
    if (O->HasAcceleratorCaption() && Active(O, "COWA3")) Lists.AccelCandidates.push_back(Element);
    if (IsFocusLabelCandidate(*O) && Active(O, "COWA4")) Lists.FocusLabels.push_back(Element);
  }
  return Lists;
}

// A code given here must also stand in its checker's order array, or Add throws.
void AddFormChecks(TCheckRegistry& Registry) {
  Registry.Add(FormCheck("COWA1", IsTypedDfmObject, OverlapsLaterSiblings));
  Registry.Add(FormCheck("COWA2", IsTypedDfmObject, LabelCaptionLacksColon));
  Registry.Add(FormCheck("COWA3", IsTypedDfmObject, HasConflictingAccelerator));
  Registry.Add(FormCheck("COWA4", IsTypedDfmObject, LacksFocusControlCheck));
  Registry.Add(FormCheck("COWA5", IsTypedDfmObject, HasConflictingShortCut));
  Registry.Add(FormCheck("COWA6", IsTypedDfmObject, LacksClickHandler));
  Registry.Add(FormCheck("COWA7", IsTypedDfmObject, MenuItemLacksHelpContext));
  // Has no gate because HintNeverShows uses only members of TAbsElement: it makes no cast and
  // needs no DfmType. A predicate that calls AsForm could not be registered this way.
  Registry.Add(FormCheck("COWA8", nullptr, HintNeverShows));
}

}  // namespace kiv
