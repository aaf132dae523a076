// kivdev parse [--target N] [--define SYM]... [--search DIR]... [--quick]
// [--dump] FILE...: parses each FILE (a .dpr, .dpk or .pas main file, or a
// .dproj whose options apply) in a run of its own, with the units it uses
// (--quick: the main module alone). Output per FILE:
//   <file> TAB <lines> TAB ok                          one line per module parsed
//   <file> TAB <lines> TAB error TAB <the engine's message>
//   <dump lines of the main module's elements>         with --dump
//   Parsed <n> lines in <t> seconds (<r> lines/sec)
// Exit status: 0 when every module parsed, 1 when any stopped with an error,
// 2 on a usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "kivdev.h"
#include "analysis/PParseRun.h"

namespace {

int RunParse(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  kiv::TParseRunOptions Options;
  bool Dump = false;
  std::vector<std::string> Files;
  bool Usage = false;
  for (size_t I = 0; I < Args.size() && !Usage; ++I) {
    const std::string& A = Args[I];
    if (kivdev::ReadRunOption(Args, I, Options, kivdev::roTarget | kivdev::roDefine | kivdev::roSearch, Usage)) {
    } else if (A == "--quick") {
      Options.Quick = true;
    } else if (A == "--dump") {
      Dump = true;
    } else if (!A.empty() && A[0] != '-') {
      Files.push_back(A);
    } else {
      Usage = true;
    }
  }
  if (Usage || Files.empty()) {
    Err << "usage: kivdev parse [--target N] [--define SYM]... [--search DIR]... [--quick] [--dump] FILE...\n";
    return 2;
  }
  int Code = 0;
  for (const std::string& File : Files) {
    kiv::TParseRun Run(Options);
    const kiv::TParseRunResult R = Run.Parse(File);
    for (const kiv::TParsedModule& M : R.Modules) {
      // The engine keeps located paths with backslashes; they are shown as
      // the file system names them.
      std::string Name = M.FileName;
      for (char& Ch : Name)
        if (Ch == '\\') Ch = '/';
      Out << Name << '\t' << M.Lines << '\t';
      if (M.Ok)
        Out << "ok\n";
      else
        Out << "error\t" << M.Error << '\n';
    }
    if (!R.Ok()) Code = 1;
    if (Dump)
      for (const std::string& Line : Run.DumpMainModule()) Out << Line << '\n';
    char Stats[160];
    const double Rate = R.Seconds > 0 ? static_cast<double>(R.TotalLines) / R.Seconds : 0.0;
    std::snprintf(Stats, sizeof Stats, "Parsed %lld lines in %.3f seconds (%.0f lines/sec)",
                  static_cast<long long>(R.TotalLines), R.Seconds, Rate);
    Out << Stats << '\n';
  }
  return Code;
}

}  // namespace

KIVDEV_COMMAND("parse", "[--target N] [--define SYM]... [--search DIR]... [--quick] [--dump] FILE...", RunParse);
