#include "source/ParserOptions.h"

#include <array>
#include <string_view>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"

namespace kiv {

namespace {

// The default states of the switches, in the order they are added (the list
// sorts them). The symbol-information switch has two entries: "YD" for
// definition information and "Y-" for reference information.
constexpr std::array<std::string_view, 59> kDefaultSwitches = {
    "A+", "ALLOWBIND ON", "ALLOWISOLATION ON", "C+", "B-", "CODEALIGN 0", "COMPATIBLELITERALS OFF", "D-", "YD",
    "DENYPACKAGEUNIT OFF", "DUPLICATEENABLE OFF", "DYNAMICBASE ON", "EXCESSPRECISION ON",
    "EXTENDEDCOMPATIBILITY OFF", "X+", "F-", "G+", "HIGHCHARUNICODE OFF", "HIGHENTROPYVA ON", "HINTS ON", "I+",
    "IMPLICITBUILD ON", "INLINE ON", "LARGEADDRESSAWARE OFF", "LEGACYIFEND OFF", "L-", "H+", "Z-",
    "NATIVE_CPP_INTERFACES OFF", "N+", "E-", "NXCOMPAT ON", "OBJEXPORTALL OFF", "OLDTYPELAYOUT OFF", "P+", "O+",
    "Q-", "POINTERMATH OFF", "R-", "REALCOMPATIBILITY OFF", "Y-", "RUNONLY OFF", "U-", "SCOPEDENUMS OFF", "K-",
    "S-", "W-", "STRONGLINKTYPES OFF", "TEXTBLOCK NATIVE", "TSAWARE ON", "T-", "M-", "VARPROPSETTER OFF", "V+",
    "WARNINGS ON", "WEAKLINKRTTI OFF", "WEAKPACKAGEUNIT OFF", "J-", "ZEROBASEDSTRINGS OFF"};

// The warnings, each on by default ("WARN <name> ON").
constexpr std::array<std::string_view, 80> kDefaultWarnings = {
    "SYMBOL_DEPRECATED", "SYMBOL_LIBRARY", "SYMBOL_PLATFORM", "SYMBOL_EXPERIMENTAL", "UNIT_LIBRARY",
    "UNIT_PLATFORM", "UNIT_DEPRECATED", "UNIT_EXPERIMENTAL", "HRESULT_COMPAT", "HIDING_MEMBER", "HIDDEN_VIRTUAL",
    "GARBAGE", "BOUNDS_ERROR", "ZERO_NIL_COMPAT", "STRING_CONST_TRUNCED", "FOR_LOOP_VAR_VARPAR",
    "TYPED_CONST_VARPAR", "ASG_TO_TYPED_CONST", "CASE_LABEL_RANGE", "FOR_VARIABLE", "CONSTRUCTING_ABSTRACT",
    "COMPARISON_FALSE", "COMPARISON_TRUE", "COMPARING_SIGNED_UNSIGNED", "COMBINING_SIGNED_UNSIGNED",
    "UNSUPPORTED_CONSTRUCT", "FILE_OPEN", "FILE_OPEN_UNITSRC", "BAD_GLOBAL_SYMBOL", "DUPLICATE_CTOR_DTOR",
    "INVALID_DIRECTIVE", "PACKAGE_NO_LINK", "PACKAGED_THREADVAR", "IMPLICIT_IMPORT", "HPPEMIT_IGNORED",
    "NO_RETVAL", "USE_BEFORE_DEF", "FOR_LOOP_VAR_UNDEF", "UNIT_NAME_MISMATCH", "NO_CFG_FILE_FOUND",
    "IMPLICIT_VARIANTS", "UNICODE_TO_LOCALE", "LOCALE_TO_UNICODE", "IMAGEBASE_MULTIPLE", "SUSPICIOUS_TYPECAST",
    "PRIVATE_PROPACCESSOR", "UNSAFE_TYPE", "UNSAFE_CODE", "UNSAFE_CAST", "OPTION_TRUNCATED", "WIDECHAR_REDUCED",
    "DUPLICATES_IGNORED", "MESSAGE_DIRECTIVE", "TYPEINFO_IMPLICITLY_ADDED", "RLINK_WARNING",
    "IMPLICIT_STRING_CAST", "IMPLICIT_STRING_CAST_LOSS", "EXPLICIT_STRING_CAST", "EXPLICIT_STRING_CAST_LOSS",
    "CVT_WCHAR_TO_ACHAR", "CVT_NARROWING_STRING_LOST", "CVT_ACHAR_TO_WCHAR", "CVT_WIDENING_STRING_LOST",
    "LOST_EXTENDED_PRECISION", "LNKDFM_NOTFOUND", "IMMUTABLE_STRINGS", "MOBILE_DELPHI", "UNSAFE_VOID_POINTER",
    "IMPLICIT_INTEGER_CAST_LOSS", "IMPLICIT_CONVERSION_LOSS", "COMBINING_SIGNED_UNSIGNED64",
    "UNKNOWN_CUSTOM_ATTRIBUTE", "XML_WHITESPACE_NOT_ALLOWED", "XML_UNKNOWN_ENTITY", "XML_INVALID_NAME_START",
    "XML_INVALID_NAME", "XML_EXPECTED_CHARACTER", "XML_CREF_NO_RESOLVE", "XML_NO_PARM", "XML_NO_MATCHING_PARM"};

}  // namespace

void CreateSwitchList(TParserOptions& Options) {
  Options.Switches = std::make_shared<TAutoStringList>(dupIgnore, true);
}

void SetDefaults(TParserOptions& Options, bool ClearMainFile) {
  Options.ExcludedDirs = "$(BDS)<+>";
  Options.NamespacePrefixes.clear();
  Options.ReadOptionFile = true;
  if (ClearMainFile) Options.MainFile.clear();
  Options.SearchPath.clear();
  Options.SkippedFolders.clear();
  Options.SkippedFiles = "System.pas";
  Options.UseIdeSearchPath = true;
  Options.UseIdeBrowsingPath = true;
  Options.Target = DefaultCompilerTarget;
  Options.SkipFormFiles = false;
  Options.UnitAliases = DefaultUnitAliases;
  Options.Defines.clear();
  Options.IFExpressions.clear();
  Options.ReportMissingIncludes = true;
  Options.DefaultNamespaces.clear();
  Options.ModuleFilterMode = mfmAll;
  Options.ParseAllImplementations = false;
  Options.AnsiCodePage = DefaultAnsiCodePage;

  // A record without a list would leave the run without switch states.
  if (!Options.Switches) CreateSwitchList(Options);
  TAutoStringList& Switches = *Options.Switches;
  Switches.Clear();
  for (std::string_view Entry : kDefaultSwitches) Switches.Add(Entry);
  std::string Warning;
  for (std::string_view Name : kDefaultWarnings) {
    Warning = "WARN ";
    Warning += Name;
    Warning += " ON";
    Switches.Add(Warning);
  }
}

void AddOptionFolders(std::string_view Text, TStringList& Folders, const TMacroExpander& Expand,
                      std::string_view BaseDir) {
  for (const std::string& Piece : SplitText(Text, U";")) {
    std::string Folder = Trim(Piece);
    const bool WithSubfolders = Folder.size() >= 3 && Folder.compare(Folder.size() - 3, 3, "<+>") == 0;
    if (WithSubfolders) Folder = Trim(std::string_view(Folder).substr(0, Folder.size() - 3));
    if (Expand) Folder = Trim(Expand(Folder));
    if (Folder.find_first_not_of("\\/") == std::string::npos) continue;
    // The folder as the modules' files are named, "." and ".." steps
    // resolved: "/src/lib/../vendor" holds the files of "/src/vendor".
    if (!IsRelativePath(Folder))
      Folder = ExcludeTrailingBackslash(CanonicalPath(Folder, ""));
    else if (!BaseDir.empty())
      Folder = CanonicalPath(BaseDir, Folder);
    if (Folders.IndexOf(Folder) >= 0) continue;
    Folders.AddObject(Folder, WithSubfolders ? reinterpret_cast<void*>(CheckedItemMark) : nullptr);
  }
}

}  // namespace kiv
