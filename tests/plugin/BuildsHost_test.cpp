// Every plug-in build loads in the IDE host standing in for its IDE and
// analyses a project there, in the IDE's process and through the runner,
// with what its build row gives it: the IDE's name, the project's platform
// (or the fixed compiler target) and, for the ANSI IDE, file names in its
// code page.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugin/BuildsSession.h"

namespace {

using kivtest::Findings;
using kivtest::Joined;
using kivtest::MessageView;
using kivtest::TBuildSession;

const std::string kFixture = std::string(KIV_FIXTURES) + "/plugin/Shapes";
const std::string kScript = "splash\nactions\naction Analyze project\nwait\nmessages\nquit\n";

bool Contains(const kivtest::TKivdevRun& Run, const std::string& Part) {
  for (const std::string& L : Run.Lines) {
    if (L.find(Part) != std::string::npos) return true;
  }
  return false;
}

// Each build of one processor, in process (running mode 0) and through the
// runner of its own processor (mode 1 starts KivRunner32 for a project run,
// mode 4 KivRunner64 on a 64-bit system).
void AnalyseWithEveryBuildOf(bool Is64Bit) {
  std::vector<std::string> Reference;
  for (const kiv::TKivBuild& B : kiv::kKivBuilds) {
    if (B.Is64Bit != Is64Bit) continue;
    SCOPED_TRACE(std::string(B.Deliverable));
    if (const std::string Missing = kivtest::MissingForBuild(B); !Missing.empty()) GTEST_SKIP() << Missing << " is not built";
    const std::string Platform = B.HasFixedTarget() ? "" : "Win32";
    for (const uint8_t Mode : {0, Is64Bit ? 4 : 1}) {
      SCOPED_TRACE("running mode " + std::to_string(Mode));
      TBuildSession Session(std::string(B.Deliverable) + std::to_string(Mode), B, Mode, {Is64Bit});
      const auto Run = Session.Run(kFixture + "/Shapes.dpr", Platform, kScript);
      ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
      EXPECT_TRUE(Contains(Run, std::string(B.IdeVersionName))) << Joined(Run);
      // The builds without platforms show none in the caption.
      EXPECT_TRUE(Contains(Run, B.HasFixedTarget() ? "\"Analyze project Shapes.dpr\""
                                                   : "\"Analyze project Shapes.dpr (Win32, Debug)\""))
          << Joined(Run);
      const std::vector<std::string> Found = Findings(MessageView(Run));
      EXPECT_FALSE(Found.empty()) << Joined(Run);
      // The string types of a Unicode and an ANSI IDE differ in the texts.
      if (!B.Ansi) {
        if (Reference.empty()) Reference = Found;
        EXPECT_EQ(Found, Reference) << Joined(Run);
      }
    }
  }
}

TEST(BuildsHost, EachX64BuildAnalysesInProcessAndThroughTheRunner) { AnalyseWithEveryBuildOf(true); }

TEST(BuildsHost, EachX86BuildAnalysesInProcessAndThroughTheRunner) { AnalyseWithEveryBuildOf(false); }

// The ANSI IDE passes file names in its code page (Windows-1252): a folder
// name that the code page holds reaches the engine and comes back intact,
// in process and through the runner; one it cannot hold is lost on the way,
// as in that IDE, while the Unicode builds analyse it.
TEST(BuildsHost, TheAnsiBuildKeepsWhatItsCodePageHolds) {
  const kiv::TKivBuild& Ansi = *kiv::FindBuild("Kiv2007");
  const kiv::TKivBuild& Unicode = *kiv::FindBuild("Kiv2009");
  for (const kiv::TKivBuild* B : {&Ansi, &Unicode}) {
    if (const std::string Missing = kivtest::MissingForBuild(*B); !Missing.empty()) {
      GTEST_SKIP() << Missing << " is not built";
    }
  }
  struct TCase {
    std::string Folder;
    bool InCodePage;
  };
  for (const TCase& C : {TCase{"Prüfung Äß", true}, TCase{"Ωmega", false}}) {
    for (const kiv::TKivBuild* B : {&Ansi, &Unicode}) {
      for (const uint8_t Mode : {0, 1}) {
        SCOPED_TRACE(C.Folder + " " + std::string(B->Deliverable) + " mode " + std::to_string(Mode));
        TBuildSession Session("ansi" + std::to_string(Mode), *B, Mode, {false});
        const std::filesystem::path Project = Session.Root() / C.Folder;
        std::filesystem::copy(kFixture, Project);
        const auto Run = Session.Run((Project / "Shapes.dpr").string(), "", kScript);
        ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
        const std::vector<std::string> View = MessageView(Run);
        const bool Analysed = C.InCodePage || !B->Ansi;
        EXPECT_EQ(Findings(View).empty(), !Analysed) << Joined(Run);
        if (Analysed) {
          EXPECT_TRUE(Contains(Run, "Reported issues for " + (Project / "Shapes.dpr").string())) << Joined(Run);
        }
      }
    }
  }
}

}  // namespace
