// kivdev tokens: the stable one-token-per-line format (1-based line, kind,
// keyword id, escaped text), the target option and the decoding of the file.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TRun = kivtest::TKivdevRun;
using kivtest::RunKivdev;

const std::string kDir = KIV_FIXTURES "/source/tokens/";

TEST(KivdevTokensTest, OneTokenPerLine) {
  const TRun Run = RunKivdev({"tokens", kDir + "sample.pas"});
  ASSERT_EQ(Run.ExitCode, 0);
  const std::vector<std::string> Expected = {
      "1\ttoSymbol\t113\tunit",   "1\ttoSymbol\t0\tSample",        "1\ttoSemicolon\t0\t;",
      "2\ttoComment\t0\t note ",  "3\ttoSymbol\t14\tconst",        "3\ttoSymbol\t0\tS",
      "3\ttoEquals\t0\t=",        "3\ttoAnsiString\t0\tit's\\r\\n", "3\ttoSemicolon\t0\t;",
      "4\ttoSymbol\t0\tX",        "4\ttoEquals\t0\t=",             "4\ttoInteger\t0\t$FF",
      "4\ttoPlus\t0\t+",          "4\ttoFloat\t0\t1.5e-3",         "4\ttoSemicolon\t0\t;",
      "5\ttoSymbol\t45\timplementation", "6\ttoSymbol\t29\tend",    "6\ttoDot\t0\t.",
      "7\ttoEndOfFile\t0\t",
  };
  EXPECT_EQ(Run.Lines, Expected);
}

TEST(KivdevTokensTest, TargetChoosesTheTokenizerAndTheFileIsDecoded) {
  // A Windows-1252 file: the literal is decoded to UTF-8; only the UTF-8
  // tokenizer marks it as holding non-ASCII characters.
  const TRun New = RunKivdev({"tokens", kDir + "latin1.pas"});
  ASSERT_EQ(New.ExitCode, 0);
  ASSERT_EQ(New.Lines.size(), 5u);
  EXPECT_EQ(New.Lines[2], "1\ttoUnicodeString\t0\t\xC3\xA9t\xC3\xA9");
  const TRun Old = RunKivdev({"tokens", "--target", "8", kDir + "latin1.pas"});
  ASSERT_EQ(Old.ExitCode, 0);
  ASSERT_EQ(Old.Lines.size(), 5u);
  EXPECT_EQ(Old.Lines[2], "1\ttoAnsiString\t0\t\xC3\xA9t\xC3\xA9");

  // The old tokenizer splits a non-ASCII letter into single bytes, which are
  // written escaped; the UTF-8 one keeps the word whole.
  const TRun Split = RunKivdev({"tokens", "--target", "0", kDir + "umlaut.pas"});
  const std::vector<std::string> SplitLines = {"1\ttoSymbol\t0\ta", "1\ttoNone\t0\t\\xC3",
                                               "1\ttoNone\t0\t\\xA4", "1\ttoSymbol\t0\tx",
                                               "2\ttoEndOfFile\t0\t"};
  EXPECT_EQ(Split.Lines, SplitLines);
  const TRun Whole = RunKivdev({"tokens", kDir + "umlaut.pas"});
  ASSERT_EQ(Whole.Lines.size(), 2u);
  EXPECT_EQ(Whole.Lines[0], "1\ttoSymbol\t0\ta\xC3\xA4x");
}

TEST(KivdevTokensTest, BadArguments) {
  EXPECT_EQ(RunKivdev({"tokens"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"tokens", "--target", "128", kDir + "sample.pas"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"tokens", "--target", "x", kDir + "sample.pas"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"tokens", kDir + "sample.pas", "extra"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"tokens", kDir + "missing.pas"}).ExitCode, 1);
}

}  // namespace
