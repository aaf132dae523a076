// How a whole analysis scales with the size of what it reads.
// - BM_ScaleProject: projects of about 100k, 300k and 1M lines made, before
//   timing, in a temporary folder from renamed copies of the corpus's units
//   (unit names, file names, uses clauses and qualified names get the copy's
//   suffix, so every copy is a unit of its own; the corpus itself is only
//   read); whole copies, so a size is rounded up to the next copy. The
//   engine's own line count (the counter "lines") takes in include files. Each size is analysed with every check on and with none; the
//   counters give lines/s of both, the checks' share of the whole run and the
//   peak resident bytes per line of the run with the checks.
// - BM_GeneratedUnit: one generated unit of 30k and of 300k lines.
// - BM_GeneratedRoutine: one routine of 10,000 and of 300,000 statements.
// - BM_InterfaceChain: N units whose interface uses the next one (N = 100,
//   1,000): the peak bytes each level of the chain adds.
// - Input shapes that once grew faster than their size, each at two sizes
//   ten (or four) times apart, so the counter "us/item" shows the growth:
//   BM_StraightLineRoutine (one routine of "X := X + 1;" lines),
//   BM_OverrideChain (classes each overriding the virtual method of the one
//   before), BM_WideRecord (one record of many fields), BM_ManyDefines (a
//   project file with many defines), BM_MissingUnits (a uses clause of units
//   no folder holds; also "bytes/item"; BM_MissingUnitsOnSearchPath: the
//   same in a project whose search path names forty folders), BM_ManyGuids (interfaces with
//   GUIDs of their own), BM_ClassFamilies (many small hierarchies whose
//   virtual and abstract methods share their names) and BM_LocalRoutines
//   (routines each with a local routine using the outer routine's local),
//   BM_RepeatedConditions (routines each testing a unit's variable again in
//   a nested if, no call between), BM_CalledOnceRoutines (routines each
//   called once by the next, beside classes of one property each), BM_AliasChain (types each
//   an alias of the one before), BM_SteppingPointer (a routine given a
//   buffer's address whose pointer parameter steps itself on between reads)
//   BM_QuoteRunLine (one line holding a literal of doubled quotes, the
//   item a quote), BM_ManyComponents (one form file of labels and buttons,
//   the item a component), BM_RepeatedSums (one routine of statements that each
//   set X to a sum of thirty terms reading X, the item a statement) and
//   BM_HandedAddresses (one routine of assignments and tests of locals,
//   some statements handing a local's address to a routine, the item a
//   statement) and BM_ComparisonChains (one routine testing a local of
//   known value in an if of an "or" chain of comparisons, another of an
//   "and" chain, and setting one to a sum of as many terms, the item a
//   term of each).
// Corpus folder: $KIV_CORPUS, else ../shared/corpus beside the sources.
// $KIV_SCALE_KEEP names a folder where the made code is kept.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "bench/BenchOptions.h"
#include "platform/BigStackThread.h"
#include "support/CorpusFacts.h"

