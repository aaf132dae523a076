#pragma once
// Tests over the objects read from form files that the form checks and the
// "never used" findings ask: control classes, the form of a type, overlapping
// rectangles, objects inherited from an ancestor form, focus controls, click
// handlers and properties set here or in an ancestor form.
#include <string_view>

#include "foundation/StringLists.h"
#include "model/Elements.h"
#include "model/FormObjects.h"

namespace kiv {

// A and B, the classes of two form objects, are one: the same type, or two
// stand-ins of one name for a class of a unit the run does not read (each
// unit that names such a class has its own).
bool SameFormClass(const TAbsElement* A, const TAbsElement* B);
// The form objects of the element's run; empty without a run.
TElementSpan FormObjectsOf(const TAbsElement* Element);

// Along Object's Parent chain (from its Parent), the first object whose
// DfmType is named ClassName (ignoring case); nil when none.
TDfmObject* FindDfmParentOfType(const TDfmObject* Object, std::string_view ClassName);
// The type or an ancestor is one of the 22 VCL control classes.
bool IsVclControlClass(const TAbsElement* Type);
// The first form of the list (no OwnerForm) in Type's module whose DfmType
// has Type's name.
bool FindFormObjectOfType(const TAbsElement* Type, TElementSpan FormObjects, TDfmObject*& Object);
// The rectangles share an area: their intervals intersect on both axes.
// Touching edges do not overlap; identical bounds do.
bool RectanglesOverlap(const TDfmObject* A, const TDfmObject* B);
bool OverlapVertically(const TDfmObject* A, const TDfmObject* B);
bool OverlapHorizontally(const TDfmObject* A, const TDfmObject* B);
// Form occurs in Object's AncestorForm chain (from Object's AncestorForm).
bool IsAncestorFormOf(const TDfmObject* Form, const TDfmObject* Object);
bool IsSameObjectInRelatedForm(const TDfmObject* A, const TDfmObject* B);
// RectanglesOverlap, IsAncestorFormOf and IsSameObjectInRelatedForm under the
// names the form checks use.
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
inline bool HasOverlap(const TDfmObject* A, const TDfmObject* B) { return RectanglesOverlap(A, B); }
inline bool IsInheritedFrom(const TDfmObject* Form, const TDfmObject* OtherForm) {
  return IsAncestorFormOf(Form, OtherForm);
}
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
inline bool SameInheritedObject(const TDfmObject* A, const TDfmObject* B) { return IsSameObjectInRelatedForm(A, B); }
bool HasFocusControlOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects);
bool HasClickHandlerOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects);
// Object's HelpContext; where its entry leaves it unset and restates an
// object of an ancestor form or of the frame an inline object places, the
// value that object's entry gives, found by the same walk as the two above.
int32_t HelpContextOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects);
bool LacksProperty(const TDfmObject* Object, std::string_view PropName);
// The same, the object's related objects looked for among Objects: any list
// that holds the run's form objects of the object's name in the run's order
// (the run's whole list of form objects, or only those of that name).
bool LacksProperty(const TDfmObject* Object, std::string_view PropName, TElementSpan Objects);
// Object's ModalResult; where its form file leaves it at 0 and Object is
// inherited, that of the object it stands for in an ancestor form of its
// form, or in the frame whose inline object holds it. Objects: a list that
// holds the run's form objects of Object's name.
int32_t ModalResultOrInherited(const TDfmObject* Object, TElementSpan Objects);
// Text trimmed and cut at ";": per piece, the lower-cased text before the
// first "=" to Names and the lower-cased text after it to Values.
// Kept without a product caller: its tests check the unit's behaviour through it.
void SplitNameValuePairs(std::string_view Text, TStringList& Names, TStringList& Values);

}  // namespace kiv
