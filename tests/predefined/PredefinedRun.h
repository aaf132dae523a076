#pragma once
// A run's predefinition for one compiler target, as the tests of the
// predefined declarations look at it: the globals with fresh pools, the step
// (run by Build), and lookups of what it declared.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/PAnalysisGlobals.h"
#include "model/PRoutineSlots.h"
#include "predefined/PPreDef.h"

namespace kivtest {

using namespace kiv;

struct TPredefinedRun {
  std::unique_ptr<TAnalysisGlobals> Owner = std::make_unique<TAnalysisGlobals>();
  TAnalysisGlobals& G = *Owner;
  std::unique_ptr<TPredefinition> Step;
  std::string Error;  // the message the step raised, if any

  explicit TPredefinedRun(int Target) {
    G.Settings.Target = static_cast<TCompilerTarget>(Target);
    G.ResetObjectPools();
    Step = std::make_unique<TPredefinition>(G);
  }

  // Runs the whole step; false (with Error set) when it raised.
  bool Build() {
    try {
      Step->BuildPredefinedDeclarations();
      return true;
    } catch (const EKivError& E) {
      Error = E.what();
      return false;
    }
  }

  const TPredefinitionStats& Stats() const { return Step->Stats(); }
  int Count(TSymbolList L) const { return G.List(L).Count(); }

  // The element PredefinedElements holds under a name (any letter case).
  TAbsElement* Indexed(std::string_view Name) const {
    const int32_t Atom = G.LookupName(Lower(Name));
    const auto It = G.PredefinedElements.find(Atom);
    return Atom < 0 || It == G.PredefinedElements.end() ? nullptr : It->second;
  }
  // The nth (1-based) element of a list with that display name.
  TAbsElement* InList(TSymbolList L, std::string_view Name, int Nth = 1) const {
    for (TAbsElement* E : G.List(L).Items)
      if (E != nullptr && E->GetName() == Name && --Nth == 0) return E;
    return nullptr;
  }
  TPascalType* TypeNamed(std::string_view Name, int Nth = 1) const { return AsType(InList(slTypes, Name, Nth)); }
  // The nth member of a type with that display name (instance or class level).
  TAbsBaseElement* Member(const TPascalType* Type, std::string_view Name, int Nth = 1) const {
    if (Type == nullptr) return nullptr;
    for (const TMembers* L : {&Type->Members, &Type->ClassMembers})
      for (TAbsBaseElement* E : L->Items)
        if (E != nullptr && E->GetName() == Name && --Nth == 0) return E;
    return nullptr;
  }

  static std::string Lower(std::string_view S) {
    std::string R(S);
    for (char& C : R)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
    return R;
  }
};

// The type element of a typed element, of a function's result, or nil.
inline const TAbsBaseElement* TypeOf(const TAbsElement* E) {
  if (const TPascalFunction* F = AsFunction(E)) return F->ResultVar->PasType;
  const TAbsTypedElement* T = AsTyped(E);
  return T != nullptr ? T->PasType : nullptr;
}

inline uint8_t KindOf(const TAbsElement* E) {
  if (const TPascalFunction* F = AsFunction(E)) return F->ResultVar->PasTypeKind;
  const TAbsTypedElement* T = AsTyped(E);
  return T != nullptr ? T->PasTypeKind : static_cast<uint8_t>(ktUnknown);
}

}  // namespace kivtest
