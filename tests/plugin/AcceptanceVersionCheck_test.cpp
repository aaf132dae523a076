// The new-version check of a plug-in started in the headless IDE, against a
// local version page: a newer version is told once, at the first analysis
// command, and stored as told; the same version, a page without a version
// and a server that never answers tell nothing and hold nothing up.
#include <gtest/gtest.h>

#include "foundation/FileVersion.h"
#include "plugin/AcceptanceSession.h"
#include "support/LocalHttpServer.h"

namespace {

using kivtest::Joined;
using kivtest::LinesStartingWith;
using kivtest::TIdeSession;

TEST(AcceptanceVersionCheck, ANewerVersionIsToldOnceAtTheNextAnalysisCommand) {
  KIV_REQUIRE_DELIVERABLES();
  struct TCase {
    std::string Tag;
    kivtest::TLocalHttpServer::TReply Reply;
    std::string AlreadyTold;
    bool Told;
  };
  const TCase Cases[] = {
      {"newer", {200, "99.0.0.0"}, "", true},
      {"told", {200, "99.0.0.0"}, "99.0.0.0", false},
      {"same", {200, kiv::GetModuleVersion()}, "", false},
      {"malformed", {200, "<html><body>soon</body></html>"}, "", false},
      {"notfound", {404, "99.0.0.0"}, "", false},
      {"silent", {200, "", true}, "", false},
  };
  for (const TCase& Case : Cases) {
    kivtest::TLocalHttpServer Server(Case.Reply);
    TIdeSession Session("version_" + Case.Tag, {.VersionUrl = Server.Url()});
    Session.StoreOptions([&](kiv::TKivOptions& O) {
      O.InformNewVersions = true;
      O.LastInformedVersion = Case.AlreadyTold;
    });
    const auto Run = Session.Run("project " + kivtest::FixtureProject("Shapes") + " Debug Win64\n" +
                                 "sleep 1000\naction Analyze project\nwait\naction Analyze project\nwait\nquit\n");
    EXPECT_EQ(Run.ExitCode, 0) << Case.Tag << "\n" << Joined(Run);
    const auto Boxes = LinesStartingWith(Run, "messagebox \"Information\" information ok: There is a newer version ");
    EXPECT_EQ(Boxes.size(), Case.Told ? 1u : 0u) << Case.Tag << "\n" << Joined(Run);
    EXPECT_EQ(Session.StoredOptions().LastInformedVersion, Case.Told ? "99.0.0.0" : Case.AlreadyTold) << Case.Tag;
  }
}

}  // namespace
