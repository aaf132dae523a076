#include "source/Directives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <unordered_map>

#include "foundation/SeparatedLists.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/TypeSizes.h"

namespace kiv {

namespace {

// --- Text helpers (ASCII case folding; conditions are upper-cased ASCII) ---

// How the module's reader keeps a constant declared as SizeOf of a type.
constexpr std::string_view kMeasurePrefix = "SIZEOF(";

// The type a kept "SIZEOF(Name)" measures; empty for any other text.
std::string_view MeasuredTypeName(std::string_view Alias) {
  if (!Alias.starts_with(kMeasurePrefix) || !Alias.ends_with(')')) return {};
  return Alias.substr(kMeasurePrefix.size(), Alias.size() - kMeasurePrefix.size() - 1);
}

char FoldAscii(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

bool EqualAt(std::string_view S, size_t Pos, std::string_view Sub, bool IgnoreCase) {
  if (Pos + Sub.size() > S.size()) return false;
  if (!IgnoreCase) return S.compare(Pos, Sub.size(), Sub) == 0;
  for (size_t i = 0; i < Sub.size(); ++i)
    if (FoldAscii(S[Pos + i]) != FoldAscii(Sub[i])) return false;
  return true;
}

// Every occurrence of From replaced by To in one left-to-right pass; an
// empty From replaces nothing. The match is exact: the condition text is
// upper case (ASCII), so a replacement that ignores case passes its From
// through UpperCase first (ReplaceAllNoCase).
void ReplaceAll(std::string& R, std::string_view From, std::string_view To) {
  if (From.empty()) return;
  size_t Pos = R.find(From);
  if (Pos == std::string::npos) return;
  std::string Out;
  Out.reserve(R.size());
  size_t Last = 0;
  while (Pos != std::string::npos) {
    Out.append(R, Last, Pos - Last);
    Out += To;
    Last = Pos + From.size();
    Pos = R.find(From, Last);
  }
  Out.append(R, Last, std::string::npos);
  R = std::move(Out);
}

// ReplaceAll ignoring the case of ASCII letters, on a text without lower-case
// ASCII letters (the upper-cased condition).
void ReplaceAllNoCase(std::string& R, std::string_view From, std::string_view To) {
  ReplaceAll(R, UpperCase(From), To);
}

// Repeats a replacement until a pass leaves the text unchanged.
void ReplaceUntilStable(std::string& R, std::string_view From, std::string_view To) {
  for (;;) {
    const size_t Before = R.size();
    ReplaceAll(R, From, To);
    // Every replacement used here shortens the text, so an unchanged length
    // means an unchanged text.
    if (R.size() == Before) return;
  }
}

// --- Switch names ------------------------------------------------------------

// In the compiler's own order of the switch table (not alphabetical);
// nothing depends on the order but the index that IndexOfLongSwitchName gives.
constexpr std::array<TSwitchName, kSwitchNameCount> kSwitchNames = {{
    {"ALIGN", "A"},
    {"ALLOWBIND", "ALLOWBIND"},
    {"ALLOWISOLATION", "ALLOWISOLATION"},
    {"ASSERTIONS", "C"},
    {"BOOLEVAL", "B"},
    {"CODEALIGN", "CODEALIGN"},
    {"COMPATIBLELITERALS", "COMPATIBLELITERALS"},
    {"DEBUGINFO", "D"},
    {"DEFINITIONINFO", "YD"},
    {"DENYPACKAGEUNIT", "DENYPACKAGEUNIT"},
    {"DUPLICATEENABLE", "DUPLICATEENABLE"},
    {"DYNAMICBASE", "DYNAMICBASE"},
    {"EXCESSPRECISION", "EXCESSPRECISION"},
    {"EXTENDEDCOMPATIBILITY", "EXTENDEDCOMPATIBILITY"},
    {"EXTENDEDSYNTAX", "X"},
    {"F", "F"},
    {"G", "G"},
    {"HIGHCHARUNICODE", "HIGHCHARUNICODE"},
    {"HIGHENTROPYVA", "HIGHENTROPYVA"},
    {"HINTS", "HINTS"},
    {"IOCHECKS", "I"},
    {"IMPLICITBUILD", "IMPLICITBUILD"},
    {"INLINE", "INLINE"},
    {"LARGEADDRESSAWARE", "LARGEADDRESSAWARE"},
    {"LEGACYIFEND", "LEGACYIFEND"},
    {"LOCALSYMBOLS", "L"},
    {"LONGSTRINGS", "H"},
    {"MINENUMSIZE", "Z"},
    {"NATIVE_CPP_INTERFACES", "NATIVE_CPP_INTERFACES"},
    {"N", "N"},
    {"E", "E"},
    {"NXCOMPAT", "NXCOMPAT"},
    {"OBJEXPORTALL", "OBJEXPORTALL"},
    {"OLDTYPELAYOUT", "OLDTYPELAYOUT"},
    {"OPENSTRINGS", "P"},
    {"OPTIMIZATION", "O"},
    {"OVERFLOWCHECKS", "Q"},
    {"POINTERMATH", "POINTERMATH"},
    {"RANGECHECKS", "R"},
    {"REALCOMPATIBILITY", "REALCOMPATIBILITY"},
    {"REFERENCEINFO", "Y"},
    {"RUNONLY", "RUNONLY"},
    {"SAFEDIVIDE", "U"},
    {"SCOPEDENUMS", "SCOPEDENUMS"},
    {"K", "K"},
    {"S", "S"},
    {"STACKFRAMES", "W"},
    {"STRONGLINKTYPES", "STRONGLINKTYPES"},
    {"TEXTBLOCK", "TEXTBLOCK"},
    {"TSAWARE", "TSAWARE"},
    {"TYPEDADDRESS", "T"},
    {"TYPEINFO", "M"},
    {"VARPROPSETTER", "VARPROPSETTER"},
    {"VARSTRINGSCHECKS", "V"},
    {"WARN", "WARN"},
    {"WARNINGS", "WARNINGS"},
    {"WEAKLINKRTTI", "WEAKLINKRTTI"},
    {"WEAKPACKAGEUNIT", "WEAKPACKAGEUNIT"},
    {"WRITEABLECONST", "J"},
    {"ZEROBASEDSTRINGS", "ZEROBASEDSTRINGS"},
}};

const TSwitchName* FindLongSwitchName(std::string_view Name) {
  const int32_t Index = IndexOfLongSwitchName(Name);
  return Index >= 0 ? &kSwitchNames[static_cast<size_t>(Index)] : nullptr;
}

bool IsCanonicalSwitchName(std::string_view Name) {
  for (const TSwitchName& Entry : kSwitchNames)
    if (SameText(Entry.Short, Name)) return true;
  return false;
}

// An alignment entry: "A" followed by "+", "-" or digits ("A+", "A4", "A16").
bool IsAlignmentEntry(std::string_view S) {
  if (S.size() < 2 || FoldAscii(S[0]) != 'A') return false;
  if (S.size() == 2 && (S[1] == '+' || S[1] == '-')) return true;
  for (size_t i = 1; i < S.size(); ++i)
    if (S[i] < '0' || S[i] > '9') return false;
  return true;
}

bool AllDigits(std::string_view S) {
  if (S.empty()) return false;
  for (char C : S)
    if (C < '0' || C > '9') return false;
  return true;
}

// Removes Old when present and then adds New; nothing changes without Old.
void ReplaceEntry(TStringList& States, const std::string& Old, const std::string& New) {
  const int32_t Index = States.IndexOf(Old);
  if (Index < 0) return;
  States.Delete(Index);
  States.Add(New);
}

// The first blank-separated word of S (after leading blanks).
std::string FirstWord(std::string_view S) {
  const std::string T = Trim(S);
  const size_t Blank = T.find(' ');
  return Blank == std::string::npos ? T : T.substr(0, Blank);
}

// The extension of a file name ("" when none), as the last "." after the last folder separator.
bool HasExtension(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  if (Dot == std::string_view::npos) return false;
  const size_t Sep = Name.find_last_of("\\/:");
  return Sep == std::string_view::npos || Dot > Sep;
}

// --- Compiler versions and predefined symbols -------------------------------------

struct TVersionRange {
  TCompilerTarget First;
  TCompilerTarget Last;
  double Version;
};

constexpr std::array<TVersionRange, 31> kVersions = {{
    {0, 0, 7},     {1, 1, 8},     {2, 2, 9},     {3, 3, 10},    {4, 4, 12},    {5, 5, 13},    {6, 6, 14},
    {7, 7, 15},    {8, 8, 16},    {9, 10, 17},   {11, 12, 18},  {13, 13, 18.5}, {14, 14, 19},  {15, 15, 20},
    {16, 16, 21},  {17, 17, 22},  {18, 20, 23},  {21, 23, 24},  {24, 28, 25},  {29, 34, 26},  {35, 40, 27},
    {41, 46, 28},  {47, 53, 29},  {54, 60, 30},  {61, 67, 31},  {68, 75, 32},  {76, 85, 33},  {86, 95, 34},
    {96, 106, 35}, {107, 117, 36}, {118, 127, 37},
}};

// The first target of Delphi 10.4, whose compilers dropped automatic
// reference counting of objects.
constexpr int kFirstUnifiedMemoryTarget = 86;

struct TSymbolGroup {
  std::initializer_list<int> Targets;
  std::initializer_list<const char*> Symbols;
};

// The platform and feature symbols per target, besides "_QUIBREX_" and the
// version symbol. Every target is in exactly one group.
const TSymbolGroup kSymbolGroups[] = {
    {{0}, {"CPU86", "CPU87"}},
    {{1}, {"CPU386", "WINDOWS"}},
    {{2}, {"CPU86", "CPU87", "WIN32"}},
    {{3, 4, 5}, {"CPU386", "WIN32"}},
    {{6, 7, 9, 11, 13}, {"CONDITIONALEXPRESSIONS", "CPU386", "MSWINDOWS", "WIN32"}},
    {{8, 10, 12, 14}, {"CIL", "CLR", "CONDITIONALEXPRESSIONS", "MANAGEDCODE"}},
    {{15, 16, 17}, {"CONDITIONALEXPRESSIONS", "CPU386", "MSWINDOWS", "UNICODE", "WIN32"}},
    {{18, 21}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU386", "CPUX86", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE", "WIN32"}},
    {{19, 22, 25, 30, 36, 42}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPUX64", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE", "WIN64"}},
    {{20, 23}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNICODE"}},
    {{24, 29, 35, 41}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU386", "CPUX86", "DCC", "MSWINDOWS", "NATIVECODE", "UNDERSCOREIMPORTNAME", "UNICODE", "WIN32"}},
    {{26, 31, 37, 43}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE"}},
    {{27, 44}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPUARM", "DCC", "EXTERNALLINKER", "IOS", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{28, 33, 39, 45}, {"ALIGN_STACK", "ASSEMBLER", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU386", "CPUX86", "DCC", "IOS", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{32, 38}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPUARM", "DCC", "ELF", "EXTERNALLINKER", "IOS", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{34, 40, 46}, {"ANDROID", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPUARM", "DCC", "EXTERNALLINKER", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{47, 68, 76, 86, 96}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MSWINDOWS", "NATIVECODE", "UNDERSCOREIMPORTNAME", "UNICODE", "WIN32"}},
    {{48, 69, 77, 87, 97}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE", "WIN64"}},
    {{49}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE"}},
    {{50}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "IOS", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{51}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "IOS", "MACOS", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{52}, {"ALIGN_STACK", "ASSEMBLER", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "IOS", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{53}, {"ANDROID", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{54, 61}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MSWINDOWS", "NATIVECODE", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINTFREF", "WEAKREF", "WIN32"}},
    {{55, 62}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE", "WEAKINTFREF", "WEAKREF", "WIN64"}},
    {{56}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{57, 64, 71}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "IOS", "IOS32", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{58, 65, 72}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "IOS", "IOS64", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "POSIX", "POSIX32", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{59, 66}, {"ALIGN_STACK", "ASSEMBLER", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "IOS", "IOS32", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PC_MAPPED_EXCEPTIONS", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{60, 74, 102}, {"ANDROID", "ANDROID32", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{63}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "PIC", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{67, 82, 92}, {"ANDROID", "ANDROID32", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "DCC", "EXTERNALLINKER", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{70, 78, 88, 98, 109}, {"ALIGN_STACK", "ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MACOS", "MACOS32", "NATIVECODE", "PC_MAPPED_EXCEPTIONS", "PIC", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE"}},
    {{73, 81, 91}, {"ALIGN_STACK", "ASSEMBLER", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "IOS", "IOS32", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PC_MAPPED_EXCEPTIONS", "PIC", "POSIX", "POSIX32", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{75}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "ELF", "EXTERNALLINKER", "LINUX", "LINUX64", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{79, 89, 99}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "IOS", "IOS32", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{80, 90, 100}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "IOS", "IOS64", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{83, 93}, {"ANDROID", "ANDROID64", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{84, 94, 104}, {"CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "ELF", "EXTERNALLINKER", "LINUX", "LINUX64", "NATIVECODE", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{85, 95}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU386", "CPU64BITS", "CPUX64", "DCC", "ELF", "EXTERNALLINKER", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{101, 112, 121}, {"CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "IOS", "IOS64", "LLVM", "MACOS", "MACOS64", "NATIVECODE", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{103}, {"ANDROID", "ANDROID64", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "NATIVECODE", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{105}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU386", "CPU64BITS", "CPUX64", "DCC", "EXTERNALLINKER", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "OSX", "OSX64", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{106, 117, 126}, {"CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "LLVM", "MACOS", "MACOS64", "NATIVECODE", "OSX", "OSX64", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{107, 118}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPU386", "CPUX86", "DCC", "MSWINDOWS", "NATIVECODE", "UNDERSCOREIMPORTNAME", "UNICODE", "WEAKINSTREF", "WIN32"}},
    {{108, 119}, {"ASSEMBLER", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "MSWINDOWS", "NATIVECODE", "UNICODE", "WEAKINSTREF", "WIN64"}},
    {{110}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "IOS", "IOS32", "LLVM", "MACOS", "MACOS32", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{111, 120}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "IOS", "IOS64", "LLVM", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{113, 122}, {"ANDROID", "ANDROID32", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU32BITS", "CPUARM", "CPUARM32", "DCC", "EXTERNALLINKER", "LLVM", "NATIVECODE", "NEXTGEN", "PIC", "POSIX", "POSIX32", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{114, 123}, {"ANDROID", "ANDROID64", "AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "LLVM", "NATIVECODE", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{115, 124}, {"CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUX64", "DCC", "ELF", "EXTERNALLINKER", "LINUX", "LINUX64", "LLVM", "NATIVECODE", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINTFREF", "WEAKREF"}},
    {{116, 125}, {"AUTOREFCOUNT", "CONDITIONALEXPRESSIONS", "CPU386", "CPU64BITS", "CPUX64", "DCC", "EXTERNALLINKER", "LLVM", "MACOS", "MACOS64", "NATIVECODE", "NEXTGEN", "OSX", "OSX64", "PIC", "POSIX", "POSIX64", "UNICODE", "WEAKINSTREF", "WEAKINTFREF", "WEAKREF"}},
    {{127}, {"Arm64EC", "CONDITIONALEXPRESSIONS", "CPU64BITS", "CPUARM", "CPUARM64", "DCC", "EXTERNALLINKER", "LLVM", "MSWINDOWS", "NATIVECODE", "UNICODE", "WEAKINSTREF", "WIN64"}},
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kFoldPairs = {{
    {"TRUE OR TRUE", "TRUE"},
    {"FALSE OR FALSE", "FALSE"},
    {"TRUE OR FALSE", "TRUE"},
    {"FALSE OR TRUE", "TRUE"},
    {"TRUE AND TRUE", "TRUE"},
    {"FALSE AND FALSE", "FALSE"},
    {"TRUE AND FALSE", "FALSE"},
    {"FALSE AND TRUE", "FALSE"},
    {"TRUE XOR TRUE", "FALSE"},
    {"FALSE XOR FALSE", "FALSE"},
    {"TRUE XOR FALSE", "TRUE"},
    {"FALSE XOR TRUE", "TRUE"},
}};

// "(TRUE)" becomes "TRUE" and "(FALSE)" "FALSE", until none is left. One
// pass over the text: a parenthesised value is replaced as soon as its ")"
// is written, which also unwraps nested parentheses ("((TRUE))").
void RemoveParens(std::string& R) {
  if (R.find("(TRUE)") == std::string::npos && R.find("(FALSE)") == std::string::npos) return;
  std::string Out;
  Out.reserve(R.size());
  const auto EndsWith = [&Out](std::string_view Suffix) {
    return Out.size() >= Suffix.size() && Out.compare(Out.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
  };
  for (char C : R) {
    Out += C;
    if (C != ')') continue;
    if (EndsWith("(TRUE)")) {
      Out.resize(Out.size() - 6);
      Out += "TRUE";
    } else if (EndsWith("(FALSE)")) {
      Out.resize(Out.size() - 7);
      Out += "FALSE";
    }
  }
  R = std::move(Out);
}

void FoldPairs(std::string& R) {
  for (const auto& [From, To] : kFoldPairs) ReplaceUntilStable(R, From, To);
}

// A condition longer than this (as written, or grown through short texts
// taken as true) is not evaluated and counts as false; real conditions are
// a few dozen characters.
constexpr size_t kMaxConditionLength = 1 << 16;

// Each remaining Defined test (its symbol is not defined), in one pass over
// the text. The inserted value cannot form a new test with the text around
// it, so the search goes on after it.
void ReduceUndefined(std::string& R, std::string_view Head, std::string_view Value) {
  size_t Pos = R.find(Head);
  if (Pos == std::string::npos) return;
  std::string Out;
  Out.reserve(R.size());
  size_t Last = 0;
  for (; Pos != std::string::npos; Pos = R.find(Head, Last)) {
    Out.append(R, Last, Pos - Last);
    const size_t SymbolStart = Pos + Head.size();
    size_t End = R.size();
    if (SymbolStart + 1 < R.size()) {
      const size_t Close = R.find(')', SymbolStart + 1);
      if (Close != std::string::npos) End = Close + 1;
    }
    Out += Value;
    Last = End;
  }
  Out.append(R, Last, std::string::npos);
  R = std::move(Out);
}

// Rest holds only blanks and control characters from Pos on (the look
// stops at the first other character).
bool OnlyBlanksFrom(std::string_view Rest, size_t Pos) {
  for (; Pos < Rest.size(); ++Pos)
    if (static_cast<unsigned char>(Rest[Pos]) > ' ') return false;
  return true;
}

// A decimal number with "." as separator (an exponent allowed).
bool ParseNumber(std::string_view N, double& Value) {
  if (N.empty()) return false;
  for (char C : N)
    if (!((C >= '0' && C <= '9') || C == '.' || C == 'E' || C == 'e' || C == '+' || C == '-')) return false;
  if (N.front() == '+') N.remove_prefix(1);
  const char* First = N.data();
  const char* Last = N.data() + N.size();
  const auto [Ptr, Ec] = std::from_chars(First, Last, Value);
  return Ec == std::errc() && Ptr == Last;
}

}  // namespace

// --- Size comparisons -------------------------------------------------------------

namespace {

bool IsWordChar(char C) {
  const auto B = static_cast<unsigned char>(C);
  return std::isalnum(B) != 0 || C == '_' || B >= 0x80;
}

// An integer as code writes it ("12", "-3", "$FF", "-$10"), within Int64.
bool ReadIntegerText(std::string_view T, int64_t& Value) {
  const bool Negative = !T.empty() && T[0] == '-';
  if (Negative) T.remove_prefix(1);
  const bool Hex = !T.empty() && T[0] == '$';
  if (Hex) T.remove_prefix(1);
  if (T.empty()) return false;
  uint64_t U = 0;
  const auto [Ptr, Ec] = std::from_chars(T.data(), T.data() + T.size(), U, Hex ? 16 : 10);
  if (Ec != std::errc() || Ptr != T.data() + T.size()) return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (U > kMax + (Negative ? 1 : 0)) return false;
  Value = Negative ? static_cast<int64_t>(0 - U) : static_cast<int64_t>(U);
  return true;
}

// The long string types, whose low bound is the strings' base.
bool IsLongStringName(std::string_view Name) {
  return Name == "STRING" || Name == "UNICODESTRING" || Name == "ANSISTRING" || Name == "WIDESTRING" ||
         Name == "SYSTEM.STRING" || Name == "SYSTEM.UNICODESTRING" || Name == "SYSTEM.ANSISTRING" ||
         Name == "SYSTEM.WIDESTRING";
}

// The parenthesized argument that follows a function's name ending at From
// (a blank allowed before the parenthesis): a name, perhaps qualified,
// perhaps empty. End is set past the ")".
bool ReadNameArgument(std::string_view R, size_t From, size_t& End, std::string_view& Name) {
  size_t P = From;
  if (P < R.size() && R[P] == ' ') ++P;
  if (P >= R.size() || R[P] != '(') return false;
  const size_t First = ++P;
  while (P < R.size() && (IsWordChar(R[P]) || R[P] == '.')) ++P;
  if (P >= R.size() || R[P] != ')') return false;
  Name = R.substr(First, P - First);
  End = P + 1;
  return true;
}

// The word that ends at End (exclusive) in R, after which a comparison may
// start or before which one may end.
bool EndsWithWord(std::string_view R, size_t End, std::string_view Word) {
  if (End < Word.size() || R.substr(End - Word.size(), Word.size()) != Word) return false;
  return End == Word.size() || !IsWordChar(R[End - Word.size() - 1]);
}

// The integer types a condition's value casts know, and whether each is
// signed.
constexpr std::pair<std::string_view, bool> kCastTypes[] = {
    {"SHORTINT", true}, {"SMALLINT", true}, {"INTEGER", true},    {"INT64", true},     {"INT8", true},
    {"INT16", true},    {"INT32", true},    {"FIXEDINT", true},   {"LONGINT", true},   {"NATIVEINT", true},
    {"BYTE", false},    {"WORD", false},    {"CARDINAL", false},  {"UINT64", false},   {"UINT8", false},
    {"UINT16", false},  {"UINT32", false},  {"FIXEDUINT", false}, {"LONGWORD", false}, {"NATIVEUINT", false}};

// Whether an upper-cased text casts a value to one of those types, a cast
// that may give the value a type narrower or wider than an Integer.
bool HoldsValueCast(std::string_view T) {
  for (const auto& [Type, Signed] : kCastTypes)
    for (size_t P = T.find(Type); P != std::string_view::npos; P = T.find(Type, P + 1)) {
      size_t Q = P + Type.size();
      if (Q < T.size() && T[Q] == ' ') ++Q;
      if ((P == 0 || !IsWordChar(T[P - 1])) && Q < T.size() && T[Q] == '(') return true;
    }
  return false;
}

constexpr TConditionInt kConditionIntMin = INT64_MIN;
constexpr TConditionInt kConditionIntMax = UINT64_MAX;

// A value a condition may hold: one of Int64 or UInt64.
bool InConditionRange(TConditionInt V) { return !V.Overflowed() && V >= kConditionIntMin && V <= kConditionIntMax; }

// A computation is an Int64 one unless an operand is a UInt64 beyond
// Int64; a result outside the range of that type overflows and decides
// nothing.
bool ResultFits(TConditionInt Result, TConditionInt Left, TConditionInt Right) {
  if (Result.Overflowed()) return false;
  if (Left > INT64_MAX || Right > INT64_MAX) return Result >= 0 && Result <= kConditionIntMax;
  return Result >= INT64_MIN && Result <= INT64_MAX;
}

// An operand of a comparison, read from Pos of the condition's upper-cased
// text: an integer expression of literals (decimal, or hexadecimal after
// "$"), constants, SIZEOF(Name), LOW(Name), HIGH(Name), ORD(Name) and
// LENGTH(Name) (a blank allowed before the parenthesis, Name perhaps
// qualified), value casts to the integer types (truncating to the type's
// size), joined by "+", "-", "*", DIV, MOD, SHL, SHR, AND, OR and XOR, with
// unary signs, NOT and parentheses, in the compiler's precedence. Where
// Logical is off, AND, OR, XOR and NOT outside parentheses end the operand
// instead: they join the Boolean results of comparisons. Low of a long
// string type is StringLow, the strings' base where the condition stands; a
// size is what SizeOf gives (above 0 when known); the bounds of a type and
// the constants are what Named gives, called with "LOW", "HIGH" ... or
// nothing and the name. An operand with a part of no known value, or a
// computation that overflows or divides by zero, is none.
template <typename TSizeOf, typename TNamed>
class TOperandReader {
 public:
  TOperandReader(std::string_view R, int64_t StringLow, const TSizeOf& SizeOf, const TNamed& Named)
      : FR(R), FStringLow(StringLow), FSizeOf(SizeOf), FNamed(Named) {}

  bool Read(size_t& Pos, TConditionInt& Value, bool Logical = true) {
    FSteps = 0;
    FLogical = Logical;
    FNesting = 0;
    size_t P = Pos;
    if (!Expression(P, Value, 0)) return false;
    Pos = P;
    return true;
  }

 private:
  // Deeper nesting and longer computations than real conditions hold
  // decide nothing; they bound the work on any text.
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxSteps = 256;

  void SkipBlank(size_t& P) const {
    while (P < FR.size() && FR[P] == ' ') ++P;
  }
  bool WordAt(size_t P, std::string_view W) const {
    return FR.substr(P, W.size()) == W && (P + W.size() == FR.size() || !IsWordChar(FR[P + W.size()]));
  }
  static bool IsLogicalWord(std::string_view W) { return W == "AND" || W == "OR" || W == "XOR" || W == "NOT"; }
  static bool IsAdding(std::string_view Op) { return Op == "+" || Op == "-" || Op == "OR" || Op == "XOR"; }
  // The operator at P ("+", "-", "*", DIV, MOD, SHL, SHR, AND, OR or XOR),
  // empty if none.
  std::string_view OperatorAt(size_t P) const {
    if (P >= FR.size()) return {};
    if (FR[P] == '+' || FR[P] == '-' || FR[P] == '*') return FR.substr(P, 1);
    for (const std::string_view W : {std::string_view("DIV"), std::string_view("MOD"), std::string_view("SHL"),
                                     std::string_view("SHR"), std::string_view("AND"), std::string_view("OR"),
                                     std::string_view("XOR")})
      if (WordAt(P, W)) return (FLogical || FNesting > 0 || !IsLogicalWord(W)) ? W : std::string_view();
    return {};
  }

  bool Expression(size_t& P, TConditionInt& Value, int Depth) {
    if (!Term(P, Value, Depth)) return false;
    for (;;) {
      size_t Q = P;
      SkipBlank(Q);
      const std::string_view Op = OperatorAt(Q);
      if (!IsAdding(Op)) return true;
      Q += Op.size();
      TConditionInt Right = 0;
      if (!Term(Q, Right, Depth) || !Apply(Op, Value, Right)) return false;
      P = Q;
    }
  }

  bool Term(size_t& P, TConditionInt& Value, int Depth) {
    if (!Factor(P, Value, Depth)) return false;
    for (;;) {
      size_t Q = P;
      SkipBlank(Q);
      const std::string_view Op = OperatorAt(Q);
      if (Op.empty() || IsAdding(Op)) return true;
      Q += Op.size();
      TConditionInt Right = 0;
      if (!Factor(Q, Right, Depth) || !Apply(Op, Value, Right)) return false;
      P = Q;
    }
  }

  // The bits of a value as the compiler holds it: two's complement for an
  // Int64, the value itself for a UInt64.
  static uint64_t BitsOf(TConditionInt V) {
    return V > INT64_MAX ? (V - TConditionInt(INT64_MAX)).AsInt64() + static_cast<uint64_t>(INT64_MAX)
                         : static_cast<uint64_t>(V.AsInt64());
  }

  static bool Apply(std::string_view Op, TConditionInt& Value, TConditionInt Right) {
    const TConditionInt Left = Value;
    if (Op == "+" || Op == "-") {
      Value = Op == "+" ? Left + Right : Left - Right;
    } else if (Op == "AND" || Op == "OR" || Op == "XOR") {
      // A UInt64 operand makes the computation a UInt64 one.
      const uint64_t A = BitsOf(Left), B = BitsOf(Right);
      const uint64_t Bits = Op == "AND" ? (A & B) : Op == "OR" ? (A | B) : (A ^ B);
      if (Left > INT64_MAX || Right > INT64_MAX)
        Value = Bits;
      else
        Value = static_cast<int64_t>(Bits);
    } else if (Op == "*") {
      Value = Value * Right;
    } else if (Op == "DIV" || Op == "MOD") {
      if (Right == 0) return false;
      Value = Op == "DIV" ? Value / Right : Value % Right;
    } else {
      // A shift of a count past the value's width, or of a negative value,
      // is left to the compiler; so is a left shift that carries an
      // Integer's bits beyond its 32.
      const bool Narrow = Value >= INT32_MIN && Value <= INT32_MAX;
      if (Value < 0 || Right < 0 || Right >= (Narrow ? 32 : 64)) return false;
      if (Op == "SHR") {
        Value >>= static_cast<int>(Right.AsInt64());
      } else {
        Value <<= static_cast<int>(Right.AsInt64());
        if (Narrow && Value > INT32_MAX) return false;
      }
    }
    return ResultFits(Value, Left, Right);
  }

  bool Factor(size_t& P, TConditionInt& Value, int Depth) {
    if (++FSteps > kMaxSteps || Depth > kMaxDepth) return false;
    SkipBlank(P);
    if (P >= FR.size()) return false;
    if (FR[P] == '-' || FR[P] == '+') {
      const bool Negate = FR[P++] == '-';
      if (!Factor(P, Value, Depth + 1)) return false;
      if (Negate) Value = -Value;
      return InConditionRange(Value);
    }
    if (WordAt(P, "NOT") && (FLogical || FNesting > 0)) {
      // Only an operand known to be an Integer is complemented here; the
      // type of a narrower one (a Byte's High, a cast) decides the result.
      size_t Q = P + 3;
      SkipBlank(Q);
      const size_t From = Q;
      if (!Factor(Q, Value, Depth + 1) || !IsIntegerLiteral(From, Q)) return false;
      Value = -Value - 1;
      P = Q;
      return true;
    }
    if (FR[P] == '(') return Parenthesized(P, Value, Depth);
    return Primary(P, Value, Depth);
  }

  // The expression in parentheses at P.
  bool Parenthesized(size_t& P, TConditionInt& Value, int Depth) {
    size_t Q = P + 1;
    ++FNesting;
    const bool Read = Expression(Q, Value, Depth + 1);
    --FNesting;
    if (!Read) return false;
    SkipBlank(Q);
    if (Q >= FR.size() || FR[Q] != ')') return false;
    P = Q + 1;
    return true;
  }

  // Whether From..To holds a literal of the Integer range, perhaps signed
  // or complemented.
  bool IsIntegerLiteral(size_t From, size_t To) const {
    int64_t Literal = 0;
    std::string Text;
    for (size_t I = From; I < To; ++I)
      if (FR[I] != ' ') Text += FR[I];
    size_t Skip = 0;
    while (Skip < Text.size() && (Text[Skip] == '+' || Text[Skip] == '-')) ++Skip;
    if (Skip > 1 || !ReadIntegerText(std::string_view(Text).substr(Skip), Literal)) return false;
    return Literal >= INT32_MIN && Literal <= INT32_MAX;
  }

  // A value cast to an integer type of a fixed size: Name's bits (0 if Name
  // is none of them) and whether the type is signed.
  int CastBits(std::string_view Name, bool& Signed) const {
    for (const auto& [Type, IsSigned] : kCastTypes) {
      if (Name != Type) continue;
      const int64_t Size = FSizeOf(Name);
      if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return 0;
      Signed = IsSigned;
      return static_cast<int>(Size * 8);
    }
    return 0;
  }

  // Value truncated to Bits bits, as a cast to such a type gives it.
  static TConditionInt Truncated(TConditionInt Value, int Bits, bool Signed) {
    uint64_t U = BitsOf(Value);
    if (Bits < 64) {
      U &= (uint64_t{1} << Bits) - 1;
      if (Signed && (U >> (Bits - 1)) != 0) return -TConditionInt((uint64_t{1} << Bits) - U);
      return U;
    }
    if (Signed) return static_cast<int64_t>(U);
    return U;
  }

  bool Primary(size_t& P, TConditionInt& Value, int Depth) {
    std::string_view Argument;
    if (IsWordChar(FR[P])) {
      size_t Q = P;
      while (Q < FR.size() && IsWordChar(FR[Q])) ++Q;
      bool Signed = false;
      const int Bits = CastBits(FR.substr(P, Q - P), Signed);
      SkipBlank(Q);
      if (Bits > 0 && Q < FR.size() && FR[Q] == '(') {
        if (!Parenthesized(Q, Value, Depth)) return false;
        Value = Truncated(Value, Bits, Signed);
        P = Q;
        return true;
      }
    }
    for (const std::string_view Bound : {std::string_view("LOW"), std::string_view("HIGH"), std::string_view("ORD"),
                                         std::string_view("LENGTH")}) {
      if (FR.substr(P, Bound.size()) != Bound || (P + Bound.size() < FR.size() && IsWordChar(FR[P + Bound.size()])))
        continue;
      size_t End = 0;
      if (!ReadNameArgument(FR, P + Bound.size(), End, Argument) || Argument.empty()) return false;
      if (Bound == "LOW" && IsLongStringName(Argument)) {
        Value = FStringLow;
      } else if (!FNamed(Bound, Argument, Value)) {
        return false;
      }
      P = End;
      return true;
    }
    if (FR.substr(P, 6) == "SIZEOF") {
      size_t End = 0;
      if (!ReadNameArgument(FR, P + 6, End, Argument) || Argument.empty()) return false;
      const int64_t Size = FSizeOf(Argument);
      if (Size <= 0) return false;
      Value = Size;
      P = End;
      return true;
    }
    if (IsWordChar(FR[P]) && !(FR[P] >= '0' && FR[P] <= '9')) {
      // A name, perhaps qualified, that no parenthesis follows.
      const size_t From = P;
      size_t Q = P;
      while (Q < FR.size() && (IsWordChar(FR[Q]) || (FR[Q] == '.' && Q + 1 < FR.size() && IsWordChar(FR[Q + 1]))))
        ++Q;
      // Only a name that an operator (of a comparison or a computation)
      // follows or precedes is looked up.
      size_t Next = Q;
      SkipBlank(Next);
      size_t Prior = From;
      while (Prior > 0 && FR[Prior - 1] == ' ') --Prior;
      const auto IsOperator = [](char C) { return C == '<' || C == '=' || C == '>' || C == '+' || C == '-' || C == '*'; };
      const auto WordBefore = [&](std::string_view W) { return EndsWithWord(FR, Prior, W); };
      const bool Operated = (Next < FR.size() && (IsOperator(FR[Next]) || !OperatorAt(Next).empty())) ||
                            (Prior > 0 && IsOperator(FR[Prior - 1])) || WordBefore("DIV") || WordBefore("MOD") ||
                            WordBefore("SHL") || WordBefore("SHR") || WordBefore("AND") || WordBefore("OR") ||
                            WordBefore("XOR") || WordBefore("NOT");
      const std::string_view Name = FR.substr(From, Q - From);
      if (!Operated || IsLogicalWord(Name) || !FNamed(std::string_view(), Name, Value)) return false;
      P = Q;
      return true;
    }
    // An integer literal, up to the largest UInt64.
    const bool Hex = FR[P] == '$';
    size_t Q = Hex ? P + 1 : P;
    const size_t From = Q;
    while (Q < FR.size() && (Hex ? std::isxdigit(static_cast<unsigned char>(FR[Q])) != 0 : (FR[Q] >= '0' && FR[Q] <= '9')))
      ++Q;
    if (Q == From || (Q < FR.size() && (IsWordChar(FR[Q]) || FR[Q] == '.'))) return false;
    uint64_t U = 0;
    const auto [Ptr, Ec] = std::from_chars(FR.data() + From, FR.data() + Q, U, Hex ? 16 : 10);
    if (Ec != std::errc() || Ptr != FR.data() + Q) return false;
    Value = U;
    P = Q;
    return true;
  }

  std::string_view FR;
  int64_t FStringLow;
  const TSizeOf& FSizeOf;
  const TNamed& FNamed;
  int FSteps = 0;
  bool FLogical = true;
  int FNesting = 0;
};

// Every comparison of two operands (TOperandReader) of known value (two
// literals too, "1 = 1"), becomes TRUE or FALSE; the rest stays as
// it is. Only a comparison that stands alone counts: at the start, after
// "(" or a Boolean word (AND, OR, XOR), and followed by the end, ")" or
// such a word; one that is part of a larger computation stays. An operand
// is first read with AND, OR, XOR and NOT as its own operators, as the
// compiler reads them; where the comparison then does not stand alone
// ("A = 1 and B = 2"), those words join comparisons instead.
template <typename TSizeOf, typename TNamed>
void ReduceSizeComparisons(std::string& R, int64_t StringLow, const TSizeOf& SizeOf, const TNamed& Named) {
  if (R.find_first_of("<=>") == std::string::npos) return;
  const std::string_view V(R);
  TOperandReader<TSizeOf, TNamed> Reader(V, StringLow, SizeOf, Named);
  std::string Out;
  Out.reserve(R.size());
  size_t I = 0;
  while (I < V.size()) {
    const size_t Start = I;
    const bool WordStart = Start == 0 || !(IsWordChar(V[Start - 1]) || V[Start - 1] == '$' || V[Start - 1] == '.');
    bool Done = false;
    for (const bool Logical : {true, false}) {
      if (Done || !WordStart || V[Start] == ' ') break;
      TConditionInt Left = 0, Right = 0;
      size_t P = Start;
      if (Reader.Read(P, Left, Logical)) {
        size_t Before = Start;
        if (Before > 0 && V[Before - 1] == ' ') --Before;
        const bool OpenBefore = Before == 0 || V[Before - 1] == '(' || EndsWithWord(V, Before, "AND") ||
                                EndsWithWord(V, Before, "OR") || EndsWithWord(V, Before, "XOR");
        if (P < V.size() && V[P] == ' ') ++P;
        std::string_view Op;
        for (std::string_view Candidate : {"<=", ">=", "<>", "=", "<", ">"})
          if (V.substr(P, Candidate.size()) == Candidate) {
            Op = Candidate;
            break;
          }
        if (OpenBefore && !Op.empty()) {
          P += Op.size();
          if (P < V.size() && V[P] == ' ') ++P;
          if (Reader.Read(P, Right, Logical)) {
            size_t After = P;
            if (After < V.size() && V[After] == ' ') ++After;
            const auto WordAt = [&](std::string_view W) {
              return V.substr(After, W.size()) == W &&
                     (After + W.size() == V.size() || !IsWordChar(V[After + W.size()]));
            };
            const bool CloseAfter =
                After == V.size() || V[After] == ')' || WordAt("AND") || WordAt("OR") || WordAt("XOR");
            if (CloseAfter) {
              const bool Holds = Op == "<=" ? Left <= Right
                                 : Op == ">=" ? Left >= Right
                                 : Op == "<>" ? Left != Right
                                 : Op == "="  ? Left == Right
                                 : Op == "<"  ? Left < Right
                                              : Left > Right;
              Out += Holds ? "TRUE" : "FALSE";
              I = P;
              Done = true;
            }
          }
        }
      }
    }
    if (!Done) Out += V[I++];
  }
  R = std::move(Out);
}

}  // namespace

// --- Free functions --------------------------------------------------------------

// Kept without a caller in the product: the switch table as a whole; the tests check the table through it.
std::span<const TSwitchName, kSwitchNameCount> SwitchNames() { return kSwitchNames; }

int32_t IndexOfLongSwitchName(std::string_view Name) {
  for (size_t I = 0; I < kSwitchNames.size(); ++I)
    if (SameText(kSwitchNames[I].Long, Name)) return static_cast<int32_t>(I);
  return -1;
}

std::string CanonicalSwitchName(std::string_view Name) {
  const TSwitchName* Entry = FindLongSwitchName(Name);
  return Entry != nullptr ? std::string(Entry->Short) : std::string(Name);
}

bool ApplySwitchDirective(TStringList& States, std::string_view Name, std::string_view Argument) {
  const std::string C = CanonicalSwitchName(Name);
  if (!IsCanonicalSwitchName(C)) return false;
  const std::string Upper = UpperCase(C);
  const bool Short = Upper.size() == 1;
  if (Argument == "+" || SameText(Argument, "ON")) {
    if (Short)
      ReplaceEntry(States, Upper + "-", Upper + "+");
    else
      ReplaceEntry(States, Upper + " OFF", Upper + " ON");
    return true;
  }
  if (Argument == "-" || SameText(Argument, "OFF")) {
    if (Short)
      ReplaceEntry(States, Upper + "+", Upper + "-");
    else
      ReplaceEntry(States, Upper + " ON", Upper + " OFF");
    return true;
  }
  if (Upper == "A") {
    // Only the alignment entry itself is replaced, whatever else the list
    // holds (a list without one, as read from an old option file, keeps
    // every other switch).
    int32_t Index = -1;
    for (int32_t i = 0; i < States.GetCount(); ++i)
      if (IsAlignmentEntry(States.Get(i))) {
        Index = i;
        break;
      }
    if (Index < 0) return false;
    States.Delete(Index);
    if (Argument == "1")
      States.Add("A-");
    else if (Argument == "8")
      States.Add("A+");
    else
      States.Add("A" + std::string(Argument));
    return true;
  }
  if (Upper == "CODEALIGN") {
    for (int32_t i = 0; i < States.GetCount(); ++i)
      if (EqualAt(States.Get(i), 0, "CODEALIGN", true)) {
        States.Delete(i);
        States.Add("CODEALIGN " + std::string(Argument));
        return true;
      }
    return false;
  }
  if (Upper == "WARN") {
    const std::string W = FirstWord(Argument);
    for (int32_t i = 0; i < States.GetCount(); ++i) {
      const std::string& Entry = States.Get(i);
      const std::vector<std::string> Words = SplitText(Trim(Entry), U" ");
      if (Words.size() >= 2 && SameText(Words[0], "WARN") && SameText(Words[1], W)) {
        States.Delete(i);
        States.Add("WARN " + std::string(Argument));
        return true;
      }
    }
    return false;
  }
  return false;
}

double CompilerVersionOfTarget(TCompilerTarget Target) {
  for (const TVersionRange& Range : kVersions)
    if (Target >= Range.First && Target <= Range.Last) return Range.Version;
  return kVersions.back().Version;
}

void ReduceVersionComparison(std::string& Text, std::string_view Pattern, TVersionOperator Operator,
                             double Version) {
  if (Pattern.empty()) return;
  size_t Pos = Text.find(Pattern);
  if (Pos == std::string::npos) return;
  // One pass, building the reduced text. An occurrence whose number does
  // not convert stays and the search goes on after it, so that a later
  // comparison is still reduced.
  std::string Out;
  Out.reserve(Text.size());
  size_t Last = 0;
  for (; Pos != std::string::npos; Pos = Text.find(Pattern, Last)) {
    Out.append(Text, Last, Pos - Last);
    const size_t RestStart = Pos + Pattern.size();
    const std::string_view Rest = std::string_view(Text).substr(RestStart);
    // The number: the first blank-separated word after the pattern, without
    // its ")". A character that no number holds ends the look at once, so
    // that no text is read twice.
    size_t WordStart = 0;
    while (WordStart < Rest.size() && static_cast<unsigned char>(Rest[WordStart]) <= ' ') ++WordStart;
    std::string N;
    bool IsNumber = true;
    for (size_t i = WordStart; i < Rest.size() && Rest[i] != ' '; ++i) {
      const char C = Rest[i];
      if (C == ')') continue;
      if ((C >= '0' && C <= '9') || C == '.' || C == 'E' || C == 'e' || C == '+' || C == '-') {
        N += C;
      } else if (static_cast<unsigned char>(C) < ' ' && OnlyBlanksFrom(Rest, i)) {
        break;  // trailing control characters are trimmed with the text
      } else {
        IsNumber = false;
        break;
      }
    }
    double Number = 0;
    if (!IsNumber || !ParseNumber(N, Number)) {
      Out.append(Pattern);
      Last = RestStart;
      continue;
    }
    // The number ends the comparison: the blanks before it and its digits
    // and "." go, a blank after it stays ("... >= 20 AND X").
    size_t TailStart = 0;
    while (TailStart < Rest.size() && Rest[TailStart] == ' ') ++TailStart;
    while (TailStart < Rest.size() && (Rest[TailStart] == '.' || (Rest[TailStart] >= '0' && Rest[TailStart] <= '9')))
      ++TailStart;
    bool Holds = false;
    switch (Operator) {
      case TVersionOperator::LessEqual: Holds = Version <= Number; break;
      case TVersionOperator::Less: Holds = Version < Number; break;
      case TVersionOperator::Equal: Holds = Version == Number; break;
      case TVersionOperator::GreaterEqual: Holds = Version >= Number; break;
      case TVersionOperator::Greater: Holds = Version > Number; break;
      case TVersionOperator::NotEqual: Holds = Version != Number; break;
    }
    Out += Holds ? "TRUE" : "FALSE";
    Last = RestStart + TailStart;
  }
  Out.append(Text, Last, std::string::npos);
  Text = std::move(Out);
}

void AddPredefinedSymbols(TStringList& Symbols, TCompilerTarget Target) {
  Symbols.Add("_QUIBREX_");
  const int Version10 = static_cast<int>(CompilerVersionOfTarget(Target) * 10 + 0.5);
  Symbols.Add("VER" + std::to_string(Version10));
  if (Target == 13) Symbols.Add("VER180");
  // The compilers of 10.4 and later manage objects alike on every platform:
  // the mobile and macOS ones no longer count references to objects nor
  // define the next-generation symbol, so code under AUTOREFCOUNT or NEXTGEN
  // is what they skip.
  const bool Unified = Target >= kFirstUnifiedMemoryTarget;
  for (const TSymbolGroup& Group : kSymbolGroups)
    for (int T : Group.Targets)
      if (T == Target) {
        for (const char* Symbol : Group.Symbols)
          if (!Unified || (std::string_view(Symbol) != "AUTOREFCOUNT" && std::string_view(Symbol) != "NEXTGEN"))
            Symbols.Add(Symbol);
        return;
      }
}

// --- TDirectiveHandler -----------------------------------------------------------

namespace {

constexpr uint8_t kindIfDef = 1;      // $IFDEF / $IFNDEF
constexpr uint8_t kindElseOfDef = 3;  // the $ELSE part of an $IFDEF or $IFOPT block
constexpr uint8_t kindElseOfIf = 4;   // the $ELSE part of an $IF or $ELSEIF block
constexpr uint8_t kindIfOpt = 5;      // $IFOPT
constexpr uint8_t kindIf = 6;         // $IF
constexpr uint8_t kindElseIf = 7;     // a block whose $ELSEIF part is reached

constexpr uint8_t stActive = 1;
constexpr uint8_t stDone = 3;

uint8_t KindOf(uint32_t Entry) { return static_cast<uint8_t>(Entry & 0x7F); }
uint8_t StateOf(uint32_t Entry) { return static_cast<uint8_t>((Entry >> 16) & 0x7F); }
uint32_t MakeEntry(uint8_t State, uint8_t Kind) {
  return (static_cast<uint32_t>(State & 0x7F) << 16) | (Kind & 0x7Fu);
}

[[noreturn]] void RaiseDirectiveError(const std::string& Message) { throw EDirectiveError(Message); }

}  // namespace

TDirectiveHandler::TDirectiveHandler(std::string_view Defines, IAutoStringList Switches,
                                     std::string_view IFExpressions, TCompilerTarget Target,
                                     const TAnalysisGlobals* Globals)
    : FDefinedSymbols(dupIgnore, true),
      FDefinesText(Defines),
      FSwitchDefaults(std::move(Switches)),
      FSwitchStates(dupIgnore, true),
      FTarget(Target),
      FGlobals(Globals) {
  if (FSwitchDefaults) {
    FSwitchStates.AddStrings(*FSwitchDefaults);
    FSwitchDefaultsSeen = *FSwitchDefaults;
    FInitialSwitches = FSwitchStates;
    FInitialSwitchesKnown = true;
  }
  // Pieces trimmed, each once; an empty piece would stand for every
  // position of a condition and is left out.
  for (const std::string& Piece : SplitText(IFExpressions, U";")) {
    const std::string E = Trim(Piece);
    if (!E.empty() && FTrueConditions.IndexOf(E) < 0) FTrueConditions.Add(E);
  }
  Reset(true);
}

TDirectiveHandler::~TDirectiveHandler() = default;

void TDirectiveHandler::Reset(bool KeepSwitches) {
  // Every module starts from the same symbols and switches: they are sorted
  // in once and copied at each later reset (a sorted insertion compares
  // texts ignoring case, which every module would otherwise pay again).
  if (!FInitialSymbolsKnown) {
    FDefinedSymbols.Clear();
    AddDelimitedText(FDefinesText, FDefinedSymbols, true);
    // An empty entry (";;" in the run's list) is no symbol: Defined() stays false.
    if (const int32_t Empty = FDefinedSymbols.IndexOf(""); Empty >= 0) FDefinedSymbols.Delete(Empty);
    AddPredefinedSymbols(FDefinedSymbols, FTarget);
    if (IsBorlandPascalTarget(FTarget) && FDefinedSymbols.IndexOf("MSDOS") < 0 &&
        FDefinedSymbols.IndexOf("WINDOWS") < 0 && FDefinedSymbols.IndexOf("DPMI") < 0)
      FDefinedSymbols.Add("MSDOS");
    FInitialSymbols = FDefinedSymbols;
    FInitialSymbolsKnown = true;
  } else {
    FDefinedSymbols = FInitialSymbols;
  }
  if (!KeepSwitches) {
    // The defaults are the run's shared list: used as sorted before only
    // while they still hold the same entries.
    if (FSwitchDefaults && FInitialSwitchesKnown && FSwitchDefaults->Equals(FSwitchDefaultsSeen)) {
      FSwitchStates = FInitialSwitches;
    } else {
      FSwitchStates.Clear();
      if (FSwitchDefaults) {
        FSwitchStates.AddStrings(*FSwitchDefaults);
        FSwitchDefaultsSeen = *FSwitchDefaults;
        FInitialSwitches = FSwitchStates;
        FInitialSwitchesKnown = true;
      }
    }
  }
  FConditionStack.clear();
  FModuleNames.Clear();
  FConditionNames.clear();
  FNameUnseen = false;
  FOutcomes.clear();
  FReplayed = std::move(FKeptOutcomes);
  FKeptOutcomes.clear();
  FReplayedAt = 0;
}

bool TDirectiveHandler::ConditionHolds(std::string_view Condition) {
  const bool Holds = FReplayedAt < FReplayed.size() ? FReplayed[FReplayedAt++] : EvaluateCondition(Condition);
  FOutcomes.push_back(Holds);
  return Holds;
}

std::vector<std::string> TDirectiveHandler::TakeConditionNames() {
  std::vector<std::string> Names;
  Names.swap(FConditionNames);
  return Names;
}

// Every name of the condition, each part of a qualified one, but the
// operator words, the symbols that Defined(...) tests and the texts of
// quoted literals.
void TDirectiveHandler::NoteConditionNames(std::string_view Condition) {
  const std::string R = UpperCase(Condition.substr(0, std::min(Condition.size(), kMaxConditionLength)));
  bool InDefined = false;
  size_t I = 0;
  while (I < R.size()) {
    const char C = R[I];
    if (C == '\'') {
      const size_t Close = R.find('\'', I + 1);
      I = Close == std::string::npos ? R.size() : Close + 1;
    } else if (C == '#' || C == '$' || (C >= '0' && C <= '9')) {
      ++I;
      while (I < R.size() && IsWordChar(R[I])) ++I;
    } else if (IsWordChar(C)) {
      const size_t From = I;
      while (I < R.size() && IsWordChar(R[I])) ++I;
      const std::string_view Word = std::string_view(R).substr(From, I - From);
      size_t Next = I;
      while (Next < R.size() && R[Next] == ' ') ++Next;
      constexpr std::array<std::string_view, 9> Operators = {"AND", "OR", "XOR", "NOT", "DIV",
                                                             "MOD", "SHL", "SHR", "IN"};
      if (Word == "DEFINED" && Next < R.size() && R[Next] == '(') {
        InDefined = true;
      } else if (!InDefined && std::find(Operators.begin(), Operators.end(), Word) == Operators.end()) {
        FConditionNames.emplace_back(Word);
      }
    } else {
      if (C == ')') InDefined = false;
      ++I;
    }
  }
}

bool TDirectiveHandler::IsActive() const {
  return FConditionStack.empty() || StateOf(FConditionStack.back()) == stActive;
}

bool TDirectiveHandler::ParentActive() const {
  return FConditionStack.size() <= 1 || StateOf(FConditionStack[FConditionStack.size() - 2]) == stActive;
}

uint8_t TDirectiveHandler::TopKind() const { return FConditionStack.empty() ? 0 : KindOf(FConditionStack.back()); }

bool TDirectiveHandler::TopDone() const {
  return FConditionStack.empty() || StateOf(FConditionStack.back()) == stDone;
}

void TDirectiveHandler::Push(uint8_t State, uint8_t Kind) { FConditionStack.push_back(MakeEntry(State, Kind)); }

void TDirectiveHandler::Replace(uint8_t State, uint8_t Kind) {
  if (!FConditionStack.empty()) FConditionStack.back() = MakeEntry(State, Kind);
}

void TDirectiveHandler::Pop() {
  if (!FConditionStack.empty()) FConditionStack.pop_back();
}

bool TDirectiveHandler::IsSwitchOn(std::string_view Key) const {
  if (FSwitchStates.IndexOf(Key) >= 0) return true;
  if (SameText(Key, "A1")) return FSwitchStates.IndexOf("A-") >= 0;
  if (SameText(Key, "A8")) return FSwitchStates.IndexOf("A+") >= 0;
  return false;
}

bool TDirectiveHandler::IsScopedEnumsOn(std::string_view Text) { return SameText(TrimView(Text), "SCOPEDENUMS ON"); }

bool TDirectiveHandler::IsScopedEnumsOff(std::string_view Text) { return SameText(TrimView(Text), "SCOPEDENUMS OFF"); }

namespace {

// The value a switch directive sets: its long form ("Long 4") or a short
// switch ("Z4"), alone or in a list of them, where the last one of the
// list that Of reads counts; 0 for a text that sets none.
uint8_t SwitchValue(std::string_view Text, std::string_view Long, char Short,
                    uint8_t (*Of)(std::string_view Argument)) {
  const std::string_view T = TrimView(Text);
  const size_t N = Long.size();
  if (T.size() > N && SameText(T.substr(0, N), Long) && (T[N] == ' ' || T[N] == '\t')) return Of(T.substr(N + 1));
  uint8_t Value = 0;
  size_t From = 0;
  while (From <= T.size()) {
    size_t Comma = T.find(',', From);
    if (Comma == std::string_view::npos) Comma = T.size();
    const std::string_view Part = TrimView(T.substr(From, Comma - From));
    if (Part.size() >= 2 && FoldAscii(Part[0]) == Short)
      if (const uint8_t V = Of(Part.substr(1)); V != 0) Value = V;
    From = Comma + 1;
  }
  return Value;
}

}  // namespace

uint8_t TDirectiveHandler::MinEnumSizeOf(std::string_view Text) {
  return SwitchValue(Text, "MINENUMSIZE", 'Z', [](std::string_view A) -> uint8_t {
    A = TrimView(A);
    if (A == "1" || A == "-" || SameText(A, "OFF")) return 1;
    if (A == "2") return 2;
    if (A == "4" || A == "+" || SameText(A, "ON")) return 4;
    return 0;
  });
}

uint8_t TDirectiveHandler::RecordAlignOf(std::string_view Text) {
  return SwitchValue(Text, "ALIGN", 'A', [](std::string_view A) -> uint8_t {
    A = TrimView(A);
    if (A == "1" || A == "-" || SameText(A, "OFF")) return 1;
    if (A == "2") return 2;
    if (A == "4") return 4;
    if (A == "8" || A == "+" || SameText(A, "ON")) return 8;
    if (A == "16") return 16;
    return 0;
  });
}

void TDirectiveHandler::CheckAllClosed() const {
  if (!FConditionStack.empty()) throw EEndifDirectiveMissing("$ENDIF directive missing");
}

bool TDirectiveHandler::EvaluateIfOpt(std::string_view T) const {
  const std::string W2 = GetFieldAfterBlanks(T, ' ', 2);
  if (IsSwitchOn(W2)) return true;
  if (!SameText(W2, "WARN")) {
    if (FindLongSwitchName(W2) == nullptr) return false;
    const std::string C = CanonicalSwitchName(W2);
    const std::string W3 = GetFieldAfterBlanks(T, ' ', 3);
    std::string Key;
    if (W3 == "ON")
      Key = C.size() == 1 ? C + "+" : W2 + " ON";
    else if (W3 == "OFF")
      Key = C.size() == 1 ? C + "-" : W2 + " OFF";
    else
      return false;
    return IsSwitchOn(Key);
  }
  return IsSwitchOn("WARN " + GetFieldAfterBlanks(T, ' ', 3) + " " + GetFieldAfterBlanks(T, ' ', 4));
}

void TDirectiveHandler::HandleOtherDirective(std::string_view T, std::string& FileName) {
  if (!IsActive()) return;
  // A list of switches ({$R-,Q-}, {$R+,WARN SYMBOL_PLATFORM OFF}) sets each
  // of them.
  if (T.size() > 3 && std::isalpha(static_cast<unsigned char>(T[0])) && (T[1] == '+' || T[1] == '-') && T[2] == ',') {
    for (size_t From = 0; From < T.size();) {
      size_t Comma = T.find(',', From);
      if (Comma == std::string_view::npos) Comma = T.size();
      const std::string_view Part = TrimView(T.substr(From, Comma - From));
      if (!Part.empty()) HandleOtherDirective(Part, FileName);
      From = Comma + 1;
    }
    return;
  }
  std::string Name;
  std::string Argument;
  const int32_t Blanks = CountFields(T, ' ');
  if (Blanks == 1) {
    if (T.size() >= 3 && FoldAscii(T[0]) == 'A' && AllDigits(T.substr(1))) {
      // A number of several digits ({$A16}) is the alignment, not a switch "A1".
      Name = "A";
      Argument = T.substr(1);
    } else {
      Name = Trim(T.substr(0, T.size() - 1));
      Argument = T.substr(T.size() - 1);
    }
  } else {
    const size_t Blank = T.find(' ');
    Name = T.substr(0, Blank);
    const size_t Quote = T.find('\'');
    if (Quote != std::string_view::npos) {
      const size_t Close = T.find('\'', Quote + 1);
      Argument = T.substr(Quote + 1, Close == std::string_view::npos ? std::string_view::npos : Close - Quote - 1);
    } else if (Blanks == 2) {
      Argument = GetFieldAfterBlanks(T, ' ', 2);
    } else {
      Argument = Trim(T.substr(Blank));
    }
  }
  if (ApplySwitchDirective(FSwitchStates, Name, Argument)) return;
  if (SameText(Name, "R") || SameText(Name, "RESOURCE") || SameText(Name, "L") || SameText(Name, "LINK")) {
    FileName = Argument;
    if (SameText(Name, "R") && !HasExtension(FileName)) FileName += ".res";
  }
}

uint8_t TDirectiveHandler::ProcessDirective(std::string_view Text, std::string& FileName) {
  FileName.clear();
  if (Text.empty()) return dirNoChange;
  // A tab (or another control character) separates the words of a
  // directive as a blank does.
  // The text is copied into the handler's own buffer, whose room stays for
  // the next directive.
  std::string& T = FDirectiveText;
  T.assign(TrimView(Text));
  for (char& C : T)
    if (static_cast<unsigned char>(C) < ' ') C = ' ';
  if (T.empty()) return dirNoChange;
  const size_t Blank = T.find(' ');
  const bool HasBlank = Blank != std::string::npos;
  const std::string_view Word = std::string_view(T).substr(0, Blank);
  const auto From = [&](size_t N) {
    return HasBlank ? TrimView(std::string_view(T).substr(N - 1)) : std::string_view();
  };
  // The words that close or turn a condition take no argument: their name
  // ends at the first character no name holds, and what follows is a comment
  // ({$endif=} is an $ENDIF).
  size_t NameEnd = 0;
  while (NameEnd < Word.size() && (std::isalnum(static_cast<unsigned char>(Word[NameEnd])) || Word[NameEnd] == '_'))
    ++NameEnd;
  const std::string_view Bare = Word.substr(0, NameEnd);
  const bool Active = IsActive();
  // The conditional directives begin with D, E, I or U; the others (mostly
  // switches) go past their tests at once.
  if (const char First = FoldAscii(Word[0]); First != 'D' && First != 'E' && First != 'I' && First != 'U') {
    HandleOtherDirective(T, FileName);
    return dirNoChange;
  }

  if (SameText(Word, "DEFINE")) {
    if (Active) {
      if (!HasBlank) RaiseDirectiveError("Missing or invalid conditional symbol in '$DEFINE' directive");
      FDefinedSymbols.Add(From(8));
    }
    return dirNoChange;
  }
  if (SameText(Word, "IFDEF") || SameText(Word, "IFNDEF")) {
    const bool IfDef = Word.size() == 5;
    uint8_t State = dirInactive;
    if (Active) {
      if (!HasBlank)
        RaiseDirectiveError(std::string("Missing or invalid conditional symbol in ") +
                            (IfDef ? "$IFDEF" : "$IFnDEF") + " directive");
      const bool Defined = FDefinedSymbols.IndexOf(From(IfDef ? 7 : 8)) >= 0;
      State = Defined == IfDef ? dirActive : dirInactive;
    }
    Push(State, kindIfDef);
    return State;
  }
  if (SameText(Word, "IF")) {
    uint8_t State = dirInactive;
    if (Active) {
      if (!HasIfDirective(FTarget)) RaiseDirectiveError("Invalid compiler directive 'IF'");
      if (!HasBlank) RaiseDirectiveError("Missing or invalid conditional symbol in '$IF' directive");
      State = ConditionHolds(From(4)) ? dirActive : dirInactive;
      NoteConditionNames(From(4));
    }
    Push(State, kindIf);
    return State;
  }
  if (SameText(Bare, "ENDIF")) {
    if (Active) {
      const uint8_t Kind = TopKind();
      if ((Kind == kindElseOfIf || Kind == kindIf || Kind == kindElseIf) && IfNeedsIfEnd(FTarget))
        RaiseDirectiveError("$IFEND expected but $ENDIF found");
      if (Kind == 0) RaiseDirectiveError("Invalid compiler directive: '$ENDIF'");
    }
    Pop();
    return IsActive() ? dirActive : dirInactive;
  }
  if (SameText(Bare, "IFEND")) {
    if (ParentActive()) {
      if (!HasIfDirective(FTarget)) RaiseDirectiveError("Invalid compiler directive 'IFEND'");
      if (TopKind() == 0) RaiseDirectiveError("Invalid compiler directive: '$IFEND'");
    }
    Pop();
    return IsActive() ? dirActive : dirInactive;
  }
  if (SameText(Bare, "ELSE")) {
    if (!ParentActive()) return dirInactive;
    const uint8_t Kind = TopKind();
    if (Kind < 1 || Kind > 7) RaiseDirectiveError("Invalid compiler directive: '$ELSE'");
    const uint8_t NewKind = (Kind == kindIf || Kind == kindElseIf) ? kindElseOfIf : kindElseOfDef;
    if (Active) {
      Replace(dirInactive, NewKind);
      return dirInactive;
    }
    if (TopDone()) return dirNoChange;
    Replace(dirActive, NewKind);
    return dirActive;
  }
  if (SameText(Word, "ELSEIF")) {
    if (!ParentActive()) return dirInactive;
    if (!HasIfDirective(FTarget)) RaiseDirectiveError("Invalid compiler directive 'ELSEIF'");
    const uint8_t Kind = TopKind();
    if (Kind != kindIfDef && Kind != kindIfOpt && Kind != kindIf && Kind != kindElseIf)
      RaiseDirectiveError("Invalid compiler directive: '$ELSEIF'");
    if (!HasBlank) RaiseDirectiveError("Missing or invalid conditional symbol in '$ELSEIF' directive");
    if (Active) {
      Replace(dirInactiveDone, kindElseIf);
      return dirInactiveDone;
    }
    if (TopDone()) return dirNoChange;
    NoteConditionNames(From(8));
    if (ConditionHolds(From(8))) {
      Replace(dirActive, kindElseIf);
      return dirActive;
    }
    return dirInactive;
  }
  if (SameText(Word, "IFOPT")) {
    const uint8_t State = Active && EvaluateIfOpt(T) ? dirActive : dirInactive;
    Push(State, kindIfOpt);
    return State;
  }
  if (SameText(Word, "UNDEF")) {
    if (Active) {
      if (!HasBlank) RaiseDirectiveError("Missing or invalid conditional symbol in '$UNDEF' directive");
      const int32_t Index = FDefinedSymbols.IndexOf(From(7));
      if (Index >= 0) FDefinedSymbols.Delete(Index);
    }
    return dirNoChange;
  }
  HandleOtherDirective(T, FileName);
  return dirNoChange;
}

namespace {

// The module named Module is Unit, also when a unit scope prefix
// ("System.SysUtils") comes before the name the uses clause gives.
bool IsModuleOfUnit(std::string_view Module, std::string_view Unit) {
  if (Module.size() < Unit.size()) return false;
  const std::string_view Tail = Module.substr(Module.size() - Unit.size());
  return SameText(Tail, Unit) && (Module.size() == Unit.size() || Module[Module.size() - Unit.size() - 1] == '.');
}

}  // namespace

bool TDirectiveHandler::IsDeclared(std::string_view Name) const {
  // A unit the module uses; System always is.
  if (FModuleNames.HoldsUnit(Name) || SameText(Name, "SYSTEM")) return true;
  std::string_view Unit;
  const size_t Dot = Name.rfind('.');
  if (Dot != std::string_view::npos) {
    // Unit.Name: a name of the module itself or of a unit it uses.
    Unit = TrimView(Name.substr(0, Dot));
    Name = TrimView(Name.substr(Dot + 1));
    if (Name.empty()) return false;
    if (FModuleNames.IsOwnName(Unit)) return FModuleNames.Declares(Name);
    if (!FModuleNames.HoldsUnit(Unit) && !SameText(Unit, "SYSTEM")) return false;
  } else if (FModuleNames.Declares(Name)) {
    return true;
  }
  if (FGlobals == nullptr || !FGlobals->Names) return false;
  const int32_t Id = FGlobals->LookupName(Name);
  if (Id < 0) {
    FNameUnseen = true;
    return false;
  }
  for (TSymbolList ListIndex : {slTypes, slConstants, slVariables, slProcedures, slFunctions}) {
    const TIdList* List = FGlobals->SymbolLists.Get(ListIndex);
    if (List == nullptr) continue;
    for (const TAbsElement* Element : List->Items) {
      if (Element == nullptr || Element->NameId != Id) continue;
      if (Unit.empty()) return true;
      if (FGlobals->Modules != nullptr &&
          IsModuleOfUnit(FGlobals->Modules->ModuleNameByIndex(Element->GetModIdx()), Unit))
        return true;
    }
  }
  FNameUnseen = true;
  return false;
}

// A module's own alias comes first, then a name the module declares
// otherwise (its size is not read from the text), then the types of the
// run's units that carry the name (when they all agree on the size), then
// the predefined basic types. The 16-bit targets know no sizes here.
int32_t TDirectiveHandler::SizeOfType(std::string_view Name, int Depth) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth || Is16BitTarget(FTarget) || FTarget >= kCompilerTargetCount) return -1;
  const bool Qualified = Name.find('.') != std::string_view::npos;
  if (Qualified) {
    // Only the System unit's types are known by their qualified name.
    if (Name.substr(0, 7) != "SYSTEM.") return -1;
    Name.remove_prefix(7);
    if (Name.find('.') != std::string_view::npos) return -1;
  } else {
    if (const std::string Alias = FModuleNames.AliasOf(Name); !Alias.empty()) return SizeOfType(Alias, Depth + 1);
    if (const TDeclaredNames::TRecordText* Record = FModuleNames.RecordOf(Name)) {
      // Records of records of records...: a bounded number of types read.
      int32_t Budget = 1 << 16;
      const int64_t Size = RecordLayout(*Record, Depth + 1, Budget).Size;
      return Size > 0 && Size <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(Size) : -1;
    }
    if (FModuleNames.Declares(Name)) return -1;
  }
  if (FGlobals != nullptr && FGlobals->Names) {
    if (const int32_t Id = FGlobals->LookupName(Name); Id >= 0) {
      int32_t Found = 0;
      if (const TIdList* Types = FGlobals->SymbolLists.Get(slTypes))
        for (const TAbsElement* Element : Types->Items) {
          if (Element == nullptr || Element->NameId != Id) continue;
          const int32_t Size = DeclaredTypeSize(Element, FTarget);
          if (Size <= 0 || (Found != 0 && Found != Size)) return -1;
          Found = Size;
        }
      if (Found != 0) return Found;
    }
  }
  std::string Lower(Name);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  const int32_t Basic = BasicTypeSize(Lower, FTarget);
  return Basic > 0 ? Basic : -1;
}

namespace {

using TTypeLayout = TDeclaredLayout;

int64_t RoundUp(int64_t Offset, int32_t Alignment) {
  return Alignment > 1 ? (Offset + Alignment - 1) / Alignment * Alignment : Offset;
}

// Lays out a record from its tokens: fields of named types (Named gives
// their layout), static arrays of literal or constant bounds, short
// strings, pointers, dynamic arrays, nested records and variant parts (the
// largest arm counts). Each field of an unpacked record stands at a
// multiple of its alignment, capped by the alignment in force; the record
// rounds up to the largest of them. Anything else (methods, properties,
// sections, enumerations, sets) leaves the size unknown.
template <typename TNamed, typename TConstant>
class TRecordReader {
 public:
  TRecordReader(const std::vector<std::string>& Tokens, int32_t Cap, int32_t PointerSize, const TNamed& Named,
                const TConstant& Constant, int32_t& Budget)
      : FTokens(Tokens), FCap(Cap), FPointerSize(PointerSize), FNamed(Named), FConstant(Constant), FBudget(Budget) {}

  // The whole record, from its first token; Size -1 when not known.
  TTypeLayout Read() {
    TTypeLayout L = Type(0);
    return FPos == FTokens.size() ? L : TTypeLayout{};
  }

 private:
  static constexpr int kMaxNesting = 32;

  bool At(std::string_view T) const { return FPos < FTokens.size() && FTokens[FPos] == T; }
  bool Take(std::string_view T) {
    if (!At(T)) return false;
    ++FPos;
    return true;
  }
  bool AtName() const {
    return FPos < FTokens.size() && !FTokens[FPos].empty() &&
           (std::isalpha(static_cast<unsigned char>(FTokens[FPos][0])) != 0 || FTokens[FPos][0] == '_');
  }

  bool Bound(int64_t& Value) {
    const bool Negative = Take("-");
    if (FPos >= FTokens.size()) return false;
    const std::string& T = FTokens[FPos++];
    if (!ReadIntegerText(T, Value) && !(AtNameText(T) && FConstant(T, Value))) return false;
    if (Negative) Value = -Value;
    return true;
  }
  static bool AtNameText(const std::string& T) {
    return !T.empty() && (std::isalpha(static_cast<unsigned char>(T[0])) != 0 || T[0] == '_');
  }

  // The fields up to Closer ("END" or ")"), laid from Offset on; false when
  // one is not known. End is where the last one ends, Align the largest
  // alignment met.
  bool Fields(std::string_view Closer, bool Packed, int Nesting, int64_t Offset, int64_t& End, int32_t& Align) {
    End = Offset;
    while (!At(Closer)) {
      if (FPos >= FTokens.size()) return false;
      for (const std::string_view Word : {"PUBLIC", "PRIVATE", "PROTECTED", "PUBLISHED"}) Take(Word);
      if (At(Closer)) break;
      if (Take("CASE")) return Variants(Closer, Packed, Nesting, End, Align);
      size_t Names = 0;
      do {
        if (!AtName()) return false;
        ++FPos;
        ++Names;
      } while (Take(","));
      if (!Take(":")) return false;
      const TTypeLayout L = Type(Nesting + 1);
      if (!Place(L, Packed, Names, End, Align)) return false;
      if (!Take(";") && !At(Closer)) return false;
    }
    return true;
  }

  // Count fields of layout L after End.
  bool Place(const TTypeLayout& L, bool Packed, size_t Count, int64_t& End, int32_t& Align) const {
    if (L.Size < 0) return false;
    int32_t A = 1;
    if (!Packed) {
      if (L.Alignment <= 0 || FCap <= 0) return false;
      A = std::min(L.Alignment, FCap);
    }
    Align = std::max(Align, A);
    for (size_t I = 0; I < Count; ++I) End = RoundUp(End, A) + L.Size;
    return End <= (int64_t{1} << 40);
  }

  // "case [Tag:] Type of" and its arms, each "Labels: (Fields)"; the
  // variant part ends the field list.
  bool Variants(std::string_view Closer, bool Packed, int Nesting, int64_t& End, int32_t& Align) {
    if (Nesting > kMaxNesting || !AtName()) return false;
    if (FPos + 1 < FTokens.size() && FTokens[FPos + 1] == ":") {
      FPos += 2;
      if (!Place(Type(Nesting + 1), Packed, 1, End, Align)) return false;
    } else if (Type(Nesting + 1).Size < 0) {
      return false;
    }
    if (!Take("OF")) return false;
    const int64_t Start = End;
    while (!At(Closer)) {
      while (FPos < FTokens.size() && !At(":") && !At(Closer)) ++FPos;
      if (!Take(":") || !Take("(")) return false;
      int64_t ArmEnd = Start;
      if (!Fields(")", Packed, Nesting + 1, Start, ArmEnd, Align) || !Take(")")) return false;
      End = std::max(End, ArmEnd);
      Take(";");
    }
    return true;
  }

  TTypeLayout Type(int Nesting) {
    if (Nesting > kMaxNesting || FPos >= FTokens.size() || --FBudget < 0) return {};
    const bool Packed = Take("PACKED");
    if (Take("RECORD")) {
      int64_t End = 0;
      int32_t Align = 1;
      if (!Fields("END", Packed, Nesting, 0, End, Align) || !Take("END")) return {};
      return {RoundUp(End, Align), Align};
    }
    if (Take("ARRAY")) {
      if (Take("OF")) {
        const TTypeLayout Element = Type(Nesting + 1);
        return Element.Size < 0 ? TTypeLayout{} : TTypeLayout{FPointerSize, FPointerSize};
      }
      if (!Take("[")) return {};
      int64_t Count = 1;
      do {
        int64_t Low = 0, High = 0;
        if (!Bound(Low) || !Take(".") || !Take(".") || !Bound(High) || High < Low) return {};
        Count *= High - Low + 1;
        if (Count > (int64_t{1} << 32)) return {};
      } while (Take(","));
      if (!Take("]") || !Take("OF")) return {};
      const TTypeLayout Element = Type(Nesting + 1);
      if (Element.Size < 0) return {};
      return {Element.Size * Count, Element.Alignment};
    }
    if (Packed) return {};
    if (Take("^")) {
      if (!AtName()) return {};
      ++FPos;
      return {FPointerSize, FPointerSize};
    }
    if (!AtName()) return {};
    std::string Name = FTokens[FPos++];
    if (Name == "STRING" && Take("[")) {
      int64_t Length = 0;
      if (!Bound(Length) || Length < 1 || Length > 255 || !Take("]")) return {};
      return {Length + 1, 1};
    }
    while (At(".") && FPos + 1 < FTokens.size()) {
      ++FPos;
      if (!AtName()) return {};
      Name += '.' + FTokens[FPos++];
    }
    return FNamed(Name);
  }

  const std::vector<std::string>& FTokens;
  size_t FPos = 0;
  int32_t FCap;
  int32_t FPointerSize;
  const TNamed& FNamed;
  const TConstant& FConstant;
  int32_t& FBudget;
};

}  // namespace

int32_t TDirectiveHandler::SwitchAlignment() const {
  for (int32_t I = 0; I < FSwitchStates.GetCount(); ++I)
    if (const uint8_t A = RecordAlignOf(FSwitchStates.Get(I)); A != 0) return A;
  return 0;
}

void TDirectiveHandler::ReadModuleCode(std::string_view Code) {
  FModuleNames.SetAlignment(SwitchAlignment());
  FModuleNames.Read(Code);
}

TDeclaredLayout TDirectiveHandler::TypeLayout(std::string_view Name, int Depth, int32_t& Budget) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth || --Budget < 0) return {};
  if (Name.find('.') == std::string_view::npos) {
    if (const std::string Alias = FModuleNames.AliasOf(Name); !Alias.empty() && std::isalpha(static_cast<unsigned char>(Alias[0])) != 0)
      return TypeLayout(Alias, Depth + 1, Budget);
    if (const TDeclaredNames::TRecordText* Record = FModuleNames.RecordOf(Name))
      return RecordLayout(*Record, Depth + 1, Budget);
  }
  const int32_t Size = SizeOfType(Name, Depth + 1);
  if (Size <= 0) return {};
  // The alignment of a basic type of 1, 2, 4 or 8 bytes is its size; of
  // any other type it is not known here.
  std::string Lower(Name.substr(Name.rfind('.') == std::string_view::npos ? 0 : Name.rfind('.') + 1));
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  const bool Natural = Size == 1 || (BasicTypeSize(Lower, FTarget) == Size && (Size == 2 || Size == 4 || Size == 8));
  return {Size, Natural ? Size : 0};
}

TDeclaredLayout TDirectiveHandler::RecordLayout(const TDeclaredNames::TRecordText& Record, int Depth,
                                                int32_t& Budget) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth || Is16BitTarget(FTarget) || FTarget >= kCompilerTargetCount) return {};
  const auto Named = [&](const std::string& Name) { return TypeLayout(Name, Depth + 1, Budget); };
  const auto Constant = [&](const std::string& Name, int64_t& Value) { return ConstantValue(Name, Value, Depth + 1); };
  const int32_t PointerSize = BasicTypeSize("pointer", FTarget);
  const auto Read = [&](int32_t Cap) {
    return TRecordReader<decltype(Named), decltype(Constant)>(Record.Tokens, Cap, PointerSize, Named, Constant, Budget)
        .Read();
  };
  if (Record.Alignment > 0) return Read(Record.Alignment);
  // The alignment is not known: the size holds when the record needs no
  // padding under any of them.
  const TTypeLayout Tight = Read(1), Loose = Read(16);
  return Tight.Size == Loose.Size ? Loose : TTypeLayout{};
}

namespace {

struct TIntegerType {
  std::string_view Name;  // lower case
  bool Signed;
};

// The predefined integer types; their sizes are those of SizeOf.
constexpr std::array<TIntegerType, 20> kIntegerTypes = {{
    {"shortint", true},  {"int8", true},      {"smallint", true},   {"int16", true},    {"integer", true},
    {"int32", true},     {"fixedint", true},  {"longint", true},    {"int64", true},    {"nativeint", true},
    {"byte", false},     {"uint8", false},    {"word", false},      {"uint16", false},  {"cardinal", false},
    {"uint32", false},   {"fixeduint", false}, {"longword", false}, {"nativeuint", false}, {"uint64", false},
}};

int32_t IntegerTypeSize(std::string_view LowerName, TCompilerTarget Target) {
  if (LowerName == "int8" || LowerName == "uint8") return 1;
  if (LowerName == "int16" || LowerName == "uint16") return 2;
  if (LowerName == "int32" || LowerName == "uint32" || LowerName == "fixedint" || LowerName == "fixeduint") return 4;
  return BasicTypeSize(LowerName, Target);
}

// A name qualified by System (SYSTEM.MAXINT) stands for the name alone;
// false for a name qualified by any other unit.
bool DropSystemQualifier(std::string_view& Name) {
  if (Name.find('.') == std::string_view::npos) return true;
  if (Name.substr(0, 7) != "SYSTEM.") return false;
  Name.remove_prefix(7);
  return Name.find('.') == std::string_view::npos;
}

}  // namespace

// A module's own alias comes first; a name the module or the run's units
// declare otherwise has no bounds here. The 16-bit targets know none.
bool TDirectiveHandler::IntegerBounds(std::string_view Name, TConditionInt& Low, TConditionInt& High, int Depth) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth || Is16BitTarget(FTarget) || FTarget >= kCompilerTargetCount) return false;
  const bool Qualified = Name.find('.') != std::string_view::npos;
  if (!DropSystemQualifier(Name)) return false;
  if (!Qualified) {
    if (const std::string Alias = FModuleNames.AliasOf(Name); !Alias.empty())
      return IntegerBounds(Alias, Low, High, Depth + 1);
    if (FModuleNames.Declares(Name)) return false;
  }
  if (FGlobals != nullptr && FGlobals->Names)
    if (const int32_t Id = FGlobals->LookupName(Name); Id >= 0)
      if (const TIdList* Types = FGlobals->SymbolLists.Get(slTypes))
        for (const TAbsElement* Element : Types->Items)
          if (Element != nullptr && Element->NameId == Id && !Element->IsPredefined()) return false;
  std::string Lower(Name);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  for (const TIntegerType& Type : kIntegerTypes) {
    if (Type.Name != Lower) continue;
    const int32_t Size = IntegerTypeSize(Lower, FTarget);
    if (Size <= 0 || Size > 8) return false;
    const int Bits = Size * 8;
    if (Type.Signed) {
      High = (TConditionInt{1} << (Bits - 1)) - 1;
      Low = -High - 1;
    } else {
      Low = 0;
      High = Bits == 64 ? TConditionInt(~uint64_t{0}) : (TConditionInt{1} << Bits) - 1;
    }
    return true;
  }
  return false;
}

// Hands Take the value text of each element of the run named Name, which
// must each be a predefined constant of the target or a true constant of the
// interface of a unit the module uses; false when one is not, when one has no
// value or when Take refuses a value. A name nothing of the run declares yet
// may be a constant of a unit not parsed so far: NameUnseen tells.
template <class TTake>
bool TDirectiveHandler::ForEachRunConstant(std::string_view Name, TTake&& Take) const {
  if (FGlobals == nullptr || !FGlobals->Names || !FGlobals->Values) return false;
  const int32_t Id = FGlobals->LookupName(Name);
  if (Id < 0) {
    FNameUnseen = true;
    return false;
  }
  bool Named = false;
  for (TSymbolList ListIndex : {slTypes, slConstants, slVariables, slProcedures, slFunctions}) {
    const TIdList* List = FGlobals->SymbolLists.Get(ListIndex);
    if (List == nullptr) continue;
    for (const TAbsElement* Element : List->Items) {
      if (Element == nullptr || Element->NameId != Id) continue;
      Named = true;
      if (!Element->IsConstant() || (!Element->IsPredefined() && !IsUsedUnitsConstant(*Element))) return false;
      const int32_t Key = static_cast<const TPascalConstant*>(Element)->ValueKey.load();
      if (Key < 0 || !Take(FGlobals->Values->GetString(Key))) return false;
    }
  }
  if (!Named) FNameUnseen = true;
  return true;
}

// A module's plain constant (or the constant it names) first; a name the
// module declares otherwise is not known. Then the predefined constants of
// the run's target and the true constants of the interfaces of the units the
// module uses, as the run has read them, when every element of the run with
// the name is such a constant and all agree on the value.
bool TDirectiveHandler::ConstantValue(std::string_view Name, int64_t& Value, int Depth, int32_t* Budget) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth) return false;
  const bool Qualified = Name.find('.') != std::string_view::npos;
  if (!DropSystemQualifier(Name)) return false;
  if (!Qualified) {
    if (const std::string Alias = FModuleNames.AliasOf(Name); !Alias.empty()) {
      // A constant declared as the size of a type has that size.
      if (const std::string_view Measured = MeasuredTypeName(Alias); !Measured.empty()) {
        const int32_t Size = SizeOfType(Measured, Depth + 1);
        if (Size <= 0) return false;
        Value = Size;
        return true;
      }
      if (Alias.front() == '(') return ComputedConstant(Alias, Value, Depth, Budget);
      return ReadIntegerText(Alias, Value) || ConstantValue(Alias, Value, Depth + 1, Budget);
    }
    if (FModuleNames.Declares(Name)) return false;
  }
  // The versions compare by the target's numbers, as their own step does.
  if (Name == "COMPILERVERSION" || Name == "RTLVERSION") return false;
  bool Found = false;
  return ForEachRunConstant(Name, [&](const std::string& Text) {
    int64_t V = 0;
    if (!ReadIntegerText(Text, V) || (Found && V != Value)) return false;
    Value = V;
    Found = true;
    return true;
  }) && Found;
}

bool TDirectiveHandler::ConditionNamesDeclarations(std::string_view Text) {
  const std::string T = UpperCase(Trim(Text));
  size_t P = 0;
  if (T.starts_with("IF ")) {
    P = 3;
  } else if (T.starts_with("ELSEIF ")) {
    P = 7;
  } else {
    return false;
  }
  while (P < T.size()) {
    if (!IsWordChar(T[P]) || (T[P] >= '0' && T[P] <= '9')) {
      ++P;
      continue;
    }
    const size_t Begin = P;
    while (P < T.size() && (IsWordChar(T[P]) || T[P] == '.')) ++P;
    const std::string_view Word = std::string_view(T).substr(Begin, P - Begin);
    if (Word == "DEFINED") {
      // Its symbol is no declaration.
      const size_t Close = T.find(')', P);
      if (Close == std::string::npos) return false;
      P = Close + 1;
      continue;
    }
    if (Word != "TRUE" && Word != "FALSE" && Word != "NOT" && Word != "AND" && Word != "OR" && Word != "XOR" &&
        Word != "COMPILERVERSION" && Word != "RTLVERSION")
      return true;
  }
  return false;
}

// As ConstantValue, for a constant whose value is True or False.
bool TDirectiveHandler::BooleanConstant(std::string_view Name, bool& Value, int Depth) const {
  constexpr int kMaxAliasDepth = 32;
  if (Depth > kMaxAliasDepth) return false;
  const bool Qualified = Name.find('.') != std::string_view::npos;
  if (!DropSystemQualifier(Name)) return false;
  if (!Qualified) {
    if (const std::string Alias = FModuleNames.AliasOf(Name); !Alias.empty()) {
      if (Alias == "TRUE" || Alias == "FALSE") {
        Value = Alias == "TRUE";
        return true;
      }
      return BooleanConstant(Alias, Value, Depth + 1);
    }
    if (FModuleNames.Declares(Name)) return false;
  }
  bool Found = false;
  return ForEachRunConstant(Name, [&](const std::string& Written) {
    const std::string Text = Trim(Written);
    const bool IsTrue = SameText(Text, "TRUE");
    if ((!IsTrue && !SameText(Text, "FALSE")) || (Found && IsTrue != Value)) return false;
    Value = IsTrue;
    Found = true;
    return true;
  }) && Found;
}

// A true constant (not a typed one) of the interface of a unit that the
// module names in its uses clauses, also without the unit's scope prefix.
bool TDirectiveHandler::IsUsedUnitsConstant(const TAbsElement& Element) const {
  if (!Element.IsInterfacedScope() || Element.IsTypedConstant() || FGlobals == nullptr || FGlobals->Modules == nullptr)
    return false;
  const std::string Module = FGlobals->Modules->ModuleNameByIndex(Element.GetModIdx());
  if (Module.empty()) return false;
  if (FModuleNames.HoldsUnit(Module)) return true;
  for (size_t Dot = Module.find('.'); Dot != std::string::npos; Dot = Module.find('.', Dot + 1))
    if (FModuleNames.HoldsUnit(std::string_view(Module).substr(Dot + 1))) return true;
  return false;
}

bool TDirectiveHandler::ComputedConstant(std::string_view Text, int64_t& Value, int Depth, int32_t* Budget) const {
  constexpr int32_t kMaxComputations = 4096;
  int32_t Fresh = kMaxComputations;
  if (Budget == nullptr) Budget = &Fresh;
  if (--*Budget < 0) return false;
  const int64_t StringLow = IsSwitchOn("ZEROBASEDSTRINGS ON") ? 0 : 1;
  const auto SizeOf = [&](std::string_view Name) { return MeasuredSize(Name, Depth + 1, Budget); };
  const auto Named = [&](std::string_view Function, std::string_view Name, TConditionInt& Of) {
    return NamedValue(Function, Name, StringLow, Of, Depth + 1, Budget);
  };
  TOperandReader<decltype(SizeOf), decltype(Named)> Reader(Text, StringLow, SizeOf, Named);
  size_t End = 0;
  TConditionInt Computed = 0;
  if (!Reader.Read(End, Computed) || End != Text.size() || Computed < INT64_MIN || Computed > INT64_MAX) return false;
  Value = Computed.AsInt64();
  return true;
}

int64_t TDirectiveHandler::MeasuredSize(std::string_view Name, int Depth, int32_t* Budget) const {
  if (const int32_t Size = SizeOfType(Name, Depth); Size >= 0) return Size;
  // A true constant of an integer value is an Integer where the value fits,
  // else an Int64; one that casts a value may be of another type.
  if (const std::string Alias = FModuleNames.AliasOf(Name); HoldsValueCast(Alias)) return -1;
  int64_t Value = 0;
  if (!ConstantValue(Name, Value, Depth, Budget)) return -1;
  return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max() ? 4 : 8;
}

bool TDirectiveHandler::NamedValue(std::string_view Function, std::string_view Name, int64_t StringLow,
                                   TConditionInt& Value, int Depth, int32_t* Budget) const {
  if (int64_t Of = 0; ConstantFunction(Function, Name, StringLow, Of, Depth, Budget)) {
    Value = Of;
    return true;
  }
  if (Function == "ORD" || Function == "LENGTH") return false;
  if (Function.empty()) {
    // The versions are the target's, as their own step takes them, here
    // where they are whole numbers.
    if (std::string_view Unqualified = Name;
        DropSystemQualifier(Unqualified) && (Unqualified == "COMPILERVERSION" || Unqualified == "RTLVERSION")) {
      const double Version = CompilerVersionOfTarget(FTarget);
      if (Version != static_cast<double>(static_cast<int64_t>(Version))) return false;
      Value = static_cast<int64_t>(Version);
      return true;
    }
    int64_t Of = 0;
    if (!ConstantValue(Name, Of, Depth, Budget)) return false;
    Value = Of;
    return true;
  }
  TConditionInt Low = 0, High = 0;
  if (!IntegerBounds(Name, Low, High, Depth)) return false;
  Value = Function == "HIGH" ? High : Low;
  return true;
}

bool TDirectiveHandler::ConstantFunction(std::string_view Function, std::string_view Name, int64_t StringLow,
                                         int64_t& Value, int Depth, int32_t* Budget) const {
  if (Function.empty() || Name.find('.') != std::string_view::npos) return false;
  const std::string Alias = FModuleNames.AliasOf(Name);
  if (Alias.size() < 2 || Alias.front() != '\'' || Alias.back() != '\'') {
    // Ord of an integer is the integer.
    return Function == "ORD" && ConstantValue(Name, Value, Depth, Budget);
  }
  const std::string_view Text = std::string_view(Alias).substr(1, Alias.size() - 2);
  // Plain characters only: each is one character of the string.
  for (const char C : Text)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  const auto Length = static_cast<int64_t>(Text.size());
  if (Function == "LENGTH") {
    Value = Length;
  } else if (Length == 1) {
    // One character is a Char: Ord gives its code; its bounds are no number.
    if (Function != "ORD") return false;
    Value = static_cast<unsigned char>(Text[0]);
  } else if (Function == "LOW" || Function == "HIGH") {
    Value = Function == "LOW" ? StringLow : StringLow + Length - 1;
  } else {
    return false;
  }
  return true;
}

// The condition is rewritten, without a parser: every part whose truth is
// known (comparisons of sizes, bounds and constants, defined symbols, the
// run's true conditions, version comparisons, Declared tests) becomes TRUE
// or FALSE, then parentheses and the Boolean words fold. Whatever cannot be decided stays as text, and the
// condition holds only when the text has become TRUE.
bool TDirectiveHandler::EvaluateCondition(std::string_view Condition) const {
  if (Condition.size() > kMaxConditionLength) return false;
  std::string R = UpperCase(Condition);

  // Blanks: runs collapse, none after "(" or before ")".
  for (;;) {
    const size_t Before = R.size();
    ReplaceAll(R, "  ", " ");
    ReplaceAll(R, "( ", "(");
    ReplaceAll(R, " )", ")");
    if (R.size() == Before) break;
  }
  // The word NOT written straight before its parenthesis takes the blank
  // the patterns below expect ("NOT(DEFINED(X))").
  for (size_t Pos = R.find("NOT("); Pos != std::string::npos; Pos = R.find("NOT(", Pos + 4)) {
    const bool WordStart = Pos == 0 || R[Pos - 1] == ' ' || R[Pos - 1] == '(';
    if (WordStart) R.insert(Pos + 3, 1, ' ');
  }
  // A blank between DEFINED or DECLARED and its parenthesis goes ("Defined (X)").
  for (const std::string_view Word : {std::string_view("DEFINED ("), std::string_view("DECLARED (")}) {
    for (size_t Pos = R.find(Word); Pos != std::string::npos; Pos = R.find(Word, Pos + 1)) {
      const bool WordStart = Pos == 0 || R[Pos - 1] == ' ' || R[Pos - 1] == '(';
      if (WordStart) R.erase(Pos + Word.size() - 2, 1);
    }
  }

  {
    std::unordered_map<std::string_view, int64_t> Sizes;
    std::unordered_map<std::string_view, std::pair<bool, TConditionInt>> Constants;
    // Low(string) follows the strings' base in force where the condition
    // stands.
    const int64_t StringLow = IsSwitchOn("ZEROBASEDSTRINGS ON") ? 0 : 1;
    ReduceSizeComparisons(
        R, StringLow,
        [&](std::string_view Name) -> int64_t {
          const auto [It, New] = Sizes.try_emplace(Name, -1);
          if (New) It->second = MeasuredSize(Name, 0);
          return It->second;
        },
        [&](std::string_view Function, std::string_view Name, TConditionInt& Value) {
          if (!Function.empty()) return NamedValue(Function, Name, StringLow, Value, 0);
          const auto [It, New] = Constants.try_emplace(Name, false, 0);
          if (New) It->second.first = NamedValue(Function, Name, StringLow, It->second.second, 0);
          Value = It->second.second;
          return It->second.first;
        });
  }

  if (R.find("DEFINED(") != std::string::npos) {
    std::string Pattern;
    for (int32_t i = 0; i < FDefinedSymbols.GetCount(); ++i) {
      Pattern = "NOT DEFINED(" + FDefinedSymbols.Get(i) + ")";
      ReplaceAllNoCase(R, Pattern, "FALSE");
    }
    for (int32_t i = 0; i < FDefinedSymbols.GetCount(); ++i) {
      Pattern = "DEFINED(" + FDefinedSymbols.Get(i) + ")";
      ReplaceAllNoCase(R, Pattern, "TRUE");
    }
  }

  for (int32_t i = 0; i < FTrueConditions.GetCount(); ++i) {
    ReplaceAllNoCase(R, FTrueConditions.Get(i), "TRUE");
    if (R.size() > kMaxConditionLength) return false;
  }

  const double Version = CompilerVersionOfTarget(FTarget);
  struct TOp {
    std::string_view Text;
    TVersionOperator Op;
  };
  constexpr std::array<TOp, 6> Ops = {{{"<=", TVersionOperator::LessEqual},
                                       {"<", TVersionOperator::Less},
                                       {"=", TVersionOperator::Equal},
                                       {">=", TVersionOperator::GreaterEqual},
                                       {">", TVersionOperator::Greater},
                                       {"<>", TVersionOperator::NotEqual}}};
  for (std::string_view Name : {std::string_view("COMPILERVERSION"), std::string_view("RTLVERSION")}) {
    const std::string N(Name);
    for (const TOp& Op : Ops) {
      const std::string WithBlank = N + " " + std::string(Op.Text);
      const std::string Without = N + std::string(Op.Text);
      if (Op.Op == TVersionOperator::NotEqual && Name == "COMPILERVERSION") {
        ReduceVersionComparison(R, Without, Op.Op, Version);
        ReduceVersionComparison(R, WithBlank, Op.Op, Version);
      } else {
        ReduceVersionComparison(R, WithBlank, Op.Op, Version);
        ReduceVersionComparison(R, Without, Op.Op, Version);
      }
    }
  }

  // Declared(...), left to right in one pass; "NOT " in front takes part in
  // the replacement. A test without its ")" is malformed and the condition
  // false. Each name is looked up once.
  if (size_t Pos = R.find("DECLARED("); Pos != std::string::npos) {
    std::unordered_map<std::string, bool> Known;
    std::string Out;
    Out.reserve(R.size());
    size_t Last = 0;
    for (; Pos != std::string::npos; Pos = R.find("DECLARED(", Last)) {
      const size_t RawStart = Pos + 9;
      const size_t Close = R.find(')', RawStart);
      if (Close == std::string::npos) return false;
      std::string Name = Trim(std::string_view(R).substr(RawStart, Close - RawStart));
      bool Declared = false;
      if (!Name.empty()) {
        const auto [It, New] = Known.try_emplace(std::move(Name), false);
        if (New) It->second = IsDeclared(It->first);
        Declared = It->second;
      }
      // The four characters before the test lie in text not yet replaced.
      size_t Start = Pos;
      if (Pos >= Last + 4 && R.compare(Pos - 4, 4, "NOT ") == 0) {
        Start = Pos - 4;
        Declared = !Declared;
      }
      Out.append(R, Last, Start - Last);
      Out += Declared ? "TRUE" : "FALSE";
      Last = Close + 1;
    }
    Out.append(R, Last, std::string::npos);
    R = std::move(Out);
  }

  // A name standing alone as an operand (not a function, not the symbol of
  // a Defined test, not a comparison's side) that is a Boolean constant.
  {
    std::string Out;
    Out.reserve(R.size());
    size_t Last = 0;
    for (size_t P = 0; P < R.size();) {
      if (!IsWordChar(R[P]) || (R[P] >= '0' && R[P] <= '9')) {
        ++P;
        continue;
      }
      const size_t Begin = P;
      while (P < R.size() && (IsWordChar(R[P]) || (R[P] == '.' && P + 1 < R.size() && IsWordChar(R[P + 1])))) ++P;
      const std::string_view Word = std::string_view(R).substr(Begin, P - Begin);
      if (Word == "TRUE" || Word == "FALSE" || Word == "NOT" || Word == "AND" || Word == "OR" || Word == "XOR" ||
          Word == "DEFINED" || Word == "DECLARED")
        continue;
      size_t Next = P;
      if (Next < R.size() && R[Next] == ' ') ++Next;
      const bool Call = Next < R.size() && R[Next] == '(';
      const bool InDefined = Begin >= 8 && std::string_view(R).substr(Begin - 8, 8) == "DEFINED(";
      const bool Compared = Next < R.size() && std::string_view("<=>+-*/").find(R[Next]) != std::string_view::npos;
      size_t Before = Begin;
      if (Before > 0 && R[Before - 1] == ' ') --Before;
      const bool AfterOperator = Before > 0 && std::string_view("<=>+-*/").find(R[Before - 1]) != std::string_view::npos;
      if (Call || InDefined || Compared || AfterOperator) continue;
      if (bool Value = false; BooleanConstant(Word, Value)) {
        Out.append(R, Last, Begin - Last);
        Out += Value ? "TRUE" : "FALSE";
        Last = P;
      }
    }
    if (Last > 0) {
      Out.append(R, Last, std::string::npos);
      R = std::move(Out);
    }
  }

  ReduceUndefined(R, "NOT DEFINED(", "TRUE");
  ReduceUndefined(R, "DEFINED(", "FALSE");

  RemoveParens(R);
  ReplaceAll(R, "NOT FALSE", "TRUE");
  ReplaceAll(R, "NOT TRUE", "FALSE");
  FoldPairs(R);
  for (int i = 0; i < 2; ++i) {
    RemoveParens(R);
    FoldPairs(R);
  }
  return SameText(R, "TRUE");
}

// --- TDeclaredNames --------------------------------------------------------------

namespace {

bool IsNameStart(char C) {
  const auto B = static_cast<unsigned char>(C);
  return std::isalpha(B) != 0 || C == '_' || B >= 0x80;
}

bool IsNameChar(char C) { return IsNameStart(C) || std::isdigit(static_cast<unsigned char>(C)) != 0; }

// Nesting deeper than this (parentheses, bodies, type parameters) is not
// followed further.
constexpr int32_t kMaxDepth = 1 << 20;

// A decimal integer or a hexadecimal one after "$", as written in code.
bool IsIntegerText(std::string_view T) {
  const bool Hex = !T.empty() && T[0] == '$';
  if (Hex) T.remove_prefix(1);
  if (T.empty()) return false;
  for (char C : T)
    if (Hex ? std::isxdigit(static_cast<unsigned char>(C)) == 0 : (C < '0' || C > '9')) return false;
  return true;
}

// A name after one of these begins the declaration of a type or a constant.
bool StartsDeclaration(std::string_view T) {
  return T == ";" || T == "TYPE" || T == "CONST" || T == "RESOURCESTRING";
}

// "procedure" or "function" after one of these names no routine: a
// procedural type, an anonymous method, a parameter's or field's type.
bool HeadsNoRoutine(std::string_view T) {
  return T == "=" || T == ":" || T == ":=" || T == "OF" || T == "TO" || T == "(" || T == "," || T == "[";
}

}  // namespace

void TDeclaredNames::Read(std::string_view Code) {
  const size_t N = Code.size();
  size_t I = 0;
  while (I < N) {
    const char C = Code[I];
    if (static_cast<unsigned char>(C) <= ' ') {
      ++I;
    } else if (C == '\'') {
      // A literal, to its closing quote in this piece.
      const size_t Close = Code.find('\'', I + 1);
      FLiteral = Close == std::string_view::npos ? std::string() : std::string(Code.substr(I, Close + 1 - I));
      I = Close == std::string_view::npos ? N : Close + 1;
      Take("'", false);
    } else if (C == '#' || C == '$' || std::isdigit(static_cast<unsigned char>(C)) != 0) {
      // A number or a character code; an integer keeps its digits, which a
      // plain constant's declaration gives it as its value. Any other (a
      // character code, a real) stands as a token of no value.
      const size_t From = I++;
      while (I < N && (IsNameChar(Code[I]) || Code[I] == '$')) ++I;
      const std::string_view Number = Code.substr(From, I - From);
      Take(IsIntegerText(Number) ? Number : std::string_view("#"), false);
    } else if (IsNameStart(C) || (C == '&' && I + 1 < N && IsNameStart(Code[I + 1]))) {
      if (C == '&') ++I;
      const size_t From = I;
      while (I < N && IsNameChar(Code[I])) ++I;
      Take(UpperCase(Code.substr(From, I - From)), true);
    } else if (C == ':' && I + 1 < N && Code[I + 1] == '=') {
      I += 2;
      Take(":=", false);
    } else {
      ++I;
      Take(Code.substr(I - 1, 1), false);
    }
  }
}

void TDeclaredNames::TakeInSection(std::string_view T, bool Word) {
  if (Word && (T == "VAR" || T == "THREADVAR" || T == "CONST" || T == "RESOURCESTRING")) {
    FSection = T == "VAR" || T == "THREADVAR" ? TSection::Variables : TSection::Constants;
    FDeclarationNext = true;
    FSectionName.clear();
    return;
  }
  if (FSection == TSection::None) return;
  if (!FSectionName.empty()) {
    // "Name:" declares; so does "Name," of a var section, and a name follows.
    // "Name =" is a constant's (read with the types'); anything else ends the
    // section: the word was "begin", "type", "procedure" or a statement's.
    if (T == ":" || (T == "," && FSection == TSection::Variables)) {
      Insert(std::move(FSectionName));
      FDeclarationNext = T == ",";
    } else if (T != "=" || FSection != TSection::Constants) {
      FSection = TSection::None;
    }
    FSectionName.clear();
  } else if (FDeclarationNext) {
    FDeclarationNext = false;
    if (Word) {
      FSectionName = T;
    } else {
      FSection = TSection::None;
    }
  } else if (T == ";") {
    FDeclarationNext = true;
  }
}

void TDeclaredNames::Take(std::string_view T, bool Word) {
  // After "Name =": one name, perhaps qualified, then ";" make a plain
  // alias; it is kept under its last part (the unit only picks the type).
  // An integer literal, perhaps negated, then ";" are a plain constant's
  // value, kept the same way; a string literal then ";" too, kept whole.
  // SizeOf of one name, perhaps qualified, then ";" measure a type: the
  // constant is kept as "SIZEOF(Name)". A pointer type to one name is kept
  // as an alias of Pointer.
  // "Name = [packed] record" outside a routine: the record's tokens are kept
  // up to its end, for its size.
  constexpr size_t kMaxRecordTokens = 4096;
  if (!FRecordName.empty()) {
    FRecordRead.Tokens.emplace_back(T);
    if (FRecordRead.Alignment != FAlignment) FRecordRead.Alignment = 0;
    if (Word && T == "RECORD") {
      ++FRecordDepth;
    } else if (Word && T == "END" && --FRecordDepth == 0) {
      FRecords[FRecordName] = std::move(FRecordRead);
      FRecordName.clear();
    }
    if (FRecordDepth <= 0 || FRecordRead.Tokens.size() > kMaxRecordTokens) FRecordName.clear();
  } else if (!FAliasName.empty() && FAliasText.empty() && Word && (T == "RECORD" || T == "PACKED") &&
             FScopes.empty()) {
    FRecordName = FAliasName;
    FRecordRead = TRecordText{{std::string(T)}, FAlignment};
    FRecordDepth = T == "RECORD" ? 1 : 0;  // "packed" waits for its "record"
  }
  if (!FAliasName.empty()) {
    const bool Dotted = !FAliasText.empty() && FAliasText.back() == '.';
    const bool Number = !Word && IsIntegerText(T);
    const bool Measure = FAliasText.starts_with(kMeasurePrefix);
    const bool MeasureOpen = Measure && FAliasText.back() != ')';
    if (Word && (FAliasText.empty() || Dotted || FAliasText == "^" || (Measure && FAliasText.back() == '('))) {
      FAliasText += T;
    } else if (T == "^" && FAliasText.empty() && FSection != TSection::Constants) {
      // A pointer type (in a const section "^M" is a character).
      FAliasText = "^";
    } else if (T == "(" && FAliasText == "SIZEOF") {
      FAliasText += '(';
    } else if (T == ")" && MeasureOpen && !Dotted && FAliasText.back() != '(') {
      FAliasText += ')';
    } else if (T == "." && !FAliasText.empty() && !Dotted && IsNameStart(FAliasText[0]) &&
               (!Measure || (MeasureOpen && FAliasText.back() != '('))) {
      FAliasText += '.';
    } else if ((T == "-" && FAliasText.empty()) || (Number && (FAliasText.empty() || FAliasText == "-"))) {
      FAliasText += T;
    } else if (T == "'" && FAliasText.empty() && !FLiteral.empty()) {
      FAliasText = FLiteral;
    } else {
      if (T == ";" && FAliasText.size() > 1 && FAliasText[0] == '\'') {
        SetAlias(FAliasName, FAliasText);
      } else if (T == ";" && FAliasText.size() > 1 && FAliasText[0] == '^') {
        SetAlias(FAliasName, "POINTER");
      } else if (T == ";" && Measure) {
        if (!MeasureOpen) SetAlias(FAliasName, FAliasText);
      } else if (T == ";" && !FAliasText.empty() && !Dotted && FAliasText != "-") {
        const size_t Dot = FAliasText.rfind('.');
        SetAlias(FAliasName, Dot == std::string::npos ? FAliasText : FAliasText.substr(Dot + 1));
      }
      FAliasName.clear();
      FAliasText.clear();
    }
  }
  if (!FComputedName.empty()) {
    constexpr size_t kMaxComputedText = 512;
    const bool Operator = T == "+" || T == "-" || T == "*" || T == "(" || T == ")" || T == ".";
    if (T == ";") {
      if (!FComputedText.empty() && AliasOf(FComputedName).empty())
        SetAlias(FComputedName, "(" + FComputedText + ")");
      FComputedName.clear();
    } else if ((Word || Operator || (!Word && IsIntegerText(T))) && FComputedText.size() < kMaxComputedText) {
      // A blank only parts two words or numbers, as a condition's text has
      // them after its own blanks are squeezed.
      if (!FComputedText.empty() && IsNameChar(FComputedText.back()) && IsNameChar(T.front())) FComputedText += ' ';
      FComputedText += T;
    } else {
      FComputedName.clear();
    }
  }
  const auto Shift = [&] {
    FPrevPrev = std::move(FPrev);
    FPrev = T;
  };
  if (FUses != 0 && TakeInUses(T, Word)) {
    Shift();
    return;
  }
  const bool TopLevel = FParens == 0 && FBodies == 0 && !FBodyPending;
  if (Word && ((FPrev.empty() && (T == "UNIT" || T == "PROGRAM" || T == "LIBRARY" || T == "PACKAGE")) ||
               (TopLevel && T == "USES"))) {
    FUses = T == "USES" ? 1 : 2;
    FUseName.clear();
    FUseDot = false;
    Shift();
    return;
  }
  // Sections hold declarations only outside parentheses and bodies: a
  // parameter list's "var" and "const", a record's fields and a class's
  // "class var" declare nothing here.
  if (TopLevel) TakeInSection(T, Word);
  // A routine's name counts unless a "." (or the "<" of a generic class)
  // makes it a method's; it belongs to the scope around the routine.
  if (!FRoutineName.empty()) {
    if (T != "." && T != "<") Insert(FRoutineName);
    FRoutineName.clear();
  }
  if (TopLevel) TakeInRoutine(T, Word);
  if (FRoutineNext) {
    FRoutineNext = false;
    if (Word) FRoutineName = T;
    Shift();
    return;
  }
  if (FAngles > 0) {
    if (T == "<") {
      // No type has parameters nested that deep: the "<" was no such list.
      if (++FAngles > kMaxDepth) FAngles = 0;
    } else if (T == ">") {
      if (--FAngles == 0) FClosedGeneric = std::move(FGenericName);
    } else if (T == ";") {
      FAngles = 0;
    }
    Shift();
    return;
  }
  const std::string Closed = std::move(FClosedGeneric);
  FClosedGeneric.clear();

  if (T == "(" || T == "[") {
    if (FBodyPending && FAncestorParens == -1 && T == "(") {
      FAncestorParens = FParens;
      ++FParens;
      Shift();
      return;
    }
    if (FParens < kMaxDepth) ++FParens;
  } else if ((T == ")" || T == "]") && FParens > 0) {
    --FParens;
    if (FBodyPending && FParens == FAncestorParens) FAncestorParens = -2;
  }
  if (FBodyPending && FAncestorParens < 0 && T != ")") {
    // After "class", "object" or "interface" (and its ancestors): ";" or
    // "of" leave no body, anything else begins it.
    if (T == ";" || (T == "OF" && FAncestorParens == -1)) {
      FBodyPending = false;
    } else if (!(FAncestorParens == -1 && (T == "ABSTRACT" || T == "SEALED"))) {
      FBodyPending = false;
      if (FBodies < kMaxDepth) ++FBodies;
    }
  } else if (FBodyPending) {
    Shift();
    return;
  }

  if (Word) {
    if (T == "RECORD") {
      if (FBodies < kMaxDepth) ++FBodies;
    } else if ((T == "CLASS" || T == "OBJECT" || T == "INTERFACE" || T == "DISPINTERFACE") &&
               (FPrev == "=" || FPrev == "PACKED")) {
      FBodyPending = true;
      FAncestorParens = -1;
    } else if (T == "END") {
      if (FBodies > 0) --FBodies;
    } else if (FParens == 0 && FBodies == 0 && !HeadsNoRoutine(FPrev) &&
               (FScopes.empty() || FScopes.back().Blocks == 0)) {
      // A heading outside a body (there "procedure" begins an anonymous
      // method); outside a unit's interface part a body follows it.
      const bool Named = T == "PROCEDURE" || T == "FUNCTION";
      if (Named) FRoutineNext = true;
      if ((Named || T == "CONSTRUCTOR" || T == "DESTRUCTOR" || (T == "OPERATOR" && FPrev == "CLASS")) &&
          !FInInterface)
        FHeading = true;
    }
  } else if (T == "=" && FParens == 0) {
    if (!Closed.empty()) {
      Insert(Closed);
    } else if (!FPrev.empty() && IsNameStart(FPrev[0]) && StartsDeclaration(FPrevPrev)) {
      Insert(FPrev);
      // A later declaration of the name replaces an alias read before.
      SetAlias(FPrev, {});
      FAliasName = FPrev;
      FAliasText.clear();
      FComputedName = FSection == TSection::Constants ? FPrev : std::string();
      FComputedText.clear();
    }
  } else if (T == "<" && FParens == 0 && !FPrev.empty() && IsNameStart(FPrev[0]) && StartsDeclaration(FPrevPrev)) {
    FGenericName = FPrev;
    FAngles = 1;
  }
  Shift();
}

bool TDeclaredNames::TakeInUses(std::string_view T, bool Word) {
  if (Word && (FUseName.empty() || FUseDot)) {
    if (!FUseName.empty()) FUseName += '.';
    FUseName += T;
    FUseDot = false;
    return true;
  }
  if (T == "." && !FUseName.empty() && !FUseDot) {
    FUseDot = true;
    return true;
  }
  if (FUses == 2) {
    // The module's heading ends with its name; the rest is read as code.
    FOwnName = std::move(FUseName);
    FUseName.clear();
    FUses = 0;
    return false;
  }
  // "A in 'a.pas'" names A; "," and ";" end a unit's name, ";" the clause.
  if (T == "," || T == ";") {
    if (!FUseName.empty()) FUnits.insert(std::move(FUseName));
    FUseName.clear();
    FUseDot = false;
    if (T == ";") FUses = 0;
  }
  return true;
}

void TDeclaredNames::TakeInRoutine(std::string_view T, bool Word) {
  if (FHeading) {
    // The heading's ";" (its parameters are inside parentheses): what
    // follows up to the end of its body is the routine's own.
    if (T == ";") {
      FHeading = false;
      if (FScopes.size() < static_cast<size_t>(kMaxDepth)) FScopes.emplace_back();
    }
    return;
  }
  if (Word && (T == "IMPLEMENTATION" || T == "INITIALIZATION" || T == "FINALIZATION" ||
               (T == "INTERFACE" && FPrev != "=" && FPrev != "PACKED"))) {
    // No routine is open at a part of a unit.
    while (!FScopes.empty()) CloseScope();
    FInInterface = T == "INTERFACE";
    return;
  }
  if (FScopes.empty()) return;
  TScope& S = FScopes.back();
  if (S.InAsm) {
    // Assembler statements to the block's "end".
    if (T == "END") {
      S.InAsm = false;
      if (--S.Blocks == 0) CloseScope();
    }
    return;
  }
  if (!Word) return;
  if (S.Blocks == 0) {
    // The heading's directives and the declarations; "forward" and
    // "external" leave the routine without a body here.
    if (T == "FORWARD" || T == "EXTERNAL") {
      CloseScope();
    } else if (T == "BEGIN" || T == "ASM") {
      S.Blocks = 1;
      S.InAsm = T == "ASM";
    }
    return;
  }
  if (T == "BEGIN" || T == "CASE" || T == "TRY" || T == "ASM") {
    if (S.Blocks < kMaxDepth) ++S.Blocks;
    S.InAsm = T == "ASM";
  } else if (T == "END" && --S.Blocks == 0) {
    CloseScope();
  }
}

void TDeclaredNames::Insert(std::string Name) {
  FRecords.erase(Name);
  ++FNames[Name];
  if (!FScopes.empty()) FScopes.back().Names.push_back(std::move(Name));
}

void TDeclaredNames::SetAlias(const std::string& Name, std::string Alias) {
  const auto It = FAliases.find(Name);
  if (!FScopes.empty())
    FScopes.back().Aliases.push_back({Name, It != FAliases.end(), It != FAliases.end() ? It->second : std::string()});
  if (!Alias.empty()) {
    FAliases[Name] = std::move(Alias);
  } else if (It != FAliases.end()) {
    FAliases.erase(It);
  }
}

void TDeclaredNames::CloseScope() {
  TScope& S = FScopes.back();
  for (const std::string& Name : S.Names)
    if (const auto It = FNames.find(Name); It != FNames.end() && --It->second <= 0) FNames.erase(It);
  // The aliases the routine declared (or hid by declaring the name otherwise)
  // give way to those in view around it, latest change undone first.
  for (auto It = S.Aliases.rbegin(); It != S.Aliases.rend(); ++It) {
    if (It->Stood) {
      FAliases[It->Name] = It->Alias;
    } else {
      FAliases.erase(It->Name);
    }
  }
  FScopes.pop_back();
}

bool TDeclaredNames::Declares(std::string_view Name) const {
  return !FNames.empty() && FNames.contains(UpperCase(Name));
}

std::string TDeclaredNames::AliasOf(std::string_view Name) const {
  if (FAliases.empty()) return {};
  const auto It = FAliases.find(UpperCase(Name));
  return It != FAliases.end() ? It->second : std::string();
}

bool TDeclaredNames::HoldsUnit(std::string_view Name) const {
  return !FUnits.empty() && FUnits.contains(UpperCase(Name));
}

bool TDeclaredNames::IsOwnName(std::string_view Name) const {
  return !FOwnName.empty() && SameText(FOwnName, Name);
}

const TDeclaredNames::TRecordText* TDeclaredNames::RecordOf(std::string_view Name) const {
  // A name declared more than once (in branches of a condition) may be
  // either.
  const std::string Key(Name);
  const auto Count = FNames.find(Key);
  const auto It = FRecords.find(Key);
  return It != FRecords.end() && Count != FNames.end() && Count->second == 1 ? &It->second : nullptr;
}

void TDeclaredNames::Clear() { *this = TDeclaredNames(); }

}  // namespace kiv
