#pragma once
// The plug-in's options: one record of every setting (TKivOptions), copied
// by value wherever it is needed, and its one owner (TKivOptionsHandler),
// which keeps the current copy, reads it from the options file at start and
// writes it back when it changed.
//
// Texts are UTF-8. Check sets are 64-bit sets in which bit n-1 stands for
// check n of one family. Colours are 0x00BBGGRR values.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/VoxcoreOptions.h"

namespace kiv {

class TProductFolders;
struct TKivBuild;

// The fonts and colours of one kind of message line.
struct TKivDisplayOptions {
  int32_t BackColor = 0xFFFFFF;  // white
  bool Bold = false;
  std::string FontName = "Tahoma";
  int32_t ForeColor = 0x000000;
  bool Italic = false;
  int32_t Size = 8;
  bool StrikeOut = false;
  bool Underline = false;
  friend bool operator==(const TKivDisplayOptions&, const TKivDisplayOptions&) = default;
};

// The display groups, in the order the options file and the dialog list them.
enum class TKivDisplayGroup : uint8_t { Normal, Conv, Opti, Redu, Alert };
inline constexpr int kKivDisplayGroupCount = 5;
// "Normal", "Conv", "Opti", "Redu", "Alert": the prefix of the group's keys.
std::string_view DisplayGroupName(TKivDisplayGroup Group);

// The default check sets.
inline constexpr int64_t kDefaultConventionSections = 0xF87FFFFF;
inline constexpr int64_t kDefaultOptimizationSections = 0x7FF;
inline constexpr int64_t kDefaultReductionSections = 0xFFFAAF;
inline constexpr int64_t kDefaultStrongWarningSections = 0xFFF;
inline constexpr int64_t kDefaultWarningSections = static_cast<int64_t>(0xFFFDF6EFFFFFF557ull);
inline constexpr int64_t kDefaultMemorySections = 0x7F;
inline constexpr int64_t kDefaultControlWarningSections = 0xFF;

// Every setting of the plug-in. The members are named after their keys in
// the options file. A default-constructed record holds the factory defaults
// except the two that depend on the build and the machine (RunningMode and
// ExcludedDirs): SetDefaults gives all of them.
struct TKivOptions {
  // General
  bool AutoLoadSettings = false;
  bool InformNewVersions = true;
  std::string LastInformedVersion;
  bool RemoveParserMessages = true;
  uint8_t RunningMode = 3;  // 0 in process .. 4 always in the 64-bit runner
  bool ShowToolbar = true;
  uint8_t ThreadPriority = 0;  // 0 lowest .. 4 highest
  std::string ShortCutAnalyzeProject;
  std::string ShortCutAnalyzeModule;
  std::string ShortCutQuickAnalysis;
  std::string ShortCutStop;

  // Reports
  std::string ExcludedDirs;  // ';' list; "<+>" after a folder takes its subfolders
  bool ExcludeDelphiSource = true;
  std::string IFExpressions;
  bool ShowImplLineNumber = true;
  bool ShowVRTReportPrefix = true;
  bool ShowKivPrefix = true;
  std::string SubprogramDisplay = "subprogram";
  std::string SuppressedLineMarker = "VRTOFF";
  bool SuppressedLines = false;
  int64_t ConventionReportSections = kDefaultConventionSections;
  int64_t OptimizationReportSections = kDefaultOptimizationSections;
  int64_t ReductionReportSections = kDefaultReductionSections;
  int64_t StrongWarningsReportSections = kDefaultStrongWarningSections;
  int64_t WarningsReportSections = kDefaultWarningSections;
  int64_t MemoryReportSections = kDefaultMemorySections;
  int64_t ControlWarningsReportSections = kDefaultControlWarningSections;
  std::string PrefixCONV24;
  std::string PrefixCONV25;
  std::string PrefixCONV26;
  std::string PrefixCONV27;
  bool AlertsEnabled = true;
  bool ConventionsEnabled = true;
  bool OptimizationsEnabled = true;
  bool ReductionsEnabled = true;
  bool SummaryForSections = false;
  bool SummaryForReports = false;

  // Display: NormalBackColor .. AlertUnderline of the options file.
  TKivDisplayOptions Normal{.Bold = true};
  TKivDisplayOptions Conv{.ForeColor = 0xFF0000};  // blue
  TKivDisplayOptions Opti;
  TKivDisplayOptions Redu{.ForeColor = 0x008000};  // green
  TKivDisplayOptions Alert{.ForeColor = 0x0000FF};  // red

  TKivDisplayOptions& Display(TKivDisplayGroup Group);
  const TKivDisplayOptions& Display(TKivDisplayGroup Group) const;

