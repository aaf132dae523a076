#pragma once
// The compiler-directive interpreter of one analysis run: conditional
// symbols, compiler switch states and the stack of open conditional blocks,
// together with the evaluation of $IF/$ELSEIF conditions and the symbols each
// compiler target predefines.
//
// The line pre-scan cuts each directive out of the source (the text after
// "$" up to the closing brace or "*)", lines joined by a blank) and hands it
// to ProcessDirective, which answers whether the text that follows is
// active. One handler serves every module of a run; Reset(false) at the start
// of each module brings symbols and switches back to the run's values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;

// A malformed conditional directive; the pre-scan adds row and file.
class EDirectiveError : public EKivError {
 public:
  using EKivError::EKivError;
};

// Conditional blocks still open at the end of a module ("$ENDIF directive missing").
class EEndifDirectiveMissing : public EKivError {
 public:
  using EKivError::EKivError;
};

// Result codes of ProcessDirective.
inline constexpr uint8_t dirNoChange = 0;     // the activity of the text does not change
inline constexpr uint8_t dirActive = 1;       // the text that follows is active
inline constexpr uint8_t dirInactive = 2;     // the text that follows is inactive
inline constexpr uint8_t dirInactiveDone = 3;  // inactive: an earlier branch of the $IF chain was taken

// The names that the active code of a module declares before a point, read
// from the text alone: Declared(...) in a condition of the module is
// evaluated before the module is parsed, so its own declarations are not yet
// in the run's symbol lists. A name counts when it is declared as a type or a
// constant ("Name =", also "Name<T> =", at the start of a declaration), as a
// typed constant or a variable ("Name:" at the start of a declaration of a
// const, var or threadvar section, also each name of "A, B:" in a var
// section) or as a routine outside a structured type (methods, fields and
// parameters do not count, as in the symbol lists). What a routine (or a
// method's body) declares after its heading counts up to the routine's end
// only. The units of the uses clauses are kept apart, as units. The text comes in
// pieces in reading order (active code only, no comments or directives); a
// piece ends at a line end.
// The size and the alignment of a type: a size of -1 when not known, an
// alignment of 0.
struct TDeclaredLayout {
  int64_t Size = -1;
  int32_t Alignment = 0;
};

class TDeclaredNames {
 public:
  void Read(std::string_view Code);
  // Name (ignoring case) is declared here (units not counted).
  bool Declares(std::string_view Name) const;
  // Name is a unit of the uses clauses read so far.
  bool HoldsUnit(std::string_view Name) const;
  // Name is the one the module's heading gives.
  bool IsOwnName(std::string_view Name) const;
  // The name a plain alias ("Name = Other;", also "Name = Unit.Other;")
  // declares Name to be, upper-cased, or the integer a plain constant
  // ("Name = 3;", "Name = -$10;") declares it to be, as written, or the
  // string literal one declares ("Name = '/';"), quotes and case kept, or,
  // in parentheses, the computation of names, integers and operators a
  // constant declares ("Name = SizeOf(Pointer) * 8;" gives
  // "(SIZEOF(POINTER)*8)"); empty when the last declaration of Name is
  // anything else or there is none.
  std::string AliasOf(std::string_view Name) const;
  // A record type the module declares outside its routines: the tokens from
  // its "packed" or "record" word to its "end" as read, and the alignment
  // ($A) in force where it was read, 0 when that is not known.
  struct TRecordText {
    std::vector<std::string> Tokens;
    int32_t Alignment = 0;
  };
  // The record Name (upper-cased) is when its one declaration is one; nil
  // otherwise.
  const TRecordText* RecordOf(std::string_view Name) const;
  // The alignment in force for the code read next (0: not known).
  void SetAlignment(int32_t Alignment) { FAlignment = Alignment; }
  void Clear();