namespace {

using namespace kiv;
using kivbench::OptionsWithChecks;
namespace fs = std::filesystem;

// --- the run and its measures ---------------------------------------------------

int64_t StatusKb(const char* Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  const size_t KeyLength = std::strlen(Key);
  while (std::getline(Status, Line))
    if (Line.compare(0, KeyLength, Key) == 0) return std::atoll(Line.c_str() + KeyLength);
  return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the
// resident size now.
void ResetPeak() {
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5";
}

class TLineSink : public TMessageSink {
 public:
  void Post(std::string Text) override {
    if (Text.starts_with("===Parsed ")) Lines += std::stoll(Text.substr(10));
  }
  int64_t Lines = 0;
};

struct TRunMeasure {
  double Seconds = 0;
  int64_t Lines = 0;
  int64_t PeakBytes = 0;  // above the resident size at the start
};

TRunMeasure AnalyzeOnce(const std::string& MainFile, bool Checks) {
  malloc_trim(0);
  const int64_t StartKb = StatusKb("VmRSS:");
  ResetPeak();
  TLineSink Sink;
  TRunMeasure M;
  const TEngineOptions Options = OptionsWithChecks(Checks);
  const auto Start = std::chrono::steady_clock::now();
  {
    TDelphiProjectAnalyzer Analyzer(Sink);
    TAnalyzerRunArgs Args;
    Args.MainFile = MainFile;
    plat::RunWithBigStack([&] { Analyzer.Run(Options, Args); });
    M.PeakBytes = std::max<int64_t>(StatusKb("VmHWM:") - StartKb, 0) * 1024;
  }
  M.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  M.Lines = Sink.Lines;
  return M;
}

// --- the scratch folder ------------------------------------------------------------

// A fresh temporary folder, removed at the end; with $KIV_SCALE_KEEP set,
// the folder Name below it, kept (to run other tools over the same code).
class TScratch {
 public:
  explicit TScratch(const std::string& Name) {
    std::error_code Ec;
    if (const char* Keep = std::getenv("KIV_SCALE_KEEP")) {
      FRoot = fs::path(Keep) / Name;
      FKeep = true;
      fs::remove_all(FRoot, Ec);
      fs::create_directories(FRoot, Ec);
      return;
    }
    const fs::path Base = fs::temp_directory_path(Ec);
    for (int I = 0; I < 1000; ++I) {
      fs::path P = Base / ("kiv-scale-" + std::to_string(::getpid()) + "-" + std::to_string(I));
      if (fs::create_directory(P, Ec)) {
        FRoot = P;
        break;
      }
    }
  }
  ~TScratch() {
    std::error_code Ec;
    if (!FRoot.empty() && !FKeep) fs::remove_all(FRoot, Ec);
  }
  const fs::path& Root() const { return FRoot; }

 private:
  fs::path FRoot;
  bool FKeep = false;
};

void WriteFile(const fs::path& Path, const std::string& Text) {
  std::error_code Ec;
  fs::create_directories(Path.parent_path(), Ec);
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// --- renamed copies of the corpus's units -----------------------------------------------

fs::path CorpusRoot() {
  const char* Env = std::getenv("KIV_CORPUS");
  std::error_code Ec;
  const fs::path Root = Env != nullptr ? fs::path(Env) : fs::path(KIV_CORPUS);
  return fs::is_directory(Root, Ec) ? Root : fs::path();
}

bool IsIdentChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// The dotted name after "unit" at the head of a unit's text (past comments); empty for other files.
std::string UnitNameOf(const std::string& Text) {
  size_t I = 0;
  const size_t N = Text.size();
  auto SkipBlank = [&] {
    while (I < N) {
      if (std::isspace(static_cast<unsigned char>(Text[I]))) {
        ++I;
      } else if (Text[I] == '{') {
        const size_t E = Text.find('}', I);
        I = E == std::string::npos ? N : E + 1;
      } else if (Text.compare(I, 2, "(*") == 0) {
        const size_t E = Text.find("*)", I + 2);
        I = E == std::string::npos ? N : E + 2;
      } else if (Text.compare(I, 2, "//") == 0) {
        const size_t E = Text.find('\n', I);
        I = E == std::string::npos ? N : E + 1;
      } else if (static_cast<unsigned char>(Text[I]) == 0xEF) {
        I += 3;  // UTF-8 byte-order mark
      } else {
        break;
      }
    }
  };
  SkipBlank();
  if (N - I < 5 || Lower(Text.substr(I, 4)) != "unit" || IsIdentChar(Text[I + 4])) return {};
  I += 4;
  SkipBlank();
  const size_t Start = I;
  while (I < N && (IsIdentChar(Text[I]) || Text[I] == '.')) ++I;
  return Text.substr(Start, I - Start);
}

struct TCorpusUnit {
  fs::path Relative;  // folder below the corpus root
  std::string Name;
  std::string Text;
  int64_t Lines = 0;
};

// Every unit of the corpus once (the first file of a name, in path order),
// and the include files to copy beside them.
struct TCorpusUnits {
  std::vector<TCorpusUnit> Units;
  std::vector<fs::path> Includes;  // relative to the root
  std::unordered_map<std::string, size_t> ByLowerName;
};

const TCorpusUnits& CorpusUnits() {
  static const TCorpusUnits Result = [] {
    TCorpusUnits R;
    const fs::path Root = CorpusRoot();
    if (Root.empty()) return R;
    std::vector<fs::path> Files;
    std::error_code Ec;
    for (fs::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec))
      if (It->is_regular_file(Ec)) Files.push_back(It->path());
    std::sort(Files.begin(), Files.end());
    for (const fs::path& F : Files) {
      const std::string Ext = Lower(F.extension().string());
      if (Ext == ".inc") R.Includes.push_back(fs::relative(F, Root));
      if (Ext != ".pas" || kivtest::IsKnownInvalidUnit(F) || kivtest::IsUnitForOlderTargetsOnly(F) ||
          kivtest::IsIndyDotNetUnit(F))
        continue;
      std::string Text = ReadFile(F);
      if (Text.size() >= 2 && (static_cast<unsigned char>(Text[0]) == 0xFF || static_cast<unsigned char>(Text[0]) == 0xFE))
        continue;  // UTF-16: the renaming works on bytes
      const std::string Name = UnitNameOf(Text);
      if (Name.empty() || !R.ByLowerName.emplace(Lower(Name), R.Units.size()).second) continue;
      TCorpusUnit U;
      U.Relative = fs::relative(F.parent_path(), Root);
      U.Name = Name;
      U.Lines = std::count(Text.begin(), Text.end(), '\n') + 1;
      U.Text = std::move(Text);
      R.Units.push_back(std::move(U));
    }
    return R;
  }();
  return Result;
}

// The text with every name of a corpus unit (whole dotted names, the
// longest that fits) followed by Suffix; compiler directives stay as they
// are (their file names).
std::string RenameUnits(const std::string& Text, const TCorpusUnits& Units, const std::string& Suffix) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 20);
  const size_t N = Text.size();
  size_t I = 0;
  while (I < N) {
    const char C = Text[I];
    if (C == '{' && I + 1 < N && Text[I + 1] == '$') {
      const size_t E = Text.find('}', I);
      const size_t Stop = E == std::string::npos ? N : E + 1;
      Out.append(Text, I, Stop - I);
      I = Stop;
      continue;
    }
    const bool Starts = IsIdentChar(C) && !std::isdigit(static_cast<unsigned char>(C)) &&
                        (I == 0 || (!IsIdentChar(Text[I - 1]) && Text[I - 1] != '.'));
    if (!Starts) {
      Out += C;
      ++I;
      continue;
    }
    // The dotted chain from here and the ends of its parts.
    std::vector<size_t> Ends;
    size_t J = I;
    while (true) {
      while (J < N && IsIdentChar(Text[J])) ++J;
      Ends.push_back(J);
      if (J + 1 < N && Text[J] == '.' && IsIdentChar(Text[J + 1]) && !std::isdigit(static_cast<unsigned char>(Text[J + 1])))
        ++J;
      else
        break;
    }
    size_t Renamed = 0;
    for (size_t K = Ends.size(); K-- > 0;) {
      if (Units.ByLowerName.count(Lower(Text.substr(I, Ends[K] - I))) != 0) {
        Renamed = Ends[K];
        break;
      }
    }
    if (Renamed != 0) {
      Out.append(Text, I, Renamed - I);
      Out += Suffix;
      I = Renamed;
    } else {
      Out.append(Text, I, Ends.back() - I);
      I = Ends.back();
    }
  }
  return Out;
}

