// The strong warnings about single elements over parsed units: each
// check's finding with its element, line and detail text, and the cases
// where the check must stay silent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedUnits.h"
#include "analysis/PendingRunStubs.h"

using kivtest::CheckUnits;
using kivtest::TParsedUnits;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The property Size is read inside GetSize, its own read method, so evaluating it would call
// GetSize again without end. ElementsAre demands the exact list in order, so every declaration not
// listed in the expectation is also a check that STWA1 stays silent.
TEST(StrongWarnings, PropertyReadOrWrittenInsideItsOwnAccessor) {
  // GetWidth is the silent case: it reads Width through FOther, another TBox reference, not on the
  // object whose getter is running. SetSize never touches Size, so the finding for Size comes from
  // the read accessor alone.
  const auto Found = CheckUnits(TParsedUnits::Unit(
                                    "type\r\n"
                                    "  TBox = class\r\n"
                                    "  private\r\n"
                                    "    FOther: TBox;\r\n"
                                    "    function GetSize: Integer;\r\n"
                                    "    procedure SetSize(Value: Integer);\r\n"
                                    "    function GetWidth: Integer;\r\n"
                                    "  public\r\n"
                                    "    property Size: Integer read GetSize write SetSize;\r\n"
                                    "    property Width: Integer read GetWidth;\r\n"
                                    "  end;",
                                    "function TBox.GetSize: Integer;\r\n"
                                    "begin\r\n"
                                    "  Result := Size;\r\n"
                                    "end;\r\n"
                                    "procedure TBox.SetSize(Value: Integer);\r\n"
                                    "begin\r\n"
                                    "end;\r\n"
                                    "function TBox.GetWidth: Integer;\r\n"
                                    "begin\r\n"
                                    "  Result := FOther.Width;\r\n"
                                    "end;"),
                                {"STWA1"});
  EXPECT_THAT(Found, ElementsAre("STWA1;11;Size : Integer;Property access in read/write methods"));
}

// A call counts when no path through the body avoids it. Loop qualifies because its single
// statement is the call, while the other routines each hold a self-call that must not be reported.
TEST(StrongWarnings, RoutineCallingItselfOnEveryPath) {
  // Guarded calls itself under an if and in a while whose body may run zero times, so a path
  // without recursion exists. In Early, Exit leaves before the call is reached. Twice is
  // overloaded, and the list expects nothing for it although its parameterless body calls Twice by
  // name.
  const auto Found = CheckUnits(TParsedUnits::Unit("procedure Loop;\r\n"
                                                   "procedure Guarded(N: Integer);\r\n"
                                                   "procedure Early;\r\n"
                                                   "procedure Twice; overload;\r\n"
                                                   "procedure Twice(N: Integer); overload;",
                                                   "procedure Loop;\r\n"
                                                   "begin\r\n"
                                                   "  Loop;\r\n"
                                                   "end;\r\n"
                                                   "procedure Guarded(N: Integer);\r\n"
                                                   "begin\r\n"
                                                   "  if N > 0 then\r\n"
                                                   "    Guarded(N - 1);\r\n"
                                                   "  while N > 0 do Guarded(N);\r\n"
                                                   "end;\r\n"
                                                   "procedure Early;\r\n"
                                                   "begin\r\n"
                                                   "  Exit;\r\n"
                                                   "  Early;\r\n"
                                                   "end;\r\n"
                                                   "procedure Twice;\r\n"
                                                   "begin\r\n"
                                                   "  Twice;\r\n"
                                                   "end;\r\n"
                                                   "procedure Twice(N: Integer);\r\n"
                                                   "begin\r\n"
                                                   "end;"),
                                {"STWA3"});
  EXPECT_THAT(Found, ElementsAre("STWA3;9;Loop;Subprogram calls itself unconditionally"));
}

// Each bad index is paired with a legal one on the upper bound, so an off-by-one in the comparison
// would show up as an extra or a missing finding.
TEST(StrongWarnings, ConstantIndexOutsideTheBounds) {
  // A runs from 1 to 10, so index 10 is accepted and 11 is not. M has a separate range for each
  // dimension: in M[3, 7] the 3 is the last legal value of 0..3, while 7 lies beyond 5..6. M[3, 6]
  // uses the upper bound of both and stays silent.
  const auto Found = CheckUnits(TParsedUnits::Unit("var\r\n"
                                                   "  A: array[1..10] of Integer;\r\n"
                                                   "  M: array[0..3, 5..6] of Byte;\r\n"
                                                   "procedure Fill;",
                                                   "procedure Fill;\r\n"
                                                   "begin\r\n"
                                                   "  A[10] := 1;\r\n"
                                                   "  A[11] := 2;\r\n"
                                                   "  M[3, 7] := 0;\r\n"
                                                   "  M[3, 6] := 0;\r\n"
                                                   "end;"),
                                {"STWA4"});
  EXPECT_THAT(Found, ElementsAre("STWA4;11;;Index error (A) When evaluated for: 11",
                                 "STWA4;12;;Index error (M) When evaluated for: 7"));
}

