// kivdev predef: the counts of a target's System-unit and intrinsic routine
// tables in two lines, and with --dump every declaration of the step.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TRun = kivtest::TKivdevRun;

// Runs the built kivdev; stderr joins stdout when Errors is set.
TRun RunKivdev(const std::vector<std::string>& Args, bool Errors = false) {
  // With Discard, Lines holds standard output alone, so the exact comparisons below see just the
  // report; Merge is for the test that also compares the error message.
  return kivtest::RunKivdev(Args, Errors ? kivtest::TStderr::Merge : kivtest::TStderr::Discard);
}

// The arguments follow the order of the printed fields. All eight are ints, so two swapped counts
// would still compile and show up just as a failed comparison.
std::string SystemLine(int c, int v, int t, int r, int f, int m, int fn, int p) {
  std::ostringstream s;
  s << "system constants=" << c << " variables=" << v << " types=" << t << " roottypes=" << r << " fields=" << f
    << " methods=" << m << " functions=" << fn << " procedures=" << p;
  return s.str();
}

// In each row below, d is the sum of f, p and c: for target 119, 60 + 61 + 6 = 127. The slots are
// counted apart and are fewer, 93 there, because a declaration may have no slot.
std::string IntrinsicLine(int f, int p, int c, int d, int s) {
  std::ostringstream o;
  o << "intrinsic functions=" << f << " procedures=" << p << " constants=" << c << " declarations=" << d
    << " slots=" << s;
  return o.str();
}

TEST(KivdevPredef, TwoLinesOfCountsPerTarget) {
  struct TCase {
    int Target;
    std::string System, Intrinsic;
  };
  // A target may have no System declarations and still succeed: 98, 109 and 88 print zeros here
  // but have intrinsic counts, and the loop expects exit status 0 for them too.
  const std::string NoSystem = SystemLine(0, 0, 0, 0, 0, 0, 0, 0);
  // The eight System counts of a row add up to the System declarations that --dump lists. For
  // target 119, 241 + 86 + 258 + 2 + 276 + 221 + 143 + 90 = 1317, the number the dump test
  // expects, so a change to that row must be carried over there.
  const TCase Cases[] = {
      {118, SystemLine(239, 86, 256, 2, 278, 218, 142, 91), IntrinsicLine(90, 61, 6, 157, 123)},
      {119, SystemLine(241, 86, 258, 2, 276, 221, 143, 90), IntrinsicLine(60, 61, 6, 127, 93)},
      {120, SystemLine(248, 76, 250, 2, 256, 223, 140, 81), IntrinsicLine(60, 61, 6, 127, 93)},
      {121, SystemLine(239, 82, 248, 2, 267, 220, 147, 91), IntrinsicLine(60, 61, 6, 127, 93)},
      {122, SystemLine(246, 80, 247, 2, 261, 221, 142, 82), IntrinsicLine(60, 61, 6, 127, 93)},
      {123, SystemLine(246, 80, 247, 2, 262, 221, 140, 82), IntrinsicLine(60, 61, 6, 127, 93)},
      {124, SystemLine(250, 83, 249, 2, 268, 221, 141, 81), IntrinsicLine(60, 61, 6, 127, 93)},
      {125, SystemLine(253, 82, 250, 2, 265, 223, 140, 80), IntrinsicLine(60, 61, 6, 127, 93)},
      {126, SystemLine(248, 76, 250, 2, 257, 223, 140, 81), IntrinsicLine(60, 61, 6, 127, 93)},
      {127, SystemLine(241, 86, 258, 2, 276, 221, 143, 90), IntrinsicLine(60, 61, 6, 127, 93)},
      {96, SystemLine(241, 85, 252, 2, 277, 218, 140, 91), IntrinsicLine(41, 55, 6, 102, 65)},
      {98, NoSystem, IntrinsicLine(40, 55, 6, 101, 65)},
      {107, SystemLine(241, 86, 256, 2, 278, 218, 142, 91), IntrinsicLine(90, 61, 6, 157, 123)},
      {109, NoSystem, IntrinsicLine(60, 61, 6, 127, 93)},
      {117, SystemLine(250, 76, 250, 2, 257, 223, 140, 81), IntrinsicLine(60, 61, 6, 127, 93)},
      {88, NoSystem, IntrinsicLine(40, 55, 6, 101, 63)},
      {86, SystemLine(238, 83, 250, 2, 277, 218, 135, 91), IntrinsicLine(41, 55, 6, 102, 63)},
      {79, SystemLine(250, 74, 243, 2, 255, 221, 133, 81), IntrinsicLine(40, 55, 6, 101, 63)},
  };
  for (const TCase& C : Cases) {
    const TRun Run = RunKivdev({"predef", "--target", std::to_string(C.Target)});
    EXPECT_EQ(Run.ExitCode, 0) << C.Target;
    // Comparing the whole vector also fails on a missing, additional or reordered line.
    EXPECT_EQ(Run.Lines, (std::vector<std::string>{C.System, C.Intrinsic})) << C.Target;
  }
}