 private:
  void Take(std::string_view Token, bool Word);
  void TakeInSection(std::string_view Token, bool Word);
  bool TakeInUses(std::string_view Token, bool Word);
  void TakeInRoutine(std::string_view Token, bool Word);
  void Insert(std::string Name);
  // Name's alias becomes Alias (none when empty), undone when the routine
  // being read ends.
  void SetAlias(const std::string& Name, std::string Alias);
  void CloseScope();

  enum class TSection : uint8_t { None, Constants, Variables };

  // An alias the routine set or removed, and what stood before it.
  struct TAliasChange {
    std::string Name;
    bool Stood = false;
    std::string Alias;
  };

  // The routine whose declarations or body are being read: the names and aliases
  // it declared, and the open blocks of its body (0 while its declarations are
  // read).
  struct TScope {
    std::vector<std::string> Names;
    std::vector<TAliasChange> Aliases;
    int32_t Blocks = 0;
    bool InAsm = false;
  };

  std::unordered_map<std::string, int32_t> FNames;  // upper-cased, with the number of declarations in view
  std::unordered_set<std::string> FUnits;           // upper-cased
  std::string FOwnName;                             // upper-cased
  std::vector<TScope> FScopes;                      // innermost last
  bool FHeading = false;      // a routine heading with a body to come: its ";" opens the scope
  bool FInInterface = false;  // a unit's interface part: headings have no body there
  int8_t FUses = 0;           // 1 in a uses clause, 2 reading the module's name
  std::string FUseName;       // the unit name being read there
  bool FUseDot = false;       // a "." after it: its next part follows
  std::unordered_map<std::string, std::string> FAliases;  // upper-cased, as AliasOf gives them
  // A declaration "Name =" just read: its name, and what has been read of an
  // alias after it ("Other", "Unit.", "Unit.Other").
  std::string FAliasName;
  std::string FAliasText;
  // A constant's declaration "Name =" in a const section, and its value's
  // tokens read so far, joined by blanks; Name is cleared when a token
  // cannot be part of an integer computation.
  std::string FComputedName;
  std::string FComputedText;
  std::string FLiteral;  // the string literal read last, with its quotes
  std::string FPrev;                       // the last token and the one before it, upper-cased
  std::string FPrevPrev;
  int32_t FParens = 0;        // open ( and [
  int32_t FBodies = 0;        // open bodies of records, classes, objects and interfaces
  bool FBodyPending = false;  // class, object or interface just met: forward, "of" or a body
  int32_t FAncestorParens = -1;  // the parenthesis depth of a pending body's ancestor list
  std::string FGenericName;      // a declared name followed by "<": its parameters are being read
  int32_t FAngles = 0;
  std::string FClosedGeneric;  // the name whose "<...>" just closed
  bool FRoutineNext = false;   // a routine heading: the next word is its name
  std::string FRoutineName;    // waits for the token after it ("." makes it a method)
  TSection FSection = TSection::None;  // the const or var section being read
  bool FDeclarationNext = false;       // in it, the next word starts a declaration
  std::string FSectionName;            // that word: waits for the token after it
  std::unordered_map<std::string, TRecordText> FRecords;  // upper-cased
  std::string FRecordName;  // the record being read, and what is read of it
  TRecordText FRecordRead;
  int32_t FRecordDepth = 0;  // its open record words
  int32_t FAlignment = 0;
};

// An integer a condition computes: every Int64 and UInt64 value, held as a
// sign and a magnitude below 2^64 (the same on every host, 32-bit ones
// too). An operation whose result needs a larger magnitude overflows, and
// an overflowed value stays so through every later operation.
class TConditionInt {
 public:
  constexpr TConditionInt() = default;
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr TConditionInt(T V) {
    if constexpr (std::is_signed_v<T>) {
      FNeg = V < 0;
      FMag = FNeg ? uint64_t{0} - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
    } else {
      FMag = static_cast<uint64_t>(V);
    }
  }