// Passing one variable for both parameters is harmful because Delphi clears a string given to an
// out parameter before the routine's body runs, so Text could lose its value before Head is
// assigned from it.
TEST(StrongWarnings, SameVariableForAnOutAndAnotherParameter) {
  // Split(S, T) passes two different variables and must stay silent; Split(T, T) is the same call
  // with T in both places. The pair differs in the first argument alone, so the finding can depend
  // on nothing else.
  const auto Found = CheckUnits(TParsedUnits::Unit("var\r\n"
                                                   "  S, T: string;\r\n"
                                                   "procedure Split(const Text: string; out Head: string);\r\n"
                                                   "procedure Use;",
                                                   "procedure Split(const Text: string; out Head: string);\r\n"
                                                   "begin\r\n"
                                                   "  Head := Text;\r\n"
                                                   "end;\r\n"
                                                   "procedure Use;\r\n"
                                                   "begin\r\n"
                                                   "  T := 'a';\r\n"
                                                   "  Split(S, T);\r\n"
                                                   "  Split(T, T);\r\n"
                                                   "end;"),
                                {"STWA8"});
  EXPECT_THAT(Found, ElementsAre("STWA8;16;;Bad parameter usage (same identifier passed for different parameters) (T)"));
}

// The two codes are opposites: STWA10 wants a GUID on a plain interface, and STWA9 objects to one
// on a generic interface, where all instantiations would share the same identifier. Running them
// together shows that neither reports the other's case.
TEST(StrongWarnings, InterfaceGuids) {
  // IKnown has a GUID and IBag<T> is generic without one, so both are correct and silent. IAlias
  // declares no body of its own; it names IPlain, which has no GUID, and is reported in its own
  // right.
  const auto Found = CheckUnits(TParsedUnits::Unit("type\r\n"
                                                   "  IPlain = interface\r\n"
                                                   "    procedure Run;\r\n"
                                                   "  end;\r\n"
                                                   "  IKnown = interface\r\n"
                                                   "    ['{6A1C3D1E-0C43-4B53-9E0A-4A9A8B7C6D5E}']\r\n"
                                                   "  end;\r\n"
                                                   "  IList<T> = interface\r\n"
                                                   "    ['{7B2D4E2F-1D54-4C64-AF1B-5BAB9C8D7E6F}']\r\n"
                                                   "  end;\r\n"
                                                   "  IBag<T> = interface\r\n"
                                                   "  end;\r\n"
                                                   "  IAlias = IPlain;"),
                                {"STWA9", "STWA10"});
  EXPECT_THAT(Found, ElementsAre("STWA10;4;IPlain = Interface;Interface lacks GUID",
                                 "STWA9;10;IList<1> = Interface;Generic interface has GUID",
                                 "STWA10;15;IAlias = IPlain;Interface lacks GUID"));
}

// The compiler target of the tests has 8-byte pointers.
TEST(StrongWarnings, PointerCastToASmallerInteger) {
  // Integer has 4 bytes and would drop half of an 8-byte pointer, so Integer(P) is reported.
  // Int64(P) keeps all 8 bytes, and Integer(I) casts a value that is no pointer, so neither gives
  // a finding.
  const auto Found = CheckUnits(TParsedUnits::Unit("var\r\n"
                                                   "  P: Pointer;\r\n"
                                                   "  I: Integer;\r\n"
                                                   "  Wide: Int64;\r\n"
                                                   "procedure Use;",
                                                   "procedure Use;\r\n"
                                                   "begin\r\n"
                                                   "  I := Integer(P);\r\n"
                                                   "  Wide := Int64(P);\r\n"
                                                   "  I := Integer(I);\r\n"
                                                   "end;"),
                                {"STWA5", "STWA6"});
  EXPECT_THAT(Found, ElementsAre("STWA5;11;;Possible bad pointer usage (P) [P : Pointer cast to Integer]",
                                 "STWA6;11;;Possible bad typecast (for objects: consider using \"as\") (P) "
                                 "[P : Pointer cast to Integer]"));
}

}  // namespace