TEST(KivdevPredef, TargetsWithoutTablesFailAfterTheirCounts) {
  // Standard error is merged because the message is expected as the third line, after both count
  // lines; printing it before them would break the indexes below.
  const TRun Run = RunKivdev({"predef", "--target", "12"}, true);
  EXPECT_EQ(Run.ExitCode, 1);
  ASSERT_EQ(Run.Lines.size(), 3u);
  EXPECT_EQ(Run.Lines[1], IntrinsicLine(0, 0, 0, 0, 0));
  EXPECT_EQ(Run.Lines[2], "kivdev predef: Predefined type \"TObject\" missing");
  // Status 2 stands for a wrong command line, here a missing or non-numeric target, while 1 above
  // is a valid request that failed.
  EXPECT_EQ(RunKivdev({"predef"}).ExitCode, 2);
  EXPECT_EQ(RunKivdev({"predef", "--target", "x"}).ExitCode, 2);
}

TEST(KivdevPredef, DumpListsEveryDeclarationInOrder) {
  const TRun Run = RunKivdev({"predef", "--target", "119", "--dump"});
  ASSERT_EQ(Run.ExitCode, 0);
  // 39 basic types, False and True, 127 intrinsic declarations, "T", the
  // 1,317 System declarations, "Self" and the two count lines.
  ASSERT_EQ(Run.Lines.size(), 39u + 2 + 127 + 1 + 1317 + 1 + 2);
  // The groups follow each other without gaps: basic types at 0 to 38, False and True at 39 and
  // 40, intrinsics at 41 to 167, T at 168, System declarations from 169 to 1485, Self at 1486 and
  // the counts last. One more entry in a group shifts all the later indexes.
  EXPECT_EQ(Run.Lines[0], "basic basic AnsiChar owner=- type=- => - ktAnsiChar params=() dirs=- slot=PredefAnsiChar");
  EXPECT_EQ(Run.Lines[39], "step iconst False owner=- type=- => - ktBoolean params=() dirs=- slot=-");
  EXPECT_EQ(Run.Lines[42],
            "intrinsic ifunc Addr owner=- type=Pointer => Pointer ktPointer params=(X val - => - ktUnknown) dirs=- "
            "slot=PredefAddr");
  EXPECT_EQ(Run.Lines[168], "step type T owner=- type=- => - ktUnknown params=() dirs=- slot=PredefGenericParamT");
  EXPECT_EQ(Run.Lines[Run.Lines.size() - 3],
            "step var Self owner=- type=TObject => TObject ktClass params=() dirs=- slot=PredefSelf");
  // Looks for a whole line at any position, so the checks below pin the text of a declaration but
  // not its place in the dump.
  auto Has = [&](const std::string& Line) {
    for (const std::string& L : Run.Lines)
      if (L == Line) return true;
    return false;
  };
  EXPECT_TRUE(Has("system method GetCurrent owner=IEnumerator<1> type=T => - ktUnknown params=() dirs=- slot=-"));
  EXPECT_TRUE(Has("system method FixArray<1> owner=TMarshal type=TPtrWrapper => TPtrWrapper ktRecord "
                  "params=(Arr const TArray<1> => - ktUnknown) dirs=37 slot=-"));
  // The name before "=>" is the type as declared and the one after it is what it resolves to:
  // _ShortStr gives ShortString with its kind.
  EXPECT_TRUE(Has("system method MethodAddress owner=TObject type=Pointer => Pointer ktPointer params=(Name const "
                  "_ShortStr => ShortString ktShortString) dirs=37 slot=-"));
  EXPECT_TRUE(Has("intrinsic iproc BlockRead owner=- type=- => - - params=(F var file => - ktFileUntyped; Buf uvar - "
                  "=> - ktUnknown; Count val Integer => Integer ktInt32; AmtTransferred var Integer => Integer ktInt32 "
                  "default) dirs=- slot=PredefBlockRead"));
  // A procedure has "-" in place of the result kind, unlike GetCurrent above, whose result T is
  // unresolved and prints ktUnknown. The slot shows that System methods can fill slots too, not
  // just intrinsics.
  EXPECT_TRUE(Has("system method Free owner=TObject type=- => - - params=() dirs=- slot=PredefFree"));
}

}  // namespace
