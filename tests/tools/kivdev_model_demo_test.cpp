// kivdev model-demo: the dump of a small model built in code.
#include <gtest/gtest.h>

#include "tools/KivdevRun.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The exit code goes out through the reference, so the test itself can stop on it with ASSERT_EQ,
// which gtest allows only in functions that return void.
std::vector<std::string> RunDemo(int& ExitCode) {
  const kivtest::TKivdevRun Run = kivtest::RunKivdev({"model-demo"});
  ExitCode = Run.ExitCode;
  return Run.Lines;
}

// The block of dump lines of the element named Name (up to the empty line).
std::vector<std::string> Block(const std::vector<std::string>& Lines, const std::string& Header) {
  // The header must match a whole line, and the first match wins. With no match the result is
  // empty, so the caller's comparison fails instead of reading past the end.
  auto It = std::find(Lines.begin(), Lines.end(), Header);
  std::vector<std::string> R;
  // The header is copied and the closing empty line is not, so each expected list starts with its
  // "Name=" line.
  for (; It != Lines.end() && !It->empty(); ++It) R.push_back(*It);
  return R;
}

}  // namespace

TEST(KivdevModelDemo, DumpsTheClassItsMethodAndTheReferencesBetweenThem) {
  int ExitCode = -1;
  const std::vector<std::string> Lines = RunDemo(ExitCode);
  ASSERT_EQ(ExitCode, 0);
  EXPECT_EQ(Block(Lines, "Name=Add TPascalStrucProcedure"),
            (std::vector<std::string>{"Name=Add TPascalStrucProcedure", "PascalIdKind=ikProcedure",
                                      "Flags: Declared,Interfaced_Scope,Public,Implemented",
                                      "DeclBegins=Demo.pas(9) ModIdx=0", "Owner=TCounter",
                                      "ImplementationBeginsLoc=Demo.pas(12)", "CodeBeginsLoc=Demo.pas(15)",
                                      "CodeEndsLoc=Demo.pas(19)", "DP=1", "Param[0]=Amount ConstParam",
                                      "Param[1]=Total VarParam"}));
  // The declaration at 14 and the references at 16 and 18 lie inside Add, which runs from 12 to 19
  // in the block above, so shifting lines in the demo source changes both lists.
  EXPECT_EQ(Block(Lines, "Name=Before TPascalVariable"),
            (std::vector<std::string>{
                "Name=Before TPascalVariable", "PascalIdKind=ikUnknown", "Flags: Declared,Local_Scope",
                "DeclBegins=Demo.pas(14) ModIdx=0", "PasType=Integer", "SteeringType=Integer", "SubprogOwner=Add",
                "R[0]={0} Demo.pas(16) Set+AssignTarget+InAssignLeftSide Tag4=TCounter.FCount  StatSeqNo=0",
                "R[1]={0} Demo.pas(18) Read+AssignSource Tag4=Total  StatSeqNo=0", "PasTypeKind=ktInt32",
                "BottomType=Integer"}));
  // Every element's dump ends with an empty line.
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), std::string()), 8);
}
