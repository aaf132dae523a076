/*
 * Stateless helpers. The element lookups test each link before following it and answer nil where
 * one is missing, and the text helper works on its own copy.
 */
#include "model/ElementLookups.h"

#include "model/AnalysisGlobals.h"

namespace kiv {

const TAnalysisGlobals* GlobalsOf(const TAbsElement* Element) { return Element ? Element->Globals : nullptr; }

TAbsBaseElement* BottomOf(const TAbsElement* Element) {
  const TAbsBaseElement* b = AsBase(Element);
  return b ? b->GetBottomType() : nullptr;
}

const TAbsBaseElement* BottomOrSelf(const TAbsElement* Type) {
  const TAbsBaseElement* B = AsBase(Type);
  if (B == nullptr) return nullptr;
  const TAbsBaseElement* Bottom = B->GetBottomType();
  return Bottom != nullptr ? Bottom : B;
}

const TAbsBaseElement* ArrayElementType(const TAbsTypedElement* E) {
  if (E == nullptr || !E->IsArrayType()) return nullptr;
  if (E->BaseType != nullptr && E->BaseType != E) return E->BaseType;
  // Without a usable BaseType of its own, E is answered by its PasType, one step only; a link back
  // to E is refused at both steps.
  const TAbsTypedElement* T = AsTyped(E->PasType);
  return T != nullptr && T != E && T->IsArrayType() ? T->BaseType : nullptr;
}

const TIdList* SymbolList(const TAbsElement* E, TSymbolList Which) {
  return (E && E->Globals) ? E->Globals->SymbolLists.Get(Which) : nullptr;
}

// Works byte by byte, so UTF-8 characters outside ASCII pass through unchanged.
std::string LowerAscii(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

}  // namespace kiv