  constexpr bool Overflowed() const { return FOver; }
  // The value as an Int64, for one known to lie in its range.
  constexpr int64_t AsInt64() const { return FNeg ? static_cast<int64_t>(uint64_t{0} - FMag) : static_cast<int64_t>(FMag); }

  friend constexpr TConditionInt operator-(TConditionInt A) {
    if (A.FMag != 0) A.FNeg = !A.FNeg;
    return A;
  }
  friend constexpr TConditionInt operator+(TConditionInt A, TConditionInt B) {
    TConditionInt R;
    R.FOver = A.FOver || B.FOver;
    if (A.FNeg == B.FNeg) {
      R.FNeg = A.FNeg;
      R.FOver = __builtin_add_overflow(A.FMag, B.FMag, &R.FMag) || R.FOver;
    } else if (A.FMag >= B.FMag) {
      R.FNeg = A.FNeg;
      R.FMag = A.FMag - B.FMag;
    } else {
      R.FNeg = B.FNeg;
      R.FMag = B.FMag - A.FMag;
    }
    return R.Normal();
  }
  friend constexpr TConditionInt operator-(TConditionInt A, TConditionInt B) { return A + -B; }
  friend constexpr TConditionInt operator*(TConditionInt A, TConditionInt B) {
    TConditionInt R;
    R.FNeg = A.FNeg != B.FNeg;
    R.FOver = __builtin_mul_overflow(A.FMag, B.FMag, &R.FMag) || A.FOver || B.FOver;
    return R.Normal();
  }
  // Division truncates toward zero and a remainder takes the dividend's
  // sign, as Pascal's div and mod do; B is not zero.
  friend constexpr TConditionInt operator/(TConditionInt A, TConditionInt B) {
    TConditionInt R;
    R.FNeg = A.FNeg != B.FNeg;
    R.FMag = A.FMag / B.FMag;
    R.FOver = A.FOver || B.FOver;
    return R.Normal();
  }
  friend constexpr TConditionInt operator%(TConditionInt A, TConditionInt B) {
    TConditionInt R;
    R.FNeg = A.FNeg;
    R.FMag = A.FMag % B.FMag;
    R.FOver = A.FOver || B.FOver;
    return R.Normal();
  }
  // Shifts of a magnitude by 0 to 63 places.
  friend constexpr TConditionInt operator<<(TConditionInt A, int N) {
    if (A.FMag > (~uint64_t{0} >> N)) A.FOver = true;
    A.FMag <<= N;
    return A;
  }
  friend constexpr TConditionInt operator>>(TConditionInt A, int N) {
    A.FMag >>= N;
    return A.Normal();
  }
  constexpr TConditionInt& operator<<=(int N) { return *this = *this << N; }
  constexpr TConditionInt& operator>>=(int N) { return *this = *this >> N; }

  friend constexpr bool operator==(TConditionInt A, TConditionInt B) {
    return A.FNeg == B.FNeg && A.FMag == B.FMag && A.FOver == B.FOver;
  }
  friend constexpr bool operator<(TConditionInt A, TConditionInt B) {
    if (A.FNeg != B.FNeg) return A.FNeg;
    return A.FNeg ? A.FMag > B.FMag : A.FMag < B.FMag;
  }
  friend constexpr bool operator!=(TConditionInt A, TConditionInt B) { return !(A == B); }
  friend constexpr bool operator>(TConditionInt A, TConditionInt B) { return B < A; }
  friend constexpr bool operator<=(TConditionInt A, TConditionInt B) { return !(B < A); }
  friend constexpr bool operator>=(TConditionInt A, TConditionInt B) { return !(A < B); }

 private:
  constexpr TConditionInt Normal() {
    if (FMag == 0) FNeg = false;
    return *this;
  }

  bool FNeg = false;
  uint64_t FMag = 0;
  bool FOver = false;
};

