// The deliverables as a user gets them: every plug-in build, loaded from the
// folder the build leaves it in with its default options, analyses a
// project with the runner its default running mode asks for; and every
// build lets the IDE unload it cleanly, also after it has logged an
// exception.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugin/BuildsSession.h"

namespace {

using kivtest::Findings;
using kivtest::Joined;
using kivtest::MessageView;
using kivtest::TBuildSession;

bool Contains(const kivtest::TKivdevRun& Run, const std::string& Part) {
  for (const std::string& L : Run.Lines) {
    if (L.find(Part) != std::string::npos) return true;
  }
  return false;
}

void AnalyseInPlaceWithEveryBuildOf(bool Is64Bit) {
  const std::string Project = std::string(KIV_FIXTURES) + "/plugin/Shapes/Shapes.dpr";
  for (const kiv::TKivBuild& B : kiv::kKivBuilds) {
    if (B.Is64Bit != Is64Bit) continue;
    SCOPED_TRACE(std::string(B.Deliverable));
    if (const std::string Missing = kivtest::MissingForBuild(B); !Missing.empty()) GTEST_SKIP() << Missing << " is not built";
    // The other bitness's runner is needed where the default mode asks for it.
    if (const std::string Missing = kivtest::MissingFor(!Is64Bit, {kivtest::RunnerFile(!Is64Bit)}); !Missing.empty())
      GTEST_SKIP() << Missing << " is not built: build both the release and the x86 presets";
    TBuildSession Session(std::string("inplace") + std::string(B.Deliverable), B, TBuildSession::TInPlace{});
    const auto Run = Session.Run(Project, B.HasFixedTarget() ? "" : "Win32",
                                 "action Analyze project\nwait\nmessages\nquit\n");
    ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
    EXPECT_FALSE(Contains(Run, "Unable to run")) << Joined(Run);
    EXPECT_FALSE(Findings(MessageView(Run)).empty()) << Joined(Run);
  }
}

TEST(BuildsLayout, EachX64BuildAnalysesWhereTheBuildLeavesIt) { AnalyseInPlaceWithEveryBuildOf(true); }

TEST(BuildsLayout, EachX86BuildAnalysesWhereTheBuildLeavesIt) { AnalyseInPlaceWithEveryBuildOf(false); }

// An exception the plug-in writes to its exception log (here a finding line
// whose category is no number, from a scripted engine in the IDE's process)
// must not outlive the plug-in: the IDE unloads it for good, and quits
// without a fault.
void UnloadAfterALoggedException(const char* Deliverable) {
  const kiv::TKivBuild& B = *kiv::FindBuild(Deliverable);
  if (const std::string Missing = kivtest::MissingForBuild(B); !Missing.empty()) GTEST_SKIP() << Missing << " is not built";
  if (B.Is64Bit != (sizeof(void*) == 8)) GTEST_SKIP() << "the scripted engine is built for the other bitness";
  TBuildSession Session(std::string("unload") + Deliverable, B, 0, {});
  const std::filesystem::path Engine = Session.PluginDir() / kivtest::EngineFile(B.Is64Bit);
  std::filesystem::remove(Engine);
  std::filesystem::create_symlink(KIV_SCRIPTED_ENGINE, Engine);
  const std::filesystem::path Project = Session.Root() / "malformed.dpr";
  const auto Run = Session.Run(Project.string(), "Win32", "action Analyze project\nwait\nmessages\nquit\n");
  EXPECT_EQ(Run.ExitCode, 0) << Joined(Run);
  EXPECT_TRUE(Contains(Run, "Found 1 issues")) << Joined(Run);
  EXPECT_TRUE(Contains(Run, "unloaded ")) << Joined(Run);
  EXPECT_FALSE(Contains(Run, "stayed loaded")) << Joined(Run);
  // The exception did reach the log.
  bool Logged = false;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Session.Home()))
    Logged = Logged || Entry.path().filename().string().starts_with("KIV");
  EXPECT_TRUE(Logged) << Joined(Run);
}

TEST(BuildsLayout, TheX64PluginUnloadsCleanlyAfterALoggedException) { UnloadAfterALoggedException("Kiv13_x64"); }

TEST(BuildsLayout, TheX86PluginUnloadsCleanlyAfterALoggedException) { UnloadAfterALoggedException("Kiv11"); }

}  // namespace
