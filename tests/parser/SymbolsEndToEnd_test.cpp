// Name resolution, reference registration and overloaded calls end to end:
// units written by the test into a folder of their own are parsed as a run
// at target 119, and the references of their elements are inspected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GString.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "parser/PParseRun.h"
#include "source/PSrcMod.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv;

class TUnitRun {
 public:
  TUnitRun() {
    static int Serial = 0;
    FDir = fs::temp_directory_path() / ("kiv_symbols_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  ~TUnitRun() { fs::remove_all(FDir); }

  void Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(FDir / Name, std::ios::binary) << Text;
  }
  // Parses the unit Main (with the units it uses from the folder); the
  // first error message, empty when every module parsed.
  std::string Parse(const std::string& Text) {
    Write("Main.pas", Text);
    TParseRunOptions Options;
    Options.SearchDirs = {FDir.string()};
    FRun = std::make_unique<TParseRun>(Options);
    const TParseRunResult Result = FRun->Parse((FDir / "Main.pas").string());
    for (const TParsedModule& M : Result.Modules)
      if (!M.Ok) return M.Error;
    return "";
  }

  TAnalysisGlobals& Globals() const { return FRun->Globals(); }
  // The elements of a list with the name, in list order.
  std::vector<TAbsBaseElement*> All(TSymbolList List, std::string_view Name) const {
    std::vector<TAbsBaseElement*> Out;
    const TIdList& L = Globals().SymbolLists[List];
    for (int32_t I = 0; I < L.Count(); ++I)
      if (TAbsBaseElement* E = AsBase(L[I]); E != nullptr && SameText(E->GetName(), Name)) Out.push_back(E);
    return Out;
  }
  TAbsBaseElement* One(TSymbolList List, std::string_view Name) const {
    const auto Found = All(List, Name);
    return Found.empty() ? nullptr : Found.front();
  }
  // 1-based lines of the element's references.
  static std::vector<int32_t> Lines(const TAbsBaseElement* E) {
    std::vector<int32_t> Out;
    if (E == nullptr || !E->Refs) return Out;
    for (int32_t I = 0; I < E->Refs->Count(); ++I) Out.push_back((*E->Refs)[I].Loc.Position + 1);
    return Out;
  }

 private:
  fs::path FDir;
  std::unique_ptr<TParseRun> FRun;
};

using TLines = std::vector<int32_t>;

TEST(SymbolsEndToEnd, OverloadedCallsBindByArguments) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                            // 1
                      "interface\n"                                             // 2
                      "type TStrings = array of string;\n"                      // 3
                      "procedure Foo(I: ShortInt); overload;\n"                 // 4
                      "procedure Foo(B: Byte); overload;\n"                     // 5
                      "procedure Bar(const A: array of Integer); overload;\n"   // 6
                      "procedure Bar(const A: array of string); overload;\n"    // 7
                      "implementation\n"                                        // 8
                      "procedure Foo(I: ShortInt); begin end;\n"                // 9
                      "procedure Foo(B: Byte); begin end;\n"                    // 10
                      "procedure Bar(const A: array of Integer); begin end;\n"  // 11
                      "procedure Bar(const A: array of string); begin end;\n"   // 12
                      "procedure Run;\n"                                        // 13
                      "var S: TStrings;\n"                                      // 14
                      "begin\n"                                                 // 15
                      "  Foo(-1);\n"                                            // 16
                      "  Foo(200);\n"                                           // 17
                      "  Bar(S);\n"                                             // 18
                      "end;\n"                                                  // 19
                      "end.\n"),
            "");
  const auto Foos = Run.All(slProcedures, "Foo");
  const auto Bars = Run.All(slProcedures, "Bar");
  ASSERT_GE(Foos.size(), 2u);
  ASSERT_GE(Bars.size(), 2u);
  // The Byte overload is the first candidate: only the sign keeps -1 from it.
  EXPECT_EQ(TUnitRun::Lines(Foos[0]), TLines{16}) << "-1 goes to the ShortInt";
  EXPECT_EQ(TUnitRun::Lines(Foos[1]), TLines{17}) << "a ShortInt never takes 200";
  EXPECT_EQ(TUnitRun::Lines(Bars[0]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Bars[1]), TLines{18}) << "an array of string is no array of Integer";
}

}  // namespace
