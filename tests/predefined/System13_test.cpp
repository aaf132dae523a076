// The embedded System-unit table of the Delphi 13 targets 118 to 127, read
// through the table loader: the declarations each target takes, per builder
// operation, the elements the table keeps, and the owners its members name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "predefined/SystemTableChecks.h"

namespace {

using kiv::TTableRow;
using kivtest::SystemRows;
using kivtest::TSystemCounts;

// Per target: the declarations the System unit of that target makes, by kind.
// Every target has the desktop TObject and TInterfacedObject, without the
// reference counting of objects.
// Every target declares the ANSI and short string types and their pointers
// (PShortString, PAnsiString, PWideString, PPAnsiChar), VarToWStrProc and
// TVarRec.VString as the desktop ones do.
const TSystemCounts kCounts[] = {
    {118, 239, 86, 256, 2, 278, 218, 142, 91},  // Win32
    {119, 241, 86, 258, 2, 276, 221, 143, 90},  // Win64
    {120, 248, 76, 250, 2, 256, 223, 140, 81},  // iOS Device 64-bit
    {121, 239, 82, 248, 2, 267, 220, 147, 91},  // iOS Simulator 64-bit
    {122, 246, 80, 247, 2, 261, 221, 142, 82},  // Android 32-bit
    {123, 246, 80, 247, 2, 262, 221, 140, 82},  // Android 64-bit
    {124, 250, 83, 249, 2, 268, 221, 141, 81},  // Linux64
    {125, 253, 82, 250, 2, 265, 223, 140, 80},  // OSX 64-bit
    {126, 248, 76, 250, 2, 257, 223, 140, 81},  // OSX ARM 64-bit
    {127, 241, 86, 258, 2, 276, 221, 143, 90},  // Win64 ARM: the Win64 table
};

class System13Table : public ::testing::TestWithParam<TSystemCounts> {};

TEST_P(System13Table, DeclarationsPerKind) { kivtest::ExpectSystemCounts(GetParam()); }

TEST_P(System13Table, OwnersAndKeptElements) { kivtest::ExpectOwnersAndKeptElements(GetParam().Target); }

INSTANTIATE_TEST_SUITE_P(Delphi13, System13Table, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<TSystemCounts>& Case) {
                           return "Target" + std::to_string(Case.param.Target);
                         });

// Win64 ARM declares exactly what Win64 declares, row for row.
TEST(System13Table, Win64ArmTakesTheWin64Rows) {
  const std::vector<TTableRow> win64 = SystemRows(119);
  const std::vector<TTableRow> arm = SystemRows(127);
  ASSERT_EQ(arm.size(), win64.size());
  for (std::size_t i = 0; i < arm.size(); ++i) {
    EXPECT_EQ(arm[i].line, win64[i].line) << "row " << i;
  }
}

}  // namespace
