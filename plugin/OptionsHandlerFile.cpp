// The options file: three sections of keys named after the record's fields,
// read into and written from a TKivOptions, and the upgrade of the check
// sets stored by older plug-in versions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "foundation/TextRoutines.h"
#include "foundation/FileVersion.h"
#include "foundation/BitSets.h"
#include "foundation/IniFiles.h"
#include "foundation/TextEncoding.h"
#include "platform/Paths.h"
#include "plugin/OptionsHandler.h"

namespace kiv {

namespace {

constexpr std::string_view kGeneral = "General";
constexpr std::string_view kReports = "Reports";
constexpr std::string_view kDisplay = "Display";

// A byte option's values; any other value stored reads as the default.
struct TByteRange {
  uint8_t Low, High;
};
// Font sizes, in points, that a font can be built with.
constexpr int32_t kMinFontSize = 1;
constexpr int32_t kMaxFontSize = 1638;

// Calls the visitor for every key of the file in the order of writing:
// V(Section, Key, Field) for the fields, V.Version(Section, Key) for the
// version of the plug-in that wrote the file. Options may be const.
template <class TOpts, class TVisitor>
void VisitKeys(TOpts& O, TVisitor& V) {
  V(kGeneral, "AutoLoadSettings", O.AutoLoadSettings);
  V(kGeneral, "InformNewVersions", O.InformNewVersions);
  V(kGeneral, "LastInformedVersion", O.LastInformedVersion);
  V(kGeneral, "RemoveParserMessages", O.RemoveParserMessages);
  V(kGeneral, "ShowToolbar", O.ShowToolbar);
  V(kGeneral, "RunningMode", O.RunningMode, TByteRange{0, 4});
  V(kGeneral, "ThreadPriority", O.ThreadPriority, TByteRange{0, 4});
  V.Version(kGeneral, "KIVVersion");
  V(kGeneral, "ShortCutAnalyzeProject", O.ShortCutAnalyzeProject);
  V(kGeneral, "ShortCutAnalyzeModule", O.ShortCutAnalyzeModule);
  V(kGeneral, "ShortCutQuickAnalysis", O.ShortCutQuickAnalysis);
  V(kGeneral, "ShortCutStop", O.ShortCutStop);

  V(kReports, "ExcludedDirs", O.ExcludedDirs);
  V(kReports, "ExcludeDelphiSource", O.ExcludeDelphiSource);
  V(kReports, "IFExpressions", O.IFExpressions);
  V(kReports, "ShowImplLineNumber", O.ShowImplLineNumber);
  V(kReports, "ShowVRTReportPrefix", O.ShowVRTReportPrefix);
  V(kReports, "ShowKivPrefix", O.ShowKivPrefix);
  V(kReports, "SubprogramDisplay", O.SubprogramDisplay);
  V(kReports, "SuppressedLineMarker", O.SuppressedLineMarker);
  V(kReports, "SuppressedLines", O.SuppressedLines);
  V(kReports, "ConventionReportSections", O.ConventionReportSections);
  V(kReports, "OptimizationReportSections", O.OptimizationReportSections);
  V(kReports, "ReductionReportSections", O.ReductionReportSections);
  V(kReports, "StrongWarningsReportSections", O.StrongWarningsReportSections);
  V(kReports, "WarningsReportSections", O.WarningsReportSections);
  V(kReports, "MemoryReportSections", O.MemoryReportSections);
  V(kReports, "ControlWarningsReportSections", O.ControlWarningsReportSections);
  V(kReports, "PrefixCONV24", O.PrefixCONV24);
  V(kReports, "PrefixCONV25", O.PrefixCONV25);
  V(kReports, "PrefixCONV26", O.PrefixCONV26);
  V(kReports, "PrefixCONV27", O.PrefixCONV27);
  V(kReports, "AlertsEnabled", O.AlertsEnabled);
  V(kReports, "ConventionsEnabled", O.ConventionsEnabled);
  V(kReports, "OptimizationsEnabled", O.OptimizationsEnabled);
  V(kReports, "ReductionsEnabled", O.ReductionsEnabled);

  V(kDisplay, "SummaryForSections", O.SummaryForSections);
  V(kDisplay, "SummaryForReports", O.SummaryForReports);
  for (int G = 0; G < kKivDisplayGroupCount; ++G) {
    const auto Group = static_cast<TKivDisplayGroup>(G);
    const std::string Name(DisplayGroupName(Group));
    auto& D = O.Display(Group);
    V(kDisplay, Name + "BackColor", D.BackColor);
    V(kDisplay, Name + "Bold", D.Bold);
    V(kDisplay, Name + "FontName", D.FontName);
    V(kDisplay, Name + "ForeColor", D.ForeColor);
    V(kDisplay, Name + "Italic", D.Italic);
    V(kDisplay, Name + "Size", D.Size, kMinFontSize, kMaxFontSize);
    V(kDisplay, Name + "StrikeOut", D.StrikeOut);
    V(kDisplay, Name + "Underline", D.Underline);
  }
}

class TKeyReader {
 public:
  explicit TKeyReader(const TMemIniFile& Ini) : FIni(Ini) {}

