// Real input: a fixed sample of the Free Pascal sources (Debian's fpc-source,
// installed by scripts/setup) goes through both tokenizers and the statement
// buffer. Every file must end cleanly, with every line feed counted, tokens
// in line order and the buffer's windows holding the tokenizer's tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/FpcSourceTree.h"
#include "source/StatementBuffer.h"

namespace kiv {
namespace {

class RealInputTokensTest : public ::testing::TestWithParam<TCompilerTarget> {
 protected:
  void SetUp() override {
    Root = kivtest::FpcSampleRoot();
    if (Root.empty()) GTEST_SKIP() << "no Free Pascal sources under " << kivtest::FpcSourceRoot();
  }
  std::filesystem::path Root;
};

TEST_P(RealInputTokensTest, SampleTokenizesCleanly) {
  const TCompilerTarget Target = GetParam();
  const TKeywords Keywords(Target);
  const auto Tokenizer = CreateTokenizer(Target, Keywords);
  TStringTable Names(false);
  TStatementBuf Buf(*Tokenizer, Names);
  TAnsiDecoder Ansi;
  size_t Files = 0;
  for (const char* Name : kivtest::kFpcSample) {
    const std::filesystem::path Path = Root / Name;
    if (!std::filesystem::exists(Path)) {
      ADD_FAILURE() << "missing sample file " << Path;
      continue;
    }
    SCOPED_TRACE(Name);
    const std::string Text = kivtest::ReadSourceText(Path, Ansi);
    const auto LineFeeds = static_cast<int32_t>(std::count(Text.begin(), Text.end(), '\n'));

    // The tokenizer alone.
    Tokenizer->SetSource(std::string_view(Text));
    TToken Kind = toNone;
    uint8_t Id = 0;
    std::string TokenText;
    int32_t LastLine = 0;
    size_t Tokens = 0;
    while (Kind != toEndOfFile) {
      ASSERT_LE(Tokens, Text.size() + 1) << "no end of input";
      Tokenizer->NextToken(Kind, Id, TokenText);
      ++Tokens;
      ASSERT_GE(Tokenizer->Line(), LastLine);
      ASSERT_GE(Tokenizer->TokenColumn(), 0);
      LastLine = Tokenizer->Line();
      if (Kind == toSymbol) {
        ASSERT_FALSE(TokenText.empty());
        ASSERT_EQ(Id, Keywords.ReservedWordIdOf(TokenText));
      } else {
        ASSERT_EQ(Id, 0) << TokenText;
      }
    }
    EXPECT_EQ(Tokenizer->Line(), LineFeeds);

    // The same tokens through the statement buffer, window by window.
    Tokenizer->SetSource(std::string_view(Text));
    Buf.Reset();
    size_t Buffered = 0;
    for (bool End = false; !End;) {
      ASSERT_LE(Buffered, Tokens) << "more tokens buffered than read";
      Buf.Fill();
      ASSERT_GT(Buf.GetCount(), 0);
      Buffered += static_cast<size_t>(Buf.GetCount());
      End = Buf.KindAt(Buf.GetCount() - 1) == toEndOfFile;
    }
    EXPECT_EQ(Buffered, Tokens);
    ++Files;
  }
  EXPECT_EQ(Files, std::size(kivtest::kFpcSample));
}

INSTANTIATE_TEST_SUITE_P(Targets, RealInputTokensTest, ::testing::Values(TCompilerTarget{0}, TCompilerTarget{119}),
                         [](const auto& Info) { return "Target" + std::to_string(int{Info.param}); });

}  // namespace
}  // namespace kiv
