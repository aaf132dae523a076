/*
 * Checks the table of plug-in builds, kKivBuilds, and the routines that read it, mostly by
 * comparing rows of literal cases with what the lookups return. Tests about one build reach its
 * entry by deliverable name through Build; others walk the whole table and hold it against the
 * compiler-target catalogue. Later tests cover the build this program is linked as and the
 * file-name helpers. The last one forks, because it has to change a setting of the whole process.
 */
#include "plugin/IdeVersion.h"

#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

#include "foundation/TextRoutines.h"
#include "foundation/CompilerTargets.h"

namespace kiv {
namespace {

// Throws on an unknown name, so a mistyped case fails its own test with the name in the message
// instead of dereferencing null. The reference is to the entry in kKivBuilds, so it needs no
// owner.
const TKivBuild& Build(std::string_view Name) {
  const TKivBuild* B = FindBuild(Name);
  if (B == nullptr) throw std::runtime_error("no build " + std::string(Name));
  return *B;
}

struct TPlatformCase {
  const char* Build;
  const char* Platform;
  // nullopt means that the build must not know the platform.
  std::optional<int> Code;
};

// Case is ignored but the whole name must match: "win64" gives 119 like "Win64", while "Win64 "
// with a trailing blank and "Win" give nothing. The same name has another code in each build, as
// "iOSDevice" shows with 27, 38 and 44.
TEST(IdeVersion, PlatformNamesMapToTheBuildsCodes) {
  const TPlatformCase Cases[] = {
      {"Kiv13_x64", "Win64", 119},       {"Kiv13_x64", "win64", 119},        {"Kiv13_x64", "WIN64ARM", 127},
      {"Kiv13_x64", "Win64ARM", 127},    {"Kiv13_x64", "OSX32", std::nullopt}, {"Kiv13_x64", "Win32", 118},
      {"Kiv11", "OSXARM64", 106},        {"Kiv11", "Linux64", 104},          {"Kiv11", "Win64ARM", std::nullopt},
      {"Kiv12_x64", "osxarm64", 117},    {"Kiv12_x64", "iOSDevice32", 110},  {"Kiv103", "Android64", 83},
      {"Kiv102", "Linux64", 75},         {"Kiv102", "Android64", std::nullopt},
      // The iOS device platform changed its name after XE7.
      {"KivXE4", "iOSDevice", 27},       {"KivXE6", "iOSDevice", 38},        {"KivXE7", "iOSDevice", 44},
      {"KivXE7", "iOSDevice32", std::nullopt}, {"Kiv102", "iOSDevice", std::nullopt},
      {"Kiv102", "iOSDevice64", 72},     {"KivXE2", "OSX32", 20},            {"KivXE3", "Win64", 22},
      {"KivXE3", "iOSSimulator", std::nullopt},
      // Names the IDE never gives, and builds without a platform table.
      {"Kiv13_x64", "", std::nullopt},   {"Kiv13_x64", "Win64 ", std::nullopt}, {"Kiv13_x64", "Win", std::nullopt},
      {"KivXE", "Win32", std::nullopt},  {"Kiv2007", "Win32", std::nullopt},
  };
  for (const TPlatformCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Build) + " " + C.Platform);
    const std::optional<TCompilerTarget> Code = Build(C.Build).PlatformTargetCode(C.Platform);
    // Widened to int by hand so that both sides have one type and a missing code stays nullopt
    // instead of becoming a number.
    EXPECT_EQ(Code ? std::optional<int>(*Code) : std::nullopt, C.Code);
  }
}

TEST(IdeVersion, ARunsTargetIsTheFixedCodeOrThePlatformsCode) {
  const std::pair<const char*, int> Fixed[] = {{"Kiv2007", 13}, {"Kiv2009", 15}, {"Kiv2010", 16}, {"KivXE", 17}};
  for (const auto& [Name, Code] : Fixed) {
    SCOPED_TRACE(Name);
    // The platform the project names does not matter, known or not.
    EXPECT_EQ(Build(Name).RunTarget("Win64"), std::optional<TCompilerTarget>(Code));
    EXPECT_EQ(Build(Name).RunTarget("Nowhere"), std::optional<TCompilerTarget>(Code));
  }
  // A build without a fixed code takes the platform's, and an unknown platform yields nothing;
  // there is no fallback to another target.
  EXPECT_EQ(Build("KivXE2").RunTarget("Win64"), std::optional<TCompilerTarget>(19));
  EXPECT_EQ(Build("KivXE2").RunTarget("Android"), std::nullopt);
}

