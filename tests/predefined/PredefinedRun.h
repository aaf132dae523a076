#pragma once
// A run's predefinition for one compiler target, as the tests of the
// predefined declarations look at it: the globals with fresh pools, the step
// (run by Build), and lookups of what it declared; the finished runs of a
// test by target, paths to their elements and the check of what a type name
// resolved to.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/RoutineSlots.h"
#include "predefined/Predefinition.h"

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

// The finished runs of one test, one per target, made on first use.
class TRuns {
 public:
  const TPredefinedRun& operator()(int Target) {
    std::unique_ptr<TPredefinedRun>& R = FRuns[Target];
    if (!R) {
      R = std::make_unique<TPredefinedRun>(Target);
      EXPECT_TRUE(R->Build()) << "target " << Target << ": " << R->Error;
    }
    return *R;
  }

 private:
  std::map<int, std::unique_ptr<TPredefinedRun>> FRuns;
};

// "Name" or "Name#n": the name and the (1-based) occurrence.
inline std::pair<std::string_view, int> NameAndNth(std::string_view Text) {
  const size_t Hash = Text.find('#');
  if (Hash == std::string_view::npos) return {Text, 1};
  return {Text.substr(0, Hash), std::stoi(std::string(Text.substr(Hash + 1)))};
}

// The element a path names:
//   "Name#n"          the nth element of that name in the variables, functions,
//                     procedures, constants or types list (the first list
//                     that has one);
//   "Owner#k.Name#n"  the nth member of that name of the kth type Owner;
// followed by "/result" for a function's result or "/Param" for a parameter.
inline const TAbsElement* Locate(const TPredefinedRun& R, std::string_view Path) {
  std::string_view Part;
  if (const size_t Slash = Path.find('/'); Slash != std::string_view::npos) {
    Part = Path.substr(Slash + 1);
    Path = Path.substr(0, Slash);
  }
  const TAbsElement* E = nullptr;
  if (const size_t Dot = Path.find('.'); Dot != std::string_view::npos) {
    const auto [OwnerName, OwnerNth] = NameAndNth(Path.substr(0, Dot));
    const auto [Name, Nth] = NameAndNth(Path.substr(Dot + 1));
    E = R.Member(R.TypeNamed(OwnerName, OwnerNth), Name, Nth);
  } else {
    const auto [Name, Nth] = NameAndNth(Path);
    for (TSymbolList L : {slVariables, slFunctions, slProcedures, slConstants, slTypes})
      if ((E = R.InList(L, Name, Nth)) != nullptr) break;
  }
  if (E == nullptr || Part.empty()) return E;
  if (Part == "result") {
    const TPascalFunction* F = AsFunction(E);
    return F != nullptr ? F->ResultVar.get() : nullptr;
  }
  const TAbsSubprog* S = AsSubprog(E);
  if (S == nullptr) return nullptr;
  for (const TPascalParameter* P : S->Params)
    if (P->GetName() == Part) return P;
  return nullptr;
}

// The value text of the nth constant of that name ("Name" or "Name#n"): "-"
// when the constant has no value, "?" when there is no such constant.
inline std::string ValueTextOf(const TPredefinedRun& R, std::string_view Constant) {
  const auto [Name, Nth] = NameAndNth(Constant);
  const TPascalConstant* K = static_cast<const TPascalConstant*>(R.InList(slConstants, Name, Nth));
  if (K == nullptr) return "?";
  return K->ValueKey == -1 ? std::string("-") : std::string(R.G.Values->GetString(K->ValueKey));
}

// Whether a name is declared anywhere in the run: in a symbol list or as a
// member of a type.
inline bool Declared(const TPredefinedRun& R, std::string_view Name) {
  for (int L = 0; L < kSymbolListCount; ++L)
    for (TAbsElement* E : R.G.List(static_cast<TSymbolList>(L)).Items)
      if (E != nullptr && E->GetName() == Name) return true;
  for (TAbsElement* E : R.G.List(slTypes).Items)
    if (R.Member(AsType(E), Name) != nullptr) return true;
  return false;
}

// The type an element's type name resolved to, on the targets named.
struct TResolutionCase {
  std::vector<int> Targets;
  std::string_view Path;  // see Locate
  std::string_view Type;  // "Name" or "Name#n": the nth type of that name; "-": no type element
  uint8_t Kind;
};

inline void ExpectResolution(TRuns& RunOf, const TResolutionCase& C) {
  for (int t : C.Targets) {
    SCOPED_TRACE(std::to_string(t) + " " + std::string(C.Path));
    const TPredefinedRun& R = RunOf(t);
    const TAbsTypedElement* E = AsTyped(Locate(R, C.Path));
    ASSERT_NE(E, nullptr);
    const auto [Name, Nth] = NameAndNth(C.Type);
    const TPascalType* Want = C.Type == "-" ? nullptr : R.TypeNamed(Name, Nth);
    if (C.Type != "-") {
      ASSERT_NE(Want, nullptr) << C.Type;
    }
    EXPECT_EQ(E->PasType, Want) << (E->PasType ? E->PasType->GetName() : std::string("-"));
    EXPECT_EQ(E->PasTypeKind, C.Kind);
  }
}

}  // namespace kivtest
