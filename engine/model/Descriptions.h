#pragma once
// Texts that describe elements: names for messages and dumps (with their
// placeholders for missing or unnamed elements), the printers of the element
// vocabularies, the one-line description DebugForElem, and the run's model
// dump. The texts are diagnostics, but they are observable output and keep
// their exact wording.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;

// "nil" for nil; "<moduleblock>" for a module block; else the display name,
// "<empty_name>" when that is empty.
std::string ElementDisplayName(const TAbsElement* Element);
std::string ElementDebugName(const TAbsElement* Element);
// Display name, " [", class name, "]", and for a base element " Typ=" and
// the display name of its type.
std::string ElementNameWithClass(const TAbsElement* Element);
// Module name, ".", display name, " [", class name, "]".
std::string ElementQualifiedDebugName(const TAbsElement* Element);
// Owner's name, ".", element's name; the name alone without an owner or
// when the owner is TObject.
std::string ElementOwnerQualifiedName(const TAbsElement* Element);
// Empty for nil; "System" for the location (-1, -1); else the module name of
// the declaration location.
std::string ElementModuleName(const TAbsElement* Element);

// Flag name (number masked to 0..127); "???" for a flag without one.
std::string ElementFlagName(int Flag);
// "ikUnknown" .. "ikVar"; "??? " and the value for a value without a name.
std::string PascalIdKindName(int Kind);
// "ktUnknown" .. "ktWordBool"; "??? " and the value for a value without a name.
std::string PasTypeKindName(int Kind);
// "efNone", "efValue_Param" .. "efUntypedOut_Param"; empty for other values.
std::string ParamFlagName(int Kind);
// Display texts of the set directives in ascending order (10 before 9).
std::string PrintDirectives(const TAbsElement* Element);
// Names of the set flags with one, "," between (82 before 81).
std::string PrintElementFlags(const TAbsElement* Element);

// One-line description; "Exception in DebugForElem!" when it fails.
std::string DebugForElem(const TAbsElement* Element);

// Location text of the run's module list; without one "<undefined>" for
// position -1, "<System>" for module 1 and empty otherwise.
std::string LocText(const TAnalysisGlobals* Globals, const TLoc& Loc);
// Module name of a module index ("System" for 1; empty when unknown).
std::string ModuleNameByIndex(const TAnalysisGlobals* Globals, TModIndex ModIdx);

}  // namespace kiv
