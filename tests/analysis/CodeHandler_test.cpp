// The code handler's own data: the well-known ids of a run, the IDE keys
// and root folder of each target, the rsvars.bat rules and the statistics
// line.
#include "analysis/CodeHandler.h"

#include <gtest/gtest.h>

#include "CodeHandlerFixture.h"
#include "foundation/TimeMeasurer.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace kiv {
namespace {

TEST(WellKnownIds, FreshTablesGiveTheAppendOrderAndTheParserFindsThem) {
  TCodeHandler Handler(nullptr, nullptr, false);
  const TWellKnownIds& Ids = Handler.WellKnownIds();
  for (int I = 0; I < wnCount; ++I) EXPECT_EQ(Ids.Names[I], I + 1) << WellKnownNameText(TWellKnownName(I));
  for (int I = 0; I < wvCount; ++I) EXPECT_EQ(Ids.Values[I], I + 1) << WellKnownValueText(TWellKnownValue(I));
  EXPECT_EQ(WellKnownNameText(wnTrue), "true");
  EXPECT_EQ(WellKnownNameText(wnTRadioButton), "tradiobutton");
  TAnalysisGlobals& G = Handler.Globals();
  // The parser interns lower-cased names with a lookup first.
  EXPECT_EQ(G.Names->Add("execute"), Ids[wnExecute]);
  EXPECT_EQ(G.Names->Add("tthread"), Ids[wnTThread]);
  // "=" is in both tables, with an id of each.
  EXPECT_EQ(G.Names->GetString(Ids[wnOpEqual]), "=");
  EXPECT_EQ(G.Values->GetString(Ids.Value(wvEqual)), "=");
  EXPECT_EQ(G.Values->Add("??"), Ids.Value(wvUnknown));
  // The model's own words share the ids of the same texts, and those not
  // among them are interned too.
  EXPECT_EQ(G.WellKnown.Sender, Ids[wnSender]);
  EXPECT_EQ(G.WellKnown.Result, Ids[wnResult]);
  EXPECT_EQ(G.WellKnown.TForm, Ids[wnTForm]);
  EXPECT_NE(G.WellKnown.TCheckBox, -1);
  EXPECT_EQ(G.Names->Add("tcheckbox"), G.WellKnown.TCheckBox);
  EXPECT_FALSE(Handler.IsModuleReported(-1));
}

TEST(IdeEnvironment, EachTargetHasItsOwnKeys) {
  const struct {
    int Target;
    const char* IdeKey;
    const char* LibraryKey;
  } Cases[] = {
      {0, "", ""},
      {1, "", ""},
      {3, "", "Software\\Borland\\Delphi\\3.0\\Library"},
      {6, "Software\\Borland\\Delphi\\6.0", "Software\\Borland\\Delphi\\6.0\\Library"},
      {10, "Software\\Borland\\BDS\\3.0", "Software\\Borland\\BDS\\3.0\\Library .NET"},
      {17, "Software\\Embarcadero\\BDS\\8.0", "Software\\Embarcadero\\BDS\\8.0\\Library"},
      {20, "Software\\Embarcadero\\BDS\\9.0", "Software\\Embarcadero\\BDS\\9.0\\Library\\OSX32"},
      {28, "Software\\Embarcadero\\BDS\\11.0", "Software\\Embarcadero\\BDS\\11.0\\Library\\iOSSimulator"},
      {40, "Software\\Embarcadero\\BDS\\14.0", "Software\\Embarcadero\\BDS\\14.0\\Library\\Android32"},
      {51, "Software\\Embarcadero\\BDS\\16.0", "Software\\Embarcadero\\BDS\\16.0\\Library\\iOSDevice64"},
      {75, "Software\\Embarcadero\\BDS\\19.0", "Software\\Embarcadero\\BDS\\19.0\\Library\\Linux64"},
      {85, "Software\\Embarcadero\\BDS\\20.0", "Software\\Embarcadero\\BDS\\20.0\\Library\\OSX64"},
      {106, "Software\\Embarcadero\\BDS\\22.0", "Software\\Embarcadero\\BDS\\22.0\\Library\\OSXARM64"},
      {107, "Software\\Embarcadero\\BDS\\23.0", "Software\\Embarcadero\\BDS\\23.0\\Library\\Win32"},
      {119, "Software\\Embarcadero\\BDS\\37.0", "Software\\Embarcadero\\BDS\\37.0\\Library\\Win64"},
      {120, "Software\\Embarcadero\\BDS\\37.0", "Software\\Embarcadero\\BDS\\37.0\\Library\\iOSDevice64"},
      {127, "Software\\Embarcadero\\BDS\\37.0", "Software\\Embarcadero\\BDS\\37.0\\Library\\WinARM64EC"},
      {119 | 128, "", "Software\\Embarcadero\\BDS\\37.0\\Library\\Win64"},
  };
  for (const auto& C : Cases) {
    const TCompilerTarget T = static_cast<TCompilerTarget>(C.Target);
    EXPECT_EQ(IdeKeyOfTarget(T), C.IdeKey) << C.Target;
    EXPECT_EQ(IdeLibraryKeyOfTarget(T), C.LibraryKey) << C.Target;
  }
  EXPECT_EQ(IdeSearchPathValueName(3), "SearchPath");
  EXPECT_EQ(IdeSearchPathValueName(4), "Search Path");
}

TEST(IdeEnvironment, RootFolderComesFromTheTargetsOwnKey) {
  std::string Error;
  const plat::TUserRegistry Registry = plat::TUserRegistry::Parse(
      "REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\n\"RootDir\"=\"C:\\\\Studio\\\\23.0\\\\\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\37.0]\n\"RootDir\"=\"C:\\\\Studio\\\\37.0\\\\\\\\\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\3.0]\n\"RootDir\"=\"C:\\\\D3\"\n",
      Error);
  ASSERT_EQ(Error, "");
  EXPECT_EQ(ReadIdeRootDir(Registry, 107), "C:\\Studio\\23.0");
  // One trailing "\" goes, no more.
  EXPECT_EQ(ReadIdeRootDir(Registry, 119), "C:\\Studio\\37.0\\");
  // Targets without an IDE key read no root, whatever the registry holds.
  EXPECT_EQ(ReadIdeRootDir(Registry, 3), "");
  EXPECT_EQ(ReadIdeRootDir(Registry, 96), "");
}

TEST(IdeEnvironment, RsVarsKeepsTheSetLines) {
  TStringList Lines;
  for (const char* L : {"@echo off", "@set LANGDIR=EN", "@set PATH=x", "@SET PATH=%PATH%;y", "  @SET  BDSLIB = C:\\lib  ",
                        "rem nothing", "", "@ECHO Set", "x @Set BDS=C:\\IDE"})
    Lines.Add(L);
  ParseRsVarsLines(Lines);
  ASSERT_EQ(Lines.GetCount(), 4);
  EXPECT_EQ(Lines.Get(0), "LANGDIR=EN");
  // Only "@SET PATH=" in capitals is left out.
  EXPECT_EQ(Lines.Get(1), "PATH=x");
  EXPECT_EQ(Lines.Get(2), "BDSLIB = C:\\lib");
  EXPECT_EQ(Lines.Get(3), "BDS=C:\\IDE");

  kivtest::TProjectDir Dir;
  Dir.Write("ide/bin/rsvars.bat", "@SET BDS=C:\\IDE\r\n@SET BDSLIB=C:\\IDE\\lib\r\n");
  plat::TPathResolver Resolver;
  TStringList Env;
  Env.Add("stale");
  ReadRsVars(plat::FromNativePath(Dir.Path("IDE")), Env, Resolver);
  ASSERT_EQ(Env.GetCount(), 2);
  EXPECT_EQ(Env.Get(1), "BDSLIB=C:\\IDE\\lib");
  // No root folder: no rsvars.bat is looked for anywhere.
  ReadRsVars("", Env, Resolver);
  EXPECT_EQ(Env.GetCount(), 0);
  ReadRsVars(plat::FromNativePath(Dir.Path("none")), Env, Resolver);
  EXPECT_EQ(Env.GetCount(), 0);
}

TEST(StatisticsLine, RateOnlyWhenTimed) {
  std::string Seconds, Rate;
  EXPECT_EQ(FormatStatisticsLine(1500, "0.50\xC2\xB0" "3000", Seconds, Rate),
            "Parsed 1500 lines in 0.50 seconds (3000 lines/sec)");
  EXPECT_EQ(Seconds, "0.50");
  EXPECT_EQ(Rate, "3000");
  // Under a millisecond there is no timer text: no rate, no division.
  EXPECT_EQ(FormatElapsedText(0, 1500), "");
  EXPECT_EQ(FormatStatisticsLine(1, "", Seconds, Rate), "Parsed 1 lines in  seconds");
  EXPECT_EQ(Rate, "");
  EXPECT_EQ(FormatElapsedText(500, 1500), "0.50\xC2\xB0" "3000");
}

}  // namespace
}  // namespace kiv