class TDirectiveHandler {
 public:
  // Defines: the run's ";" list of conditional symbols. Switches: the run's
  // switch states at the start of every module (shared, not copied).
  // IFExpressions: ";" list of condition texts taken as true. Target: the
  // run's compiler target. Globals: the run's state, whose symbol lists and
  // name table answer Declared(...) in conditions; with none, nothing counts
  // as declared.
  TDirectiveHandler(std::string_view Defines, IAutoStringList Switches, std::string_view IFExpressions,
                    TCompilerTarget Target, const TAnalysisGlobals* Globals = nullptr);
  ~TDirectiveHandler();
  TDirectiveHandler(const TDirectiveHandler&) = delete;
  TDirectiveHandler& operator=(const TDirectiveHandler&) = delete;

  // Back to the start state of a module: the run's symbols plus the target's
  // predefined ones; unless KeepSwitches, the run's switch states; no open block.
  void Reset(bool KeepSwitches);
  // A condition since the last reset named what neither the module nor the
  // run's symbol lists declare (yet: a unit the module uses may not have been
  // parsed when its conditions were first read): a Declared(...) test, or a
  // name compared or measured as a constant.
  bool NameUnseen() const { return FNameUnseen; }
  // Whether each $IF and $ELSEIF condition read since the last reset held,
  // in reading order (one that stood in an inactive block is not read).
  const std::vector<bool>& ConditionOutcomes() const { return FOutcomes; }
  // The first conditions the next module's pre-scan reads hold as these
  // say, not as they would now: a later scan of the same text keeps what
  // its start read before the units it uses were.
  void KeepOutcomes(std::vector<bool> Outcomes) { FKeptOutcomes = std::move(Outcomes); }

  // Interprets one directive text (without "$"). FileName is emptied and set
  // only by an active resource or link directive ($R, $RESOURCE, $L, $LINK).
  // Raises EDirectiveError for a malformed conditional directive.
  uint8_t ProcessDirective(std::string_view Text, std::string& FileName);

  // Key is an entry of the current switch states (ignoring case); "A1" also
  // counts when "A-" is present, "A8" when "A+" is.
  bool IsSwitchOn(std::string_view Key) const;

  // The trimmed Text equals "SCOPEDENUMS ON" / "SCOPEDENUMS OFF", ignoring case.
  static bool IsScopedEnumsOn(std::string_view Text);
  static bool IsScopedEnumsOff(std::string_view Text);
  // The least size of an enumerated type that a directive sets: 1, 2 or 4
  // for $Z1, $Z2, $Z4 or $MINENUMSIZE 1, 2, 4 ($Z+ is $Z4, $Z- is $Z1; a
  // list such as "Z4,H+" counts too); 0 for a text that sets none.
  static uint8_t MinEnumSizeOf(std::string_view Text);
  // The field alignment of records that a directive sets: 1, 2, 4, 8 or 16
  // for $A1 .. $A16 or $ALIGN 1 .. 16 ($A+ and ON are 8, $A- and OFF 1; a
  // list such as "A4,H+" counts too); 0 for a text that sets none.
  static uint8_t RecordAlignOf(std::string_view Text);
  // Text is an $IF or $ELSEIF whose condition names something outside
  // Defined(...) (a constant, a type, a function): its truth may depend on
  // the module's own declarations before it.
  static bool ConditionNamesDeclarations(std::string_view Text);

  // Raises EEndifDirectiveMissing "$ENDIF directive missing" while a block is open.
  void CheckAllClosed() const;
  // The number of blocks open at this point.
  size_t OpenBlocks() const { return FConditionStack.size(); }

  // Whether the text at this point is active (no open block, or the
  // innermost one is in its active branch).
  bool IsActive() const;

  // The condition of an $IF/$ELSEIF holds: the text reduces to "TRUE".
  bool EvaluateCondition(std::string_view Condition) const;

  // Active code of the module that comes before the next directive, for the
  // names its Declared(...) tests find declared in the module itself.
  void ReadModuleCode(std::string_view Code);

