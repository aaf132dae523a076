/*
 * Keeps the state of one form-file object and answers the form checks' questions about it from its
 * own fields and the run's lists in Globals. Captions are atoms, so every accelerator and
 * separator test goes through CaptionText. The pair searches begin after this object through
 * StartAfter, so calling them for each object of a list in turn meets a pair once, from its
 * earlier member. They read OwnerForm, Parent and DfmType of both objects, so those links must be
 * set for the whole list before the first search.
 */
#include "model/FormObjects.h"

#include <algorithm>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Descriptions.h"
#include "model/FormObjectQueries.h"

namespace kiv {

namespace {

// From must not be empty, because an empty match would be found again at each step and the loop
// would not end.
std::string ReplaceAll(std::string S, std::string_view From, std::string_view To) {
  size_t at = 0;
  while ((at = S.find(From, at)) != std::string::npos) {
    S.replace(at, From.size(), To);
    // Stepping over the inserted text keeps it from being searched again: "&&&F" becomes "x&F",
    // where the remaining "&" still marks F.
    at += To.size();
  }
  return S;
}

// The entries of List after Object; all entries when Object is not in it.
size_t StartAfter(TElementSpan List, const TAbsElement* Object) {
  const auto it = std::find(List.begin(), List.end(), Object);
  return it == List.end() ? 0 : static_cast<size_t>(it - List.begin()) + 1;
}

// A control the user types into, picks from or sets, which a label names.
bool IsInputControl(const TDfmObject& Object) {
  if (Object.DfmType == nullptr || Object.Globals == nullptr) return false;
  const TAnalysisGlobals& G = *Object.Globals;
  const TWellKnownNames& W = G.WellKnown;
  for (const int32_t Class : {W.TCustomEdit, W.TEdit, W.TCustomMemo, W.TMemo, W.TCustomCombo, W.TCustomComboBox,
                              W.TComboBox, W.TCustomListBox, W.TListBox})
    if (Object.DfmType->IsOrInheritsFromNameId(Class)) return true;
  // These classes have no ready id in WellKnown, so they are looked up by name; a negative id
  // means there is no name to compare and the class is passed over.
  for (const std::string_view Class : {"ttrackbar", "tcommoncalendar", "tdatetimepicker"})
    if (const int32_t Id = G.LookupName(Class); Id >= 0 && Object.DfmType->IsOrInheritsFromNameId(Id)) return true;
  return false;
}

// The widest gap, in pixels, between a caption and the control it names.
constexpr int64_t kCaptionGap = 24;

// The form file gives the object's place and size.
bool IsPlaced(const TDfmObject& Object) {
  return Object.Left != kDfmUnset && Object.Top != kDfmUnset && Object.Height != kDfmUnset &&
         Object.Width != kDfmUnset;
}

// Half-open intervals: 0..10 and 10..20 only touch and do not meet, while 0..10 and 9..20 do.
bool RangesMeet(int64_t A0, int64_t A1, int64_t B0, int64_t B1) { return A0 < B1 && B0 < A1; }

// Control begins just below Label, or just right of it, and the two share
// a column or a row.
bool StandsAtCaption(const TDfmObject& Label, const TDfmObject& Control) {
  // The gap is measured from the label's bottom edge. A label with Top 10 and Height 13 ends at
  // 23, so a control with Top 11 to 47 qualifies if their columns also meet.
  const bool Below = Control.Top > Label.Top && Control.Top <= Label.GetBottom() + kCaptionGap &&
                     RangesMeet(Label.Left, Label.GetRight(), Control.Left, Control.GetRight());
  const bool Right = Control.Left > Label.Left && Control.Left <= Label.GetRight() + kCaptionGap &&
                     RangesMeet(Label.Top, Label.GetBottom(), Control.Top, Control.GetBottom());
  return Below || Right;
}

}  // namespace

TDfmObject::TDfmObject(TAnalysisGlobals* AGlobals) : TAbsElement(AGlobals, TElemClass::DfmObject) { SetDefaults(); }

// Shared by the constructor and Clear, so that a cleared object equals a new one in these fields.
// The values repeat the initializers in the class; a new field needs its default here too, or
// Clear leaves the old value standing.
void TDfmObject::SetDefaults() {
  ActionKey = 0;
  AncestorForm = nullptr;
  BorderIcons = 1;
  BorderStyle = 0;
  Caption = 0;
  DfmType = nullptr;
  FontName = 0;
  FormStyle = 0;
  Height = kDfmUnset;
  HelpContext = 0;
  Left = kDfmUnset;
  Level = 0;
  ModalResult = 0;
  OwnerForm = nullptr;
  Parent = nullptr;
  Position = 0;
  ShortCut = 0;
  TabOrder = -1;
  Top = kDfmUnset;
  Width = kDfmUnset;
  SetShowAccelChar(true);
  SetTabStop(true);
  SetParentShowHint(true);
  SetShowHint(false);
  FPropValues.Clear();
}

void TDfmObject::Clear() {
  // The base class clears first, so that it cannot undo the flags SetDefaults turns on.
  TAbsElement::Clear();
  SetDefaults();
}

void TDfmObject::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsElement::DebugDump(Lines, Indent);
  // A negative Indent counts as 0; converted to size_t unchecked it would ask for a huge string.
  const std::string pad(static_cast<size_t>(std::max(Indent, 0)), ' ');
  const auto line = [&](const std::string& Text) { Lines.push_back(pad + Text); };
  line("ActionKey=" + std::to_string(ActionKey));
  if (AncestorForm != nullptr) line("AncestorForm=" + ElementDebugName(AncestorForm));
  if (DfmType != nullptr) line("DfmType=" + ElementDebugName(DfmType));
  line("Height=" + std::to_string(Height));
  line("HelpContext=" + std::to_string(HelpContext));
  line("Left=" + std::to_string(Left));
  line("Level=" + std::to_string(Level));
  if (OwnerForm != nullptr) line("OwnerForm=" + ElementDebugName(OwnerForm));
  if (Parent != nullptr) line("Parent=" + ElementDebugName(Parent));
  for (int32_t i = 0; i < FPropValues.GetCount(); ++i)
    line("PropValues[" + std::to_string(i) + "]=" + FPropValues.Get(i));
  line("TabOrder=" + std::to_string(TabOrder));
  line("Top=" + std::to_string(Top));
  line("Width=" + std::to_string(Width));
}

