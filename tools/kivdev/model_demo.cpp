// kivdev model-demo: builds a small element model in code (a unit with a
// class, two fields and a method with parameters and a local, and the
// references of the method's body) and prints the dump of every element,
// each followed by an empty line. The model stands for this source:
//
//   1  unit Demo;
//   2  interface
//   3  type
//   4    TCounter = class
//   5    private
//   6      FCount: Integer;
//   7      FStep: Integer;
//   8    public
//   9      procedure Add(const Amount: Integer; var Total: Integer);
//  10    end;
//  11  implementation
//  12  procedure TCounter.Add(const Amount: Integer; var Total: Integer);
//  13  var
//  14    Before: Integer;
//  15  begin
//  16    Before := FCount;
//  17    FCount := FCount + Amount * FStep;
//  18    Total := Total + FCount - Before;
//  19  end;
//  20  end.
#include <string>
#include <vector>

#include "kivdev.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "model/PDebug.h"

namespace {

using namespace kiv;

// The demo's module list: the unit Demo (index 0) and System (index 1).
class TDemoModules : public ISourceModules {
 public:
  int ModuleCount() const override { return 2; }
  std::string ModuleNameByIndex(TModIndex M) const override {
    return M == 0 ? "Demo" : M == 1 ? "System" : std::string();
  }
  std::string ModuleNameOfLoc(const TLoc& Loc) const override { return ModuleNameByIndex(Loc.ModIdx); }
  std::string LocToText(const TLoc& Loc) const override {
    if (Loc.Position == -1) return "<undefined>";
    if (Loc.ModIdx == 1) return "<System>";
    return "Demo.pas(" + std::to_string(Loc.Position + 1) + ")";
  }
  int32_t LineNumberOfLoc(const TLoc& Loc) const override { return Loc.Position + 1; }
  bool IsLoaded(TModIndex M) const override { return M == 0; }
  std::vector<TModIndex> UsedUnits(TModIndex, bool) const override { return {}; }
  int32_t ImplementationBeginsPosition(TModIndex M) const override { return M == 0 ? 10 : -1; }
  int32_t CountCodeLines(TModIndex, int32_t From, int32_t To) const override { return To - From + 1; }
  bool LineTextOfLoc(const TLoc&, std::string& Text) const override {
    Text.clear();
    return false;
  }
  int SubprogBodyCount(TModIndex) const override { return 0; }
  void GetSubprogBody(TModIndex, int, int32_t& Begins, int32_t& Ends, TAbsSubprog*& Subprog) const override {
    Begins = Ends = -1;
    Subprog = nullptr;
  }
};

// The parser's state at each name of the method's body.
class TDemoContext : public TParserContextBase {
 public:
  explicit TDemoContext(TAbsSubprog* Body) : FBody(Body) { LastSymbolLoc = TLoc{0, 1 << 30}; }
  bool LeftSide = false;

  TCtxToken CurrentTokenKind() const override { return TCtxToken::ctSymbol; }
  TCtxToken PrevTokenKind() const override { return TCtxToken::ctOther; }
  TCtxToken PeekKind() const override { return TCtxToken::ctOther; }
  TCtxToken LookAheadToken(int, std::string& Text) const override {
    Text.clear();
    return TCtxToken::ctOther;
  }
  int CurrentKeywordId() const override { return 0; }
  bool NextIsBooleanLiteral() const override { return false; }
  bool InStatementKind(uint8_t) const override { return false; }
  bool InDeclarationKind(uint8_t) const override { return false; }
  bool InLoop() const override { return false; }
  bool InConditionalCode() const override { return false; }
  bool InIfThenBranch() const override { return false; }
  bool InIfElseBranch() const override { return false; }
  bool InAssignmentLeftSide() const override { return LeftSide; }
  bool InAssignmentRightSide() const override { return !LeftSide; }
  int SubprogStackCount() const override { return 1; }
  TAbsSubprog* InnermostSubprog() const override { return FBody; }
  TAbsSubprog* CurrentSubprog() const override { return FBody; }
  bool HasSteeringType() const override { return false; }
  int OpenSubprogCount() const override { return 0; }
  TAbsElement* OutermostTypecastType() const override { return nullptr; }

