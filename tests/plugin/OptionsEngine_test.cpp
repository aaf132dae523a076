// The engine option record filled from the plug-in's options, checked byte
// by byte at the offsets the engine reads, and the test for active checks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "analysis/CheckCatalogue.h"
#include "foundation/BitSets.h"
#include "tests/plugin/OptionsTesting.h"

namespace {

using kiv::TEngineOptions;
using kiv::TKivOptions;

// The tests fill the engine's record from a plug-in record with FillEngineParams and check the
// result in two ways: as raw bytes at fixed offsets, through small readers that copy values out of
// the record, and through its members. The raw offsets pin the layout, so moving or resizing a
// field fails here even if both sides still compile. The remaining tests cover the cutting of long
// texts and the rule for when any check is active.
const uint8_t* BytesOf(const TEngineOptions& E) { return reinterpret_cast<const uint8_t*>(&E); }

// The eight bytes are copied out instead of read through a cast pointer, which keeps the read
// valid for any offset and type.
uint64_t SetAt(const TEngineOptions& E, size_t Offset) {
  uint64_t V;
  std::memcpy(&V, BytesOf(E) + Offset, sizeof V);
  return V;
}

// The UTF-16 text at Offset, up to its terminator (at most Units units).
std::u16string TextAt(const TEngineOptions& E, size_t Offset, size_t Units) {
  std::u16string S;
  for (size_t I = 0; I < Units; ++I) {
    char16_t C;
    std::memcpy(&C, BytesOf(E) + Offset + 2 * I, 2);
    if (C == 0) return S;
    S += C;
  }
  // If no terminator is found within the field, the marker makes the comparison fail and shows
  // why. The widths passed in count the terminator: 4097 is 4096 units of text plus one.
  return S + u"<no terminator>";
}

TEST(OptionsEngine, EveryFieldLandsAtItsOffset) {
  TKivOptions O = kivtest::Defaults();
  O.ExcludedDirs = "C:\\Lib<+>;D:\\é";
  O.IFExpressions = "DEBUG";
  O.SubprogramDisplay = "routine";
  O.SuppressedLineMarker = "NOLINT";
  O.ExcludeDelphiSource = true;
  O.SummaryForSections = true;
  O.SummaryForReports = false;
  O.ShowImplLineNumber = false;
  O.ShowVRTReportPrefix = true;
  O.SuppressedLines = true;
  O.ThreadPriority = 3;
  // Each set gets a different value so that two swapped sets cannot pass; likewise the four
  // prefixes differ and the category switches alternate.
  O.StrongWarningsReportSections = 0x11;
  O.WarningsReportSections = -2;
  O.ControlWarningsReportSections = 0x33;
  O.MemoryReportSections = 0x44;
  O.ConventionReportSections = 0x55;
  O.OptimizationReportSections = 0x66;
  O.ReductionReportSections = 0x77;
  O.PrefixCONV24 = "A";
  O.PrefixCONV25 = "C";
  O.PrefixCONV26 = "O";
  O.PrefixCONV27 = "V";
  O.AlertsEnabled = true;
  O.ConventionsEnabled = false;
  O.OptimizationsEnabled = true;
  O.ReductionsEnabled = false;

  TEngineOptions E;
  // With every byte set beforehand, a byte that FillEngineParams leaves alone shows up as 0xAB
  // where a zero or a value is expected.
  std::memset(&E, 0xAB, sizeof E);  // whatever was there before
  kiv::FillEngineParams(O, E);

  const uint8_t* B = BytesOf(E);
  // The field holds UTF-16, so the accented letter is one unit although it takes two bytes in
  // UTF-8. The text is 14 units long, and everything behind it up to offset 8194, which is 2 *
  // 4097, must be zero.
  EXPECT_EQ(TextAt(E, 0, 4097), u"C:\\Lib<+>;D:\\\u00E9");
  EXPECT_EQ(B[8194], 1);
  EXPECT_EQ(B[8195], 0);
  EXPECT_EQ(TextAt(E, 8196, 4097), u"DEBUG");
  // The second long text starts at 8196 and takes 2 * 4097 bytes, so the four flags begin at
  // 16390. The short texts follow at steps of 2 * 65 = 130 bytes.
  EXPECT_EQ((std::array<uint8_t, 4>{B[16390], B[16391], B[16392], B[16393]}), (std::array<uint8_t, 4>{1, 0, 0, 1}));
  EXPECT_EQ(TextAt(E, 16394, 65), u"routine");
  EXPECT_EQ(TextAt(E, 16524, 65), u"NOLINT");
  EXPECT_EQ(B[16654], 1);
  EXPECT_EQ(B[16655], 3);
  // STWA, WARN, COWA, MEMO, CONV, OPTI, REDU.
  EXPECT_EQ(SetAt(E, 16656), 0x11u);
  // The set is signed in the plug-in and unsigned in the engine: -2 keeps its bits, all set but
  // the lowest.
  EXPECT_EQ(SetAt(E, 16664), 0xFFFFFFFFFFFFFFFEu);
  EXPECT_EQ(SetAt(E, 16672), 0x33u);
  EXPECT_EQ(SetAt(E, 16680), 0x44u);
  EXPECT_EQ(SetAt(E, 16688), 0x55u);
  EXPECT_EQ(SetAt(E, 16696), 0x66u);
  EXPECT_EQ(SetAt(E, 16704), 0x77u);
  EXPECT_EQ(TextAt(E, 16712, 65), u"A");
  EXPECT_EQ(TextAt(E, 16842, 65), u"C");
  EXPECT_EQ(TextAt(E, 16972, 65), u"O");
  EXPECT_EQ(TextAt(E, 17102, 65), u"V");
  EXPECT_EQ((std::array<uint8_t, 4>{B[17232], B[17233], B[17234], B[17235]}), (std::array<uint8_t, 4>{1, 0, 1, 0}));
  for (size_t I = 17236; I < sizeof E; ++I) EXPECT_EQ(B[I], 0) << I;
  // Nothing of the old content is left behind a text's terminator.
  for (size_t I = 2 * 14; I < 8194; ++I) ASSERT_EQ(B[I], 0) << I;
}

TEST(OptionsEngine, TheEngineSeesTheSameChecksAsThePlugIn) {
  const TKivOptions O = kivtest::Defaults();
  TEngineOptions E;
  kiv::FillEngineParams(O, E);
  EXPECT_EQ(kiv::EngineOptionText(E.SubprogramDisplay), "subprogram");
  EXPECT_EQ(kiv::EngineOptionText(E.SuppressedLineMarker), "VRTOFF");
  EXPECT_EQ(kiv::EngineOptionText(E.IFExpressions), "");
  EXPECT_EQ(E.IFExpressions[0], 0);
  // The low digits 557 leave bits 3, 5, 7, 9 and 11 clear, which are WARN4, 6, 8, 10 and 12. Those
  // are items 15 to 23 of the dialog's alert list, where 12 STWA items come first.
  EXPECT_EQ(E.WarningsReportSections, 0xFFFDF6EFFFFFF557u);
  EXPECT_TRUE(E.AlertsEnabled && E.ConventionsEnabled && E.OptimizationsEnabled && E.ReductionsEnabled);

  // The section code picks the plug-in's set for each check in the catalogue, and the engine must
  // give the same answer from its own record. A section not named here is reported as a failure,
  // so a new one has to be added to the chain.
  for (const kiv::TCheckInfo& Check : kiv::AllChecks()) {
    int64_t Set = 0;
    if (Check.SectionCode == "STWA") Set = O.StrongWarningsReportSections;
    else if (Check.SectionCode == "WARN") Set = O.WarningsReportSections;
    else if (Check.SectionCode == "MEMO") Set = O.MemoryReportSections;
    else if (Check.SectionCode == "COWA") Set = O.ControlWarningsReportSections;
    else if (Check.SectionCode == "CONV") Set = O.ConventionReportSections;
    else if (Check.SectionCode == "OPTI") Set = O.OptimizationReportSections;
    else if (Check.SectionCode == "REDU") Set = O.ReductionReportSections;
    else ADD_FAILURE() << Check.Code;
    EXPECT_EQ(kiv::IsCheckEnabled(E, Check.Group, Check.Number, Check.Kind),
              kiv::TestBit(Check.Number, static_cast<uint64_t>(Set)))
        << Check.Code;
  }
}

TEST(OptionsEngine, LongTextsAreCutToTheirField) {
  TKivOptions O = kivtest::Defaults();
  O.SubprogramDisplay = std::string(64, 's');
  O.SuppressedLineMarker = std::string(65, 'm');
  // The emoji needs two UTF-16 units, 65 with the 63 letters, but only 64 fit. Half a pair would
  // be invalid text, so the whole pair is dropped and 63 units remain.
  O.PrefixCONV24 = std::string(63, 'p') + "\U0001F600";  // a pair that does not fit whole
  O.ExcludedDirs = std::string(5000, 'x');
  O.IFExpressions = std::string(4096, 'i');
  O.ExcludeDelphiSource = true;
  TEngineOptions E;
  kiv::FillEngineParams(O, E);
  EXPECT_EQ(kiv::EngineOptionText(E.SubprogramDisplay), std::string(64, 's'));
  EXPECT_EQ(E.SubprogramDisplay[64], 0);
  EXPECT_EQ(kiv::EngineOptionText(E.SuppressedLineMarker), std::string(64, 'm'));
  EXPECT_EQ(kiv::EngineOptionText(E.PrefixCONV24), std::string(63, 'p'));
  EXPECT_EQ(kiv::EngineOptionText(E.ExcludedDirs), std::string(4096, 'x'));
  EXPECT_EQ(E.ExcludedDirs[4096], 0);
  // This flag was set on purpose and must survive the cutting of 5000 characters to 4096.
  EXPECT_EQ(E.ExcludeDelphiSource, 1);
  EXPECT_EQ(kiv::EngineOptionText(E.IFExpressions), std::string(4096, 'i'));
  EXPECT_EQ(E.SummaryForSections, 0);
}

TEST(OptionsEngine, ActiveChecks) {
  // Only the sets are emptied; the category switches stay on as in the defaults, so each row built
  // from this shows the effect of the bits alone.
  auto Empty = [] {
    TKivOptions O = kivtest::Defaults();
    O.StrongWarningsReportSections = O.WarningsReportSections = O.MemoryReportSections = 0;
    O.ControlWarningsReportSections = O.ConventionReportSections = O.OptimizationReportSections = 0;
    O.ReductionReportSections = 0;
    return O;
  };
  struct TRow {
    const char* What;
    TKivOptions Options;
    bool Active;
  };
  TKivOptions AllOff = kivtest::Defaults();
  AllOff.AlertsEnabled = AllOff.ConventionsEnabled = AllOff.OptimizationsEnabled = AllOff.ReductionsEnabled = false;
  TKivOptions OnlyControl = Empty();
  OnlyControl.ControlWarningsReportSections = 1;
  // A marked check does not count while its category is switched off, so this record differs from
  // the one above by the switch alone and gives the opposite answer.
  TKivOptions OnlyControlOff = OnlyControl;
  OnlyControlOff.AlertsEnabled = false;
  TKivOptions ConvOff = Empty();
  ConvOff.ConventionReportSections = 1;
  ConvOff.ConventionsEnabled = false;
  TKivOptions OnlyRedu = Empty();
  // Only the top bit is set, which makes the value negative. The test for active checks must
  // therefore compare with zero and not ask for a positive number.
  OnlyRedu.ReductionReportSections = INT64_MIN;
  TKivOptions OnlyOpti = Empty();
  OnlyOpti.OptimizationReportSections = 4;
  for (const TRow& R : {TRow{"defaults", kivtest::Defaults(), true}, TRow{"every category off", AllOff, false},
                        TRow{"every set empty", Empty(), false}, TRow{"one control warning", OnlyControl, true},
                        TRow{"alerts off", OnlyControlOff, false}, TRow{"conventions off", ConvOff, false},
                        TRow{"the last reduction", OnlyRedu, true}, TRow{"one optimization", OnlyOpti, true}})
    EXPECT_EQ(kiv::HasActiveChecks(R.Options), R.Active) << R.What;
}

}  // namespace
