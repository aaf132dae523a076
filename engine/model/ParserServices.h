#pragma once
// What the element model asks of the parser and of the source modules.
//
// The parser's context (one per parser) is seen here through
// TParserContextBase: the few fields the reference rules read and write and
// the queries over its token buffer and its statement-kind and
// declaration-kind stacks. The parser's own context class derives from it.
// IObjectHandler makes elements of a given class the way the parser's factory
// does (used when the members of a generic type are copied), and
// ISourceModules answers the questions about the run's modules (names, line
// texts of locations, used units) that the dumps and a few element queries
// need.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsSubprog;
class TPascalParameter;
enum class TElemClass : uint8_t;

// The token kinds the model tests. The parser maps its tokenizer's kinds to
// these; every other token is ctOther.
enum class TCtxToken : uint8_t {
  ctOther,
  ctSymbol,       // a word (identifier or keyword)
  ctDot,          // .
  ctLeftBrack,    // [
  ctRightBrack,   // ]
  ctCaret,        // ^
  ctAssignment,   // :=
  ctRightPar,     // )
  ctEquals,       // =
  ctLeftChevron,  // <
  ctRightChevron, // >
  ctColon,        // :
  ctLeftPar,      // (
  ctComma,        // ,
};

// Statement kinds on the context's statement-kind stack that the model tests.
enum TStatementKind : uint8_t {
  skAtOperand = 1,            // operand of "@"
  skAtOperandBrackets = 2,    // an "@" operand that continued with "["
  skFinalization = 5,         // finalization section
  skForStart = 6,             // for statement before to/downto
  skForLimit = 7,             // between to/downto and do
  skIfCondition = 10,         // between if and then
  skAnonMethod = 11,          // anonymous-method body
  skBrackets = 12,            // inside "[ ]"
  skExceptPart = 14,          // except part of a try statement
  skInheritedCall = 19,       // from `inherited` up to the resolution of the called name
  skInitialization = 20,      // initialization section
  skInlineVar = 22,           // inline variable declaration
  skSafeReadArgs = 25,        // arguments of a routine whose reads are safe
  skUntilCondition = 28,      // until condition
  skWhileCondition = 29,      // while condition
  skWithExpression = 30,      // expression of a with statement
  skWithBody = 31,            // body of a with statement
  skAssignedArgs = 32,        // argument of the intrinsic Assigned
  skCallingSafeReadArgs = 33, // safe-read arguments that call a routine named there (Length, High)
};

// Declaration kinds on the context's declaration-kind stack that the model tests.
enum TDeclarationKind : uint8_t {
  dkSetInKeyword = 4,   // with the keyword "in": the reference becomes a write
  dkProperty7 = 7,      // parts of a property declaration: 7 to 10
  dkProperty8 = 8,
  dkProperty9 = 9,
  dkProperty10 = 10,
  dkInitialValue = 13,  // initial value after "=" of a constant or variable
};

// Keyword id of "in" (alphabetical keyword numbering of the recognisers).
inline constexpr int kKeywordIdIn = 47;

class TParserContextBase {
 public:
  virtual ~TParserContextBase() = default;

  // --- fields read and written by the reference rules ---
  TAbsElement* PrevElement = nullptr;          // element before the current "."
  TAbsElement* AssignTargetElement = nullptr;  // element assigned by the statement
  TAbsElement* AssignSourceElement = nullptr;  // last element read as an assignment source
  TPascalParameter* CurrentParam = nullptr;    // formal parameter of the argument being parsed
  uint8_t CurrentScope = 0;                    // scope flag 25..28 of the declarations being parsed
  TLoc LastSymbolLoc = NoLoc;                  // location of the last plain identifier read
  uint8_t StatSeqNo = 0;                       // statement sequence number
  uint8_t ParsePhase = 0;                      // 0..3
  // The local that the last name looked up resolved to inside a with of an
  // object whose type is not known: the name may be that object's member.
  const TAbsElement* LocalMaybeWithMember = nullptr;
  // Right operands of "and" and "or" open where the current token stands,
  // read with short-circuit evaluation: what is named there runs only when
  // the left operand leaves the value open.
  int32_t ShortCircuitOperands = 0;

