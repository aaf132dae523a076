// The exception log: time stamps, the per-thread context text, the log's
// lines, and names that never overwrite an earlier log.
#include "foundation/ExceptionLog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/DateTime.h"
#include "foundation/ThreadContext.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

kiv::TDateTime At(int Y, unsigned Mo, unsigned D, int H, int Mi, int S, int Ms = 0) {
  return local_days{year{Y} / month{Mo} / day{D}} + hours{H} + minutes{Mi} + seconds{S} + milliseconds{Ms};
}

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(ExceptionLog, TimeStamps) {
  EXPECT_EQ(kiv::FormatTimeStamp(At(2024, 3, 5, 9, 7, 3)), "20240305_090703");
  EXPECT_EQ(kiv::FormatTimeStamp(At(2024, 1, 31, 23, 59, 59, 999)), "20240131_235959");
  EXPECT_EQ(kiv::FormatTimeStamp(At(1999, 12, 31, 0, 0, 0)), "19991231_000000");
  EXPECT_TRUE(std::regex_match(kiv::FormatTimeStamp(kiv::LocalNow()), std::regex("20[0-9]{6}_[0-2][0-9][0-5][0-9][0-5][0-9]")));
}

TEST(ExceptionLog, ContextTextIsPerThreadAndBounded) {
  EXPECT_EQ(kiv::GetThreadContextText(), "");
  kiv::SetThreadContextText(std::string(2000, 'x'));
  EXPECT_EQ(kiv::GetThreadContextText(), std::string(1023, 'x'));
  // Characters are counted, not bytes.
  std::string Wide;
  for (int I = 0; I < 1100; ++I) Wide += "é";
  kiv::SetThreadContextText(Wide);
  EXPECT_EQ(kiv::GetThreadContextText().size(), 1023u * 2);
  kiv::SetThreadContextText("a + b");
  std::string Other = "-";
  std::thread([&] { Other = kiv::GetThreadContextText(); }).join();
  EXPECT_EQ(Other, "");
  EXPECT_EQ(kiv::GetThreadContextText(), "a + b");
}

class ErrorLogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("kiv-errlog-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
    kiv::SetThreadContextText("");
  }
  void TearDown() override {
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(Dir);
  }
  std::string Win(const std::string& Name) const { return plat::FromNativePath((Dir / Name).string()); }
  fs::path Dir;
};

TEST_F(ErrorLogFiles, Lines) {
  kiv::SetThreadContextText("a + b");
  EXPECT_EQ(kiv::WriteErrorLog("", Win("empty.txt")), (Dir / "empty.txt").string());
  EXPECT_EQ(ReadAll(Dir / "empty.txt"), "\r\n");

  kiv::WriteErrorLog("x", Win("ctx.txt"));
  EXPECT_EQ(ReadAll(Dir / "ctx.txt"), "\r\n=========================\r\nx\r\na + b\r\n=========================\r\n\r\n");

  // Line breaks of any kind become CR LF; the text is UTF-8, bad bytes replaced.
  kiv::SetThreadContextText("");
  kiv::WriteErrorLog("Exception: Grüße\nline2\r\nline3\rbad \xFF", Win("multi.txt"));
  EXPECT_EQ(ReadAll(Dir / "multi.txt"),
            "\r\n=========================\r\nException: Grüße\r\nline2\r\nline3\r\nbad \xEF\xBF\xBD\r\n"
            "=========================\r\n\r\n");
}

TEST_F(ErrorLogFiles, NeverOverwritesAndNeverThrows) {
  const std::string Name = Win("KIV20240305_090703.txt");
  EXPECT_EQ(kiv::WriteErrorLog("first", Name), (Dir / "KIV20240305_090703.txt").string());
  EXPECT_EQ(kiv::WriteErrorLog("second", Name), (Dir / "KIV20240305_090703_2.txt").string());
  // A name taken under another letter case counts as taken.
  std::ofstream(Dir / "kiv20240305_090703_3.TXT") << "other";
  EXPECT_EQ(kiv::WriteErrorLog("third", Name), (Dir / "KIV20240305_090703_4.txt").string());
  EXPECT_NE(ReadAll(Dir / "KIV20240305_090703.txt").find("first"), std::string::npos);
  EXPECT_NE(ReadAll(Dir / "KIV20240305_090703_2.txt").find("second"), std::string::npos);
  EXPECT_EQ(ReadAll(Dir / "kiv20240305_090703_3.TXT"), "other");

  // Many writers in the same second each get a file of their own.
  std::vector<std::string> Written(8);
  std::vector<std::thread> Threads;
  for (std::size_t I = 0; I < Written.size(); ++I) {
    Threads.emplace_back([&, I] { Written[I] = kiv::WriteErrorLog("thread " + std::to_string(I), Win("same.txt")); });
  }
  for (auto& T : Threads) T.join();
  const std::set<std::string> Distinct(Written.begin(), Written.end());
  EXPECT_EQ(Distinct.size(), Written.size());
  EXPECT_EQ(Distinct.count(""), 0u);

  // No folder, or no right to write: nothing written, no exception.
  EXPECT_EQ(kiv::WriteErrorLog("x", Win("missing") + "\\log.txt"), "");
  if (::geteuid() != 0) {  // root may write anywhere
    fs::permissions(Dir, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(kiv::WriteErrorLog("x", Win("locked.txt")), "");
  }
}

TEST_F(ErrorLogFiles, ExceptionLogInTheProductFolder) {
  ::setenv("HOME", Dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Dir / "cfg").c_str(), 1);
  const std::string First = kiv::WriteExceptionLog("Exception: boom");
  const std::string Second = kiv::WriteExceptionLog("Exception: boom again");
  const std::regex Name(".*/cfg/Quibrex/Lintwright/KIV20[0-9]{6}_[0-9]{6}(_[0-9]+)?\\.txt");
  EXPECT_TRUE(std::regex_match(First, Name)) << First;
  EXPECT_TRUE(std::regex_match(Second, Name)) << Second;
  EXPECT_NE(First, Second);
  EXPECT_NE(ReadAll(First).find("Exception: boom\r\n"), std::string::npos);
  // The log can hold source text: only its owner reads it, and the folders
  // made for it are the owner's alone.
  const fs::perms Others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(First).permissions() & Others, fs::perms::none);
  for (const fs::path& Folder : {Dir / "cfg", Dir / "cfg" / "Quibrex", Dir / "cfg" / "Quibrex" / "Lintwright"})
    EXPECT_EQ(fs::status(Folder).permissions() & Others, fs::perms::none) << Folder;

  // Without an application data folder the log lands in the current directory.
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  const fs::path Old = fs::current_path();
  fs::current_path(Dir);
  const std::string Here = kiv::WriteExceptionLog("Exception: no home");
  fs::current_path(Old);
  EXPECT_EQ(fs::path(Here).parent_path(), Dir) << Here;
}

}  // namespace
