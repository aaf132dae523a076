// The check sets stored by older plug-in versions gain the checks those
// versions did not have.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "tests/plugin/OptionsTesting.h"

namespace {

// The set of the given bit numbers and ranges of them (first, last).
uint64_t Bits(std::initializer_list<std::pair<int, int>> Ranges) {
  uint64_t B = 0;
  // Both ends of a range count: {3, 11} gives 0xFF8. The shifted 1 must be 64 bits wide, since the
  // rows reach bit 63 and shifting an int that far is undefined.
  for (auto [First, Last] : Ranges)
    for (int I = First; I <= Last; ++I) B |= uint64_t{1} << I;
  return B;
}

// The rows below are initialised in this member order: Strong, Warn, Conv, Opti, Redu.
// UpgradeReportSections takes Redu third and Conv last, so Upgrade has to reorder in both
// directions.
struct TSets {
  uint64_t Strong, Warn, Conv, Opti, Redu;
  friend bool operator==(const TSets&, const TSets&) = default;
};

// The sets after upgrading Start from Version; Recognised gets the result.
TSets Upgrade(std::string_view Version, bool& Recognised, TSets Start = {}) {
  // The upgrade works on signed values. The casts keep the bit pattern, so a set holding bit 63 is
  // negative during the call and comes back unchanged.
  auto S = [](uint64_t V) { return static_cast<int64_t>(V); };
  int64_t Strong = S(Start.Strong), Warn = S(Start.Warn), Redu = S(Start.Redu), Opti = S(Start.Opti),
          Conv = S(Start.Conv);
  Recognised = kiv::UpgradeReportSections(Version, Strong, Warn, Redu, Opti, Conv);
  auto U = [](int64_t V) { return static_cast<uint64_t>(V); };
  return {U(Strong), U(Warn), U(Conv), U(Opti), U(Redu)};
}

// The rows in bit terms.
const TSets kRow1{Bits({{3, 11}}), Bits({{52, 63}}), Bits({{21, 22}, {27, 31}}), Bits({{8, 10}}), Bits({{17, 23}})};
// Each row is contained in the one before it, because a newer version lacks fewer checks. Here
// Strong starts at bit 6 instead of 3, Warn at 59 instead of 52, and Redu keeps only bit 23.
const TSets kRow2{Bits({{6, 11}}), Bits({{59, 63}}), Bits({{21, 22}, {27, 31}}), Bits({{8, 10}}), Bits({{23, 23}})};
const TSets kRow3{Bits({{6, 11}}), Bits({{60, 63}}), Bits({{22, 22}, {27, 31}}), Bits({{8, 10}}), Bits({{23, 23}})};
const TSets kRow4{Bits({{9, 11}}), Bits({{61, 63}}), Bits({{22, 22}, {27, 31}}), Bits({{9, 10}}), 0};
const TSets kRow5{Bits({{9, 11}}), Bits({{62, 63}}), Bits({{22, 22}, {27, 31}}), Bits({{9, 10}}), 0};
// Rows 5, 6 and 7 differ in Opti alone: bits 9 and 10, then bit 10, then none.
const TSets kRow6{Bits({{9, 11}}), Bits({{62, 63}}), Bits({{22, 22}, {27, 31}}), Bits({{10, 10}}), 0};
const TSets kRow7{Bits({{9, 11}}), Bits({{62, 63}}), Bits({{22, 22}, {27, 31}}), 0, 0};
const TSets kRow8{Bits({{9, 11}}), Bits({{63, 63}}), Bits({{22, 22}, {27, 31}}), 0, 0};
const TSets kRow9{Bits({{9, 11}}), Bits({{63, 63}}), Bits({{31, 31}}), 0, 0};
const TSets kRow10{Bits({{10, 11}}), Bits({{63, 63}}), Bits({{31, 31}}), 0, 0};
const TSets kRow11{0, Bits({{63, 63}}), Bits({{31, 31}}), 0, 0};
// By the last row a single check is left to add, bit 63 of Warn.
const TSets kRow12{0, Bits({{63, 63}}), 0, 0, 0};
// The result for an unrecognised version: sets that start empty stay empty.
const TSets kNone{0, 0, 0, 0, 0};

TEST(OptionsUpgrade, EachVersionTakesItsRow) {
  struct TRow {
    const char* Version;
    bool Recognised;
    const TSets& Expected;
  };
  for (const TRow& R : {
           TRow{"", true, kRow1},           TRow{"9.0", true, kRow2},          TRow{"9.0.5.1", true, kRow2},
           TRow{"9.1.3.0", true, kRow3},    TRow{"9.1", false, kNone},         TRow{"9.2.1.0", true, kRow4},
           TRow{"9.2", false, kNone},       TRow{"9.20.0.0", false, kNone},    TRow{"9.3.0.0", true, kRow5},
           TRow{"9.7.2.0", true, kRow5},    TRow{"9.8.0.0", true, kRow6},      TRow{"9.9.1.0", true, kRow7},
           TRow{"9.10.2.0", true, kRow8},   TRow{"9.11.0.0", true, kRow9},     TRow{"9.12.1.0", true, kRow10},
           TRow{"9.12.0", true, kRow10},    TRow{"9.13.0.5", true, kRow10},    TRow{"9.12.2.0", false, kNone},
           TRow{"9.13.1.0", false, kNone},  TRow{"9.14.0.0", true, kRow11},    TRow{"9.15.0.0", true, kRow12},
           TRow{"9.16.3.0", true, kRow12},  TRow{"9.17.0.0", false, kNone},    TRow{"9.21.3.0", false, kNone},
           TRow{"8.9", false, kNone},       TRow{"   ", false, kNone},         TRow{"2.0.0.0", false, kNone},
       }) {
    // Starting from the opposite value, a match below can only come from the call.
    bool Recognised = !R.Recognised;
    EXPECT_EQ(Upgrade(R.Version, Recognised), R.Expected) << R.Version;
    EXPECT_EQ(Recognised, R.Recognised) << R.Version;
  }
}

TEST(OptionsUpgrade, OnlyAddsChecks) {
  // A user's switched-off old check stays off; full sets stay full.
  const TSets Start{Bits({{0, 0}}), Bits({{0, 2}}), Bits({{5, 5}}), 0, Bits({{23, 23}})};
  bool Recognised = false;
  TSets Expected = kRow1;
  Expected.Strong |= Start.Strong;
  Expected.Warn |= Start.Warn;
  Expected.Conv |= Start.Conv;
  // Bit 23 is already in row 1, so this union changes nothing; it covers a check that is both
  // stored and added.
  Expected.Redu |= Start.Redu;
  EXPECT_EQ(Upgrade("", Recognised, Start), Expected);
  // Strong starts with bit 0 only and row 1 adds bits 3 to 11. Bits 1 and 2 are in neither, so
  // they must stay clear.
  EXPECT_FALSE(Upgrade("", Recognised, Start).Strong & Bits({{1, 2}}));

  const TSets Full{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
  for (const char* Version : {"", "9.0", "9.1.", "9.2.", "9.5", "9.14"}) EXPECT_EQ(Upgrade(Version, Recognised, Full), Full);
}

TEST(OptionsUpgrade, ReadingAFileUpgradesItsSetsButNeverTheMemoryAndControlSets) {
  kivtest::TTempFolder Folder;
  const auto File = Folder.Path() / "old.ini";
  kivtest::WriteBytes(File,
                      "[General]\r\nKIVVersion=9.11.0.0\r\n[Reports]\r\n"
                      "ConventionReportSections=0\r\nWarningsReportSections=0\r\nStrongWarningsReportSections=0\r\n"
                      "OptimizationReportSections=0\r\nReductionReportSections=0\r\n"
                      "MemoryReportSections=0\r\nControlWarningsReportSections=0\r\n");
  kiv::TKivOptions O = kivtest::Defaults();
  kiv::ReadOptions(File.string(), O, kivtest::TestBuild());
  EXPECT_EQ(static_cast<uint64_t>(O.StrongWarningsReportSections), kRow9.Strong);
  EXPECT_EQ(static_cast<uint64_t>(O.WarningsReportSections), kRow9.Warn);
  EXPECT_EQ(static_cast<uint64_t>(O.ConventionReportSections), kRow9.Conv);
  EXPECT_EQ(O.OptimizationReportSections, 0);
  EXPECT_EQ(O.ReductionReportSections, 0);
  EXPECT_EQ(O.MemoryReportSections, 0);
  EXPECT_EQ(O.ControlWarningsReportSections, 0);

  // Written again, the file holds this plug-in's version and the next read
  // changes nothing.
  kiv::WriteOptions(File.string(), O);
  // Starting from the defaults again, the values that differ from them, such as the zero memory
  // set, can only come from the written file.
  kiv::TKivOptions Again = kivtest::Defaults();
  kiv::ReadOptions(File.string(), Again, kivtest::TestBuild());
  EXPECT_EQ(Again, O);
}

}  // namespace
