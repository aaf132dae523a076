#pragma once
// A component read from a form file: every object, inherited or inline entry
// and every collection item of a form becomes one TDfmObject, filed in the
// run's form-object list in file order. It keeps the few properties the form
// checks need (geometry, tab order, shortcut, accelerator caption, action,
// help context, hint and focus-control marks, border and style settings of a
// form) and every property line as text.
//
// Boolean properties live in the element flags: ShowHint, ParentShowHint,
// TabStop, ShowAccelChar, HasFocusControl, HasOnClickEvent, HasHint,
// IsFormInherited, DfmParent.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringLists.h"
#include "model/Elements.h"

namespace kiv {

class TDfmObject;
class TIdList;

using TDfmObjectList = std::vector<TDfmObject*>;
// Lists of elements the form checks pass in (the run's form-object list, a
// selection of it); entries that are no form objects take part in nothing.
using TElementSpan = std::span<TAbsElement* const>;

// The name of a component that the form file writes by its class alone (its
// Name is empty); no identifier is written so.
inline constexpr std::string_view kUnnamedFormObject = "-noname-";

// The value of Left, Top, Width and Height until the form file gives one.
inline constexpr int32_t kDfmUnset = -32767;

class TDfmObject : public TAbsElement {
 public:
  explicit TDfmObject(TAnalysisGlobals* AGlobals);

  int32_t ActionKey = 0;                 // name atom of the Action value; 0 none
  TDfmObject* AncestorForm = nullptr;    // inherited form: the ancestor form's object
  uint8_t BorderIcons = 1;               // bits 1..4: biSystemMenu, biMinimize, biMaximize, biHelp; 1 = not given
  uint8_t BorderStyle = 0;               // 0 not given, 1 bsNone .. 6 bsSizeToolWin
  int32_t Caption = 0;                   // value atom of the Caption text; 0 none
  TPascalType* DfmType = nullptr;        // class of the component, when known
  int32_t FontName = 0;                  // value atom of Font.Name
  uint8_t FormStyle = 0;                 // 0 not given, 1 fsNormal .. 4 fsStayOnTop
  int32_t Height = kDfmUnset;
  int32_t HelpContext = 0;
  int32_t Left = kDfmUnset;
  int32_t Level = 0;                     // nesting depth: the form is 1
  int32_t ModalResult = 0;
  TDfmObject* OwnerForm = nullptr;       // root of this object's tree; nil for the root
  TDfmObject* Parent = nullptr;          // enclosing form object
  uint8_t Position = 0;                  // 0 not given, 1 poDesigned .. 8 poOwnerFormCenter
  uint16_t ShortCut = 0;
  int16_t TabOrder = -1;
  int32_t Top = kDfmUnset;
  int32_t Width = kDfmUnset;

  void Clear() override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;

  // One line per property in file order: name, ";'", value text, "'".
  TAutoStringList& PropValues() { return FPropValues; }
  const TAutoStringList& PropValues() const { return FPropValues; }

  // Some PropValues line's text before its first ";" equals PropName ignoring case.
  bool HasProperty(std::string_view PropName) const;
  bool IsForm() const { return OwnerForm == nullptr; }
  // A component written without a name: no field stands for it.
  bool IsUnnamed() const { return GetName() == kUnnamedFormObject; }
  // Edges of the rectangle; wide enough for any pair of values a form file gives.
  int64_t GetRight() const { return int64_t{Left} + Width; }
  int64_t GetBottom() const { return int64_t{Top} + Height; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool SameDfmType(const TDfmObject* Other) const { return Other != nullptr && DfmType == Other->DfmType; }
  // DfmType is a VCL control class and Left, Top, Height and Width are given.
  bool HasGeometry() const;
  bool NeedsClickHandler() const;
  bool HasAcceleratorCaption() const;
  // The accelerator of the caption: the upper-cased character after the
  // first "&" once every "&&" is replaced; false when there is none.
  bool GetAccelerator(char32_t& Accelerator) const;
  // The Caption text from the run's value table (empty for 0).
  std::string CaptionText() const;

  // Pairs this object with every later object of the run's form-object list
  // (same module) that overlaps it on the same parent: this object to ListA,
  // the other to ListB. True when a pair was added.
  bool CollectOverlappingSiblings(TDfmObjectList& ListA, TDfmObjectList& ListB) const;
  // The first entry after this object in List with the same accelerator on
  // the same form (same parent for menu items, same tab sheet otherwise).
  bool FindDuplicateAccelerator(TElementSpan List, TDfmObject*& Other) const;
  // A label or static text with an accelerator and no focus control, neither
  // its own nor through the same object of an ancestor form.
  bool LacksFocusControl(TElementSpan Forms, TElementSpan Objects) const;
  // Pairs this menu item with every later entry of List with the same
  // shortcut on the same form.
  bool CollectDuplicateShortCuts(TElementSpan List, TDfmObjectList& ListA, TDfmObjectList& ListB) const;

  // A label that names a control: one with a focus control, or one placed
  // just above or left of an edit, memo, combo or list box, track bar or
  // date picker of its parent.
  // Where the form file gives no place it is taken to name one; a label
  // standing alone (a heading, a legend, a count) names none, nor does a
  // caption of several lines (an instruction).
  bool CaptionsControl() const;

  // The field of the form class (or of an ancestor) that holds this
  // component: the same identifier in the code; nil when there is none.
  const TAbsBaseElement* DeclaredField() const;
  // The identifier of the code that this object stands for: the field of a
  // component, or the global variable of its name that the form's unit
  // declares for the form itself; nil when there is none.
  const TAbsElement* DeclaredIdentifier() const;

  // Class tests over DfmType and its ancestors.
  bool IsLabelClass() const;
  bool IsStaticTextClass() const;
  bool IsButtonClass() const;
  bool IsMenuItemClass() const;
  bool IsBevelClass() const;

 private:
  void SetDefaults();
  TAutoStringList FPropValues;
};

inline TDfmObject* AsDfmObject(TAbsElement* E) {
  return E && E->IsDfmObject() ? static_cast<TDfmObject*>(E) : nullptr;
}
inline const TDfmObject* AsDfmObject(const TAbsElement* E) {
  return E && E->IsDfmObject() ? static_cast<const TDfmObject*>(E) : nullptr;
}

}  // namespace kiv
