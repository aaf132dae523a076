#include "predefined/Predefinition.h"

#include <array>

#include "foundation/CompilerTargets.h"
#include "model/AnalysisGlobals.h"
#include "predefined/BasicTypes.h"

namespace kiv {
namespace {

// The base types of the standard pointer types of the System unit. A nil
// basic name stands for the type "tvardata" of the types list.
struct TPointerBase {
  std::string_view Pointer;    // lower-case type name
  std::string_view BasicType;  // lower-case register name of the basic type
  uint8_t Kind;
  uint8_t Kind64;              // the kind on HasLongPointerBase64 targets
};

constexpr std::array<TPointerBase, 29> kPointerBases = {{
    {"pshortstring", "shortstring", ktShortString, ktShortString},
    {"pansistring", "ansistring", ktAnsiString, ktAnsiString},
    {"pwidestring", "widestring", ktWideString, ktWideString},
    {"punicodestring", "unicodestring", ktUnicodeString, ktUnicodeString},
    {"pstring", "unicodestring", ktUnicodeString, ktUnicodeString},
    {"pucs2char", "widechar", ktWideChar, ktWideChar},
    {"pucs4char", "cardinal", ktUInt32, ktUInt32},
    {"putf8string", "ansistring", ktAnsiString, ktAnsiString},
    {"plongint", "longint", ktInt32, ktInt64},
    {"pinteger", "integer", ktInt32, ktInt32},
    {"pcardinal", "cardinal", ktUInt32, ktUInt32},
    {"pword", "word", ktUInt16, ktUInt16},
    {"psmallint", "smallint", ktInt16, ktInt16},
    {"pbyte", "byte", ktUInt8, ktUInt8},
    {"pshortint", "shortint", ktInt8, ktInt8},
    {"puint32", "cardinal", ktUInt32, ktUInt32},
    {"pint64", "int64", ktInt64, ktInt64},
    {"puint64", "uint64", ktUInt64, ktUInt64},
    {"plongword", "longword", ktUInt32, ktUInt64},
    {"psingle", "single", ktSingle, ktSingle},
    {"pdouble", "double", ktDouble, ktDouble},
    {"pdate", "double", ktDouble, ktDouble},
    {"pwordbool", "wordbool", ktWordBool, ktWordBool},
    {"ppointer", "pointer", ktPointer, ktPointer},
    {"pboolean", "boolean", ktBoolean, ktBoolean},
    {"pfixedint", "integer", ktInt32, ktInt32},
    {"pfixeduint", "cardinal", ktUInt32, ktUInt32},
    {"putf8char", "ansichar", ktAnsiChar, ktAnsiChar},
    {"pvardata", std::string_view(), ktRecord, ktRecord},
}};

// Standard pointer types of the System unit and the types they point at:
// a basic type or one of the System unit, whose own kind is the base kind,
// which may differ between targets. A pointer type or a pointed type the
// target does not declare is left as it is.
struct TNamedPointerBase {
  std::string_view Pointer;  // lower-case type names
  std::string_view Pointed;
};

constexpr std::array<TNamedPointerBase, 14> kNamedPointerBases = {{
    {"prawbytestring", "rawbytestring"},
    {"pextended", "extended"},
    {"pcomp", "comp"},
    {"pcurrency", "currency"},
    {"pvariant", "variant"},
    {"polevariant", "olevariant"},
    {"pnativeint", "nativeint"},
    {"pnativeuint", "nativeuint"},
    {"plongbool", "longbool"},
    {"pdatetime", "tdatetime"},
    {"ppchar", "pchar"},
    {"ppansichar", "pansichar"},
    {"ppwidechar", "pwidechar"},
    {"pmarshaledstring", "marshaledstring"},
}};

// The table of the target's family: 127 (Win64 ARM) is listed in the tables
// of 119 and runs them.
const TDecodedTable* TableOf(TTableFamily Family, int Target) {
  if (Target < 13 || Target > 127) return nullptr;
  return FindDecodedTable(Family, Target);
}

}  // namespace

bool HasLongPointerBase64(int Target) {
  return Target >= 0 && Target < kCompilerTargetCount && HasLongInt64(static_cast<TCompilerTarget>(Target));
}

void ResetBasicTypeGlobals(TAnalysisGlobals& Globals) { Globals.PredefinedTypeRegister.Reset(); }

void ResetIntrinsicRoutineGlobals(TAnalysisGlobals& Globals) { Globals.RoutineSlots.fill(nullptr); }

TPredefinition::TPredefinition(TAnalysisGlobals& Globals, TPredefinedTrace Trace)
    : FGlobals(Globals), FBuilder(Globals), FTrace(std::move(Trace)) {}

void TPredefinition::TraceStepDeclaration(std::string_view Op, std::string_view Name, std::string_view TypeName,
                                          TAbsElement* Element) {
  if (FTrace) FTrace({"step", nullptr, Op, Name, TypeName, Element});
}

void TPredefinition::DeclareBasicTypes() {
  ResetBasicTypeGlobals(FGlobals);
  const TBuilderCounts Before = FBuilder.Counts();
  FStats.HasBasicTypes = DeclareBasicTypesOfTarget(FBuilder, FGlobals.Settings.Target, FTrace ? &FTrace : nullptr);
  FStats.Basic = FBuilder.Counts() - Before;
  for (std::string_view Name : {"False", "True"})
    TraceStepDeclaration("iconst", Name, std::string_view(), FBuilder.DeclareIntrinsicConstant(Name, ktBoolean));
}

void TPredefinition::RunFamilyTable(TTableFamily Family, bool& Found, TBuilderCounts& Counts) {
  const TDecodedTable* Table = TableOf(Family, FGlobals.Settings.Target);
  Found = Table != nullptr;
  if (Table == nullptr) return;
  const TBuilderCounts Before = FBuilder.Counts();
  RunPredefinedTable(FBuilder, *Table, FGlobals.Settings.Target, FTrace ? &FTrace : nullptr);
  Counts = FBuilder.Counts() - Before;
}

void TPredefinition::DeclareIntrinsicRoutines() {
  ResetIntrinsicRoutineGlobals(FGlobals);
  RunFamilyTable(TTableFamily::Intrinsic, FStats.HasIntrinsicRoutines, FStats.Intrinsic);
}

void TPredefinition::DeclareSystemUnit() {
  RunFamilyTable(TTableFamily::System, FStats.HasSystemUnit, FStats.System);
  // System declares IUnknown = IInterface: one type under two names, so that
  // a heading written with either matches a declaration with the other.
  if (!FStats.HasSystemUnit) return;
  FBuilder.SetPredefinedAlias("IUnknown", "IInterface");
  // System gives IInterface and IDispatch their COM identifiers; an alias
  // of either is that interface, GUID and all.
  for (std::string_view Name : {"IInterface", "IDispatch"}) FBuilder.SetPredefinedGuid(Name);
  // An element of an array of const is one of System's TVarRec records.
  if (TPascalType* VarRec = FBuilder.FindPredefinedType("TVarRec"); VarRec != nullptr && VarRec->IsRecordType())
    FGlobals.PredefinedTypeRegister.VarRec = VarRec;
}

void TPredefinition::SetPredefinedPointerBaseTypes() {
  const bool Long64 = HasLongPointerBase64(FGlobals.Settings.Target);
  for (const TPointerBase& P : kPointerBases) {
    const uint8_t Kind = Long64 ? P.Kind64 : P.Kind;
    if (P.BasicType.empty())
      FBuilder.SetPredefinedBaseTypeByName(P.Pointer, "tvardata", Kind);
    else
      FBuilder.SetPredefinedBaseType(P.Pointer, FGlobals.PredefinedTypeRegister.Find(FGlobals.LookupName(P.BasicType)), Kind);
  }
  for (const TNamedPointerBase& P : kNamedPointerBases) FBuilder.SetPredefinedPointedType(P.Pointer, P.Pointed);
}

TPascalVariable* TPredefinition::DeclareSelf() {
  TPascalVariable* Self = FBuilder.DeclarePredefinedVariable("Self", "TObject", TDirectives(), false);
  FGlobals.PredefinedTypeRegister.Self = Self;
  Self->SetPredefined(false);
  Self->SetDeclared(true);
  TraceStepDeclaration("var", "Self", "TObject", Self);
  return Self;
}

void TPredefinition::BuildPredefinedDeclarations() {
  FBuilder.TakeSymbolLists();
  FGlobals.PredefinedElements.clear();
  FGlobals.PredefinedElements.reserve(4096);
  FStats = TPredefinitionStats();
  DeclareBasicTypes();
  DeclareIntrinsicRoutines();
  TraceStepDeclaration("type", "T", std::string_view(), FBuilder.DeclareGenericPlaceholderType());
  DeclareSystemUnit();
  SetPredefinedPointerBaseTypes();
  DeclareSelf();
}

void BuildPredefinedDeclarations(TAnalysisGlobals& Globals) { TPredefinition(Globals).BuildPredefinedDeclarations(); }

}  // namespace kiv
