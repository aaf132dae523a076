// Reading source files: byte-order marks, UTF-8 without a mark, ANSI code
// pages, line breaks.
#include "source/SourceFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace {

using kiv::TTextEncoding;

struct TDecodeCase {
  const char* Name;
  std::string Bytes;
  TTextEncoding Encoding;
  std::vector<std::string> Lines;
};

std::string B(std::initializer_list<int> Bytes) {
  std::string S;
  for (int C : Bytes) S += static_cast<char>(C);
  return S;
}

TEST(SourceFile, DecodesByMarkThenUtf8ThenCodePage) {
  const TDecodeCase Cases[] = {
      {"utf8 mark", B({0xEF, 0xBB, 0xBF}) + "a\xC3\xA9\r\nb", TTextEncoding::Utf8, {"a\xC3\xA9", "b"}},
      {"utf16le mark", B({0xFF, 0xFE, 'a', 0, 0xE9, 0, '\n', 0, 'b', 0}), TTextEncoding::Unicode, {"a\xC3\xA9", "b"}},
      {"utf16be mark", B({0xFE, 0xFF, 0, 'a', 0x20, 0xAC, 0, '\r', 0, 'b'}), TTextEncoding::BigEndianUnicode,
       {"a\xE2\x82\xAC", "b"}},
      {"utf8 without mark", "x := '\xC3\xA4';\n", TTextEncoding::Utf8, {"x := '\xC3\xA4';"}},
      {"ascii", "unit U;\r\ninterface\r\n", TTextEncoding::Ansi, {"unit U;", "interface"}},
      {"cp1252", "s := '\xE9\x80';", TTextEncoding::Ansi, {"s := '\xC3\xA9\xE2\x82\xAC';"}},
      // A UTF-32 mark is no UTF-16 mark: the bytes are ANSI text.
      {"utf32le mark", B({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), TTextEncoding::Ansi,
       {std::string("\xC3\xBF\xC3\xBE") + std::string(2, '\0') + "a" + std::string(3, '\0')}},
      {"lone cr and final break", "a\rb\r\n\nc\n", TTextEncoding::Ansi, {"a", "b", "", "c"}},
      {"empty", "", TTextEncoding::Ansi, {}},
      // Line ends and non-ASCII bytes on either side of 8- and 32-byte blocks.
      {"cr only, no final break", "abcdefgh\rijklmnopq\rr", TTextEncoding::Ansi, {"abcdefgh", "ijklmnopq", "r"}},
      {"mixed breaks in a block", "0123456\r\n89\n\r\r\nabcdefghijklmnop\r", TTextEncoding::Ansi,
       {"0123456", "89", "", "", "abcdefghijklmnop"}},
      {"cr lf across a 16-byte block", std::string(15, 'a') + "\r\n\r\n" + std::string(13, 'b') + "\r\nc",
       TTextEncoding::Ansi, {std::string(15, 'a'), "", std::string(13, 'b'), "c"}},
      {"utf8 after 33 ascii bytes", std::string(33, 'a') + "\xC3\xA9" + std::string(9, 'b'), TTextEncoding::Utf8,
       {std::string(33, 'a') + "\xC3\xA9" + std::string(9, 'b')}},
      {"bad utf8 after 40 ascii bytes", std::string(40, 'a') + "\xC3(", TTextEncoding::Ansi,
       {std::string(40, 'a') + "\xC3\x83("}},
      {"utf8 cut at the end", std::string(16, 'a') + "\xE2\x82", TTextEncoding::Ansi,
       {std::string(16, 'a') + "\xC3\xA2\xE2\x80\x9A"}},
  };
  kiv::TAnsiDecoder Ansi;
  const auto Dir = std::filesystem::temp_directory_path() / ("kiv_srcdecode_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  plat::TPathResolver Resolver;
  for (const TDecodeCase& C : Cases) {
    std::string Text;
    EXPECT_EQ(kiv::DecodeSourceBytes(C.Bytes, Ansi, Text), C.Encoding) << C.Name;
    std::vector<std::string> Lines;
    kiv::SplitSourceLines(Text, Lines);
    EXPECT_EQ(Lines, C.Lines) << C.Name;
    // A file of the same bytes reads the same, its lines spans of one text.
    std::ofstream(Dir / "Case.pas", std::ios::binary | std::ios::trunc) << C.Bytes;
    const kiv::TSourceFileTextPtr File = kiv::LoadSourceFile((Dir / "Case.pas").string(), Resolver, Ansi);
    EXPECT_EQ(File->Encoding, C.Encoding) << C.Name;
    EXPECT_EQ(File->Text, Text) << C.Name;
    std::vector<std::string> FileLines;
    for (size_t I = 0; I < File->LineCount(); ++I) FileLines.emplace_back(File->Line(I));
    EXPECT_EQ(FileLines, C.Lines) << C.Name;
  }
  std::filesystem::remove_all(Dir);
}

TEST(SourceFile, CodePageSettingAndItsLimits) {
  kiv::TAnsiDecoder Cyrillic("CP1251");
  std::string Text;
  kiv::DecodeSourceBytes("\xC0\xE1", Cyrillic, Text);  // not valid UTF-8: code page 1251
  EXPECT_EQ(Text, "\xD0\x90\xD0\xB1");                 // "Аб"
  // The five bytes Windows-1252 leaves undefined keep their own number.
  kiv::TAnsiDecoder Western;
  EXPECT_EQ(Western.Decode("\x81x"), "\xC2\x81x");
  // A double-byte sequence cut off at the end.
  kiv::TAnsiDecoder Japanese("CP932");
  EXPECT_EQ(Japanese.Decode("a\x82"), "a\xEF\xBF\xBD");
  EXPECT_THROW(kiv::TAnsiDecoder("NO-SUCH-PAGE"), kiv::EKivError);
}

TEST(SourceFile, LoadsAFileAndReportsABrokenUtf8File) {
  const auto Dir = std::filesystem::temp_directory_path() / ("kiv_srcfile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  {
    std::ofstream(Dir / "Good.pas", std::ios::binary) << "unit Good;\r\nend.";
    std::ofstream(Dir / "Bad.pas", std::ios::binary) << "\xEF\xBB\xBFunit \xFF;";
  }
  plat::TPathResolver Resolver;
  kiv::TAnsiDecoder Ansi;
  // Found ignoring the case of the name, as Windows would.
  const auto Good = kiv::LoadSourceFile((Dir / "GOOD.PAS").string(), Resolver, Ansi);
  ASSERT_EQ(Good->LineCount(), 2u);
  EXPECT_EQ(Good->Line(0), "unit Good;");
  EXPECT_EQ(Good->Line(1), "end.");
  // The engine names the file in Windows form; the message shows it as this
  // file system names it.
  const std::string Bad = (Dir / "Bad.pas").string();
  try {
    kiv::LoadSourceFile("C:" + plat::FromNativePath(Bad), Resolver, Ansi);
    ADD_FAILURE() << "no error";
  } catch (const kiv::EKivError& E) {
    EXPECT_EQ(std::string(E.what()),
              "An encoding error occurred in " + Bad + ". Please check the file for any invalid characters.");
  }
  EXPECT_THROW(kiv::LoadSourceFile((Dir / "None.pas").string(), Resolver, Ansi), kiv::EStreamError);
  std::filesystem::remove_all(Dir);
}

// A file of 4 GB or more is refused by its size, before any of it is read:
// a child with 1 GB of address space to spare reads the message.
TEST(SourceFile, AFileTooLargeIsRefusedBeforeItIsRead) {
  const auto Dir = std::filesystem::temp_directory_path() / ("kiv_srcfile_large_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::filesystem::path Huge = Dir / "Huge.pas";
  std::ofstream(Huge, std::ios::binary) << "unit Huge;";
  std::filesystem::resize_file(Huge, uint64_t{1} << 32);  // sparse: no disk space used
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    rlimit Limit{};
    ::getrlimit(RLIMIT_AS, &Limit);
    Limit.rlim_cur = (uint64_t{1} << 30) + 256 * 1024 * 1024;
    ::setrlimit(RLIMIT_AS, &Limit);
#endif
    plat::TPathResolver Resolver;
    kiv::TAnsiDecoder Ansi;
    try {
      kiv::LoadSourceFile(Huge.string(), Resolver, Ansi);
    } catch (const kiv::EKivError& E) {
      ::_exit(std::string(E.what()) == "File too large: " + Huge.string() ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(3);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  std::filesystem::remove_all(Dir);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: another message, 2: another failure (out of memory), 3: read";
}

}  // namespace