 private:
  TAbsSubprog* FBody;
};

int RunModelDemo(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: kivdev model-demo\n";
    return 2;
  }
  TAnalysisGlobals G;
  G.Target = 119;
  G.WellKnown.AppendTo(*G.Names);
  G.Modules = std::make_unique<TDemoModules>();
  G.ResetObjectPools();
  TObjectPools& P = G.Pools;
  auto L = [](int32_t Line) { return TLoc{0, Line - 1}; };  // 1-based source lines
  const TLoc Sys{1, 0};

  std::vector<TAbsElement*> Shown;
  auto File = [&](TSymbolList List, TAbsElement* E) {
    G.List(List).Add(E);
    Shown.push_back(E);
  };

  // The predefined types the unit uses.
  TPascalType* Obj = P.TakeRootType("TObject", Sys, efSystem_Scope, ktClass);
  Obj->SetPredefined(true);
  G.List(slTypes).Add(Obj);
  TPascalType* Int = P.TakePascalType("Integer", Sys, efSystem_Scope, ktInt32, 0);
  Int->SetPredefined(true);
  G.List(slTypes).Add(Int);

  File(slModules, P.TakeModule("Demo", L(1), efUnit));
  TPascalType* Counter = P.TakePascalType("TCounter", L(4), efInterfaced_Scope, ktClass, 0);
  File(slTypes, Counter);
  auto AddField = [&](const char* Name, int32_t Line) {
    TPascalField* F = P.TakePascalField(Name, L(Line), efInterfaced_Scope, efPrivate, false);
    F->SetPasType(Int);
    F->SetOwner(Counter);
    File(slFields, F);
    return F;
  };
  TPascalField* Count = AddField("FCount", 6);
  TPascalField* Step = AddField("FStep", 7);
  Counter->SetHasField(true);

  TPascalStrucProcedure* Add = P.TakePascalStrucProcedure("Add", L(9), efInterfaced_Scope, false, efPublic, 0);
  Add->SetOwner(Counter);
  Add->ImplementationBeginsLoc = L(12);
  Add->CodeBeginsLoc = L(15);
  Add->CodeEndsLoc = L(19);
  Add->SetImplemented(true);
  File(slMethodProcedures, Add);
  auto AddParam = [&](const char* Name, int Kind) {
    TPascalParameter* Par = P.TakePascalParameter(Name, L(9), efLocal_Scope, Kind);
    Par->SetPasType(Int);
    Par->SubprogOwner = Add;
    Add->Params.push_back(Par);
    File(slParameters, Par);
    return Par;
  };
  TPascalParameter* Amount = AddParam("Amount", efConstParam);
  TPascalParameter* Total = AddParam("Total", efVarParam);
  TPascalVariable* Before = P.TakePascalVariable("Before", L(14), efLocal_Scope);
  Before->SetPasType(Int);
  Before->SubprogOwner = Add;
  File(slVariables, Before);

  // The body, name by name: a write starts an assignment, the reads follow.
  TDemoContext Ctx(Add);
  const TRefFlags Read = MakeRefFlags({TRefFlag::Read});
  const TRefFlags Write = MakeRefFlags({TRefFlag::Set});
  auto Assign = [&](TAbsBaseElement* Target, std::vector<TAbsBaseElement*> Sources, int32_t Line) {
    Ctx.AssignTargetElement = Target;
    Ctx.LeftSide = true;
    Target->AddReference(L(Line), Write, &Ctx);
    Ctx.LeftSide = false;
    for (TAbsBaseElement* S : Sources) S->AddReference(L(Line), Read, &Ctx);
    Ctx.AssignTargetElement = nullptr;
  };
  Assign(Before, {Count}, 16);
  Assign(Count, {Count, Amount, Step}, 17);
  Assign(Total, {Total, Count, Before}, 18);

  for (const TAbsElement* E : Shown) {
    std::vector<std::string> Lines;
    E->DebugDump(Lines, 0);
    for (const std::string& Line : Lines) out << Line << '\n';
    out << '\n';
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("model-demo", "", RunModelDemo);