// Writes whole copies of the corpus's units (a copy's units use each
// other) until at least Lines lines, and a program that uses them all;
// gives the program's path.
std::string MakeCorpusProject(const fs::path& Dir, int64_t Lines) {
  const TCorpusUnits& Units = CorpusUnits();
  if (Units.Units.empty()) return {};
  std::string Uses;
  int64_t Total = 0;
  for (int Copy = 0; Total < Lines; ++Copy) {
    const std::string Suffix = "_c" + std::to_string(Copy);
    const fs::path CopyDir = Dir / ("c" + std::to_string(Copy));
    for (const fs::path& Inc : Units.Includes) {
      std::error_code Ec;
      fs::create_directories((CopyDir / Inc).parent_path(), Ec);
      fs::copy_file(CorpusRoot() / Inc, CopyDir / Inc, fs::copy_options::overwrite_existing, Ec);
    }
    for (const TCorpusUnit& U : Units.Units) {
      const std::string Name = U.Name + Suffix;
      const fs::path Path = CopyDir / U.Relative / (Name + ".pas");
      WriteFile(Path, RenameUnits(U.Text, Units, Suffix));
      Uses += (Uses.empty() ? "  " : ",\n  ") + Name + " in '" + fs::relative(Path, Dir).string() + "'";
      Total += U.Lines;
    }
  }
  const fs::path Main = Dir / "ScaleProject.dpr";
  WriteFile(Main, "program ScaleProject;\n\nuses\n" + Uses + ";\n\nbegin\nend.\n");
  return Main.string();
}

// --- generated code ---------------------------------------------------------------

// A routine body of Count statements over a few locals: assignments,
// conditions, loops and calls, as a long hand-written routine has them.
void AppendStatements(std::string& Out, int64_t Count, int Salt) {
  for (int64_t I = 0; I < Count; ++I) {
    const int64_t K = I + Salt;
    switch (K % 6) {
      case 0: Out += "  A := B + " + std::to_string(K % 97) + ";\n"; break;
      case 1: Out += "  B := A * 2 - C;\n"; break;
      case 2: Out += "  if A > B then C := A else C := B;\n"; break;
      case 3: Out += "  S := S + IntToStr(C);\n"; break;
      case 4: Out += "  for I := 0 to 3 do Inc(A, I);\n"; break;
      default: Out += "  Total := Total + Length(S) + A;\n"; break;
    }
  }
}

const char* kRoutineHead =
    "var\n  A, B, C, I, Total: Integer;\n  S: string;\nbegin\n  A := 0;\n  B := 1;\n  C := 2;\n  Total := 0;\n  S := '';\n";

std::string MakeGeneratedUnit(const fs::path& Dir, int64_t Lines) {
  std::string Text = "unit BigUnit;\n\ninterface\n\nuses SysUtils;\n\ntype\n  TWorker = class\n  private\n    FValue: Integer;\n"
                     "  public\n    function Step(X: Integer): Integer;\n  end;\n\n";
  const int64_t PerRoutine = 40;  // lines of one routine
  const int64_t Routines = std::max<int64_t>(Lines / PerRoutine, 1);
  for (int64_t R = 0; R < Routines; ++R) Text += "function Work" + std::to_string(R) + "(X: Integer): Integer;\n";
  Text += "\nimplementation\n\nfunction TWorker.Step(X: Integer): Integer;\nbegin\n  FValue := FValue + X;\n  Result := FValue;\nend;\n\n";
  for (int64_t R = 0; R < Routines; ++R) {
    Text += "function Work" + std::to_string(R) + "(X: Integer): Integer;\n";
    Text += kRoutineHead;
    AppendStatements(Text, PerRoutine - 14, static_cast<int>(R));
    Text += "  Result := Total + X;\nend;\n\n";
  }
  Text += "end.\n";
  WriteFile(Dir / "BigUnit.pas", Text);
  const fs::path Main = Dir / "BigUnitProject.dpr";
  WriteFile(Main, "program BigUnitProject;\n\nuses\n  BigUnit in 'BigUnit.pas';\n\nbegin\n  Work0(1);\nend.\n");
  return Main.string();
}

