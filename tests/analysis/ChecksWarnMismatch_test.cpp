// Integers of 32 and 64 bits meeting at arguments, assignments and casts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedUnits.h"
#include "analysis/PendingRunStubs.h"

using kivtest::CheckUnits;
using kivtest::TParsedUnits;
using testing::ElementsAre;

namespace {

// Feeds small Pascal units held in string literals to CheckUnits, asks for WARN63 and compares the
// complete list of findings, in order. An expected string is made of the code, the line, an empty
// field, the title below, the symbol in parentheses and a bracketed detail. Because the line is
// part of it, adding or removing a source line in a literal shifts the numbers expected further
// down.
constexpr const char* kTitle = "Mismatch parameter value (32/64-bits) ";

TEST(BitnessMismatch, ArgumentsAssignmentsAndCasts) {
  const auto Found = CheckUnits(TParsedUnits::Unit("const\r\n"
                                                   "  Untyped = 5;\r\n"
                                                   "  Typed: Int64 = 5;\r\n"
                                                   "var\r\n"
                                                   "  X: Integer;\r\n"
                                                   "  C: Cardinal;\r\n"
                                                   "  Big: Int64;\r\n"
                                                   "procedure TakeWide(Value: Int64);\r\n"
                                                   "procedure TakeCardinal(Value: Cardinal);\r\n"
                                                   "procedure TakeWord(Value: Word);\r\n"
                                                   "function Wide: Int64;\r\n"
                                                   "procedure Use;",
                                                   "procedure TakeWide(Value: Int64);\r\n"
                                                   "begin\r\n"
                                                   "end;\r\n"
                                                   "procedure TakeCardinal(Value: Cardinal);\r\n"
                                                   "begin\r\n"
                                                   "end;\r\n"
                                                   "procedure TakeWord(Value: Word);\r\n"
                                                   "begin\r\n"
                                                   "end;\r\n"
                                                   "function Wide: Int64;\r\n"
                                                   "begin\r\n"
                                                   "  Result := 1;\r\n"
                                                   "end;\r\n"
                                                   "procedure Use;\r\n"
                                                   "begin\r\n"
                                                   "  TakeWide(X);\r\n"
                                                   "  TakeCardinal(X);\r\n"
                                                   "  TakeWord(X);\r\n"
                                                   "  TakeCardinal(Big);\r\n"
                                                   "  X := Wide;\r\n"
                                                   "  Big := C;\r\n"
                                                   "  TakeWord(Untyped);\r\n"
                                                   "  TakeCardinal(Typed);\r\n"
                                                   "end;"),
                                {"WARN63"});
  const std::string T = kTitle;
  // Findings come grouped by symbol, not sorted by line: X with 31 and 35, Big with 34 and 36,
  // then Typed, although that constant is declared above the variables. An assignment is filed
  // under its target, so X := Wide counts for X.
  EXPECT_THAT(Found, ElementsAre("WARN63;31;;" + T + "(X) [32-bits X passed as 64-bits parameter Value]",
                                 "WARN63;35;;" + T + "(X) [32-bits X assigned from 64-bits Wide]",
                                 "WARN63;34;;" + T + "(Big) [64-bits Big passed as 32-bits parameter Value]",
                                 "WARN63;36;;" + T + "(Big) [64-bits Big assigned from 32-bits C]",
                                 "WARN63;38;;" + T + "(Typed) [64-bits Typed passed as 32-bits parameter Value]"));
}

// The memory routines of the Windows unit take sizes of the bitness by
// design; a namesake elsewhere does not.
TEST(BitnessMismatch, MemoryRoutinesOfWindowsAreExempt) {
  // One heading serves the interface and the implementation of both units, so the two routines
  // differ in nothing but their unit.
  const std::string Routine = "procedure ZeroMemory(Destination: Pointer; Length: Int64);";
  const std::string Body = Routine + "\r\nbegin\r\nend;\r\n";
  auto Unit = [&](const std::string& Name) {
    return "unit " + Name + ";\r\ninterface\r\n" + Routine + "\r\nimplementation\r\n" + Body + "end.\r\n";
  };
  const auto Found = CheckUnits({{"Main", "unit Main;\r\ninterface\r\nuses Winapi.Windows, Tools;\r\n"
                                          "var\r\n  N: Integer;\r\n  Buffer: array[0..9] of Byte;\r\n"
                                          "implementation\r\nprocedure Use;\r\nbegin\r\n"
                                          "  Winapi.Windows.ZeroMemory(@Buffer, N);\r\n"
                                          "  Tools.ZeroMemory(@Buffer, N);\r\nend;\r\nend.\r\n"},
                                 {"Winapi.Windows", Unit("Winapi.Windows")},
                                 {"Tools", Unit("Tools")}},
                                {"WARN63"});
  EXPECT_THAT(Found, ElementsAre("WARN63;11;;" + std::string(kTitle) +
                                 "(N) [32-bits N passed as 64-bits parameter Length]"));
}

}  // namespace
