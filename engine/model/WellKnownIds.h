#pragma once
// The well-known names and values a run interns first in its name and value
// tables, and the record of their ids in one run. The code handler fills
// the record (InternWellKnownNames); the checks compare element name ids
// with it.
#include <array>
#include <cstdint>

namespace kiv {

// The fixed lower-case names a run interns first, in their append order.
enum TWellKnownName : uint8_t {
  wnAction, wnAfterConstruction, wnAlign, wnBeforeDestruction, wnBorderIcons, wnBorderStyle, wnBsDialog,
  wnBsNone, wnBsSingle, wnBsSizeable, wnBsSizeToolWin, wnBsToolWindow, wnCaption, wnCreate,
  wnDataModuleClose, wnDataModuleDestroy, wnDestroy, wnDummy, wnE, wnException, wnExecute, wnExit, wnFalse,
  wnFocusControl, wnFontName, wnFormat, wnFormClose, wnFormDestroy, wnFormStyle, wnFree, wnFreeAndNil,
  wnFsMdiChild, wnFsMdiForm, wnFsNormal, wnFsStayOnTop, wnHeight, wnHelpContext, wnHelper, wnHint, wnIndex,
  wnItem, wnLeft, wnLoadLibrary, wnLoadPackage, wnModalResult, wnName, wnOnClick, wnOpEqual, wnOpGreater,
  wnOpGreaterEqual, wnOpLess, wnOpLessEqual, wnOpNotEqual, wnParentShowHint, wnPoDefault,
  wnPoDefaultPosOnly, wnPoDefaultSizeOnly, wnPoDesigned, wnPoDesktopCenter, wnPointer, wnPoMainFormCenter,
  wnPoOwnerFormCenter, wnPoScreenCenter, wnPosition, wnRegister, wnRelease, wnResult, wnSelf, wnSender,
  wnShortCut, wnShowAccelChar, wnShowHint, wnT, wnTabOrder, wnTabStop, wnTBevel, wnTButton,
  wnTButtonControl, wnTComponent, wnTControl, wnTCustomCheckBox, wnTCustomStaticText, wnTDataModule,
  wnTForm, wnTFormatSettings, wnTLabel, wnTList, wnTMenuItem, wnTop, wnTrue, wnTRadioButton,
  wnTSpeedButton, wnTStaticText, wnTStringList, wnTThread, wnTWebModule, wnWidth, wnX,
  wnTCustomAdoDataSet, wnTCustomSqlDataSet, wnTDataSet, wnTFdCustomCommand, wnTFdRdbmsDataSet,
  wnCount
};
static_assert(wnCount == 103);

// The fixed case-sensitive constant values a run interns first, in order.
enum TWellKnownValue : uint8_t {
  wvFalse, wvTrue, wvEqual, wvGreater, wvGreaterEqual, wvLess, wvLessEqual, wvNotEqual, wvUnknown,
  wvCount
};
static_assert(wvCount == 9);

// The ids of the well-known texts in one run's name and value tables. An
// element's name id equals Names[wnExecute] exactly when the name is
// "Execute" in any letter case. Only equality counts, never the numbers.
struct TWellKnownIds {
  std::array<int32_t, wnCount> Names{};
  std::array<int32_t, wvCount> Values{};

  int32_t operator[](TWellKnownName Name) const { return Names[Name]; }
  int32_t Value(TWellKnownValue V) const { return Values[V]; }
};

}  // namespace kiv