bool TDfmObject::HasProperty(std::string_view PropName) const {
  for (int32_t i = 0; i < FPropValues.GetCount(); ++i)
    if (SameText(TextBeforeChar(';', FPropValues.Get(i)), PropName)) return true;
  return false;
}

bool TDfmObject::HasGeometry() const {
  return IsVclControlClass(DfmType) && IsPlaced(*this);
}

std::string TDfmObject::CaptionText() const {
  // Atom 0 means no caption. An atom past the end of the table also reads as empty text, so
  // callers need no range check of their own.
  if (Caption <= 0 || Globals == nullptr || Globals->Values == nullptr || Caption >= Globals->Values->GetCount())
    return std::string();
  return Globals->Values->GetString(Caption);
}

// Pairs of "&" stand for a printed ampersand and are replaced before the search. "Save && &Exit"
// becomes "SAVE X &EXIT" and gives E. Accelerator is written only when the result is true.
bool TDfmObject::GetAccelerator(char32_t& Accelerator) const {
  const std::string text = AnsiUpperCase(ReplaceAll(CaptionText(), "&&", "x"));
  const size_t amp = text.find('&');
  // An "&" at the very end has no character after it and marks nothing.
  if (amp == std::string::npos || amp + 1 >= text.size()) return false;
  size_t pos = amp + 1;
  Accelerator = plat::NextUtf8Char(text, pos);
  return true;
}

const TAbsBaseElement* TDfmObject::DeclaredField() const {
  // IsForm is asked first because a form has no OwnerForm to dereference.
  const TPascalType* FormClass = IsForm() ? nullptr : OwnerForm->DfmType;
  TAbsBaseElement* Found = nullptr;
  if (FormClass == nullptr || NameId == 0 || !FormClass->Members.FindMember(NameId, Found)) return nullptr;
  return Found != nullptr && Found->IsField() ? Found : nullptr;
}

const TAbsElement* TDfmObject::DeclaredIdentifier() const {
  if (!IsForm()) return DeclaredField();
  if (DfmType == nullptr || NameId == 0 || Globals == nullptr || !DfmType->IsDeclared()) return nullptr;
  const TIdList* Variables = Globals->SymbolLists.Get(slVariables);
  if (Variables == nullptr) return nullptr;
  // Name alone is not enough: a local variable, or a global of another unit, may share the form's
  // name. Only a declared global in the module of the form's class is taken.
  for (const TAbsElement* E : Variables->Items)
    if (E != nullptr && E->IsVariable() && E->NameId == NameId && E->IsDeclared() && !E->IsLocalScope() &&
        E->ModIdx == DfmType->ModIdx)
      return E;
  return nullptr;
}

