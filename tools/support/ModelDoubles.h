/*
 * Lets model code run without a parser or source files, by answering its interfaces from plain
 * public fields and maps that the caller fills. TTestModel ties it together: it owns the globals,
 * installs a TFakeModules in them and offers helpers that take an element from the pools, link it
 * and file it in the matching symbol list. The context, object handler and structures doubles are
 * not installed by it; a caller makes them and can hand them to Keep, so that they live as long as
 * the globals that point to them.
 */
#pragma once
// Small stand-ins for the model's neighbours (parser context, module list,
// object handler, control structures) and a fixture that sets up one run's
// globals, shared by the model's tests and kivdev's model demo.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementPools.h"
#include "model/ParserServices.h"

namespace kivtest {

using namespace kiv;

// A parser context whose state the test sets directly.
class TFakeContext : public TParserContextBase {
 public:
  TCtxToken Current = TCtxToken::ctOther;
  TCtxToken Prev = TCtxToken::ctOther;
  TCtxToken Next = TCtxToken::ctOther;
  // Reported only by LookAheadToken(0); PeekKind gives the kind alone.
  std::string NextText;
  // The tokens after Next (LookAheadToken 1, 2, ...), each read as a word
  // of text "?"; past them the statement ends.
  std::vector<TCtxToken> Later;
  int KeywordId = 0;
  bool NextBool = false;
  bool AfterCloseParen = false;
  // The kinds that count as open around the current token. Only membership is tested, so order,
  // nesting and duplicates have no effect.
  std::vector<uint8_t> StatementKinds;
  std::vector<uint8_t> DeclarationKinds;
  // These flags are independent: setting ThenBranch, for example, does not make InConditionalCode
  // true, so a caller sets each one the tested code asks about.
  bool Loop = false, Conditional = false, ThenBranch = false, ElseBranch = false;
  bool LeftSide = false, RightSide = false, SteeringType = false;
  std::vector<TAbsSubprog*> SubprogStack;  // innermost last
  // Not derived from SubprogStack: pushing a subprogram there leaves CurrentSubprog null until
  // this is set too.
  TAbsSubprog* Body = nullptr;             // CurrentSubprog
  // The answer of OpenSubprogCount, unrelated to the size of SubprogStack.
  int OpenCalls = 0;
  TAbsElement* Typecast = nullptr;

  // The last symbol lies after every location the tests use, so recorded
  // references keep their own location.
  TFakeContext() { LastSymbolLoc = TLoc{0, 1 << 30}; }

  TCtxToken CurrentTokenKind() const override { return Current; }
  TCtxToken PrevTokenKind() const override { return Prev; }
  // Fixed, with no field behind it: code that depends on the token two back cannot be steered
  // through this double.
  TCtxToken PrevPrevTokenKind() const override { return TCtxToken::ctOther; }
  TCtxToken PeekKind() const override { return Next; }
  // N counts from the next token: 0 gives Next with NextText, 1 gives Later[0]. With two entries
  // in Later, N = 2 gives the second one, and N = 3 gives ctOther with an empty Text.
  TCtxToken LookAheadToken(int N, std::string& Text) const override {
    Text.clear();
    if (N == 0) {
      Text = NextText;
      return Next;
    }
    if (N < 0 || static_cast<size_t>(N) > Later.size()) return TCtxToken::ctOther;
    Text = "?";
    return Later[static_cast<size_t>(N) - 1];
  }
  int CurrentKeywordId() const override { return KeywordId; }
  bool NextIsBooleanLiteral() const override { return NextBool; }
  bool FollowsCloseParen() const override { return AfterCloseParen; }
  bool InStatementKind(uint8_t Kind) const override { return Has(StatementKinds, Kind); }
  bool InDeclarationKind(uint8_t Kind) const override { return Has(DeclarationKinds, Kind); }
  bool InLoop() const override { return Loop; }
  bool InConditionalCode() const override { return Conditional; }
  bool InIfThenBranch() const override { return ThenBranch; }
  bool InIfElseBranch() const override { return ElseBranch; }
  bool InAssignmentLeftSide() const override { return LeftSide; }
  bool InAssignmentRightSide() const override { return RightSide; }
  int SubprogStackCount() const override { return static_cast<int>(SubprogStack.size()); }
  TAbsSubprog* InnermostSubprog() const override { return SubprogStack.empty() ? nullptr : SubprogStack.back(); }
  TAbsSubprog* CurrentSubprog() const override { return Body; }
  bool HasSteeringType() const override { return SteeringType; }
  int OpenSubprogCount() const override { return OpenCalls; }
  TAbsElement* InnermostTypecastType() const override { return Typecast; }

