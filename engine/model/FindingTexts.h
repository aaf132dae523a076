#pragma once
// The texts that findings print: an element's declaration, a visibility, a
// type kind, and source lines or excerpts of a module.
#include <cstdint>
#include <string>

#include "foundation/StringLists.h"
#include "model/Elements.h"

namespace kiv {

class TAnalysisGlobals;

void GetElementDeclText(const TAbsElement* Element, std::string& Text);
// Visibility flag number (taken modulo 128) as findings print it; empty for
// numbers that name no visibility.
std::string VisibilityText(int VisibilityFlag);
// Type kind (taken modulo 128) as findings print it; "<Untyped>" above 49.
std::string TypeKindText(int Kind);
// The trimmed, non-empty texts of the module's lines FromLine .. ToLine; the
// first line that cannot be read ends the walk.
void AddModuleLines(const TAnalysisGlobals& Globals, TStringList& Lines, TModIndex ModIdx, int32_t FromLine,
                    int32_t ToLine);
// "...", CR LF, then for the positions Loc.Position-10 (not below 0) to
// Loc.Position the 1-based line number padded to six characters, the line's
// text and CR LF; then "...".
// Kept without a product caller: its tests check the unit's behaviour through it.
void SourceExcerpt(const TAnalysisGlobals& Globals, const TLoc& Loc, std::string& Text);

}  // namespace kiv