  // The names (upper case, in reading order, a name once for each time it
  // is written) that the conditions of $IF and $ELSEIF evaluated since the
  // last call read, outside Defined(...): the code uses them there. They
  // are handed over and forgotten.
  std::vector<std::string> TakeConditionNames();

  TCompilerTarget Target() const { return FTarget; }
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  const TAutoStringList& DefinedSymbols() const { return FDefinedSymbols; }
  const TAutoStringList& SwitchStates() const { return FSwitchStates; }
  // Kept without a caller yet (these two): the run's true conditions and defines text as the handler's queries.
  const TAutoStringList& TrueConditions() const { return FTrueConditions; }
  const std::string& DefinesText() const { return FDefinesText; }

 private:
  bool ParentActive() const;
  void NoteConditionNames(std::string_view Condition);
  uint8_t TopKind() const;
  bool TopDone() const;
  void Push(uint8_t State, uint8_t Kind);
  void Replace(uint8_t State, uint8_t Kind);
  void Pop();
  bool EvaluateIfOpt(std::string_view T) const;
  void HandleOtherDirective(std::string_view T, std::string& FileName);
  bool IsDeclared(std::string_view Name) const;
  // The size SizeOf gives for the type of that name (upper-cased, perhaps
  // qualified) on the run's target; -1 when it is not known.
  int32_t SizeOfType(std::string_view Name, int Depth = 0) const;
  // The size and the alignment of the type of that name, or of the record
  // the module declares. Each type read takes one of Budget's steps: none
  // left, the size is not known.
  TDeclaredLayout TypeLayout(std::string_view Name, int Depth, int32_t& Budget) const;
  TDeclaredLayout RecordLayout(const TDeclaredNames::TRecordText& Record, int Depth, int32_t& Budget) const;
  // The alignment the $A switch sets where the handler stands; 0 when not known.
  int32_t SwitchAlignment() const;
  // The bounds of the predefined integer type of that name (upper-cased,
  // perhaps qualified) on the run's target; false when they are not known.
  bool IntegerBounds(std::string_view Name, TConditionInt& Low, TConditionInt& High, int Depth = 0) const;
  // The value of the true constant of that name (upper-cased, perhaps
  // qualified) when it is an integer the pre-scan knows; false otherwise.
  // Budget, when given, bounds the computations read on the way (below).
  bool ConstantValue(std::string_view Name, int64_t& Value, int Depth = 0, int32_t* Budget = nullptr) const;
  // The same for a true constant whose value is True or False.
  bool BooleanConstant(std::string_view Name, bool& Value, int Depth = 0) const;
  bool IsUsedUnitsConstant(const TAbsElement& Element) const;
  template <class TTake>
  bool ForEachRunConstant(std::string_view Name, TTake&& Take) const;
  // What Function ("ORD", "LENGTH", "LOW" or "HIGH") gives for the constant
  // of that name (upper-cased) that the module declares as a string literal
  // of plain characters, or ORD for an integer constant; false otherwise.
  bool ConstantFunction(std::string_view Function, std::string_view Name, int64_t StringLow, int64_t& Value,
                        int Depth = 0, int32_t* Budget = nullptr) const;
  // What a name of a condition's computation stands for: Function of it
  // ("LOW", "HIGH", "ORD", "LENGTH"), or, with no Function, the value of the
  // version or the constant of that name; false when it is not known.
  bool NamedValue(std::string_view Function, std::string_view Name, int64_t StringLow, TConditionInt& Value,
                  int Depth, int32_t* Budget = nullptr) const;
  // SizeOf of a type or of a true constant of that name; -1 when not known.
  int64_t MeasuredSize(std::string_view Name, int Depth, int32_t* Budget = nullptr) const;
  // The value of a module's constant declared as a computation (AliasOf's
  // "(...)"), when every part of it is known. The computations read for
  // one value, its names' included, take from one Budget (a fresh one when
  // none is given), so constants that name each other many times over
  // bound the work.
  bool ComputedConstant(std::string_view Text, int64_t& Value, int Depth, int32_t* Budget) const;