  void operator()(std::string_view Section, std::string_view Key, bool& Field) {
    Field = FIni.ReadBool(Section, Key, Field);
  }
  void operator()(std::string_view Section, std::string_view Key, std::string& Field) {
    Field = FIni.ReadString(Section, Key, Field);
  }
  void operator()(std::string_view Section, std::string_view Key, int32_t& Field) {
    Field = FIni.ReadInteger(Section, Key, Field);
  }
  void operator()(std::string_view Section, std::string_view Key, int32_t& Field, int32_t Low, int32_t High) {
    const int32_t V = FIni.ReadInteger(Section, Key, Field);
    if (V >= Low && V <= High) Field = V;
  }
  void operator()(std::string_view Section, std::string_view Key, uint8_t& Field, TByteRange Range) {
    const int32_t V = FIni.ReadInteger(Section, Key, Field);
    if (V >= Range.Low && V <= Range.High) Field = static_cast<uint8_t>(V);
  }
  // A check set that is present must be an integer: a set read as its
  // default would switch checks back on that the user turned off.
  void operator()(std::string_view Section, std::string_view Key, int64_t& Field) {
    if (!FIni.ValueExists(Section, Key)) return;
    const std::string Text = FIni.ReadString(Section, Key, "");
    const std::optional<int64_t> V = TryStrToInt64(Text);
    if (!V) throw EKivError("'" + Text + "' is not a valid integer value for " + std::string(Key));
    Field = *V;
  }
  void Version(std::string_view Section, std::string_view Key) { StoredVersion = FIni.ReadString(Section, Key, ""); }

  std::string StoredVersion;

 private:
  const TMemIniFile& FIni;
};

class TKeyWriter {
 public:
  explicit TKeyWriter(TMemIniFile& Ini) : FIni(Ini) {}

  void operator()(std::string_view Section, std::string_view Key, bool Field) { FIni.WriteBool(Section, Key, Field); }
  // A text value is one line of the file: a line break in it would start
  // keys and sections of its own, so the text ends there.
  void operator()(std::string_view Section, std::string_view Key, const std::string& Field) {
    constexpr std::string_view kLineEnds("\r\n\0", 3);
    FIni.WriteString(Section, Key, std::string_view(Field).substr(0, Field.find_first_of(kLineEnds)));
  }
  void operator()(std::string_view Section, std::string_view Key, int32_t Field, int32_t = 0, int32_t = 0) {
    FIni.WriteInteger(Section, Key, Field);
  }
  void operator()(std::string_view Section, std::string_view Key, uint8_t Field, TByteRange) {
    FIni.WriteInteger(Section, Key, Field);
  }
  void operator()(std::string_view Section, std::string_view Key, int64_t Field) {
    FIni.WriteString(Section, Key, std::to_string(Field));
  }
  void Version(std::string_view Section, std::string_view Key) { FIni.WriteString(Section, Key, GetModuleVersion()); }