std::string MakeGeneratedRoutine(const fs::path& Dir, int64_t Statements) {
  std::string Text = "program BigRoutine;\n\nuses SysUtils;\n\nprocedure Run;\n";
  Text += kRoutineHead;
  AppendStatements(Text, Statements, 0);
  Text += "  WriteLn(Total);\nend;\n\nbegin\n  Run;\nend.\n";
  const fs::path Main = Dir / "BigRoutine.dpr";
  WriteFile(Main, Text);
  return Main.string();
}

// U0 .. U(N-1); the interface of each uses the next one.
std::string MakeInterfaceChain(const fs::path& Dir, int N) {
  std::string Uses;
  for (int I = 0; I < N; ++I) {
    const std::string Name = "Chain" + std::to_string(I);
    std::string Text = "unit " + Name + ";\n\ninterface\n\n";
    if (I + 1 < N) Text += "uses Chain" + std::to_string(I + 1) + ";\n\n";
    Text += "type\n  T" + Name + " = class\n  public\n    Value: Integer;\n    procedure Step;\n  end;\n\n";
    Text += "const\n  K" + Name + " = " + std::to_string(I) + ";\n\nimplementation\n\n";
    Text += "procedure T" + Name + ".Step;\nbegin\n  Value := Value + K" + Name + ";\nend;\n\nend.\n";
    WriteFile(Dir / (Name + ".pas"), Text);
    Uses += (Uses.empty() ? "  " : ",\n  ") + Name + " in '" + Name + ".pas'";
  }
  const fs::path Main = Dir / "ChainProject.dpr";
  WriteFile(Main, "program ChainProject;\n\nuses\n" + Uses + ";\n\nbegin\nend.\n");
  return Main.string();
}

// --- benchmarks ---------------------------------------------------------------------

void ReportRun(benchmark::State& State, const TRunMeasure& M, const char* Name) {
  State.counters[Name] = M.Seconds > 0 ? static_cast<double>(M.Lines) / M.Seconds : 0;
}

// Analyses Main with no check and with every check: the latter's figures
// are the benchmark's time.
void TimeWithAndWithoutChecks(benchmark::State& State, const std::string& Main, TRunMeasure& All, TRunMeasure& None) {
  for (auto _ : State) {
    None = AnalyzeOnce(Main, false);
    All = AnalyzeOnce(Main, true);
    State.SetIterationTime(All.Seconds);
  }
  ReportRun(State, All, "lines/s");
  State.counters["checks_share"] = All.Seconds > 0 ? std::max(All.Seconds - None.Seconds, 0.0) / All.Seconds : 0;
  State.counters["lines"] = static_cast<double>(All.Lines);
}

void BM_ScaleProject(benchmark::State& State) {
  TScratch Scratch("project" + std::to_string(State.range(0)));
  const std::string Main = MakeCorpusProject(Scratch.Root(), State.range(0));
  if (Main.empty()) {
    State.SkipWithError("no corpus");
    return;
  }
  TRunMeasure All, None;
  TimeWithAndWithoutChecks(State, Main, All, None);
  ReportRun(State, None, "lines/s_nochecks");
  State.counters["bytes/line"] = static_cast<double>(All.PeakBytes) / static_cast<double>(std::max<int64_t>(All.Lines, 1));
}

BENCHMARK(BM_ScaleProject)
    ->ArgName("lines")
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

void GeneratedRun(benchmark::State& State, const std::string& Main) {
  TRunMeasure All, None;
  TimeWithAndWithoutChecks(State, Main, All, None);
}

void BM_GeneratedUnit(benchmark::State& State) {
  TScratch Scratch("unit" + std::to_string(State.range(0)));
  GeneratedRun(State, MakeGeneratedUnit(Scratch.Root(), State.range(0)));
}