  // Where a name read at Loc stands: a name looked up once the token after
  // it is read stands at the last plain identifier read, not at that token
  // (only positions are compared; before any identifier, Loc itself).
  TLoc AtLastSymbol(const TLoc& Loc) const {
    return LastSymbolLoc.Position >= 0 && Loc.Position > LastSymbolLoc.Position ? LastSymbolLoc : Loc;
  }

  // --- tokens ---
  virtual TCtxToken CurrentTokenKind() const = 0;
  virtual TCtxToken PrevTokenKind() const = 0;
  // Kind of the token before the previous one.
  virtual TCtxToken PrevPrevTokenKind() const = 0;
  // Kind of the token after the current one, without advancing.
  virtual TCtxToken PeekKind() const = 0;
  // Kind and text of the token N places after the next one (N = 0: the next).
  virtual TCtxToken LookAheadToken(int N, std::string& Text) const = 0;
  // Keyword id (0..125) of the current word token; 0 for a plain identifier.
  virtual int CurrentKeywordId() const = 0;
  // The next token is the word False or True.
  virtual bool NextIsBooleanLiteral() const = 0;
  // A ")" lies between the current token and the identifier before it (the
  // name after "T(X)." or "F()." is reached through a value, not a name).
  virtual bool FollowsCloseParen() const = 0;

  // --- stacks ---
  virtual bool InStatementKind(uint8_t Kind) const = 0;
  virtual bool InDeclarationKind(uint8_t Kind) const = 0;
  virtual bool InLoop() const = 0;
  virtual bool InConditionalCode() const = 0;
  virtual bool InIfThenBranch() const = 0;
  virtual bool InIfElseBranch() const = 0;
  // The branch of the innermost if that the current statement stands in,
  // put into Flags as InIfMain or InIfElse; nothing outside an if.
  void IncludeIfBranch(TRefFlags& Flags) const {
    if (InIfThenBranch())
      Flags.Include(TRefFlag::InIfMain);
    else if (InIfElseBranch())
      Flags.Include(TRefFlag::InIfElse);
  }
  virtual bool InAssignmentLeftSide() const = 0;
  virtual bool InAssignmentRightSide() const = 0;
  // Open "[" where the current token stands, the current one included.
  virtual int32_t OpenBrackets() const { return InStatementKind(skBrackets) ? 1 : 0; }
  // In a with header, outside the argument lists of its calls: what is read
  // here may be the object that the with opens.
  virtual bool InWithObjectExpression() const { return InStatementKind(skWithExpression); }

  // Kept without a caller yet (these four): a member of this class's interface, kept with the interface whole.
  bool InAnonymousMethod() const { return InStatementKind(skAnonMethod); }
  bool InIfCondition() const { return InStatementKind(skIfCondition); }
  bool InUntilCondition() const { return InStatementKind(skUntilCondition); }
  bool InWhileCondition() const { return InStatementKind(skWhileCondition); }
  bool InPropertyDeclaration() const {
    return InDeclarationKind(dkProperty7) || InDeclarationKind(dkProperty8) || InDeclarationKind(dkProperty10) ||
           InDeclarationKind(dkProperty9);
  }

  // --- routines and typecasts ---
  // Number of open routines (SubprogStack) and the innermost one (nil when none).
  virtual int SubprogStackCount() const = 0;
  virtual TAbsSubprog* InnermostSubprog() const = 0;
  // The routine whose body is being parsed (nil outside any body).
  virtual TAbsSubprog* CurrentSubprog() const = 0;
  // A steering type is known for the designator being parsed.
  virtual bool HasSteeringType() const = 0;
  // Number of routine calls whose argument lists are open.
  virtual int OpenSubprogCount() const = 0;
  // The current ")" ends the argument list of the innermost open call of a
  // routine the run knows: what follows it ("^", ".") goes on with the
  // call's result.
  virtual bool ClosesArgumentList() const { return false; }
  // Type of the innermost open typecast, the one applied to the name being
  // read; nil when none.
  virtual TAbsElement* InnermostTypecastType() const = 0;
};