bool TDfmObject::CaptionsControl() const {
  // A text of several lines instructs or explains; it names no field.
  if (CaptionText().find_first_of("\r\n") != std::string::npos) return false;
  // Reached only by captions of a single line, so several lines rule a label out even when it has
  // a focus control.
  if (HasFocusControlFlag() || !IsPlaced(*this) || Globals == nullptr) return true;
  const TIdList* Objects = Globals->SymbolLists.Get(slDfmObjects);
  if (Objects == nullptr) return false;
  const TModIndex Module = GetModIdx();
  for (const TAbsElement* E : Objects->Items) {
    const TDfmObject* Other = AsDfmObject(E);
    if (Other == nullptr || Other == this || Other->GetModIdx() != Module) continue;
    // Left and Top count from the parent's corner, so positions can be compared only between
    // objects of one parent.
    if (Other->OwnerForm == OwnerForm && Other->Parent == Parent && IsPlaced(*Other) && IsInputControl(*Other) &&
        StandsAtCaption(*this, *Other))
      return true;
  }
  return false;
}

// Without a known class each of these five tests is false.
bool TDfmObject::IsLabelClass() const { return DfmType != nullptr && DfmType->IsLabelClass(); }
bool TDfmObject::IsStaticTextClass() const { return DfmType != nullptr && DfmType->IsStaticTextClass(); }
bool TDfmObject::IsButtonClass() const { return DfmType != nullptr && DfmType->IsButtonClass(); }
bool TDfmObject::IsMenuItemClass() const { return DfmType != nullptr && DfmType->IsMenuItemClass(); }
bool TDfmObject::IsBevelClass() const { return DfmType != nullptr && DfmType->IsBevelClass(); }

// A modal result or an action gives a click its effect without a handler. The class is otherwise
// not tested: an object of any known class can get true, so a caller that means buttons or menu
// items must select them first.
bool TDfmObject::NeedsClickHandler() const {
  if (HasFlag(efHasOnClickEvent) || ModalResult != 0 || ActionKey != 0 || HasFlag(efDfmParent) || DfmType == nullptr)
    return false;
  // A menu item captioned "-" is a separator line and cannot be clicked.
  if (IsMenuItemClass()) return !SameText(CaptionText(), "-");
  return true;
}

bool TDfmObject::HasAcceleratorCaption() const {
  // With ShowAccelChar off, an "&" is drawn as plain text and marks no accelerator.
  if (DfmType == nullptr || !HasFlag(efShowAccelChar)) return false;
  if (!IsButtonClass() && !IsLabelClass() && !IsStaticTextClass() && !IsMenuItemClass()) return false;
  const std::string text = ReplaceAll(CaptionText(), "&&", "x");
  return !text.empty() && text.find('&') != std::string::npos;
}

namespace {

// The form file hides the control (Visible = False): it draws nothing, so
// it overlaps nothing visually.
bool IsHiddenControl(const TDfmObject& O) {
  const TAutoStringList& Values = O.PropValues();
  for (int32_t i = 0; i < Values.GetCount(); ++i) {
    const std::string Line = Values.Get(i);
    if (SameText(TextBeforeChar(';', Line), "Visible")) return SameText(TextFollowingChar(';', Line), "False");
  }
  return false;
}

}  // namespace

bool TDfmObject::CollectOverlappingSiblings(TDfmObjectList& ListA, TDfmObjectList& ListB) const {
  if (!HasGeometry() || IsForm() || Globals == nullptr || IsHiddenControl(*this)) return false;
  const TIdList* objects = Globals->SymbolLists.Get(slDfmObjects);
  if (objects == nullptr) return false;
  const TElementSpan list(objects->Items);
  const TModIndex module = GetModIdx();
  bool found = false;
  // Only later entries are visited. If A, B and C all overlap, the call on A adds A-B and A-C, and
  // the call on B adds B-C.
  for (size_t i = StartAfter(list, this); i < list.size(); ++i) {
    TAbsElement* e = list[i];
    if (e == nullptr) continue;
    // Ends the search at the first entry of another module, which relies on the list keeping the
    // objects of one module together.
    if (e->GetModIdx() != module) break;
    TDfmObject* other = AsDfmObject(e);
    if (other == nullptr || !other->HasGeometry() || other->IsForm() || IsHiddenControl(*other)) continue;
    if (other->OwnerForm != OwnerForm || other->Parent != Parent || DfmType == nullptr) continue;
    // A bevel is normally drawn around other controls, so it is compared only with other bevels.
    if (IsBevelClass() != other->IsBevelClass()) continue;
    if (IsMenuItemClass() && !other->IsMenuItemClass()) continue;
    if (!RectanglesOverlap(this, other)) continue;
    // The lists hold non-const pointers; this method itself changes neither object.
    ListA.push_back(const_cast<TDfmObject*>(this));
    ListB.push_back(other);
    found = true;
  }
  return found;
}