 private:
  TMemIniFile& FIni;
};

// The native name of a file to write: an existing file of that name found
// ignoring case, else the existing folders matched ignoring case and the
// rest as written.
std::string NativeNameForWrite(std::string_view FileName) {
  plat::TPathResolver Resolver;
  if (std::optional<std::string> Existing = Resolver.Resolve(FileName)) return *Existing;
  return Resolver.ResolveForCreate(FileName);
}

[[noreturn]] void ThrowCreateError(const std::string& FileName, int Error) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(Error));
}

// --- Upgrade table -------------------------------------------------------------

// The set of checks First .. Last (check n is bit n-1).
constexpr uint64_t Checks(uint8_t First, uint8_t Last) {
  uint64_t Bits = 0;
  for (uint8_t N = First; N <= Last; ++N) Bits = IncludeBit(static_cast<uint8_t>(N - 1), Bits);
  return Bits;
}

struct TUpgradeRow {
  size_t Length;                           // characters of the version compared
  std::array<std::string_view, 5> Texts;   // any of them matches
  bool DotAfter;                           // the character after them must be '.'
  uint64_t StrongWarnings, Warnings, Conventions, Optimizations, Reductions;
};

constexpr uint64_t kConv23And28To32 = Checks(23, 23) | Checks(28, 32);
constexpr uint64_t kConv22To23And28To32 = Checks(22, 23) | Checks(28, 32);

// The checks that each version did not have yet, newest row last. The
// first row (no version stored) is applied separately.
constexpr uint64_t kNoVersionStrong = Checks(4, 12), kNoVersionWarn = Checks(53, 64),
                   kNoVersionOpti = Checks(9, 11), kNoVersionRedu = Checks(18, 24);
constexpr std::array<TUpgradeRow, 12> kUpgradeRows{{
    {3, {"9.0"}, false, Checks(7, 12), Checks(60, 64), kConv22To23And28To32, Checks(9, 11), Checks(24, 24)},
    {4, {"9.1."}, false, Checks(7, 12), Checks(61, 64), kConv23And28To32, Checks(9, 11), Checks(24, 24)},
    {3, {"9.2"}, true, Checks(10, 12), Checks(62, 64), kConv23And28To32, Checks(10, 11), 0},
    {3, {"9.3", "9.4", "9.5", "9.6", "9.7"}, false, Checks(10, 12), Checks(63, 64), kConv23And28To32,
     Checks(10, 11), 0},
    {3, {"9.8"}, false, Checks(10, 12), Checks(63, 64), kConv23And28To32, Checks(11, 11), 0},
    {3, {"9.9"}, false, Checks(10, 12), Checks(63, 64), kConv23And28To32, 0, 0},
    {4, {"9.10"}, false, Checks(10, 12), Checks(64, 64), kConv23And28To32, 0, 0},
    {4, {"9.11"}, false, Checks(10, 12), Checks(64, 64), Checks(32, 32), 0, 0},
    {6, {"9.12.0", "9.12.1", "9.13.0"}, false, Checks(11, 12), Checks(64, 64), Checks(32, 32), 0, 0},
    {4, {"9.14"}, false, 0, Checks(64, 64), Checks(32, 32), 0, 0},
    {4, {"9.15"}, false, 0, Checks(64, 64), 0, 0, 0},
    {4, {"9.16"}, false, 0, Checks(64, 64), 0, 0, 0},
}};

bool RowMatches(const TUpgradeRow& Row, std::string_view Version) {
  const std::string_view Prefix = Version.substr(0, Row.Length);
  for (std::string_view Text : Row.Texts)
    if (!Text.empty() && SameText(Prefix, Text))
      return !Row.DotAfter || (Version.size() > Row.Length && Version[Row.Length] == '.');
  return false;
}

void Include(int64_t& Set, uint64_t Checks) { Set = static_cast<int64_t>(static_cast<uint64_t>(Set) | Checks); }

}  // namespace