  TAutoStringList FDefinedSymbols;
  std::string FDirectiveText;  // the directive ProcessDirective works on
  std::string FDefinesText;
  IAutoStringList FSwitchDefaults;
  // What Reset starts from: the symbols of the defines and the target, the
  // switch defaults as last seen and as sorted in.
  TAutoStringList FInitialSymbols;
  bool FInitialSymbolsKnown = false;
  TStringList FSwitchDefaultsSeen;
  TAutoStringList FInitialSwitches;
  bool FInitialSwitchesKnown = false;
  TAutoStringList FSwitchStates;
  TAutoStringList FTrueConditions;
  // One entry per open block, innermost last: bits 0..6 the block kind,
  // bits 16..22 the block state.
  std::vector<uint32_t> FConditionStack;
  TCompilerTarget FTarget;
  const TAnalysisGlobals* FGlobals;
  TDeclaredNames FModuleNames;  // emptied by Reset
  std::vector<std::string> FConditionNames;
  mutable bool FNameUnseen = false;  // emptied by Reset
  std::vector<bool> FOutcomes;      // emptied by Reset
  std::vector<bool> FKeptOutcomes;  // taken by Reset into FReplayed
  std::vector<bool> FReplayed;
  size_t FReplayedAt = 0;
  // The condition of an $IF or $ELSEIF: the outcome kept for it, or else
  // EvaluateCondition's; noted in FOutcomes.
  bool ConditionHolds(std::string_view Condition);
};

// A compiler switch by its long name, with its short form ("RANGECHECKS",
// "R"); a switch without a short form has its long name twice ("HINTS").
// (The run's code keeps the two columns as SwitchLongNames and
// SwitchShortNames.)
struct TSwitchName {
  std::string_view Long;
  std::string_view Short;
};
inline constexpr size_t kSwitchNameCount = 60;
// The switches in a fixed order; constant data shared by every run. Upper
// case; no text occurs twice within a column.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::span<const TSwitchName, kSwitchNameCount> SwitchNames();
// The index of the switch whose long name is Name (ignoring case); -1 when
// there is none.
int32_t IndexOfLongSwitchName(std::string_view Name);

// The canonical name of a long switch name ("RANGECHECKS" gives "R",
// "HINTS" gives "HINTS"); Name itself when it is not a long switch name.
// (The run's code calls it ShortSwitchName.)
std::string CanonicalSwitchName(std::string_view Name);

// Applies a switch directive (name and argument, as cut from the directive
// text) to a switch-state list. False when it is not a switch directive.
// (Elsewhere: SetSwitchState.)
bool ApplySwitchDirective(TStringList& States, std::string_view Name, std::string_view Argument);

// --- Conditions ($IF) ------------------------------------------------------

// The compiler version of a target, used for CompilerVersion and RTLVersion.
double CompilerVersionOfTarget(TCompilerTarget Target);

// Comparison operators of ReduceVersionComparison.
enum class TVersionOperator : uint8_t { LessEqual = 1, Less, Equal, GreaterEqual, Greater, NotEqual };

// While Text holds Pattern (exact match), replaces Pattern and the number
// after it by "TRUE" or "FALSE" (Version Operator number). Stops at the first
// occurrence whose number does not convert; that comparison stays.
void ReduceVersionComparison(std::string& Text, std::string_view Pattern, TVersionOperator Operator,
                             double Version);

// --- Predefined conditional symbols ----------------------------------------

// Adds "_QUIBREX_", the version symbol(s) and the platform and feature
// symbols of the target.
void AddPredefinedSymbols(TStringList& Symbols, TCompilerTarget Target);

}  // namespace kiv
