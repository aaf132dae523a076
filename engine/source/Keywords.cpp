/*
 * Maps words to keyword ids for one compiler target. One table pairs each directive word with its
 * id and a rule naming the targets that know it; reserved words are left to a recogniser function
 * picked by language level. Preparing a TKeywords object sets both, and the lookups afterwards
 * only read them. The two predicates at the end need no target, as they judge the id alone.
 */
#include "source/Keywords.h"

#include <array>

#include "source/ReservedWordsPascal7.h"
#include "source/ReservedWordsDelphi1.h"
#include "source/ReservedWordsDelphi2.h"
#include "source/ReservedWordsDelphi3AndLater.h"

namespace kiv {

namespace {

// Which targets know a directive.
enum TDirectiveRule : uint8_t {
  drAll,         // every target
  drFrom1,       // 1 and above; likewise the others
  drFrom2,
  drFrom3,
  drFrom4,
  drFrom6,
  drFrom8,
  drOperator,    // 8, and 10 and above (not 9, Delphi 2005 for Win32)
  drFrom16,
  drDependency,  // only the iOS Device and Simulator targets of Delphi XE4 to XE7
};

struct TDirectiveDef {
  std::string_view Word;
  uint8_t Id;
  TDirectiveRule Rule;
};

// The array size must match the number of rows: with fewer rows the remaining elements would be
// zero-filled and enter the dictionary as an empty word with id 0. Rows are grouped by rule for
// reading only; no code relies on their order.
constexpr std::array<TDirectiveDef, 56> kDirectives{{
    {"absolute", kwAbsolute, drAll},
    {"assembler", kwAssembler, drAll},
    {"export", kwExport, drAll},
    {"external", kwExternal, drAll},
    {"far", kwFar, drAll},
    {"forward", kwForward, drAll},
    {"index", kwIndex, drAll},
    {"name", kwName, drAll},
    {"near", kwNear, drAll},
    {"noreturn", kwNoreturn, drAll},
    {"private", kwPrivate, drAll},
    {"public", kwPublic, drAll},
    {"resident", kwResident, drAll},
    {"virtual", kwVirtual, drAll},
    {"abstract", kwAbstract, drFrom1},
    {"cdecl", kwCdecl, drFrom1},
    {"default", kwDefault, drFrom1},
    {"dynamic", kwDynamic, drFrom1},
    {"message", kwMessage, drFrom1},
    {"nodefault", kwNodefault, drFrom1},
    {"override", kwOverride, drFrom1},
    {"protected", kwProtected, drFrom1},
    {"published", kwPublished, drFrom1},
    {"read", kwRead, drFrom1},
    {"stored", kwStored, drFrom1},
    {"write", kwWrite, drFrom1},
    {"dispid", kwDispid, drFrom2},
    {"pascal", kwPascal, drFrom2},
    {"register", kwRegister, drFrom2},
    {"stdcall", kwStdcall, drFrom2},
    {"automated", kwAutomated, drFrom3},
    {"out", kwOut, drFrom3},
    {"package", kwPackage, drFrom3},
    {"safecall", kwSafecall, drFrom3},
    {"writeonly", kwWriteonly, drFrom3},
    {"contains", kwContains, drFrom4},
    {"implements", kwImplements, drFrom4},
    {"overload", kwOverload, drFrom4},
    {"readonly", kwReadonly, drFrom4},
    {"reintroduce", kwReintroduce, drFrom4},
    {"requires", kwRequires, drFrom4},
    {"deprecated", kwDeprecated, drFrom6},
    {"library", kwLibrary, drFrom6},
    {"local", kwLocal, drFrom6},
    {"platform", kwPlatform, drFrom6},
    {"varargs", kwVarargs, drFrom6},
    {"experimental", kwExperimental, drFrom8},
    {"final", kwFinal, drFrom8},
    {"sealed", kwSealed, drFrom8},
    {"static", kwStatic, drFrom8},
    {"strict", kwStrict, drFrom8},
    {"unsafe", kwUnsafe, drFrom8},
    {"operator", kwOperator, drOperator},
    {"delayed", kwDelayed, drFrom16},
    {"winapi", kwWinapi, drFrom16},
    {"dependency", kwDependency, drDependency},
}};

// Target 9 shows why a plain lower bound is not enough: drFrom8 accepts it, so "strict" stays,
// while drOperator rejects it, so "operator" is dropped.
bool TargetKnows(TDirectiveRule Rule, TCompilerTarget T) {
  switch (Rule) {
    case drAll: return true;
    case drFrom1: return T >= 1;
    case drFrom2: return T >= 2;
    case drFrom3: return T >= 3;
    case drFrom4: return T >= 4;
    case drFrom6: return T >= 6;
    case drFrom8: return T >= 8;
    case drOperator: return T == 8 || T >= 10;
    case drFrom16: return T >= 16;
    case drDependency:
      return T == 27 || T == 28 || T == 32 || T == 33 || T == 38 || T == 39 || T == 44 || T == 45;
  }
  // Reached only for a value outside the enumerators; such a word counts as unknown to the target.
  return false;
}

TReservedWordRecognizer RecognizerOf(TCompilerTarget Target) {
  switch (LanguageLevelOf(Target)) {
    case llBP7: return &ReservedWordIdBP7;
    case llD1: return &ReservedWordIdD1;
    case llD2: return &ReservedWordIdD2;
    case llD3AndLater: break;
  }
  // Serves llD3AndLater and any level without a case of its own, so the result is never null and
  // FRecognizer can be called unchecked.
  return &ReservedWordIdD3AndLater;
}

}  // namespace

void FillDirectiveDictionary(TDirectiveDictionary& Dictionary) {
  Dictionary.Clear();
  for (const TDirectiveDef& D : kDirectives) Dictionary.Add(D.Word, D.Id);
}

TKeywords::TKeywords(TCompilerTarget Target) { PrepareKeywordsForTarget(Target); }

// Can be called again for another target, because the refill restores words removed for the
// previous one. Until the loop ends the dictionary also holds foreign directives, so no lookup may
// run meanwhile. For target 1, "cdecl" (drFrom1) stays and "stdcall" (drFrom2) goes.
void TKeywords::PrepareKeywordsForTarget(TCompilerTarget Target) {
  FTarget = Target;
  FRecognizer = RecognizerOf(Target);
  FillDirectiveDictionary(FDirectives);
  for (const TDirectiveDef& D : kDirectives)
    if (!TargetKnows(D.Rule, Target)) FDirectives.Remove(D.Word);
}

uint8_t TKeywords::DirectiveIdOf(std::string_view Word) const {
  uint8_t Id = 0;
  // No directive in the table has id 0, so 0 clearly means not found.
  return FDirectives.TryGetValue(Word, Id) ? Id : 0;
}

bool IsOperatorKeyword(uint8_t Id) {
  switch (Id) {
    case kwAnd:
    case kwIn:
    case kwIs:
    case kwMod:
    case kwNot:
    case kwOr:
    case kwShl:
    case kwShr:
    case kwXor:
      return true;
    default:
      return false;
  }
}

// Tests only for the five exceptions, so directive ids such as kwName and unassigned numbers such
// as 3 also give true.
bool IsStructuralKeyword(uint8_t Id) { return Id != kwNone && Id != kwAs && Id != kwIn && Id != kwIs && Id != kwOn; }

}  // namespace kiv
