// Version texts: parsing, comparison, what a version page yields, what the
// main thread does with a found version, which URLs may be fetched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/FileVersion.h"
#include "plugin/HttpClient.h"
#include "plugin/VersionCheck.h"

namespace kiv {
namespace {

// A piece that is no whole number counts as 0 and leaves its neighbours alone, so "a.2.b.4" keeps
// its 2 and 4. In "1.2.3.4.5" the last piece is "4.5", which is no whole number either, hence the
// final 0. ExtractVersionText is stricter and refuses such texts.
TEST(VersionText, ParseTakesFourDotSeparatedPiecesAndZeroForTheRest) {
  const struct {
    const char* Text;
    TVersionNumbers Expected;
  } Cases[] = {
      {"9.21.3.0", {9, 21, 3, 0}},
      {"10", {10, 0, 0, 0}},
      {"9.22", {9, 22, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"1.2.3.4.5", {1, 2, 3, 0}},  // the fourth piece is all after the third dot
      {"a.2.b.4", {0, 2, 0, 4}},
      {"1..3.4", {1, 0, 3, 4}},
      {"99999999999.1.1.1", {0, 1, 1, 1}},  // beyond a whole number
  };
  for (const auto& Case : Cases) EXPECT_EQ(ParseVersionText(Case.Text), Case.Expected) << Case.Text;
}

TEST(VersionText, NewerComparesPieceByPieceFromTheFirst) {
  const struct {
    const char* Own;
    const char* Web;
    bool Newer;
  } Cases[] = {
      {"9.21.3.0", "9.21.3.1", true},
      {"9.21.3.0", "9.21.3.0", false},
      {"9.21.3.0", "10.0.0.0", true},
      {"9.21.3.0", "9.3.0.0", false},  // 3 < 21, not a text comparison
      {"9.21.3.0", "9.21.2.99", false},
      {"9.21.3.0", "9.100.0.0", true},
  };
  // The web version is the first argument, the reverse of the table's columns; exchanged, each
  // unequal pair would give the opposite answer.
  for (const auto& Case : Cases)
    EXPECT_EQ(IsNewerVersion(ParseVersionText(Case.Web), ParseVersionText(Case.Own)), Case.Newer)
        << Case.Own << " against " << Case.Web;
}

// Below 100 characters the trimmed page must itself be the version; above 100 the text between a
// lower-case opening body tag and a later closing one is taken. Either way the result has to be
// four dot-separated numbers and nothing else. A number of nine digits passes, one of ten does
// not.
TEST(VersionText, PageYieldsATrimmedVersionOrNothing) {
  // Long enough to lift a page above the 100 characters from which the body is searched. Without
  // it the rows with a body would already fail as short pages and show nothing about the search.
  const std::string Filler(120, 'x');
  // With the 20 characters of its body element this page has 80 characters but 140 bytes. Counting
  // bytes would start the search and wrongly yield 1.2.3.4.
  std::string SixtyE;
  for (int I = 0; I < 60; ++I) SixtyE += "\xC3\xA9";  // 60 characters, 120 bytes
  const struct {
    std::string Page;
    std::optional<std::string> Expected;
  } Cases[] = {
      {"9.22.0.0", "9.22.0.0"},
      {"  9.22.0.0\r\n", "9.22.0.0"},
      {"<html><head><title>" + Filler + "</title></head><body>\n9.22.1.5\n</body></html>", "9.22.1.5"},
      // A short page is taken whole: no body is looked for.
      {"<html><body>9.22.0.0</body></html>", std::nullopt},
      // Exactly 100 characters: too long to be the version, too short to be searched.
      {"9.22.0.0" + std::string(92, ' '), std::nullopt},
      {"9.22.0.0" + std::string(91, ' '), "9.22.0.0"},
      // Characters, not bytes, decide whether the body is looked for.
      {SixtyE + "<body>1.2.3.4</body>", std::nullopt},
      {"<html>" + Filler + "</html>", std::nullopt},
      {"<html>" + Filler + "<BODY>9.22.0.0</BODY></html>", std::nullopt},
      {"<html>" + Filler + "</body><body>9.22.0.0</html>", std::nullopt},
      {"<body>" + std::string(100, '1') + "</body>", std::nullopt},
      {"<body></body>" + Filler, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"9.22.0", std::nullopt},
      {"9.22.0.0.1", std::nullopt},
      {"v9.22.0.0", std::nullopt},
      {"9.22.x.0", std::nullopt},
      {"9.22..0", std::nullopt},
      {"9.22.0.0.", std::nullopt},
      {"9. 22.0.0", std::nullopt},
      {"-9.22.0.0", std::nullopt},
      {"1234567890.0.0.0", std::nullopt},
      {"123456789.0.0.0", "123456789.0.0.0"},
      {"Not found", std::nullopt},
  };
  for (const auto& Case : Cases) EXPECT_EQ(ExtractVersionText(Case.Page), Case.Expected) << Case.Page;
}

TEST(VersionText, FoundVersionIsToldAndStoredOnceIgnoringCase) {
  const struct {
    const char* Found;
    const char* LastInformed;
    // Empty when nothing is to be told; the expected store flag is derived from it as well.
    const char* Tell;
  } Cases[] = {
      {"", "", ""},
      {"", "9.22.0.0", ""},
      {"9.22.0.0", "", "9.22.0.0"},
      {"9.22.0.0", "9.22.0.0", ""},
      {"9.22.0.0", "9.21.0.0", "9.22.0.0"},
      {"9.22.0.0b", "9.22.0.0B", ""},
  };
  for (const auto& Case : Cases) {
    const TNewerVersionOutcome Outcome = DecideNewerVersion(Case.Found, Case.LastInformed);
    EXPECT_EQ(Outcome.NewerVersion, Case.Tell) << Case.Found << " / " << Case.LastInformed;
    // Telling and storing go together: a first character other than the terminator means a version
    // is told, and then the stored one must change too.
    EXPECT_EQ(Outcome.ChangesLastInformed, *Case.Tell != '\0') << Case.Found << " / " << Case.LastInformed;
  }
}

TEST(VersionText, MessageNamesBothVersionsOnTwoLines) {
  EXPECT_EQ(NewerVersionMessage("9.22.0.0", "9.21.3.0"),
            "There is a newer version 9.22.0.0 available at our web site.\r\nYour current version is 9.21.3.0");
}

TEST(VersionText, InformationBoxTellsANewerVersionAndNothingForNone) {
  // Without an IDE in the process the box is written to stderr.
  testing::internal::CaptureStderr();
  // Empty text means that no newer version was found. The captured output is compared as a whole
  // below, so anything written here would fail the test.
  ShowNewerVersionMessage("");
  ShowNewerVersionMessage("9.22.0.0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Information: " + NewerVersionMessage("9.22.0.0", GetModuleVersion()) + "\n");
}

TEST(VersionText, PageUrlComesFromTheEnvironmentWhenSet) {
  const char* Saved = std::getenv("KIV_VERSION_URL");
  // Copied into a string of its own, because the pointer from getenv may become invalid once the
  // variable is changed below.
  const std::optional<std::string> Restore = Saved ? std::optional<std::string>(Saved) : std::nullopt;
  ::unsetenv("KIV_VERSION_URL");
  EXPECT_EQ(VersionPageUrl(), "https://www.quibrex.com/KivV2.htm");
  ::setenv("KIV_VERSION_URL", "", 1);
  // A variable that is set but empty counts as not set.
  EXPECT_EQ(VersionPageUrl(), "https://www.quibrex.com/KivV2.htm");
  ::setenv("KIV_VERSION_URL", "http://127.0.0.1:8123/v.htm", 1);
  EXPECT_EQ(VersionPageUrl(), "http://127.0.0.1:8123/v.htm");
  // Default-made settings pick up the address too, so they have to be created while the variable
  // is set.
  EXPECT_EQ(TVersionCheckSettings().Url, "http://127.0.0.1:8123/v.htm");
  // The environment belongs to the whole process, so later tests would see a changed value. A
  // variable that did not exist is removed again, not left empty.
  if (Restore)
    ::setenv("KIV_VERSION_URL", Restore->c_str(), 1);
  else
    ::unsetenv("KIV_VERSION_URL");
}

TEST(VersionText, OnlyHttpsOrPlainHttpToALoopbackHostMayBeFetched) {
  const struct {
    const char* Url;
    bool Allowed;
  } Cases[] = {
      {"https://www.quibrex.com/KivV2.htm", true},
      {"HTTPS://www.quibrex.com/KivV2.htm", true},
      {"https://127.0.0.1/KivV2.htm", true},
      {"http://127.0.0.1:8080/KivV2.htm", true},
      {"http://localhost/KivV2.htm", true},
      {"http://[::1]:8080/KivV2.htm", true},
      {"http://www.quibrex.com/KivV2.htm", false},
      {"http://127.0.0.1.example.com/KivV2.htm", false},
      {"http://example.com#@127.0.0.1/", false},
      {"http://127.0.0.1@example.com/", false},
      {"ftp://127.0.0.1/KivV2.htm", false},
      {"file:///etc/passwd", false},
      {"www.quibrex.com/KivV2.htm", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& Case : Cases) EXPECT_EQ(IsAllowedHttpUrl(Case.Url), Case.Allowed) << Case.Url;
}

}  // namespace
}  // namespace kiv