 private:
  static bool Has(const std::vector<uint8_t>& V, uint8_t K) {
    for (uint8_t X : V)
      if (X == K) return true;
    return false;
  }
};

// A module list of named modules whose positions are plain file lines.
class TFakeModules : public ISourceModules {
 public:
  // Module i is Names[i]; index 1 should be "System".
  std::vector<std::string> Names;
  // Units used by each module, in the interface and in the implementation part. A module without
  // an entry uses none.
  std::map<TModIndex, std::vector<TModIndex>> UsedIntf, UsedImpl;
  // A module without an entry reports -1 as the position where its implementation begins.
  std::map<TModIndex, int32_t> ImplBegins;
  std::vector<TModIndex> Loaded;

  int ModuleCount() const override { return static_cast<int>(Names.size()); }
  // The System index is answered before Names is looked at, so it has its name even when Names is
  // empty. Any other index out of range gives an empty string.
  std::string ModuleNameByIndex(TModIndex M) const override {
    if (M == kSystemModule) return "System";
    return M >= 0 && M < ModuleCount() ? Names[static_cast<size_t>(M)] : std::string();
  }
  std::string ModuleNameOfLoc(const TLoc& Loc) const override { return ModuleNameByIndex(Loc.ModIdx); }
  // The undefined position is tested first, so it wins even for a location in System. Positions
  // count from 0 and the text from 1: {0, 4} in a module named "Unit1" reads "Unit1.pas(5)".
  std::string LocToText(const TLoc& Loc) const override {
    if (Loc.Position == -1) return "<undefined>";
    if (Loc.ModIdx == kSystemModule) return "<System>";
    return ModuleNameByIndex(Loc.ModIdx) + ".pas(" + std::to_string(Loc.Position + 1) + ")";
  }
  int32_t LineNumberOfLoc(const TLoc& Loc) const override { return Loc.Position + 1; }
  bool IsLoaded(TModIndex M) const override {
    for (TModIndex L : Loaded)
      if (L == M) return true;
    return false;
  }
  std::vector<TModIndex> UsedUnits(TModIndex M, bool Implementation) const override {
    const auto& Map = Implementation ? UsedImpl : UsedIntf;
    auto It = Map.find(M);
    return It == Map.end() ? std::vector<TModIndex>() : It->second;
  }
  int32_t ImplementationBeginsPosition(TModIndex M) const override {
    auto It = ImplBegins.find(M);
    return It == ImplBegins.end() ? -1 : It->second;
  }
  // Counts both ends and treats each line as code: 3 to 5 gives 3, whatever the module.
  int32_t CountCodeLines(TModIndex, int32_t From, int32_t To) const override { return To - From + 1; }
  bool LineTextOfLoc(const TLoc&, std::string& Text) const override {
    Text.clear();
    return false;
  }
  // The routine bodies of each module, in begin order.
  struct TBody {
    // The first and last position of one routine body, and the subprogram it belongs to.
    int32_t Begins = 0, Ends = 0;
    TAbsSubprog* Subprog = nullptr;
  };
  // Nothing sorts these vectors; whoever fills them keeps the begin order, and Index in
  // GetSubprogBody is simply the place in the vector.
  std::map<TModIndex, std::vector<TBody>> Bodies;
  int SubprogBodyCount(TModIndex M) const override {
    auto It = Bodies.find(M);
    return It == Bodies.end() ? 0 : static_cast<int>(It->second.size());
  }
  // Uses at(), so an unknown module or an Index not below SubprogBodyCount throws
  // std::out_of_range instead of giving an empty body.
  void GetSubprogBody(TModIndex M, int Index, int32_t& Begins, int32_t& Ends, TAbsSubprog*& Subprog) const override {
    const TBody& B = Bodies.at(M).at(static_cast<size_t>(Index));
    Begins = B.Begins;
    Ends = B.Ends;
    Subprog = B.Subprog;
  }
};

// Makes elements from the run's pools and files them like the parser's factory.
class TFakeObjectHandler : public IObjectHandler {
 public:
  // Keeps a reference to the globals, which must therefore outlive the handler.
  explicit TFakeObjectHandler(TAnalysisGlobals& AG) : G(AG) {}
  // The class picks both the pool and the symbol list. Members are made public, and constants and
  // types start with ktUnknown, for the caller to refine. A class not listed gives nullptr, files
  // nothing and leaves Calls unchanged.
  TAbsBaseElement* AddObject(TElemClass Class, std::string_view Name, const TLoc& Loc, int Scope,
                             bool /*InterfaceOwner*/) override {
    TObjectPools& P = G.Pools;
    switch (Class) {
      case TElemClass::PascalField: return File(slFields, P.TakePascalField(Name, Loc, Scope, efPublic, false));
      case TElemClass::PascalProperty: return File(slProperties, P.TakePascalProperty(Name, Loc, Scope, efPublic, false));
      case TElemClass::PascalStrucProcedure:
        return File(slMethodProcedures, P.TakePascalStrucProcedure(Name, Loc, Scope, false, efPublic, 0));
      case TElemClass::PascalStrucFunction:
        return File(slMethodFunctions, P.TakePascalStrucFunction(Name, Loc, Scope, false, efPublic, 0, false));
      case TElemClass::PascalConstructor:
        return File(slConstructors, P.TakePascalConstructor(Name, Loc, Scope, false, efPublic));
      case TElemClass::PascalConstant: return File(slConstants, P.TakePascalConstant(Name, Loc, Scope, ktUnknown));
      case TElemClass::PascalType: return File(slTypes, P.TakePascalType(Name, Loc, Scope, ktUnknown, 0));
      default: return nullptr;
    }
  }
  // Counts the elements filed, so a test can tell whether the tested code made a new one.
  int Calls = 0;