  friend bool operator==(const TKivOptions&, const TKivOptions&) = default;
};

// What the options take from the plug-in build they run in.
struct TKivOptionsBuild {
  std::string IdeShortName;    // names the options file: "12" gives Kiv12.ini, "DXE7" KivXE7.ini
  std::string IdeRegistryKey;  // the IDE's key below the current user, where "RootDir" is read
  bool Windows64 = false;      // a 64-bit Windows (always false in builds without that test)
  bool AnsiFile = false;       // the IDE's texts are single-byte: its options files are always ANSI
};

// The values of a row of the build table: the 64-bit test is made only by
// the builds that choose their compiler target by the project's platform.
TKivOptionsBuild OptionsBuildOf(const TKivBuild& Build);

// Where the handler keeps its file: the product's folders, each ending in
// "\" (empty when the user's folder is unknown).
struct TKivOptionsPlace {
  TKivOptionsBuild Build;
  std::string AppDataFolder;
  std::string DocumentsFolder;
};

// Sets up Folders (company "Quibrex", product "Lintwright") and gives the
// place of the options for Build.
TKivOptionsPlace OptionsPlace(TProductFolders& Folders, const TKivOptionsBuild& Build);

// --- Operations on a record ----------------------------------------------------

// Fills Options with the factory defaults of Build: RunningMode 4 on a 64-bit
// Windows, else 3; ExcludedDirs the IDE's root folder followed by "<+>".
void SetDefaults(TKivOptions& Options, const TKivOptionsBuild& Build);

// Reads the whole record from the ini file FileName (a Windows or native
// path, found ignoring case; a missing file reads as an empty one): an
// absent key, or a value that does not fit its field, takes its default
// (Build's); the check sets stored by an older plug-in are upgraded. All or
// nothing: when the file cannot be read (unreadable, not text in the
// encoding its byte-order mark names) or holds a check set that is not a
// 64-bit integer, the error passes to the caller and Options is unchanged.
void ReadOptions(std::string_view FileName, TKivOptions& Options, const TKivOptionsBuild& Build);

// Writes every key (and the version of this plug-in) into the ini file
// FileName, keeping the keys and sections it does not know, and saves it
// at once: in UTF-8 with a byte-order mark when a line holds a character
// above U+007F, else in the ANSI code page; with AnsiFile always in the
// ANSI code page. The new content goes to a temporary file beside it,
// which then replaces the file: when anything fails, the file keeps its old
// content and the error passes to the caller.
void WriteOptions(std::string_view FileName, const TKivOptions& Options, bool AnsiFile = false);

// Adds the checks that the plug-in version Version did not yet have to the
// five sets. True when the version text was recognised (the empty text
// included), False (sets unchanged) otherwise.
bool UpgradeReportSections(std::string_view Version, int64_t& StrongWarnings, int64_t& Warnings,
                           int64_t& Reductions, int64_t& Optimizations, int64_t& Conventions);

// The number of checks of a category as the catalogue has them: 0 Alerts
// 91, 1 Conventions 32, 2 Optimizations 11, 3 Reductions 24; 0 for any
// other number.
int32_t ChecksInCategory(uint8_t Category);

// Copies what the engine needs of Options into EngineOptions, every field
// of the record written (padding zero); a text longer than its field is cut.
void FillEngineParams(const TKivOptions& Options, TEngineOptions& EngineOptions);

// Whether any enabled category has a check switched on.
bool HasActiveChecks(const TKivOptions& Options);

// "Kiv" + the short name without a leading "D" + ".ini". The result is a
// plain file name: path separators, ':' and control characters are dropped.
std::string OptionsFileBaseName(std::string_view IdeShortName);

// The per-project options file of ProjectFile: DocumentsFolder + the
// project's name without folder and last extension + ".ini". Empty when
// DocumentsFolder is empty or the name gives no plain file name.
std::string ProjectOptionsFileName(std::string_view DocumentsFolder, std::string_view ProjectFile);

// --- The owner of the current options -----------------------------------------

// The handler takes no lock: it is used on the IDE's main thread only, and a
// background thread (the version check) hands its Assign to that thread.
class TKivOptionsHandler {
 public:
  // Builds the file name, applies the defaults and reads the file when it
  // exists. A file that cannot be read leaves the defaults in place.
  explicit TKivOptionsHandler(TKivOptionsPlace Place);
  // Saves when Modified; a failing save is dropped here (the file keeps its
  // former content).
  ~TKivOptionsHandler();
  TKivOptionsHandler(const TKivOptionsHandler&) = delete;
  TKivOptionsHandler& operator=(const TKivOptionsHandler&) = delete;

  const TKivOptions& Options() const { return FOptions; }
  bool Modified() const { return FModified; }
  // The options file: AppDataFolder + OptionsFileBaseName; empty without
  // an application-data folder (then nothing is read or written).
  const std::string& FileName() const { return FFileName; }
  const TKivOptionsPlace& Place() const { return FPlace; }
  const TKivOptionsBuild& Build() const { return FPlace.Build; }

  // Replaces the options by a copy of Value and marks them modified; writes nothing.
  void Assign(const TKivOptions& Value);
  // Writes the options to FileName and clears Modified; on an error the
  // error passes and Modified stays set. Without a FileName it does nothing
  // (the options stay modified).
  void SaveOptions();

 private:
  TKivOptionsPlace FPlace;
  bool FModified = false;
  std::string FFileName;
  TKivOptions FOptions;
};

// The options of an analysis of the whole project ProjectFile: the
// handler's, or, when they say to load the settings of the current project
// and the project has an options file of its own (ProjectOptionsFileName),
// that file read over them. A file that cannot be read passes its error.
TKivOptions ProjectRunOptions(const TKivOptionsHandler& Handler, std::string_view ProjectFile);

}  // namespace kiv