// Makes a declared element of the given class the way the parser's factory
// does: takes it from the run's pools, names and places it, gives it the
// scope, files it in the run's symbol list of its class. InterfaceOwner is on
// when the element is a member of an interface type.
class IObjectHandler {
 public:
  virtual ~IObjectHandler() = default;
  virtual TAbsBaseElement* AddObject(TElemClass Class, std::string_view Name, const TLoc& Loc, int Scope,
                                     bool InterfaceOwner) = 0;
};

// The run's module list as the model sees it. The source layer's
// TSourceModuleList implements it; the run owns that as SourceModules and
// shows it to the model as Modules.
class ISourceModules {
 public:
  virtual ~ISourceModules() = default;
  // Number of modules of the run (index 1 is always System).
  // Kept without a product caller: the model doubles of the tools and tests count modules with it.
  virtual int ModuleCount() const = 0;
  // "System" for module 1, else the module's file name without folder and
  // without ".pas"; empty for an index that names no module.
  virtual std::string ModuleNameByIndex(TModIndex ModIdx) const = 0;
  // Module name of the file that holds the location's position (an include
  // file's name for its lines).
  virtual std::string ModuleNameOfLoc(const TLoc& Loc) const = 0;
  // Location text: the file name followed by the 1-based line number in
  // brackets, "<undefined>" for (-1, -1), "<System>" for module 1.
  virtual std::string LocToText(const TLoc& Loc) const = 0;
  // The module is loaded (read and parsed).
  virtual bool IsLoaded(TModIndex ModIdx) const = 0;
  // Module indexes of the units used in the module's interface part
  // (Implementation false) or implementation part; -1 entries are allowed.
  virtual std::vector<TModIndex> UsedUnits(TModIndex ModIdx, bool Implementation) const = 0;
  // Position at which the module's implementation part begins; -1 when unknown.
  virtual int32_t ImplementationBeginsPosition(TModIndex ModIdx) const = 0;
  // Number of code lines between two positions of a module.
  virtual int32_t CountCodeLines(TModIndex ModIdx, int32_t FromPosition, int32_t ToPosition) const = 0;

  // --- lines and routine bodies (location, string-location and routine helpers) ---
  // 1-based line number of the location's position within the file that holds it.
  virtual int32_t LineNumberOfLoc(const TLoc& Loc) const = 0;
  // The stored text of the location's line; false when the line cannot be read.
  virtual bool LineTextOfLoc(const TLoc& Loc, std::string& Text) const = 0;
  // The module's routine bodies in begin order (its parallel lists of body
  // begin positions, body end positions and routines); 0 for an unknown module.
  virtual int SubprogBodyCount(TModIndex ModIdx) const = 0;
  virtual void GetSubprogBody(TModIndex ModIdx, int Index, int32_t& Begins, int32_t& Ends,
                              TAbsSubprog*& Subprog) const = 0;
  // The index of the first body in begin order that holds Position, met
  // before any body that begins after it; -1 when none. This form walks the
  // bodies; a list that indexes them answers faster.
  virtual int SubprogBodyIndexAt(TModIndex ModIdx, int32_t Position) const {
    const int n = SubprogBodyCount(ModIdx);
    for (int i = 0; i < n; ++i) {
      int32_t begins = 0, ends = 0;
      TAbsSubprog* subprog = nullptr;
      GetSubprogBody(ModIdx, i, begins, ends, subprog);
      if (begins > Position) return -1;
      if (ends >= Position) return i;
    }
    return -1;
  }
  // The routine of that body; nil when none.
  TAbsSubprog* SubprogBodyAt(TModIndex ModIdx, int32_t Position) const {
    const int i = SubprogBodyIndexAt(ModIdx, Position);
    if (i < 0) return nullptr;
    int32_t begins = 0, ends = 0;
    TAbsSubprog* subprog = nullptr;
    GetSubprogBody(ModIdx, i, begins, ends, subprog);
    return subprog;
  }
};

}  // namespace kiv