bool UpgradeReportSections(std::string_view Version, int64_t& StrongWarnings, int64_t& Warnings,
                           int64_t& Reductions, int64_t& Optimizations, int64_t& Conventions) {
  if (Version.empty()) {
    Include(StrongWarnings, kNoVersionStrong);
    Include(Warnings, kNoVersionWarn);
    Include(Conventions, kConv22To23And28To32);
    Include(Optimizations, kNoVersionOpti);
    Include(Reductions, kNoVersionRedu);
    return true;
  }
  for (const TUpgradeRow& Row : kUpgradeRows) {
    if (!RowMatches(Row, Version)) continue;
    Include(StrongWarnings, Row.StrongWarnings);
    Include(Warnings, Row.Warnings);
    Include(Conventions, Row.Conventions);
    Include(Optimizations, Row.Optimizations);
    Include(Reductions, Row.Reductions);
    return true;
  }
  return false;
}

void ReadOptions(std::string_view FileName, TKivOptions& Options, const TKivOptionsBuild& Build) {
  // Read into a copy of the defaults (every absent key takes its default),
  // so that a file that fails half-way leaves the caller's options as they
  // were.
  TKivOptions Read;
  SetDefaults(Read, Build);
  {
    plat::TPathResolver Resolver;
    const std::optional<std::string> Native = Resolver.Resolve(FileName);
    const TMemIniFile Ini(Native ? *Native : std::string());
    TKeyReader Reader(Ini);
    VisitKeys(Read, Reader);
    int64_t Strong = Read.StrongWarningsReportSections, Warn = Read.WarningsReportSections,
            Redu = Read.ReductionReportSections, Opti = Read.OptimizationReportSections,
            Conv = Read.ConventionReportSections;
    if (UpgradeReportSections(Reader.StoredVersion, Strong, Warn, Redu, Opti, Conv)) {
      Read.StrongWarningsReportSections = Strong;
      Read.WarningsReportSections = Warn;
      Read.ReductionReportSections = Redu;
      Read.OptimizationReportSections = Opti;
      Read.ConventionReportSections = Conv;
    }
  }
  Options = std::move(Read);
}

void WriteOptions(std::string_view FileName, const TKivOptions& Options, bool AnsiFile) {
  const std::string Target = NativeNameForWrite(FileName);
  if (Target.empty()) ThrowCreateError(std::string(FileName), ENOENT);

  // The present content (keys of others included) is copied to a temporary
  // file beside the target, the keys are written there, and the temporary
  // file then replaces the target in one step.
  struct stat St {};
  const bool Exists = ::stat(Target.c_str(), &St) == 0;
  std::string Old;
  if (Exists) Old = LoadFileBytes(Target);

  std::string Temp = Target + ".XXXXXX";
  const int Fd = ::mkstemp(Temp.data());
  if (Fd < 0) ThrowCreateError(Target, errno);
  ::close(Fd);
  try {
    if (Exists) {
      SaveFileBytes(Temp, Old);
      ::chmod(Temp.c_str(), St.st_mode & 07777);
    }
    if (AnsiFile) {
      // The ANSI IDE holds no text beyond its code page, so its file
      // never needs UTF-8.
      TMemIniFile Ini(Temp);
      TKeyWriter Writer(Ini);
      VisitKeys(Options, Writer);
      TStringList Lines;
      Ini.GetStrings(Lines);
      Lines.SetEncoding(TTextEncoding::Ansi);
      Lines.SaveToFile(Temp);
    } else {
      TExtendedIniFile Ini(Temp);
      TKeyWriter Writer(Ini);
      VisitKeys(Options, Writer);
      Ini.UpdateFile();
    }
    const int Sync = ::open(Temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (Sync >= 0) {
      ::fsync(Sync);
      ::close(Sync);
    }
    if (::rename(Temp.c_str(), Target.c_str()) != 0) ThrowCreateError(Target, errno);
  } catch (...) {
    ::unlink(Temp.c_str());
    throw;
  }
}

}  // namespace kiv