bool TDfmObject::FindDuplicateAccelerator(TElementSpan List, TDfmObject*& Other) const {
  Other = nullptr;
  char32_t mine = 0;
  if (DfmType == nullptr || !GetAccelerator(mine)) return false;
  for (size_t i = StartAfter(List, this); i < List.size(); ++i) {
    // Other doubles as the loop variable, so after a false result it may still point to the last
    // entry looked at. Read it only when the result is true.
    Other = AsDfmObject(List[i]);
    if (Other == nullptr) continue;
    char32_t theirs = 0;
    if (!Other->GetAccelerator(theirs) || theirs != mine) continue;
    if (Other->OwnerForm != OwnerForm) continue;
    // Two controls bound to one action do the same thing, so sharing the key is no conflict.
    if (ActionKey == Other->ActionKey && ActionKey != 0) continue;
    if (IsMenuItemClass() && Other->IsMenuItemClass()) {
      // Items under different parents belong to different menus or submenus, where the same letter
      // can be used again.
      if (Other->Parent == Parent) return true;
      continue;
    }
    const TDfmObject* mySheet = FindDfmParentOfType(this, "TTabSheet");
    const TDfmObject* theirSheet = FindDfmParentOfType(Other, "TTabSheet");
    // Controls on two different sheets are not reachable together. A control outside any sheet can
    // conflict with one on any sheet.
    if (mySheet == nullptr || theirSheet == nullptr || mySheet == theirSheet) return true;
  }
  return false;
}

bool TDfmObject::LacksFocusControl(TElementSpan Forms, TElementSpan Objects) const {
  // The class and caption tests come first, so the search through ancestor forms runs only for
  // labels that have an accelerator.
  return (IsLabelClass() || IsStaticTextClass()) && HasAcceleratorCaption() &&
         !HasFocusControlOrInherited(this, Forms, Objects);
}

namespace {

// The popup menu that holds the menu item, at any depth; nil for an item of
// a main menu or of no menu.
const TDfmObject* PopupMenuOf(const TDfmObject& Item) {
  // Climbs over enclosing menu items; the first object that is not one is the menu itself. The
  // guard bounds the climb should the Parent links form a loop.
  const TDfmObject* Menu = Item.Parent;
  TChainGuard guard;
  while (Menu != nullptr && guard.Next(Menu) && Menu->IsMenuItemClass()) Menu = Menu->Parent;
  if (Menu == nullptr || Menu->DfmType == nullptr || Item.Globals == nullptr) return nullptr;
  const int32_t PopupMenu = Item.Globals->LookupName("tpopupmenu");
  return PopupMenu >= 0 && Menu->DfmType->IsOrInheritsFromNameId(PopupMenu) ? Menu : nullptr;
}

}  // namespace

bool TDfmObject::CollectDuplicateShortCuts(TElementSpan List, TDfmObjectList& ListA, TDfmObjectList& ListB) const {
  if (!IsMenuItemClass() || ShortCut == 0) return false;
  bool found = false;
  const TDfmObject* popup = nullptr;
  // A separate mark is needed because nil is a valid answer of PopupMenuOf. The climb is made
  // once, at the first entry with an equal shortcut.
  bool popupKnown = false;
  for (size_t i = StartAfter(List, this); i < List.size(); ++i) {
    TDfmObject* other = AsDfmObject(List[i]);
    if (other == nullptr || other == this || other->ShortCut != ShortCut || other->OwnerForm != OwnerForm) continue;
    // A popup menu takes its shortcuts only while its own control has the
    // focus: its items meet those of the main menu, not another popup's.
    if (!popupKnown) {
      popup = PopupMenuOf(*this);
      popupKnown = true;
    }
    const TDfmObject* otherPopup = PopupMenuOf(*other);
    // Skipped only when both items sit in popups and these differ; two items of one popup, or one
    // of a popup and one of the main menu, are still paired.
    if (popup != nullptr && otherPopup != nullptr && popup != otherPopup) continue;
    ListA.push_back(const_cast<TDfmObject*>(this));
    ListB.push_back(other);
    found = true;
  }
  return found;
}

}  // namespace kiv
