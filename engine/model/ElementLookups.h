#pragma once
// Small lookups that the model's question files share: the run of an
// element, its bottom type, the run's symbol lists, and names lower-cased as
// the name table keeps them. Each tolerates a nil element.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Elements.h"

namespace kiv {

class TAnalysisGlobals;
class TIdList;
enum TSymbolList : uint8_t;

// The element's run; nil for a nil element.
const TAnalysisGlobals* GlobalsOf(const TAbsElement* Element);
// The element's bottom type; nil for a nil element or one without a type.
TAbsBaseElement* BottomOf(const TAbsElement* Element);
// The type a type stands for: its bottom type, else the type itself (one
// that names no other); nil for a nil element or one that is no base element.
const TAbsBaseElement* BottomOrSelf(const TAbsElement* Type);
// The element type of an array-typed element or type; nil when unknown.
const TAbsBaseElement* ArrayElementType(const TAbsTypedElement* E);
// The symbol list Which of the element's run; nil without a run.
const TIdList* SymbolList(const TAbsElement* E, TSymbolList Which);
// S with the letters A..Z lower-cased.
std::string LowerAscii(std::string_view S);

}  // namespace kiv
