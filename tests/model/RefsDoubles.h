#pragma once
// Stand-ins for the tests of references, helpers and predicates: a module
// list with line texts and routine bodies, recorded expressions, and a run
// with predefined types and routine slots.
#include <cctype>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ModelDoubles.h"
#include "model/FlowServices.h"
#include "model/ReferenceList.h"
#include "model/RoutineSlots.h"

namespace kivtest {

using namespace kiv;

// Appends a reference with Flags at Loc to the element's list.
inline void AddRef(TAbsBaseElement* E, TLoc Loc, std::initializer_list<TRefFlag> Flags) {
  TRef r;
  r.Loc = Loc;
  r.Flags = MakeRefFlags(Flags);
  E->GetRefs().Append(r);
}

// A module list whose modules have line texts and routine bodies.
class TLinedModules : public TFakeModules {
 public:
  struct TBody {
    int32_t Begins, Ends;
    TAbsSubprog* Subprog;
  };
  std::map<TModIndex, std::vector<std::string>> Lines;
  std::map<TModIndex, std::vector<TBody>> Bodies;

  bool LineTextOfLoc(const TLoc& Loc, std::string& Text) const override {
    auto It = Lines.find(Loc.ModIdx);
    if (It == Lines.end() || Loc.Position < 0 || Loc.Position >= static_cast<int32_t>(It->second.size())) return false;
    Text = It->second[static_cast<size_t>(Loc.Position)];
    return true;
  }
  int SubprogBodyCount(TModIndex M) const override {
    auto It = Bodies.find(M);
    return It == Bodies.end() ? 0 : static_cast<int>(It->second.size());
  }
  void GetSubprogBody(TModIndex M, int Index, int32_t& Begins, int32_t& Ends, TAbsSubprog*& Subprog) const override {
    const TBody& B = Bodies.at(M)[static_cast<size_t>(Index)];
    Begins = B.Begins;
    Ends = B.Ends;
    Subprog = B.Subprog;
  }
};

// A recorded expression: its value kind and the element it compares with nil.
class TFakeExpression : public TBaseExpression {
 public:
  uint8_t Kind = 0;
  const TAbsElement* EqualNil = nullptr;
  const TAbsElement* NotNil = nullptr;
  uint8_t ValueKind() const override { return Kind; }
  std::string DebugText() const override { return "expr"; }
  std::string Description() const override { return "expr"; }
  bool TestsEqualNil(const TAbsElement* E) const override { return E != nullptr && E == EqualNil; }
  bool TestsNotNil(const TAbsElement* E) const override { return E != nullptr && E == NotNil; }
};

// The run's expression list; index 0 is a placeholder (0 means "none").
class TFakeExprManager : public IExprManager {
 public:
  std::vector<std::unique_ptr<TFakeExpression>> List;
  TFakeExprManager() { List.push_back(std::make_unique<TFakeExpression>()); }
  int32_t Add(uint8_t Kind, const TAbsElement* EqualNil = nullptr, const TAbsElement* NotNil = nullptr) {
    auto E = std::make_unique<TFakeExpression>();
    E->Kind = Kind;
    E->EqualNil = EqualNil;
    E->NotNil = NotNil;
    List.push_back(std::move(E));
    return static_cast<int32_t>(List.size() - 1);
  }
  int Options() const override { return 1; }
  void RecordToken(std::string_view) override {}
  TBaseExpression* AddExpression(const TLoc&, uint8_t, int16_t, TAbsElement*, bool) override { return nullptr; }
  int32_t ExpressionCount() const override { return static_cast<int32_t>(List.size()); }
  TBaseExpression* Expression(int32_t Index) const override { return List.at(static_cast<size_t>(Index)).get(); }
};

// A run with a lined module list, an expression list, predefined types and
// routine slots on demand.
struct TRefsRun : TTestModel {
  TLinedModules* Lined = nullptr;
  TFakeExprManager* Exprs = nullptr;

  explicit TRefsRun(TCompilerTarget Target = 119) : TTestModel(Target) {
    auto M = std::make_unique<TLinedModules>();
    M->Names = {"Unit1", "System", "Unit2"};
    Lined = M.get();
    Modules = M.get();
    G.Modules = Keep(std::move(M));
    auto E = std::make_unique<TFakeExprManager>();
    Exprs = E.get();
    G.ExprManager = Keep(std::move(E));
  }

  // A predefined type of the System unit, registered under its lower-case name.
  TPascalType* Predef(std::string_view Name, uint8_t Kind) {
    TPascalType* T = G.Pools.TakePascalType(Name, TLoc{1, 0}, efSystem_Scope, Kind, 0);
    T->SetPredefined(true);
    std::string Lower(Name);
    for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    G.PredefinedTypeRegister.Add(G.InternName(Lower), Lower, T);
    return T;
  }
  // A predefined routine of the System unit put in a slot.
  TPascalProcedure* SlotRoutine(std::string_view Name, TRoutineSlot Slot) {
    TPascalProcedure* P = G.Pools.TakePascalProcedure(Name, TLoc{1, 0}, efSystem_Scope, 0);
    P->SetPredefined(true);
    G.RoutineSlots[Slot] = P;
    return P;
  }
  TModuleBlock* Block(TLoc Loc, int Kind) {
    TModuleBlock* B = G.Pools.TakeModuleBlock(Loc, Kind);
    G.List(slModuleBlocks).Add(B);
    return B;
  }
  TPascalProcedure* Procedure(std::string_view Name, TLoc Loc = {0, 7}) {
    TPascalProcedure* P = G.Pools.TakePascalProcedure(Name, Loc, efInterfaced_Scope, 0);
    G.List(slProcedures).Add(P);
    return P;
  }
};

}  // namespace kivtest
