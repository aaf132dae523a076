#pragma once
// Keyword ids, the reserved-word recogniser of the analysed target and the
// directive dictionary.
//
// Every keyword has one small number, the keyword id (0 for a plain word).
// Reserved words can never be identifiers; directives are keywords only in
// certain places. Both sets depend on the compiler target: the reserved
// words on its language level (ReservedWordsPascal7, ReservedWordsDelphi1, ReservedWordsDelphi2, ReservedWordsDelphi3AndLater), the
// directives on the target itself.
//
// TKeywords holds the recogniser and the directive dictionary of one run. It
// is prepared for the run's target once, before any source is read, and only
// read afterwards, so the run's threads may share it without a lock.
#include <cstdint>
#include <string_view>

#include "foundation/CompilerTargets.h"
#include "foundation/Dictionaries.h"
#include "source/ReservedWordTables.h"

namespace kiv {

// The keyword ids, in one numbering over reserved words and directives.
// 3, 62, 92 and 107 name no word.
enum TKeywordId : uint8_t {
  kwNone = 0,
  kwAbsolute = 1,
  kwAbstract = 2,
  kwAnd = 4,
  kwArray = 5,
  kwAs = 6,
  kwAsm = 7,
  kwAssembler = 8,
  kwAutomated = 9,
  kwBegin = 10,
  kwCase = 11,
  kwCdecl = 12,
  kwClass = 13,
  kwConst = 14,
  kwConstructor = 15,
  kwContains = 16,
  kwDefault = 17,
  kwDelayed = 18,
  kwDependency = 19,
  kwDeprecated = 20,
  kwDestructor = 21,
  kwDispid = 22,
  kwDispinterface = 23,
  kwDiv = 24,
  kwDo = 25,
  kwDownto = 26,
  kwDynamic = 27,
  kwElse = 28,
  kwEnd = 29,
  kwExcept = 30,
  kwExperimental = 31,
  kwExport = 32,
  kwExports = 33,
  kwExternal = 34,
  kwFar = 35,
  kwFile = 36,
  kwFinal = 37,
  kwFinalization = 38,
  kwFinally = 39,
  kwFor = 40,
  kwForward = 41,
  kwFunction = 42,
  kwGoto = 43,
  kwIf = 44,
  kwImplementation = 45,
  kwImplements = 46,
  kwIn = 47,
  kwIndex = 48,
  kwInherited = 49,
  kwInitialization = 50,
  kwInline = 51,
  kwInterface = 52,
  kwInterrupt = 53,
  kwIs = 54,
  kwLabel = 55,
  kwLibrary = 56,
  kwLocal = 57,
  kwMessage = 58,
  kwMod = 59,
  kwName = 60,
  kwNear = 61,
  kwNil = 63,
  kwNodefault = 64,
  kwNoreturn = 65,
  kwNot = 66,
  kwObject = 67,
  kwOf = 68,
  kwOn = 69,
  kwOperator = 70,
  kwOr = 71,
  kwOut = 72,
  kwOverload = 73,
  kwOverride = 74,
  kwPackage = 75,
  kwPacked = 76,
  kwPascal = 77,
  kwPlatform = 78,
  kwProcedure = 79,
  kwProgram = 80,
  kwProperty = 81,
  kwPrivate = 82,
  kwProtected = 83,
  kwPublic = 84,
  kwPublished = 85,
  kwRaise = 86,
  kwRead = 87,
  kwReadonly = 88,
  kwRecord = 89,
  kwRegister = 90,
  kwReintroduce = 91,
  kwRepeat = 93,
  kwRequires = 94,
  kwResident = 95,
  kwResourcestring = 96,
  kwSafecall = 97,
  kwSet = 98,
  kwShl = 99,
  kwShr = 100,
  kwSealed = 101,
  kwStatic = 102,
  kwStored = 103,
  kwStdcall = 104,
  kwStrict = 105,
  kwString = 106,
  kwThen = 108,
  kwThreadvar = 109,
  kwTo = 110,
  kwTry = 111,
  kwType = 112,
  kwUnit = 113,
  kwUnsafe = 114,
  kwUntil = 115,
  kwUses = 116,
  kwVar = 117,
  kwVarargs = 118,
  kwVirtual = 119,
  kwWhile = 120,
  kwWinapi = 121,
  kwWith = 122,
  kwWrite = 123,
  kwWriteonly = 124,
  kwXor = 125,
};

// The directive dictionary: directive words (ignoring case) to keyword ids.
using TDirectiveDictionary = TQbxDictionaryStringOf<uint8_t>;

// Bucket count of the directive dictionary; with its 56 entries it never grows.
inline constexpr int32_t kDirectiveBuckets = 400;

// Clears Dictionary (back to its initial bucket count) and adds all 56
// directives with their ids, "delayed" and "dependency" included.
void FillDirectiveDictionary(TDirectiveDictionary& Dictionary);

class TKeywords {
 public:
  // Prepared for Target (PrepareKeywordsForTarget).
  explicit TKeywords(TCompilerTarget Target);
  TKeywords(const TKeywords&) = delete;
  TKeywords& operator=(const TKeywords&) = delete;

  // Chooses the reserved-word recogniser of the target's language level and
  // refills the directive dictionary with the directives the target knows.
  void PrepareKeywordsForTarget(TCompilerTarget Target);

  TCompilerTarget GetTarget() const { return FTarget; }

  // The keyword id of a reserved word of the target's level, 0 for any other
  // word. Called for every word token; allocates nothing.
  uint8_t ReservedWordIdOf(std::string_view Word) const { return FRecognizer(Word); }
  bool IsReservedWord(std::string_view Word) const { return FRecognizer(Word) != 0; }

  // The keyword id of a directive of the target (ignoring case), 0 for any
  // other word. One hash probe; allocates nothing.
  uint8_t DirectiveIdOf(std::string_view Word) const;
  bool IsDirectiveWord(std::string_view Word) const { return DirectiveIdOf(Word) != 0; }

 private:
  TCompilerTarget FTarget = 0;
  TReservedWordRecognizer FRecognizer = nullptr;
  TDirectiveDictionary FDirectives{false, kDirectiveBuckets};
};

// The word operators: and, in, is, mod, not, or, shl, shr, xor (div and as
// are not among them); false for every other id.
bool IsOperatorKeyword(uint8_t Id);

// False for 0 (a plain word) and for as, in, is and on, which may also serve
// as names; true for every other id. The parser interns a word token's text
// as a name exactly when this is false.
bool IsStructuralKeyword(uint8_t Id);

}  // namespace kiv
