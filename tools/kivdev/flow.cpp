// kivdev flow [--target N] [--search DIR]... FILE ROUTINE: parses FILE (with
// the units it uses) and prints, for the routine ROUTINE of the main module
// (a plain name, or Type.Method), its code paths and the usage of each of
// its local variables and parameters, with the values of the expressions
// taken as in an analysis run:
//   routine <name> lines <first>..<last>
//   path <id>[ exit| halt| raise]: <one status letter per body line>
//       - not executed, v executed, f in a finally part, m shared if line
//       with the then part taken, c one-line if with the then part skipped,
//       e shared if line with the then part skipped
//   paths too complex                                  when there are too many
//   <kind> <name> $<flags> <flag letters>
//       a analysed, X too complex, i/I initialized on some/every path,
//       s/S set or initialized, w/W written, r/R read, b/B read before
//       written, f/F written before read (lower case: some path, upper case:
//       every path)
//     path <id>: <line><r|w|c|u>...                   the path's references
//       (u: handed to a parameter of unknown passing kind)
// Lines are the lines of the file they are in, from 1, as the findings
// give them (a line of an include file is the include file's own line). Exit status: 0, 1 when the
// file does not parse or the routine is not found, 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ExpressionPass.h"
#include "analysis/ProjectParse.h"
#include "flow/UsageInRoutines.h"
#include "flow/UsagePaths.h"
#include "foundation/TextRoutines.h"
#include "kivdev.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "source/SourceModules.h"