// Every code of a build is a target of that build's IDE in the engine's
// catalogue, on the platform the table names; a code copied into the wrong
// row or column shows here.
TEST(IdeVersion, TheTablesAgreeWithTheCompilerTargetCatalogue) {
  // Declared outside the loop over the builds, so a code has to be unique across the whole table,
  // not just within one build.
  std::set<int> Seen;
  for (const TKivBuild& B : kKivBuilds) {
    SCOPED_TRACE(std::string(B.Deliverable));
    // Comparing two bools for inequality demands exactly one of them: a build has either a fixed
    // target or a platform table, never both and never neither.
    EXPECT_NE(B.HasFixedTarget(), !B.Platforms.empty());
    if (B.FixedTarget) {
      EXPECT_EQ(IdeRegistryKey(*B.FixedTarget), B.RegistryKey);
      EXPECT_EQ(CompilerTargetPlatformName(*B.FixedTarget), "Win32");
    }
    for (const TKivPlatform& P : B.Platforms) {
      SCOPED_TRACE(std::string(P.Name));
      EXPECT_LT(P.Target, kCompilerTargetCount);
      EXPECT_TRUE(Seen.insert(P.Target).second) << "code used twice";
      EXPECT_EQ(IdeRegistryKey(P.Target), B.RegistryKey);
      // The $(PLATFORM) macro names the 32-bit iOS device "iOSDevice" and
      // the later simulators "iOSSimulator64", where the IDE has one name.
      const std::string Expected = P.Name == "iOSDevice32" ? "iOSDevice" : std::string(P.Name);
      const std::string_view Macro = CompilerTargetPlatformName(P.Target);
      // "iOSDevice32" is looked for as "iOSDevice", and "iOSSimulator" also passes as
      // "iOSSimulator64"; the names must otherwise be equal, case included.
      EXPECT_TRUE(Macro == Expected || Macro == Expected + "64") << Macro;
    }
  }
}

TEST(IdeVersion, BuildsAreFoundByDeliverableAndPackage) {
  std::set<std::string_view> Names;
  for (const TKivBuild& B : kKivBuilds) {
    // Addresses are compared, so the lookup must return the table's own entry, and B must stay a
    // reference: a copy would never match. Two entries sharing a key would fail too, since the
    // lookup can return only one of them.
    EXPECT_EQ(FindBuild(B.Deliverable), &B);
    EXPECT_EQ(FindBuildByPackage(B.PackageVersion), &B);
    Names.insert(B.Deliverable);
    // Only the two builds with "_x64" in their names are 64-bit libraries.
    EXPECT_EQ(B.Is64Bit, B.Deliverable.ends_with("_x64")) << B.Deliverable;
  }
  EXPECT_EQ(Names.size(), kKivBuilds.size());
  // Unlike platform names, deliverable names are matched with their case, and a mere beginning
  // such as "Kiv13" finds nothing.
  EXPECT_EQ(FindBuild("kiv13_x64"), nullptr);
  EXPECT_EQ(FindBuild("Kiv13"), nullptr);
  EXPECT_EQ(FindBuildByPackage(130), nullptr);
  EXPECT_EQ(FindBuildByPackage(0), nullptr);
}

TEST(IdeVersion, OnlyTheOldestBuildsDifferInClientTextsAndServices) {
  for (const TKivBuild& B : kKivBuilds) {
    SCOPED_TRACE(std::string(B.Deliverable));
    EXPECT_EQ(B.Ansi, B.Deliverable == "Kiv2007");
    EXPECT_EQ(B.OldServiceIds, B.Deliverable == "Kiv2007" || B.Deliverable == "Kiv2009");
    EXPECT_EQ(B.IndyHttp, B.PackageVersion <= 210);
  }
}

TEST(IdeVersion, OnlyTheAnsiIdeLosesWhatItsCodePageCannotHold) {
  const std::string Text = "C:\\Prüfung €\\Ωmega 日本.dpr";
  EXPECT_EQ(Build("Kiv2007").IdeText(Text), "C:\\Prüfung €\\?mega ??.dpr");
  EXPECT_EQ(Build("Kiv2009").IdeText(Text), Text);
  EXPECT_EQ(Build("Kiv13_x64").IdeText(Text), Text);
}

