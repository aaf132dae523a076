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
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Descriptions.h"
#include "support/ModelDoubles.h"

namespace {

using namespace kiv;

int RunModelDemo(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: kivdev model-demo\n";
    return 2;
  }
  // The unit Demo (index 0, loaded, implementation from line 11) and System (1).
  kivtest::TTestModel Run(119);
  TAnalysisGlobals& G = Run.G;
  Run.Modules->Names = {"Demo", "System"};
  Run.Modules->Loaded = {0};
  Run.Modules->ImplBegins[0] = 10;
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
  TPascalType* Counter = Run.Type("TCounter", ktClass, L(4), efInterfaced_Scope);
  Shown.push_back(Counter);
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

  TPascalStrucProcedure* Add = Run.Method("Add", Counter, L(9));
  Shown.push_back(Add);
  Add->ImplementationBeginsLoc = L(12);
  Add->CodeBeginsLoc = L(15);
  Add->CodeEndsLoc = L(19);
  Add->SetImplemented(true);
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
  TPascalVariable* Before = Run.Var("Before", Int, L(14), efLocal_Scope);
  Before->SubprogOwner = Add;
  Shown.push_back(Before);

  // The body, name by name: a write starts an assignment, the reads follow.
  kivtest::TFakeContext Ctx;
  Ctx.Current = TCtxToken::ctSymbol;
  Ctx.SubprogStack = {Add};
  Ctx.Body = Add;
  const TRefFlags Read = MakeRefFlags({TRefFlag::Read});
  const TRefFlags Write = MakeRefFlags({TRefFlag::Set});
  auto Assign = [&](TAbsBaseElement* Target, std::vector<TAbsBaseElement*> Sources, int32_t Line) {
    Ctx.AssignTargetElement = Target;
    Ctx.LeftSide = true;
    Ctx.RightSide = false;
    Target->AddReference(L(Line), Write, &Ctx);
    Ctx.LeftSide = false;
    Ctx.RightSide = true;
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
