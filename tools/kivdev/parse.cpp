// kivdev parse [--target N] [--define SYM]... [--search DIR]... [--quick]
// [--dump] [--routines] FILE...: parses each FILE (a .dpr, .dpk or .pas main
// file, or a .dproj whose options apply) in a run of its own, with the units
// it uses (--quick: the main module alone). Output per FILE:
//   <file> TAB <lines> TAB ok                          one line per module parsed
//   <file> TAB <lines> TAB error TAB <the engine's message>
//   <dump lines of the main module's elements>         with --dump
//   routine TAB <name> TAB <heading> TAB <begin> TAB <locals> TAB <first> TAB <last>
//                                                      with --routines: one line
//       per routine body of the main module, in source order. <name> is the
//       qualified name of the routine the body was bound to (owner types and
//       enclosing routines, "."-joined); <heading>, <begin>, <first> and
//       <last> are the body's own: the lines of the heading (its name),
//       of the body's begin and of the first tokens of its first and last
//       top-level statements ("-" when there is none), each written
//       "<line>" in the main file and "<file>:<line>" in an include file;
//       <locals> are the names of the routine's own declarations between
//       heading and body (not the parameters), ","-joined in declaration
//       order.
//   Parsed <n> lines in <t> seconds (<r> lines/sec)
// Exit status: 0 when every module parsed, 1 when any stopped with an error,
// 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kivdev.h"
#include "analysis/ProjectParse.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "platform/Paths.h"
#include "source/SourceModules.h"

namespace {

using namespace kiv;

// A line as the listing writes it: bare in the main file, else after the
// include file's name.
std::string LineText(const TSourceModule& Main, int32_t Pos) {
  if (Pos < 0) return "-";
  std::string File = Main.FileNameAt(Pos);
  const std::string Own = Main.FileList.GetCount() > 0 ? Main.FileList.Get(0) : std::string();
  const std::string Line = std::to_string(Main.LineNumberAt(Pos));
  if (File.empty() || SameText(File, Own)) return Line;
  const size_t Slash = File.find_last_of("/\\");
  if (Slash != std::string::npos) File.erase(0, Slash + 1);
  return File + ':' + Line;
}

// The routine's name after its owner types and enclosing routines.
std::string QualifiedRoutineName(const TAbsSubprog* S) {
  std::string Name = S->GetName();
  // A method's owner is its type; a nested type's enclosing type is its
  // NestedOuter (a type's own Owner is its ancestor).
  const TAbsBaseElement* Type = S->Owner;
  for (int Depth = 0; Type != nullptr && Type->IsType() && Depth < 32; ++Depth) {
    Name = Type->GetName() + '.' + Name;
    const auto* Typed = static_cast<const TAbsTypedElement*>(Type);
    Type = Typed->IsNestedType() ? Typed->NestedOuter : nullptr;
  }
  if (S->SubprogOwner != nullptr) {
    if (const TAbsSubprog* Outer = AsSubprog(S->SubprogOwner)) return QualifiedRoutineName(Outer) + '.' + Name;
  }
  return Name;
}

// The names of the routine's own declarations between the body's heading
// and its begin: labels, constants, types, variables and nested routines,
// not parameters nor the enumeration values of a local type.
std::string LocalNames(const TAnalysisGlobals& G, const TAbsSubprog* S, const TSourceModule::TBodyStatements& Body) {
  std::vector<const TAbsBaseElement*> Locals;
  for (TSymbolList L : {slLabels, slConstants, slTypes, slVariables, slProcedures, slFunctions}) {
    const TIdList* List = G.SymbolLists.Get(L);
    if (List == nullptr) continue;
    for (const TAbsElement* E : List->Items) {
      const TAbsBaseElement* B = AsBase(const_cast<TAbsElement*>(E));
      if (B == nullptr || B->SubprogOwner != S || B->ModIdx != S->CodeBeginsLoc.ModIdx) continue;
      if (B->DeclBegins < Body.Heading || B->DeclBegins >= Body.Begin || B->GetName().empty()) continue;
      if (B->HasFlag(efResultVar) || (B->IsConstant() && B->Owner != nullptr && B->Owner->IsType())) continue;
      if (std::find(Locals.begin(), Locals.end(), B) == Locals.end()) Locals.push_back(B);
    }
  }
  std::stable_sort(Locals.begin(), Locals.end(), [](const TAbsBaseElement* A, const TAbsBaseElement* B) {
    return A->DeclBegins < B->DeclBegins;
  });
  std::string Names;
  for (const TAbsBaseElement* E : Locals) Names += (Names.empty() ? "" : ",") + E->GetName();
  return Names;
}

void ListRoutines(const TProjectParse& Run, std::ostream& Out) {
  const TSourceModule* Main = Run.MainModule();
  if (Main == nullptr) return;
  const TAnalysisGlobals& G = Run.Globals();
  for (const TSourceModule::TBodyStatements& Body : Main->BodyStatements) {
    const TAbsSubprog* S = Body.Routine;
    if (S == nullptr || S->GetName().empty() || S->CodeBeginsLoc.ModIdx != Main->ModIdx) continue;
    Out << "routine\t" << QualifiedRoutineName(S) << '\t' << LineText(*Main, Body.Heading) << '\t'
        << LineText(*Main, Body.Begin) << '\t' << LocalNames(G, S, Body) << '\t'
        << LineText(*Main, Body.First) << '\t' << LineText(*Main, Body.Last) << '\n';
  }
}

int RunParse(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  kiv::TProjectParseOptions Options;
  bool Dump = false;
  bool Routines = false;
  std::vector<std::string> Files;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    const std::string& A = Args[I];
    if (kivdev::ReadRunOption(Args, I, Options, kivdev::roTarget | kivdev::roDefine | kivdev::roSearch, Usage)) {
    } else if (A == "--quick") {
      Options.Quick = true;
    } else if (A == "--dump") {
      Dump = true;
    } else if (A == "--routines") {
      Routines = true;
    } else if (!A.empty() && A[0] != '-') {
      Files.push_back(A);
    } else {
      Usage = true;
    }
  }
  if (Usage || Files.empty()) {
    Err << "usage: kivdev parse [--target N] [--define SYM]... [--search DIR]... [--quick] [--dump] [--routines] FILE...\n";
    return 2;
  }
  int Code = 0;
  for (const std::string& File : Files) {
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse(File);
    for (const kiv::TParsedModule& M : R.Modules) {
      // The engine keeps located paths in their Windows form; they are shown
      // as the file system names them.
      Out << plat::ToNativePath(M.FileName) << '\t' << M.Lines << '\t';
      if (M.Ok)
        Out << "ok\n";
      else
        Out << "error\t" << M.Error << '\n';
    }
    if (!R.Ok()) Code = 1;
    if (Dump)
      for (const std::string& Line : Run.DumpMainModule()) Out << Line << '\n';
    if (Routines) ListRoutines(Run, Out);
    char Stats[160];
    const double Rate = R.Seconds > 0 ? static_cast<double>(R.TotalLines) / R.Seconds : 0.0;
    std::snprintf(Stats, sizeof Stats, "Parsed %lld lines in %.3f seconds (%.0f lines/sec)",
                  static_cast<long long>(R.TotalLines), R.Seconds, Rate);
    Out << Stats << '\n';
  }
  return Code;
}

}  // namespace

KIVDEV_COMMAND("parse", "[--target N] [--define SYM]... [--search DIR]... [--quick] [--dump] [--routines] FILE...", RunParse);
