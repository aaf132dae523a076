// A host of either bitness runs an analysis in the runner of either
// bitness, and every road gives the same findings as the run in the IDE's
// own process: the runner's channel and the engine behave the same in x86
// and x86-64. Each session holds only the runner the road must start, so a
// wrong choice of runner ends in "Unable to run", not in a pass.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "plugin/BuildsSession.h"

namespace {

using kivtest::Findings;
using kivtest::Joined;
using kivtest::MessageView;
using kivtest::TBuildSession;

TEST(BuildsCrossBitness, EveryHostAndRunnerPairGivesTheInProcessFindings) {
  utsname Info{};
  if (uname(&Info) != 0 || std::string_view(Info.machine) != "x86_64") {
    GTEST_SKIP() << "the x86-64 runner needs an x86-64 system";
  }
  const kiv::TKivBuild& Host64 = *kiv::FindBuild("Kiv13_x64");
  const kiv::TKivBuild& Host32 = *kiv::FindBuild("Kiv11");
  for (const kiv::TKivBuild* B : {&Host64, &Host32}) {
    if (const std::string Missing = kivtest::MissingForBuild(*B); !Missing.empty()) {
      GTEST_SKIP() << Missing << " is not built: build both the release and the x86 presets";
    }
  }
  const std::string Project = std::string(KIV_FIXTURES) + "/plugin/Shapes/Shapes.dpr";
  const std::string Script = "action Analyze project\nwait\nmessages\nquit\n";
  struct TRoad {
    const kiv::TKivBuild* Host;
    uint8_t Mode;      // 0 in process, 3 the x86 runner, 4 the x86-64 runner
    bool Runner64;     // the runner the session holds
  };
  const TRoad Roads[] = {{&Host64, 0, true},  {&Host64, 3, false}, {&Host64, 4, true},
                         {&Host32, 0, false}, {&Host32, 3, false}, {&Host32, 4, true}};
  std::vector<std::string> Reference;
  for (const TRoad& R : Roads) {
    SCOPED_TRACE(std::string(R.Host->Deliverable) + " running mode " + std::to_string(R.Mode));
    TBuildSession Session("cross" + std::to_string(R.Mode), *R.Host, R.Mode, {R.Runner64});
    const auto Run = Session.Run(Project, "Win64", Script);
    ASSERT_EQ(Run.ExitCode, 0) << Joined(Run);
    const std::vector<std::string> Found = Findings(MessageView(Run));
    ASSERT_FALSE(Found.empty()) << Joined(Run);
    if (Reference.empty()) Reference = Found;
    EXPECT_EQ(Found, Reference) << Joined(Run);
  }
}

}  // namespace