namespace {

using namespace kiv;

const TSymbolList kRoutineLists[] = {slProcedures, slFunctions, slMethodProcedures, slMethodFunctions,
                                     slConstructors, slDestructors, slOperators};

bool NameMatches(TAbsSubprog* S, const std::string& Name) {
  if (SameText(S->GetName(), Name)) return true;
  return S->Owner != nullptr && SameText(S->Owner->GetName() + "." + S->GetName(), Name);
}

TAbsSubprog* FindRoutine(TAnalysisGlobals& G, const std::string& Name) {
  for (TSymbolList L : kRoutineLists) {
    const TIdList& List = G.List(L);
    for (int32_t I = 0; I < List.Count(); ++I) {
      auto* S = static_cast<TAbsSubprog*>(List[I]);
      if (S->CodeBeginsLoc.ModIdx == kMainModule && S->CodeBeginsLoc != NoLoc && NameMatches(S, Name)) return S;
    }
  }
  return nullptr;
}

char StatusLetter(uint8_t S) {
  static const char Letters[] = "?-vfmce";
  return S < sizeof Letters - 1 ? Letters[S] : '?';
}

std::string FlagLetters(uint16_t F) {
  static const std::pair<uint16_t, char> Letters[] = {
      {kUsageAnalyzed, 'a'},       {kUsageTooComplex, 'X'},     {kUsageSomeInit, 'i'},      {kUsageEveryInit, 'I'},
      {kUsageSomeInitOrSet, 's'},  {kUsageEveryInitOrSet, 'S'}, {kUsageSomeSet, 'w'},       {kUsageEverySet, 'W'},
      {kUsageSomeRead, 'r'},       {kUsageEveryRead, 'R'},      {kUsageReadFirstSome, 'b'}, {kUsageReadFirstEvery, 'B'},
      {kUsageSetFirstSome, 'f'},   {kUsageSetFirstEvery, 'F'},
  };
  std::string S;
  for (const auto& [Bit, Letter] : Letters)
    if ((F & Bit) != 0) S += Letter;
  return S;
}

std::string ListText(const TSourceModuleList& Modules, const TRefList& L) {
  std::string S;
  for (int32_t I = 0; I < L.Count(); ++I) {
    S += ' ' + std::to_string(LineNumberOfLoc(Modules, L[I].Loc));
    if (L[I].IsRead()) S += 'r';
    if (L[I].IsSet()) S += 'w';
    if (L[I].Has(TRefFlag::CalledLocal)) S += 'c';
    if (L[I].IsUnkP()) S += 'u';
  }
  return S;
}

// The routine's own variables and parameters, in declaration order.
std::vector<TAbsBaseElement*> LocalsOf(TAnalysisGlobals& G, TAbsSubprog* S) {
  std::vector<TAbsBaseElement*> Out;
  for (TSymbolList L : {slParameters, slVariables}) {
    const TIdList& List = G.List(L);
    for (int32_t I = 0; I < List.Count(); ++I) {
      auto* E = static_cast<TAbsBaseElement*>(List[I]);
      if (E->SubprogOwner == S && std::find(Out.begin(), Out.end(), E) == Out.end()) Out.push_back(E);
    }
  }
  std::stable_sort(Out.begin(), Out.end(), [](const TAbsBaseElement* A, const TAbsBaseElement* B) {
    return A->DeclBegins < B->DeclBegins;
  });
  if (S->IsFunction() && static_cast<TPascalFunction*>(S)->ResultVar)
    Out.push_back(static_cast<TPascalFunction*>(S)->ResultVar.get());
  return Out;
}

int RunFlow(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  TProjectParseOptions Options;
  std::vector<std::string> Free;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    const std::string& A = Args[I];
    if (kivdev::ReadRunOption(Args, I, Options, kivdev::roTarget | kivdev::roSearch, Usage)) {
    } else if (!A.empty() && A[0] != '-') {
      Free.push_back(A);
    } else {
      Usage = true;
    }
  }
  if (Usage || Free.size() != 2) {
    Err << "usage: kivdev flow [--target N] [--search DIR]... FILE ROUTINE\n";
    return 2;
  }
  TProjectParse Run(Options);
  const TProjectParseResult R = Run.Parse(Free[0]);
  if (!R.Ok()) {
    for (const TParsedModule& M : R.Modules)
      if (!M.Ok) Err << M.FileName << ": " << M.Error << '\n';
    return 1;
  }
  TAnalysisGlobals& G = Run.Globals();
  // The paths take the values of the expressions, as in an analysis run
  // (a loop over a constant range not empty runs its body).
  ProcessExpressions(G);
  TAbsSubprog* S = FindRoutine(G, Free[1]);
  if (S == nullptr) {
    Err << "routine not found: " << Free[1] << '\n';
    return 1;
  }
  std::unique_ptr<IUsagePathSource> Paths = MakeUsagePathSource(G);
  const TSourceModuleList& Modules = SourceModulesOf(G);
  Out << "routine " << S->GetName() << " lines " << LineNumberOfLoc(Modules, S->CodeBeginsLoc) << ".."
      << LineNumberOfLoc(Modules, S->CodeEndsLoc) << '\n';
  std::vector<const TUsagePath*> List;
  if (!Paths->GetPaths(S, List)) {
    Out << "paths too complex\n";
  } else {
    for (const TUsagePath* P : List) {
      Out << "path " << P->ID << (P->Exits ? " exit" : P->Halts ? " halt" : P->Raises ? " raise" : "") << ": ";
      for (uint8_t Status : P->Lines) Out << StatusLetter(Status);
      Out << '\n';
    }
  }
  TRefListCache Cache{64};
  for (TAbsBaseElement* E : LocalsOf(G, S)) {
    TUsageListsPtr Lists;
    const uint16_t F = AnalyzeUsageInSub(*Paths, &Cache, E, Lists, umDefault, S);
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "$%04X", static_cast<unsigned>(F));
    Out << (E->IsParameter() ? "param " : "var ") << E->GetName() << ' ' << Hex << ' ' << FlagLetters(F) << '\n';
    if (Lists)
      for (int I = 0; I < Lists->Count(); ++I)
        Out << "  path " << Lists->Items(I)->Tag() << ':' << ListText(Modules, *Lists->Items(I)) << '\n';
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("flow", "[--target N] [--search DIR]... FILE ROUTINE", RunFlow);
