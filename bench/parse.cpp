// Parsing real code, the whole road: locating and reading the files, the
// pre-scan, tokenising, the parser and the element model it fills.
// - BM_ParseCorpus: every unit, program and package of ../shared/corpus,
//   each parsed alone (quick: the main module without its used units) in a
//   run of its own;
// - BM_ParseCorpusProjects: each program of the corpus parsed whole, with
//   the units it finds;
// - BM_ParseFpcSource: the Free Pascal files that parse without an error
//   (chosen once, before timing), each alone;
// - BM_ParseHeap: the heap a run holds per source line once its parse is
//   done, less the run's fixed part (the predeclared System unit); the model
//   lives to the end of a run, so this is its peak but for the parser's
//   short-lived scratch.
// The counters give lines/s; "errors" counts modules that stopped.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/ProjectParse.h"
#include "support/FpcSourceTree.h"

namespace {

namespace fs = std::filesystem;

std::string LowerExt(const fs::path& Path) {
  std::string Ext = Path.extension().string();
  for (char& C : Ext) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C);
  return Ext;
}

// The corpus lies beside the repository.
fs::path CorpusRoot() {
  std::error_code Ec;
  return fs::is_directory(KIV_CORPUS, Ec) ? fs::path(KIV_CORPUS) : fs::path();
}

std::vector<std::string> CorpusFiles(const std::vector<std::string>& Exts) {
  std::vector<std::string> Files;
  const fs::path Root = CorpusRoot();
  std::error_code Ec;
  if (Root.empty()) return Files;
  for (fs::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec))
    if (It->is_regular_file(Ec) && std::find(Exts.begin(), Exts.end(), LowerExt(It->path())) != Exts.end())
      Files.push_back(It->path().string());
  std::sort(Files.begin(), Files.end());
  return Files;
}

struct TTotals {
  int64_t Lines = 0;
  int64_t Errors = 0;
};

TTotals ParseAll(const std::vector<std::string>& Files, bool Quick) {
  TTotals T;
  kiv::TProjectParseOptions Options;
  Options.Quick = Quick;
  for (const std::string& File : Files) {
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse(File);
    T.Lines += R.TotalLines;
    for (const kiv::TParsedModule& M : R.Modules) T.Errors += M.Ok ? 0 : 1;
  }
  return T;
}

void RunFiles(benchmark::State& State, const std::vector<std::string>& Files, bool Quick, const char* Missing) {
  if (Files.empty()) {
    State.SkipWithError(Missing);
    return;
  }
  TTotals T;
  for (auto _ : State) T = ParseAll(Files, Quick);
  using benchmark::Counter;
  State.counters["files"] = Counter(static_cast<double>(Files.size()));
  State.counters["lines"] = Counter(static_cast<double>(T.Lines));
  State.counters["lines/s"] = Counter(static_cast<double>(T.Lines), Counter::kIsIterationInvariantRate);
  State.counters["errors"] = Counter(static_cast<double>(T.Errors));
}

void BM_ParseCorpus(benchmark::State& State) {
  static const std::vector<std::string> Files = CorpusFiles({".pas", ".dpr", ".dpk"});
  RunFiles(State, Files, true, "no corpus beside the repository (../shared/corpus)");
}

void BM_ParseCorpusProjects(benchmark::State& State) {
  static const std::vector<std::string> Files = CorpusFiles({".dpr"});
  RunFiles(State, Files, false, "no corpus beside the repository (../shared/corpus)");
}

// The Free Pascal units and programs (not include files) that parse alone
// without an error at the default target.
const std::vector<std::string>& FpcFilesThatParse() {
  static const std::vector<std::string> Files = [] {
    std::vector<std::string> Good;
    for (const fs::path& P : kivtest::ListPascalSourceFiles(kivtest::FpcSourceRoot())) {
      if (LowerExt(P) == ".inc") continue;
      kiv::TProjectParseOptions Options;
      Options.Quick = true;
      kiv::TProjectParse Run(Options);
      const kiv::TProjectParseResult R = Run.Parse(P.string());
      if (R.Ok()) Good.push_back(P.string());
    }
    return Good;
  }();
  return Files;
}

void BM_ParseFpcSource(benchmark::State& State) {
  RunFiles(State, FpcFilesThatParse(), true, "no Free Pascal file parses (is fpc-source installed?)");
}

// Heap in use once a run has parsed File (the run still alive), in bytes.
int64_t HeapAfterParse(const std::string& File, const kiv::TProjectParseOptions& Options, int64_t& Lines) {
  const size_t Before = mallinfo2().uordblks;
  kiv::TProjectParse Run(Options);
  const kiv::TProjectParseResult R = Run.Parse(File);
  const size_t After = mallinfo2().uordblks;
  Lines = R.TotalLines;
  return static_cast<int64_t>(After) - static_cast<int64_t>(Before);
}

// Per source line: the heap of each program's run less that of a run over an
// empty unit (the predeclared System unit every run holds), so that the
// figure is what a project's size adds.
void BM_ParseHeap(benchmark::State& State) {
  const std::vector<std::string> Files = CorpusFiles({".dpr"});
  if (Files.empty()) {
    State.SkipWithError("no corpus beside the repository (../shared/corpus)");
    return;
  }
  const fs::path Empty = fs::temp_directory_path() / "kiv_bench_empty.pas";
  { std::ofstream(Empty) << "unit kiv_bench_empty;\ninterface\nimplementation\nend.\n"; }
  double BytesPerLine = 0, Base = 0;
  for (auto _ : State) {
    int64_t Ignored = 0;
    Base = static_cast<double>(HeapAfterParse(Empty.string(), kiv::TProjectParseOptions{}, Ignored));
    double Bytes = 0;
    int64_t Lines = 0;
    for (const std::string& File : Files) {
      const fs::path Folder = fs::path(File).parent_path();
      kiv::TProjectParseOptions Options;
      // The project's units beside it and in the project's source folder.
      Options.SearchDirs = {Folder.string(), (Folder.parent_path() / "Source").string()};
      int64_t N = 0;
      Bytes += static_cast<double>(HeapAfterParse(File, Options, N)) - Base;
      Lines += N;
    }
    BytesPerLine = Bytes / static_cast<double>(std::max<int64_t>(Lines, 1));
  }
  std::error_code Ec;
  fs::remove(Empty, Ec);
  State.counters["heap bytes/line"] = benchmark::Counter(BytesPerLine);
  State.counters["run base bytes"] = benchmark::Counter(Base);
}

}  // namespace

BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ParseCorpusProjects)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ParseFpcSource)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ParseHeap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