 private:
  // Hands its element back, so that each case above can take, file and return in one statement.
  TAbsBaseElement* File(TSymbolList L, TAbsBaseElement* E) {
    ++Calls;
    G.List(L).Add(E);
    return E;
  }
  TAnalysisGlobals& G;
};

// The raise statements of a run.
class TFakeStructures : public ICodeStructures {
 public:
  std::vector<TLoc> Raises;
  int RaiseCount() const override { return static_cast<int>(Raises.size()); }
  // Index is not checked; it must lie in 0 to RaiseCount() - 1.
  TLoc RaiseLoc(int Index) const override { return Raises[static_cast<size_t>(Index)]; }
  // Any two locations count as lying in the same conditional, so this double cannot show the
  // opposite case.
  bool IsInSameConditional(const TLoc&, const TLoc&) const override { return true; }
  // Reports no range and leaves both output arguments unwritten.
  bool StructureRange(TModIndex, int, int&, int&) const override { return false; }
  bool TryInExceptPart(int, const TLoc&) const override { return false; }
  bool TryInFinallyPart(int, const TLoc&) const override { return false; }
  bool StructureInBody(int, int, const TLoc&) const override { return false; }
};

// A model made by hand for one run: globals with fresh pools, the
// well-known words, a module list with the main module "Unit1" (0), System
// (1) and "Unit2" (2).
struct TTestModel {
  // The doubles behind the globals' views (Modules, ExprManager); declared
  // first, they outlive the globals.
  std::vector<std::shared_ptr<void>> Doubles;
  // Members are destroyed in reverse order, so the globals go before Doubles. G binds to *Owner
  // and must stay declared after it.
  std::unique_ptr<TAnalysisGlobals> Owner = std::make_unique<TAnalysisGlobals>();
  TAnalysisGlobals& G = *Owner;
  // A plain view for filling in the module data; Doubles holds the ownership.
  TFakeModules* Modules = nullptr;