BENCHMARK(BM_GeneratedUnit)->ArgName("lines")->Arg(30000)->Arg(300000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_GeneratedRoutine(benchmark::State& State) {
  TScratch Scratch("routine" + std::to_string(State.range(0)));
  GeneratedRun(State, MakeGeneratedRoutine(Scratch.Root(), State.range(0)));
}

BENCHMARK(BM_GeneratedRoutine)
    ->ArgName("statements")
    ->Arg(10000)
    ->Arg(300000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

void BM_InterfaceChain(benchmark::State& State) {
  TScratch Scratch("chain" + std::to_string(State.range(0)));
  const int N = static_cast<int>(State.range(0));
  const fs::path One = Scratch.Root() / "one", Chain = Scratch.Root() / "chain";
  const std::string OneMain = MakeInterfaceChain(One, 1), ChainMain = MakeInterfaceChain(Chain, N);
  TRunMeasure Base, M;
  for (auto _ : State) {
    Base = AnalyzeOnce(OneMain, true);
    M = AnalyzeOnce(ChainMain, true);
    State.SetIterationTime(M.Seconds);
  }
  State.counters["bytes/level"] = static_cast<double>(std::max<int64_t>(M.PeakBytes - Base.PeakBytes, 0)) / N;
}

BENCHMARK(BM_InterfaceChain)->ArgName("units")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// --- input shapes ---------------------------------------------------------------

std::string WriteProgram(const fs::path& Dir, const std::string& Name, const std::string& Text) {
  const fs::path Main = Dir / (Name + ".dpr");
  WriteFile(Main, Text);
  return Main.string();
}

std::string MakeStraightLineRoutine(const fs::path& Dir, int64_t N) {
  std::string Text = "program Straight;\n\nprocedure Run;\nvar\n  X: Integer;\nbegin\n  X := 0;\n";
  for (int64_t I = 0; I < N; ++I) Text += "  X := X + 1;\n";
  Text += "  WriteLn(X);\nend;\n\nbegin\n  Run;\nend.\n";
  return WriteProgram(Dir, "Straight", Text);
}

std::string MakeOverrideChain(const fs::path& Dir, int64_t N) {
  std::string Text = "program Chain;\n\ntype\n  T0 = class\n    procedure Step; virtual;\n  end;\n";
  for (int64_t I = 1; I < N; ++I)
    Text += "  T" + std::to_string(I) + " = class(T" + std::to_string(I - 1) + ")\n    procedure Step; override;\n  end;\n";
  Text += "\nprocedure T0.Step;\nbegin\nend;\n";
  for (int64_t I = 1; I < N; ++I) Text += "\nprocedure T" + std::to_string(I) + ".Step;\nbegin\n  inherited;\nend;\n";
  Text += "\nbegin\nend.\n";
  return WriteProgram(Dir, "Chain", Text);
}

std::string MakeWideRecord(const fs::path& Dir, int64_t N) {
  std::string Text = "program Wide;\n\ntype\n  TWide = record\n";
  for (int64_t I = 0; I < N; ++I) Text += "    F" + std::to_string(I) + ": Integer;\n";
  Text += "  end;\n\nvar\n  R: TWide;\n\nbegin\n";
  for (int64_t I = 0; I < N; I += 10) Text += "  R.F" + std::to_string(I) + " := 1;\n";
  Text += "end.\n";
  return WriteProgram(Dir, "Wide", Text);
}

std::string MakeManyDefines(const fs::path& Dir, int64_t N) {
  std::string Defines;
  for (int64_t I = 0; I < N; ++I) Defines += "DEF" + std::to_string(I) + ";";
  WriteProgram(Dir, "Defines", "program Defines;\n\nbegin\nend.\n");
  const fs::path Project = Dir / "Defines.dproj";
  WriteFile(Project, "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
                     "  <PropertyGroup>\n    <MainSource>Defines.dpr</MainSource>\n"
                     "    <Config Condition=\"'$(Config)'==''\">Debug</Config>\n    <Base>True</Base>\n  </PropertyGroup>\n"
                     "  <PropertyGroup Condition=\"'$(Base)'!=''\">\n    <DCC_Define>" + Defines +
                     "$(DCC_Define)</DCC_Define>\n  </PropertyGroup>\n"
                     "  <ItemGroup>\n    <DelphiCompile Include=\"Defines.dpr\">\n      <MainSource>MainSource</MainSource>\n"
                     "    </DelphiCompile>\n  </ItemGroup>\n</Project>\n");
  return Project.string();
}

std::string MakeMissingUnits(const fs::path& Dir, int64_t N) {
  std::string Text = "program Missing;\n\nuses\n";
  for (int64_t I = 0; I < N; ++I) Text += (I == 0 ? "  Missing" : ",\n  Missing") + std::to_string(I);
  Text += ";\n\nbegin\nend.\n";
  return WriteProgram(Dir, "Missing", Text);
}

// The same uses clause in a project whose unit search path names forty
// (empty) folders.
std::string MakeMissingUnitsOnSearchPath(const fs::path& Dir, int64_t N) {
  MakeMissingUnits(Dir, N);
  std::string Folders;
  for (int I = 0; I < 40; ++I) {
    const fs::path Folder = Dir / "lib" / ("folder" + std::to_string(I));
    std::error_code Ec;
    fs::create_directories(Folder, Ec);
    Folders += Folder.string() + ";";
  }
  const fs::path Project = Dir / "Missing.dproj";
  WriteFile(Project, "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
                     "  <PropertyGroup>\n    <MainSource>Missing.dpr</MainSource>\n"
                     "    <Config Condition=\"'$(Config)'==''\">Debug</Config>\n    <Base>True</Base>\n  </PropertyGroup>\n"
                     "  <PropertyGroup Condition=\"'$(Base)'!=''\">\n    <DCC_UnitSearchPath>" + Folders +
                     "$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\n  </PropertyGroup>\n"
                     "  <ItemGroup>\n    <DelphiCompile Include=\"Missing.dpr\">\n      <MainSource>MainSource</MainSource>\n"
                     "    </DelphiCompile>\n  </ItemGroup>\n</Project>\n");
  return Project.string();
}

std::string MakeManyGuids(const fs::path& Dir, int64_t N) {
  std::string Text = "program Guids;\n\ntype\n";
  char Guid[64];
  for (int64_t I = 0; I < N; ++I) {
    std::snprintf(Guid, sizeof Guid, "{%08llX-0000-0000-0000-000000000000}", static_cast<unsigned long long>(I));
    Text += "  I" + std::to_string(I) + " = interface\n    ['" + Guid + "']\n  end;\n";
  }
  Text += "\nbegin\nend.\n";
  return WriteProgram(Dir, "Guids", Text);
}

// N hierarchies of two classes: the base declares an abstract Run and a
// virtual Step, the descendant overrides Run only.
std::string MakeClassFamilies(const fs::path& Dir, int64_t N) {
  std::string Text = "program Families;\n\ntype\n";
  for (int64_t I = 0; I < N; ++I) {
    const std::string Id = std::to_string(I);
    Text += "  TBase" + Id + " = class\n    procedure Run; virtual; abstract;\n    procedure Step; virtual;\n  end;\n";
    Text += "  TImpl" + Id + " = class(TBase" + Id + ")\n    procedure Run; override;\n  end;\n";
  }
  for (int64_t I = 0; I < N; ++I) {
    const std::string Id = std::to_string(I);
    Text += "\nprocedure TBase" + Id + ".Step;\nbegin\n  Run;\nend;\n";
    Text += "\nprocedure TImpl" + Id + ".Run;\nbegin\nend;\n";
  }
  Text += "\nbegin\n";
  for (int64_t I = 0; I < N; ++I) Text += "  TImpl" + std::to_string(I) + ".Create.Step;\n";
  Text += "end.\n";
  return WriteProgram(Dir, "Families", Text);
}

std::string MakeLocalRoutines(const fs::path& Dir, int64_t N) {
  std::string Text = "program Locals;\n";
  for (int64_t I = 0; I < N; ++I)
    Text += "\nprocedure P" + std::to_string(I) +
            ";\nvar\n  V: Integer;\n\n  procedure Inner;\n  begin\n    V := 1;\n  end;\n\nbegin\n  Inner;\n  WriteLn(V);\nend;\n";
  Text += "\nbegin\n";
  for (int64_t I = 0; I < N; ++I) Text += "  P" + std::to_string(I) + ";\n";
  Text += "end.\n";
  return WriteProgram(Dir, "Locals", Text);
}

std::string MakeRepeatedConditions(const fs::path& Dir, int64_t N) {
  std::string Text = "program Repeats;\n\nvar\n  G, X: Integer;\n";
  for (int64_t I = 0; I < N; ++I)
    Text += "\nprocedure P" + std::to_string(I) +
            ";\nbegin\n  if (G > 0) and (G < 10) then\n    if (G > 0) and (G < 10) then\n      X := 1;\nend;\n";
  Text += "\nbegin\nend.\n";
  return WriteProgram(Dir, "Repeats", Text);
}

std::string MakeCalledOnceRoutines(const fs::path& Dir, int64_t N) {
  std::string Text = "program CalledOnce;\n\ntype\n";
  for (int64_t I = 0; I < N; ++I)
    Text += "  TItem" + std::to_string(I) +
            " = class\n  private\n    FValue: Integer;\n  public\n    property Value: Integer read FValue write FValue;\n  end;\n";
  // Each routine calls the one before: every routine but the last is called once.
  Text += "\nprocedure R0;\nbegin\n  WriteLn(1);\nend;\n";
  for (int64_t I = 1; I < N; ++I)
    Text += "\nprocedure R" + std::to_string(I) + ";\nbegin\n  R" + std::to_string(I - 1) + ";\nend;\n";
  Text += "\nbegin\n  R" + std::to_string(N - 1) + ";\nend.\n";
  return WriteProgram(Dir, "CalledOnce", Text);
}

std::string MakeAliasChain(const fs::path& Dir, int64_t N) {
  std::string Text = "program Aliases;\n\ntype\n  T0 = Integer;\n";
  for (int64_t I = 1; I < N; ++I) Text += "  T" + std::to_string(I) + " = T" + std::to_string(I - 1) + ";\n";
  Text += "\nvar\n  V: T" + std::to_string(N - 1) + ";\n\nbegin\n  V := 1;\n  WriteLn(V);\nend.\n";
  return WriteProgram(Dir, "Aliases", Text);
}

// One routine given the address of a local buffer, whose pointer parameter
// steps itself on between its N reads (X := X + P^; P := PByte(P) + 1).
std::string MakeSteppingPointer(const fs::path& Dir, int64_t N) {
  std::string Text = "program Stepping;\n\nfunction Sum(P: PByte): Integer;\nvar\n  X: Integer;\nbegin\n  X := 0;\n";
  for (int64_t I = 0; I < N; ++I) Text += "  X := X + P^;\n  P := PByte(P) + 1;\n";
  Text += "  Result := X;\nend;\n\nprocedure Run;\nvar\n  Buf: array[0..15] of Byte;\nbegin\n  Buf[0] := 1;\n"
          "  WriteLn(Sum(@Buf[0]));\nend;\n\nbegin\n  Run;\nend.\n";
  return WriteProgram(Dir, "Stepping", Text);
}

std::string MakeQuoteRunLine(const fs::path& Dir, int64_t N) {
  const std::string Text = "program Quotes;\n\nbegin\n  WriteLn(" + std::string(static_cast<size_t>(N), '\'') + ");\nend.\n";
  return WriteProgram(Dir, "Quotes", Text);
}

std::string MakeManyComponents(const fs::path& Dir, int64_t N) {
  std::string Fields, Objects;
  for (int64_t I = 0; I < N; I += 2) {
    const std::string K = std::to_string(I), Left = std::to_string(I % 100), Top = std::to_string(I / 100);
    Fields += "    Label" + K + ": TLabel;\n    Button" + K + ": TButton;\n";
    Objects += "  object Label" + K + ": TLabel\n    Left = " + Left + "\n    Top = " + Top + "\n    Caption = '&Name " + K +
               "'\n  end\n  object Button" + K + ": TButton\n    Left = " + Left + "\n    Top = " + Top +
               "\n    Caption = 'Go'\n  end\n";
  }
  WriteFile(Dir / "Unit1.pas", "unit Unit1;\n\ninterface\n\nuses Classes, Controls, Forms, StdCtrls;\n\ntype\n"
                               "  TForm1 = class(TForm)\n" + Fields + "  end;\n\nvar\n  Form1: TForm1;\n\n"
                               "implementation\n\n{$R *.dfm}\n\nend.\n");
  WriteFile(Dir / "Unit1.dfm", "object Form1: TForm1\n  Left = 0\n  Top = 0\n  Caption = 'Form1'\n" + Objects + "end\n");
  return WriteProgram(Dir, "Components", "program Components;\n\nuses\n  Forms,\n  Unit1 in 'Unit1.pas' {Form1};\n\nbegin\nend.\n");
}

std::string MakeRepeatedSums(const fs::path& Dir, int64_t N) {
  std::string Statement = "  X := ";
  for (int K = 0; K < 30; ++K) Statement += (K > 0 ? " + (Y * " : "(Y * ") + std::to_string(K) + " - X)";
  Statement += ";\n";
  std::string Text = "program Sums;\n\nprocedure Run(Y: Integer);\nvar\n  X: Integer;\nbegin\n  X := 0;\n";
  for (int64_t I = 0; I < N; ++I) Text += Statement;
  Text += "  WriteLn(X);\nend;\n\nbegin\n  Run(1);\nend.\n";
  return WriteProgram(Dir, "Sums", Text);
}

// One routine of N statements on a few locals: assignments, tests of them
// (of one set only at the start, too), and every sixth statement the
// address of one handed to a routine that may write through it.
std::string MakeHandedAddresses(const fs::path& Dir, int64_t N) {
  std::string Text = "program Handed;\n\nprocedure Take(P: PInteger);\nbegin\n  P^ := P^ + 1;\nend;\n\n"
                     "procedure Run;\nvar\n  A, B, C, D: Integer;\nbegin\n  A := 0;\n  B := 1;\n  C := 2;\n  D := 3;\n";
  for (int64_t I = 0; I < N; ++I) {
    const std::string K = std::to_string(I % 97);
    switch (I % 6) {
      case 0: Text += "  A := " + K + ";\n"; break;
      case 1: Text += "  if A <> 0 then B := B + 1;\n"; break;
      case 2: Text += "  Take(@A);\n"; break;
      case 3: Text += "  if A > " + K + " then C := A;\n"; break;
      case 4: Text += "  B := B + C;\n"; break;
      default: Text += "  if B = D then A := 1;\n"; break;
    }
  }
  Text += "  WriteLn(A + B + C + D);\nend;\n\nbegin\n  Run;\nend.\n";
  return WriteProgram(Dir, "Handed", Text);
}

// The N terms joined by Op, eight to a line.
std::string JoinTerms(int64_t N, const std::string& Op, std::string (*Term)(int64_t)) {
  std::string Text;
  for (int64_t I = 0; I < N; ++I) {
    if (I > 0) Text += I % 8 == 0 ? "\n    " + Op + " " : " " + Op + " ";
    Text += Term(I);
  }
  return Text;
}

std::string MakeComparisonChains(const fs::path& Dir, int64_t N) {
  const auto Equal = [](int64_t I) { return "(A = " + std::to_string(I) + ")"; };
  const auto Other = [](int64_t I) { return "(A <> " + std::to_string(I) + ")"; };
  const auto Term = [](int64_t I) { return std::string(I % 2 == 0 ? "A" : "B"); };
  const std::string Text = "program Chains;\n\nprocedure Run;\nvar\n  A, B, C: Integer;\nbegin\n  A := 1;\n  B := 2;\n"
                           "  if " + JoinTerms(N, "or", Equal) + " then\n    B := 0;\n"
                           "  if " + JoinTerms(N, "and", Other) + " then\n    B := 3;\n"
                           "  C := " + JoinTerms(N, "+", Term) + ";\n  WriteLn(A + B + C);\nend;\n\nbegin\n  Run;\nend.\n";
  return WriteProgram(Dir, "Chains", Text);
}

using TShapeMaker = std::string (*)(const fs::path&, int64_t);

// One run with every check over the shape made at size State.range(0).
void ShapeRun(benchmark::State& State, const char* Name, TShapeMaker Make) {
  TScratch Scratch(std::string(Name) + std::to_string(State.range(0)));
  const std::string Main = Make(Scratch.Root(), State.range(0));
  TRunMeasure M;
  for (auto _ : State) {
    M = AnalyzeOnce(Main, true);
    State.SetIterationTime(M.Seconds);
  }
  const double Items = static_cast<double>(std::max<int64_t>(State.range(0), 1));
  State.counters["us/item"] = M.Seconds * 1e6 / Items;
  State.counters["bytes/item"] = static_cast<double>(M.PeakBytes) / Items;
}

void BM_StraightLineRoutine(benchmark::State& State) { ShapeRun(State, "straight", MakeStraightLineRoutine); }
void BM_OverrideChain(benchmark::State& State) { ShapeRun(State, "overrides", MakeOverrideChain); }
void BM_WideRecord(benchmark::State& State) { ShapeRun(State, "wide", MakeWideRecord); }
void BM_ManyDefines(benchmark::State& State) { ShapeRun(State, "defines", MakeManyDefines); }
void BM_MissingUnits(benchmark::State& State) { ShapeRun(State, "missing", MakeMissingUnits); }
void BM_MissingUnitsOnSearchPath(benchmark::State& State) {
  ShapeRun(State, "missingpath", MakeMissingUnitsOnSearchPath);
}
void BM_ManyGuids(benchmark::State& State) { ShapeRun(State, "guids", MakeManyGuids); }
void BM_ClassFamilies(benchmark::State& State) { ShapeRun(State, "families", MakeClassFamilies); }
void BM_LocalRoutines(benchmark::State& State) { ShapeRun(State, "locals", MakeLocalRoutines); }
void BM_RepeatedConditions(benchmark::State& State) { ShapeRun(State, "repeats", MakeRepeatedConditions); }
void BM_CalledOnceRoutines(benchmark::State& State) { ShapeRun(State, "calledonce", MakeCalledOnceRoutines); }
void BM_AliasChain(benchmark::State& State) { ShapeRun(State, "aliases", MakeAliasChain); }
void BM_SteppingPointer(benchmark::State& State) { ShapeRun(State, "stepping", MakeSteppingPointer); }
void BM_QuoteRunLine(benchmark::State& State) { ShapeRun(State, "quotes", MakeQuoteRunLine); }
void BM_ManyComponents(benchmark::State& State) { ShapeRun(State, "components", MakeManyComponents); }
void BM_RepeatedSums(benchmark::State& State) { ShapeRun(State, "sums", MakeRepeatedSums); }
void BM_HandedAddresses(benchmark::State& State) { ShapeRun(State, "handed", MakeHandedAddresses); }
void BM_ComparisonChains(benchmark::State& State) { ShapeRun(State, "chains", MakeComparisonChains); }

BENCHMARK(BM_StraightLineRoutine)->ArgName("lines")->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OverrideChain)->ArgName("classes")->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_WideRecord)->ArgName("fields")->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ManyDefines)->ArgName("defines")->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MissingUnits)->ArgName("units")->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MissingUnitsOnSearchPath)
    ->ArgName("units")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_ManyGuids)->ArgName("interfaces")->Arg(5000)->Arg(50000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ClassFamilies)->ArgName("families")->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LocalRoutines)->ArgName("routines")->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_RepeatedConditions)->ArgName("routines")->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CalledOnceRoutines)->ArgName("routines")->Arg(5000)->Arg(50000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_AliasChain)->ArgName("types")->Arg(4000)->Arg(40000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SteppingPointer)->ArgName("steps")->Arg(2000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_QuoteRunLine)->ArgName("quotes")->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ManyComponents)->ArgName("components")->Arg(4000)->Arg(40000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_RepeatedSums)->ArgName("statements")->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_HandedAddresses)->ArgName("statements")->Arg(6000)->Arg(60000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ComparisonChains)->ArgName("terms")->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