// The unit tests are linked as the Delphi 13 build.
TEST(IdeVersion, TheTestProgramIsTheDelphi13Build) {
  EXPECT_EQ(&ThisBuild(), FindBuild("Kiv13_x64"));
  EXPECT_EQ(IdeVersionName(), "Delphi 13");
  EXPECT_EQ(IdeShortName(), "13");
  // The free function answers from this build's own table, hence 127 for the ARM name as in the
  // Kiv13_x64 rows above.
  EXPECT_EQ(PlatformTargetCode("win64arm"), std::optional<TCompilerTarget>(127));
  EXPECT_EQ(PlatformTargetCode("OSX32"), std::nullopt);
}

TEST(IdeVersion, DelphiSourceFilesAreKnownByTheirExtension) {
  // Only the end of the last path part counts: "dir.pas\\Unit1" has its dot in the folder, and
  // "C:pas" has no dot at all. A bare ".pas" is accepted.
  const std::pair<const char*, bool> Cases[] = {
      {"C:\\src\\Unit1.pas", true}, {"Project1.dpr", true},     {"Pkg.dpk", true},      {"UNIT1.PAS", true},
      {"/home/me/My.Unit.Pas", true}, {"Unit1.dfm", false},     {"defs.inc", false},    {"Project1.dproj", false},
      {"Unit1", false},             {"", false},                {".pas", true},         {"dir.pas\\Unit1", false},
      {"Unit1.pas.bak", false},     {"Unit1.pass", false},      {"C:pas", false},
  };
  for (const auto& [Name, Expected] : Cases) EXPECT_EQ(IsDelphiSourceFile(Name), Expected) << Name;
}

TEST(IdeVersion, FileNameWithoutExtDropsFolderAndLastExtension) {
  // Slash, backslash and the drive's colon all end the folder part. Only then is the last dot
  // sought, so "C:\\dir.d\\Project1" keeps its whole name, and "C:\\dir\\.dproj" leaves nothing.
  const std::pair<const char*, const char*> Cases[] = {
      {"C:\\Projects\\My.App.dproj", "My.App"},
      {"/home/me/projects/My.App.dproj", "My.App"},
      {"Project1.dpr", "Project1"},
      {"Project1", "Project1"},
      {"C:\\dir.d\\Project1", "Project1"},
      {"C:\\dir\\.dproj", ""},
      {"C:Project1.dpr", "Project1"},
      {"C:\\dir\\", ""},
      {"", ""},
      {"Name.", "Name"},
  };
  for (const auto& [Name, Expected] : Cases) EXPECT_EQ(FileNameWithoutExt(Name), Expected) << Name;
}

// The 64-bit test reads the machine the system runs on, not this process's
// bitness; a process under the 32-bit personality sees a 32-bit machine.
TEST(IdeVersion, IsWindows64FollowsTheSystemsMachine) {
  utsname Info{};
  ASSERT_EQ(uname(&Info), 0);
  const bool OnX64 = std::string_view(Info.machine) == "x86_64";
  EXPECT_EQ(IsWindows64(), OnX64);
  // Placed after the comparison, so that the answer for the real machine is still checked wherever
  // the rest is skipped.
  if (!OnX64) GTEST_SKIP() << "the 32-bit personality is tested on an x86-64 machine";
  // The personality belongs to the process and would stay changed for later tests, so only a child
  // takes it on.
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The argument 0xffffffff asks for the current personality without changing it. The flag bits
    // outside PER_MASK are then kept and only the persona is replaced.
    const int Current = personality(0xffffffff);
    if (Current == -1 || personality(static_cast<unsigned long>((Current & ~PER_MASK) | PER_LINUX32)) == -1) _exit(2);
    // The exit code carries the result: 0 when a 32-bit machine is seen, 1 when not, 2 when the
    // personality could not be set. _exit skips the exit handlers and stream buffers inherited
    // from the parent.
    _exit(IsWindows64() ? 1 : 0);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  // The exit status means something only if the child ended by itself; one killed by a signal
  // stops the test here.
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
}  // namespace kiv