  explicit TTestModel(TCompilerTarget Target = 119) {
    G.Settings.Target = Target;
    G.WellKnown.AppendTo(*G.Names);
    G.ResetObjectPools();
    auto M = std::make_unique<TFakeModules>();
    M->Names = {"Unit1", "System", "Unit2"};
    // Read before the move below, which leaves M empty.
    Modules = M.get();
    G.Modules = Keep(std::move(M));
  }

  // Keeps a double for the run's lifetime.
  template <class T>
  T* Keep(std::unique_ptr<T> Double) {
    // Taken before the move, since Double is null afterwards.
    T* Kept = Double.get();
    // The shared_ptr<T> is built first and remembers how to delete a T, so the double is destroyed
    // properly although the vector holds it as void.
    Doubles.push_back(std::shared_ptr<T>(std::move(Double)));
    return Kept;
  }

  // The helpers' default locations all lie in module 0 and grow by sort of element: types at 1,
  // variables at 2, fields at 3, methods at 4, functions at 5, and parameters fixed at 6. Two
  // types made with defaults share one location, so pass Loc where a test depends on which comes
  // first.
  TPascalType* Type(std::string_view Name, uint8_t Kind, TLoc Loc = {0, 1}, int Scope = efInterfaced_Scope) {
    TPascalType* T = G.Pools.TakePascalType(Name, Loc, Scope, Kind, 0);
    G.List(slTypes).Add(T);
    return T;
  }
  // A null Type leaves the variable without a type set.
  TPascalVariable* Var(std::string_view Name, TAbsBaseElement* Type = nullptr, TLoc Loc = {0, 2},
                       int Scope = efInterfaced_Scope) {
    TPascalVariable* V = G.Pools.TakePascalVariable(Name, Loc, Scope);
    if (Type) V->SetPasType(Type);
    G.List(slVariables).Add(V);
    return V;
  }
  // Type and owner are set before the field is filed; a null AOwner leaves the field without one.
  TPascalField* Field(std::string_view Name, TPascalType* AOwner, TAbsBaseElement* Type = nullptr, TLoc Loc = {0, 3}) {
    TPascalField* F = G.Pools.TakePascalField(Name, Loc, efInterfaced_Scope, efPublic, false);
    if (Type) F->SetPasType(Type);
    if (AOwner) F->SetOwner(AOwner);
    G.List(slFields).Add(F);
    return F;
  }
  // Files the element as a method procedure; there is no helper here for method functions, which
  // TFakeObjectHandler can make.
  TPascalStrucProcedure* Method(std::string_view Name, TPascalType* AOwner, TLoc Loc = {0, 4}) {
    TPascalStrucProcedure* M = G.Pools.TakePascalStrucProcedure(Name, Loc, efInterfaced_Scope, false, efPublic, 0);
    if (AOwner) M->SetOwner(AOwner);
    G.List(slMethodProcedures).Add(M);
    return M;
  }
  // Makes a function without owner, parameters or a result type set; Param adds the parameters.
  TPascalFunction* Function(std::string_view Name, TLoc Loc = {0, 5}) {
    TPascalFunction* F = G.Pools.TakePascalFunction(Name, Loc, efInterfaced_Scope, 0);
    G.List(slFunctions).Add(F);
    return F;
  }
  // Links both ways: the parameter points to its subprogram and is appended to that one's Params,
  // so the order of calls is the parameter order. With a null AOwner it is only filed in the
  // symbol list.
  TPascalParameter* Param(std::string_view Name, TAbsSubprog* AOwner, int Kind, TAbsBaseElement* Type = nullptr) {
    TPascalParameter* P = G.Pools.TakePascalParameter(Name, TLoc{0, 6}, efLocal_Scope, Kind);
    if (Type) P->SetPasType(Type);
    P->SubprogOwner = AOwner;
    if (AOwner) AOwner->Params.push_back(P);
    G.List(slParameters).Add(P);
    return P;
  }
};

// Collects the element's debug lines for comparing or printing. E is dereferenced unchecked and
// must not be null.
inline std::vector<std::string> Dump(const TAbsElement* E) {
  std::vector<std::string> Lines;
  E->DebugDump(Lines, 0);
  return Lines;
}

}  // namespace kivtest
