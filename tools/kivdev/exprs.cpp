// kivdev exprs [--all] [--target N] [--define SYM]... [--search DIR]... FILE:
// parses FILE alone (with --all, the units it uses too), runs the analysis pass over
// its recorded expressions as an analysis run does (constant declarations
// evaluated while parsing, then every other expression evaluated with its
// variables folded, then every expression checked, with every check on, and
// the common-subexpression analysis) on KIV_THREADS workers, and prints one
// line per expression of the file (with --all, of every module), in
// recording order, then the comments of
// the checks, kind by kind, in location order:
//   <description> => <value>
//   <description> => ?? (<why no value was found>)
//   comment <kind> <location>: <subject> | <text>
// Exit status: 0 when the file parsed, 1 when it stopped with an error, 2 on
// a usage error.
#include <string>
#include <vector>

#include "analysis/ExpressionPass.h"
#include "analysis/ProjectParse.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "kivdev.h"
#include "model/AnalysisGlobals.h"

namespace {

using kiv::TExpression;

// Why an evaluated expression has no value, from its processed tokens.
std::string NoValueReason(const TExpression& E) {
  if (E.RawCount() == 0) return "no tokens";
  if (E.HasFlag(kiv::efHasComma)) return "a list";
  for (size_t K = 0; K < E.PToks.size(); ++K) {
    const kiv::TExprToken T = E.PToks[K];
    const std::string Text(E.ValueText(E.PStrs[K]));
    if (T >= kiv::et_Assigned && T <= kiv::et_SizeOf) return "call of " + Text + " not decided";
    if (T == kiv::etSymbol || T == kiv::etConstSymbol || T == kiv::etSubCall || T == kiv::etType ||
        T == kiv::etVar)
      return "no known value of " + Text;
    if (Text == "??") return "a part without value";
  }
  std::string Processed;
  for (size_t K = 0; K < E.PToks.size(); ++K) {
    if (E.PToks[K] == kiv::etNone && E.PStrs[K] == 0) continue;
    if (!Processed.empty()) Processed += ' ';
    Processed += E.ValueText(E.PStrs[K]);
  }
  return "evaluation failed: " + Processed;
}

int RunExprs(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  kiv::TProjectParseOptions Options;
  Options.Quick = true;
  std::vector<std::string> Files;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    const std::string& A = Args[I];
    if (kivdev::ReadRunOption(Args, I, Options, kivdev::roTarget | kivdev::roDefine | kivdev::roSearch, Usage)) {
    } else if (A == "--all") {
      Options.Quick = false;
    } else if (!A.empty() && A[0] != '-') {
      Files.push_back(A);
    } else {
      Usage = true;
    }
  }
  if (Usage || Files.size() != 1) {
    Err << "usage: kivdev exprs [--all] [--target N] [--define SYM]... [--search DIR]... FILE\n";
    return 2;
  }
  kiv::TProjectParse Run(Options);
  const kiv::TProjectParseResult R = Run.Parse(Files[0]);
  if (!R.Ok()) {
    for (const kiv::TParsedModule& M : R.Modules)
      if (!M.Ok) Err << M.Error << '\n';
    return 1;
  }
  kiv::TExprManager* Store = kiv::RunExprManager(Run.Globals());
  if (Store == nullptr) return 1;
  const int32_t Count = Store->ExpressionCount();
  // The parse run records with every check bit set.
  kiv::ProcessExpressions(Run.Globals());
  for (int32_t I = 1; I < Count; ++I) {
    const kiv::TBaseExpression* B = Store->Expression(I);
    if (Options.Quick ? B->Loc.ModIdx != kiv::kMainModule : B->Loc.ModIdx < 0) continue;
    const TExpression* E = kiv::IsCompositeExpression(B) ? static_cast<const TExpression*>(B) : nullptr;
    Out << B->Description();
    if (E != nullptr && E->ValueKind() == kiv::vkUnknown) Out << " (" << NoValueReason(*E) << ')';
    Out << '\n';
  }
  const kiv::TExprCommentLists Comments = Store->GetComments();
  for (uint8_t Kind = 1; Kind <= kiv::kExprCommentKinds; ++Kind) {
    const kiv::TExprCommentList* List = Comments.ListOfKind(Kind);
    if (List == nullptr) continue;
    for (const kiv::TExprComment& C : List->Snapshot())
      Out << "comment " << int(Kind) << ' ' << Run.Globals().Modules->LocToText(C.Loc) << ": " << C.Subject
          << " | " << C.Text << '\n';
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("exprs", "[--all] [--target N] [--define SYM]... [--search DIR]... FILE", RunExprs);
