#pragma once
// Which elements the "never used" findings leave alone: elements used or
// referred to by a form, message handlers, members an interface or an
// inherited form asks for, overrides of abstract methods, and the like.
#include "model/Elements.h"

namespace kiv {

// The element is exempt from the "never used" findings.
bool IsExemptFromUnused(const TAbsElement* Element);
// A member of a class with an inherited form whose nearest redeclaration in
// an ancestor with a form is used by that form.
bool InheritedFormMemberHasFormRef(const TAbsElement* Element);
// IsExemptFromUnused and InheritedFormMemberHasFormRef under the names the
// checks use.
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
inline bool IsImplicitlyUsed(const TAbsElement* Element) { return IsExemptFromUnused(Element); }
inline bool IsInheritedFormEventHandler(const TAbsElement* Element) { return InheritedFormMemberHasFormRef(Element); }

}  // namespace kiv
