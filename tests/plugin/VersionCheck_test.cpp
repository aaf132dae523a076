// The new-version check against a local HTTP server: what the GET gives for
// each kind of answer, the time-out, the refusal of plain HTTP to another
// host, the stop of a request still waiting, and the background check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "plugin/SimpleThread.h"
#include "plugin/HttpClient.h"
#include "plugin/VersionCheck.h"
#include "support/LocalHttpServer.h"

namespace kiv {
namespace {

using kivtest::TLocalHttpServer;

// Requests that should fail at once are given a long time-out, so that a
// wrong wait would show as a hanging test rather than pass.
THttpRequestOptions LongWait() {
  THttpRequestOptions Options;
  Options.TimeoutMs = 60000;
  return Options;
}

// Requests that only a stop may end: a stop that does not work hangs the test.
THttpRequestOptions EndlessWait() {
  THttpRequestOptions Options;
  Options.TimeoutMs = std::numeric_limits<int32_t>::max();
  return Options;
}

TEST(VersionCheck, OnlyA200AnswerWithAVersionNewerThanOursIsFound) {
  const std::string Page = "<html><head><title>Lintwright, newest version</title>"
                           "<meta name=\"description\" content=\"the newest version\"></head>"
                           "<body>\r\n9.22.0.0\r\n</body></html>";
  const struct {
    TLocalHttpServer::TReply Reply;
    const char* Found;
  } Cases[] = {
      {{200, "9.22.0.0"}, "9.22.0.0"},
      {{200, " 9.21.3.1\n"}, "9.21.3.1"},
      {{200, Page}, "9.22.0.0"},
      {{200, "9.21.3.0"}, ""},
      {{200, "9.3.0.0"}, ""},
      {{200, "9.22.0.0.0"}, ""},
      {{200, "Hello"}, ""},
      {{200, ""}, ""},
      {{404, "9.22.0.0"}, ""},
      {{500, "9.22.0.0"}, ""},
      {{301, "9.22.0.0"}, ""},
      {{200, "9.22.0.0" + std::string(kMaxHttpBodyBytes, ' ')}, ""},
      {{200, "9.22.0.0" + std::string(kMaxHttpBodyBytes, ' '), false, false}, ""},
  };
  for (const auto& Case : Cases) {
    TLocalHttpServer Server(Case.Reply);
    EXPECT_EQ(GetNewerVersion(Server.Url(), false, "9.21.3.0", LongWait()), Case.Found)
        << Case.Reply.Status << " " << Case.Reply.Body.substr(0, 40);
    EXPECT_EQ(Server.Requests(), 1);
  }
}

TEST(VersionCheck, GetGivesTheBodyOfA200AnswerAndNothingElse) {
  std::string Text = "old";
  {
    TLocalHttpServer Server({200, "line 1\r\nline 2\n"});
    EXPECT_TRUE(HttpGetText(Server.Url(), Text, LongWait()));
    EXPECT_EQ(Text, "line 1\r\nline 2\n");
  }
  {
    TLocalHttpServer Server({200, "", false, false});
    EXPECT_TRUE(HttpGetText(Server.Url(), Text, LongWait()));
    EXPECT_EQ(Text, "");
  }
  {
    TLocalHttpServer Server({403, "forbidden"});
    Text = "old";
    EXPECT_FALSE(HttpGetText(Server.Url(), Text, LongWait()));
    EXPECT_EQ(Text, "");
  }
}

TEST(VersionCheck, FailureRaisesOnlyWhenAskedAndNamesTheUrl) {
  TLocalHttpServer Server({200, "no version here"});
  std::string VersionText = "old";
  EXPECT_FALSE(IsNewerVersionAvailable(Server.Url(), {1, 0, 0, 0}, false, VersionText, LongWait()));
  EXPECT_EQ(VersionText, "");
  try {
    IsNewerVersionAvailable(Server.Url(), {1, 0, 0, 0}, true, VersionText, LongWait());
    FAIL() << "no exception";
  } catch (const EVersionInfoError& Error) {
    EXPECT_EQ(std::string(Error.what()), "Could not get version info from " + Server.Url());
  }
  // A web version that is not newer still reads as the web's text.
  TLocalHttpServer Same({200, "1.0.0.0"});
  EXPECT_FALSE(IsNewerVersionAvailable(Same.Url(), {1, 0, 0, 0}, true, VersionText, LongWait()));
  EXPECT_EQ(VersionText, "1.0.0.0");
}

TEST(VersionCheck, ServerThatNeverAnswersEndsInTheTimeOut) {
  TLocalHttpServer Server({200, "9.22.0.0", true});
  THttpRequestOptions Options;
  Options.TimeoutMs = 200;
  std::string Text = "old";
  EXPECT_FALSE(HttpGetText(Server.Url(), Text, Options));
  EXPECT_EQ(Text, "");
  EXPECT_EQ(Server.Requests(), 1);
  EXPECT_EQ(GetNewerVersion(Server.Url(), false, "1.0.0.0", Options), "");
}

TEST(VersionCheck, PlainHttpToAnotherHostIsRefusedWithoutConnecting) {
  // 0.0.0.0 reaches the local server if anything is sent at all.
  TLocalHttpServer Server({200, "9.22.0.0"});
  std::string Text;
  EXPECT_FALSE(HttpGetText("http://0.0.0.0:" + std::to_string(Server.Port()) + "/KivV2.htm", Text, LongWait()));
  EXPECT_FALSE(HttpGetText("ftp://127.0.0.1:" + std::to_string(Server.Port()) + "/KivV2.htm", Text, LongWait()));
  // The plain server cannot speak TLS: an https URL to it fails.
  EXPECT_FALSE(HttpGetText("https://127.0.0.1:" + std::to_string(Server.Port()) + "/KivV2.htm", Text, LongWait()));
  EXPECT_EQ(Server.Requests(), 0);
}

TEST(VersionCheck, StopAbandonsARequestStillWaiting) {
  TLocalHttpServer Server({200, "9.22.0.0", true});
  std::stop_source Stop;
  THttpRequestOptions Options = EndlessWait();
  Options.Stop = Stop.get_token();
  auto Result = std::async(std::launch::async, [&] {
    std::string Text;
    return HttpGetText(Server.Url(), Text, Options);
  });
  Server.WaitForRequest();
  Stop.request_stop();
  EXPECT_FALSE(Result.get());
  // Asked to stop before it begins, a request sends nothing.
  TLocalHttpServer Quiet({200, "9.22.0.0"});
  std::string Text;
  EXPECT_FALSE(HttpGetText(Quiet.Url(), Text, Options));
  EXPECT_EQ(Quiet.Requests(), 0);
}

TEST(VersionCheck, BackgroundCheckHandsANewerVersionOverOnce) {
  TLocalHttpServer Server({200, "9.22.0.0"});
  std::promise<std::pair<std::string, std::thread::id>> Called;
  TVersionCheckSettings Settings;
  Settings.Url = Server.Url();
  Settings.OwnVersion = "9.21.3.0";
  Settings.Http = LongWait();
  TNewerVersionCheck Check(Settings, [&](const std::string& Version) {
    Called.set_value({Version, std::this_thread::get_id()});
  });
  const auto [Version, Thread] = Called.get_future().get();
  EXPECT_EQ(Version, "9.22.0.0");
  EXPECT_NE(Thread, std::this_thread::get_id());
  Check.Stop();
  EXPECT_TRUE(Check.Finished());
}

TEST(VersionCheck, BackgroundCheckWithNothingNewerCallsNothing) {
  for (const TLocalHttpServer::TReply& Reply :
       {TLocalHttpServer::TReply{200, "9.21.3.0"}, TLocalHttpServer::TReply{404, "9.22.0.0"}}) {
    TLocalHttpServer Server(Reply);
    TVersionCheckSettings Settings;
    Settings.Url = Server.Url();
    Settings.OwnVersion = "9.21.3.0";
    Settings.Http = LongWait();
    std::atomic<int> Calls{0};
    TNewerVersionCheck Check(Settings, [&](const std::string&) { ++Calls; });
    while (!Check.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Server.Requests(), 1);
    EXPECT_EQ(Calls, 0);
  }
}

TEST(VersionCheck, CheckDestroyedWhileTheServerIsSilentEndsAtOnce) {
  TLocalHttpServer Server({200, "9.22.0.0", true});
  std::atomic<int> Calls{0};
  {
    TVersionCheckSettings Settings;
    Settings.Url = Server.Url();
    Settings.OwnVersion = "1.0.0.0";
    Settings.Http = EndlessWait();
    TNewerVersionCheck Check(Settings, [&](const std::string&) { ++Calls; });
    Server.WaitForRequest();
    EXPECT_FALSE(Check.Finished());
  }
  EXPECT_EQ(Calls, 0);
}

TEST(VersionCheck, ThreadRunsItsMethodOnceAndSurvivesItsException) {
  std::atomic<int> Runs{0};
  auto Thread = RunInThread([&](std::stop_token) {
    ++Runs;
    throw std::runtime_error("lost");
  });
  Thread->WaitFor();
  EXPECT_TRUE(Thread->Finished());
  EXPECT_EQ(Runs, 1);
  // Destroying the thread raises the stop flag its method waits for.
  std::atomic<bool> SawStop{false};
  Thread = RunInThread([&](std::stop_token Stop) {
    while (!Stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SawStop = true;
  });
  Thread.reset();
  EXPECT_TRUE(SawStop);
}

}  // namespace
}  // namespace kiv
