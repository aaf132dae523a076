#pragma once
// Pending calls of overloaded routines.
//
// At the name of a routine declared `overload` the parser cannot yet tell
// which routine of that name is meant. It keeps a pending call
// (TOverloadCall) on its stack (TOverloadCallsStack) and records, for every
// argument, what kind of expression it is: a literal with its value, or a
// designator with the elements it resolved to and its type
// (TOverloadCallParam). When the argument list closes, the code parser
// chooses one routine from these records and binds the call to it.
//
// Invariants:
// - One stack per code parser, used by its thread only; nested overloaded
//   calls stack up, innermost on top.
// - A call owns its argument records; the stack owns its calls.
// - Elements are the run's (pool-owned); the records only point at them.
#include <cstdint>
#include <memory>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsBaseElement;
class TAbsTypedElement;
class TPascalParameter;
struct TLiteralArgument;

// An integer literal as the tokenizer gives it: decimal, "$" hexadecimal or
// "%" binary, digit separators "_" allowed. False on overflow or any other
// character.
bool ParseIntegerLiteral(std::string_view Text, int64_t& Value);
class TAbsSubprog;
class TAbsElement;

// What an argument of a pending call is.
enum TOverloadArgKind : uint8_t {
  oakNone = 0,            // no argument seen at this position (filler), or a literal of no kind told apart
  oakSetConstructor = 1,  // "[" ...
  oakDesignator = 2,
  oakInteger = 3,
  oakReal = 4,
  oakAnsiString = 5,
  oakUnicodeString = 6,
  oakAnonymousMethod = 7,
  oakNil = 8,             // nil alone
};

// One argument of a pending call.
class TOverloadCallParam {
 public:
  explicit TOverloadCallParam(const TLoc& ALoc) : Loc(ALoc) {}

  // Appends an element the argument's designator resolved to, with the
  // element's reference count at that moment; it is the one designated.
  void AddElement(TAbsBaseElement* Element, int32_t Count);
  // The literal's value from its text: for an integer literal a decimal or
  // "$" hexadecimal Int64, a decimal one up to the highest UInt64 as its
  // bits (BeyondInt64), else the constant evaluator's integer result; for
  // a real literal the text read with "." as decimal separator, else the
  // evaluator's float result. A text that cannot be evaluated leaves 0.
  // For a string literal (Text its value, quotes and character codes
  // resolved) whether it has one character. Other kinds: nothing.
  void SetValueText(std::string_view Text);
  // Turns the literal's value to its negative (a unary minus before it).
  void Negate();

  uint8_t ArgKind = oakNone;
  // A string literal of one character ('a', #13) that is the whole
  // argument: a Char constant. The parser clears it for a literal that an
  // expression goes on from (' ' + S), which is a string.
  bool OneChar = false;
  // An integer literal that is the whole argument, outside any typecast:
  // a constant of its own type (Integer when its value fits one).
  bool LiteralAlone = false;
  // An argument of literals and arithmetic alone (3 + 4, -1, 'a' + 'b'):
  // the kind of its value (oakInteger, oakReal, a string's) and its type,
  // as the expression's fold gives them; oakNone and nil for any other
  // argument. The fold's kind is the argument's kind as well.
  uint8_t LiteralValue = oakNone;
  const TAbsTypedElement* LiteralType = nullptr;
  long double FloatValue = 0;
  int64_t IntValue = 0;
  // A decimal integer literal above the highest Int64 that a UInt64 holds
  // (18446744073709551615): IntValue keeps its bits, and of the integer
  // types only a UInt64 takes it.
  bool BeyondInt64 = false;
  TLoc Loc;
  std::vector<TAbsBaseElement*> Elements;
  std::vector<int32_t> RefCounts;  // parallel to Elements
  // The element whose type is the argument's: the last part of its first
  // designator, of an expression its first operand's; nil for a member that
  // was not found.
  TAbsBaseElement* Designated = nullptr;
  // More than one designator was read in the argument (an expression).
  bool Operands = false;
  // A name of the argument stood beside an operator (Intf <> nil, not
  // Found), or a literal came after a name in it (Names[I] = 'x'): the
  // value passed may be an expression's, of a kind its operators give,
  // whatever the type of the name.
  bool InExpression = false;
  // A "^" was read in the argument's designator whose pointer's type tells
  // not what it points to: its type may be what a pointer points to, not
  // the pointer's.
  bool Dereferenced = false;
  // The argument is an element of an array whose element type the run does
  // not know (one of a unit it does not read): one value, no array, which an
  // open array of such elements does not take.
  bool UnknownElement = false;
  TAbsTypedElement* ArgType = nullptr;
  // The value before the dot that Designated was reached through (Items in
  // Numbers.Items); nil where no dot preceded it.
  const TAbsBaseElement* ReachedThrough = nullptr;
  // The casts open when a cast began the argument, that one included; 0
  // when none did. An index or a "^" read while as many are open is part of
  // the cast's operand (PHash256(@Key[1])): the value passed is the cast's.
  int32_t CastDepth = 0;
  // A designator that is the address of a variable ("@" operand), or a
  // function's result: a value that no var or out parameter takes.
  bool Address = false;
  bool CallResult = false;
  // The argument begins with a routine named with an argument list
  // (Use(Make(2), N)): a call of it, whatever the parameter takes.
  bool NamedWithArguments = false;
  // A "[...]" whose first value is a literal (a number, a string, nil): no
  // record, whatever else it lists.
  bool ListsLiteral = false;
  // The kind of that first literal (oakInteger, a string's for a character).
  uint8_t ListedLiteralKind = oakNone;
  // Self in a class method: a reference to this class, of no type the run
  // declares.
  const TAbsBaseElement* ReferencedClass = nullptr;
  // The argument is the name of an interface type alone, which stands for
  // its GUID.
  const TAbsBaseElement* InterfaceTypeName = nullptr;
  // An anonymous method: function or procedure, and its parameter count.
  bool MethodIsFunction = false;
  int32_t MethodParamCount = 0;
};

// The characters of a string literal's value, as the tokenizer gives it
// (quotes and character codes resolved, UTF-8): a code point is one
// character, one beyond the 16-bit range two (a surrogate pair).
int32_t LiteralCharCount(std::string_view Value);
// The argument kind is that of a number or a string literal.
bool IsNumberOrStringLiteral(uint8_t ArgKind);

// Stores the value of a constant argument of a pending call (the checks'
// entry point): SetValueText of the argument record.
// Kept without a product caller: its tests check the unit's behaviour through it.
void SetConstantValue(TOverloadCallParam& Param, std::string_view Text);

// A call of an overloaded routine whose argument list is being read.
class TOverloadCall {
 public:
  TOverloadCall(TAbsBaseElement* AElement, TAbsSubprog* ASubprogContext, TModIndex AModIdx = -1)
      : SubprogContext(ASubprogContext), Element(AElement), ModIdx(AModIdx) {}

  int32_t ParamCount() const { return static_cast<int32_t>(Params.size()); }

  TAbsSubprog* SubprogContext;  // innermost open routine when the call opened, or nil
  TAbsBaseElement* Element;     // the overloaded routine as found by name
  // Named with its unit (Unit.Name(...)): one of that unit's routines.
  bool UnitQualified = false;
  TModIndex ModIdx;  // the unit the call is in; -1: the named routine's
  // The element the method is reached through (R in R.Done(...)) and the
  // index of its reference there; nil and -1 for a call without one.
  TAbsBaseElement* Qualifier = nullptr;
  int32_t QualifierRef = -1;
  // The type of the value before the dot (an instance of a generic whose
  // members the overloads are); nil for a call without one.
  const TAbsBaseElement* ReachedThrough = nullptr;

  std::vector<std::unique_ptr<TOverloadCallParam>> Params;
};

// The overloads that calls of one routine may mean, by argument count.
// Finding them searches the run's routine lists, so a parser remembers what
// it found while those lists keep their lengths (no routine declared since):
// the calls in routine bodies then cost one search per routine and count.
class TCallCandidateCache {
 public:
  // The overloads of Named that take GenericArgCount generic arguments and
  // accept ArgCount arguments and that a call in unit From sees, in the run's
  // list order (Named excluded).
  const std::vector<TAbsSubprog*>& Collect(const TAbsSubprog* Named, int32_t GenericArgCount, int32_t ArgCount,
                                           TModIndex From);
  void Clear() { FEntries.clear(); }

 private:
  struct TKey {
    const TAbsSubprog* Named;
    int32_t GenericArgCount;
    int32_t ArgCount;
    TModIndex From;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& K) const noexcept {
      return std::hash<const void*>()(K.Named) ^ (static_cast<size_t>(K.GenericArgCount) * 0x9E3779B1u) ^
             (static_cast<size_t>(K.ArgCount) << 17) ^ (static_cast<size_t>(K.From) * 0x85EBCA77u);
    }
  };
  struct TEntry {
    uint64_t Lengths = 0;  // the routine lists' summed lengths when found
    std::vector<TAbsSubprog*> Items;
  };
  std::unordered_map<TKey, TEntry, THash> FEntries;
};

// The pending calls of one code parser, innermost on top.
class TOverloadCallsStack {
 public:
  // The candidates of the parser's calls.
  TCallCandidateCache Candidates;

  void Push(std::unique_ptr<TOverloadCall> Call) { FCalls.push_back(std::move(Call)); }
  // The top call handed over to the caller; nil when the stack is empty.
  std::unique_ptr<TOverloadCall> Pop();
  // The top call; nil when the stack is empty.
  TOverloadCall* Peek() const { return FCalls.empty() ? nullptr : FCalls.back().get(); }
  int32_t Count() const { return static_cast<int32_t>(FCalls.size()); }
  bool IsNotEmpty() const { return !FCalls.empty(); }
  void Clear() { FCalls.clear(); }
  // The calls, bottom first.
  const std::vector<std::unique_ptr<TOverloadCall>>& Items() const { return FCalls; }
  // Hands every call over and leaves the stack empty: the statements of an
  // anonymous method in an argument list are no arguments of the calls
  // open around it. Restore puts them back in place of what is left.
  std::vector<std::unique_ptr<TOverloadCall>> TakeAll() { return std::exchange(FCalls, {}); }
  void Restore(std::vector<std::unique_ptr<TOverloadCall>> Calls) { FCalls = std::move(Calls); }

 private:
  std::vector<std::unique_ptr<TOverloadCall>> FCalls;
};

// The routine a pending call means, among the overloads of its name that
// accept its number of arguments (of the named unit's alone for a call
// qualified by its unit): filters by var and out arguments, by
// literal values, by type kinds with an early choice of an exact match, by
// the ranges of parameters that hold the numbers given, by near matches of
// integer width, and by the smallest size distance; the
// first survivor. Nil when none survives. Decided is set when the choice was
// made before the last filter (a single candidate or an exact match).
// Target sizes the type kinds.
// Of overloads that the arguments of known type fit alike, with arguments
// of a type the run does not know, none is chosen: nil, and Undecided, when
// given, lists them (the routine the call is made in aside).
// Cache, when given, remembers the candidates between calls.
TAbsSubprog* ChooseOverload(const TOverloadCall& Call, uint8_t Target, bool& Decided,
                            TCallCandidateCache* Cache = nullptr, std::vector<TAbsSubprog*>* Undecided = nullptr);

// Notes a literal of the kind ArgKind (oakInteger, oakReal or a string's),
// the whole argument that P takes, where P takes it through an Implicit
// operator of its record type.
void NoteConvertedLiteral(const TPascalParameter* P, uint8_t ArgKind, std::vector<TLiteralArgument>& Into);

// Notes each argument of Call made of literals alone (a number or a
// string) that the parameter of Receiver it goes to takes through an
// Implicit operator of its record type.
void NoteConvertedLiterals(const TOverloadCall& Call, const TAbsSubprog& Receiver,
                           std::vector<TLiteralArgument>& Into);

// A function named in an argument is called there: the argument is its
// result. Nil for anything else.
const TAbsTypedElement* CalledFunctionResult(const TAbsBaseElement* E);

// A function named alone as the argument of P is called, and its result
// passed: P takes no procedural value. So does a var or out parameter (what
// the result leads to is passed) and a value parameter of a known type
// other than a procedural one. An untyped parameter, or one of a type the
// run does not know, may take the routine itself; a const parameter keeps
// the argument as its own (one declared [ref], as FreeAndNil's, takes where
// the value lies, which the checks ask of the argument).
bool PassesFunctionResult(const TPascalParameter& P);
// A value of T's type may be a routine itself: T is of a procedural type,
// or of one the run does not know.
bool MayHoldRoutine(const TAbsTypedElement& T);

// What gives the type of the value an argument naming E has: the result of
// a function called there, else E itself when it is typed (a variable,
// field, property, constant or type). Nil for a routine that gives no value
// (a procedure, a constructor or destructor named bare) and for nil.
const TAbsTypedElement* DesignatedValue(const TAbsBaseElement* E);

// The type of E (of its result when E is a function called there) stands in
// for one the tables name before declaring it: it tells nothing of E.
bool TypedByStandIn(const TAbsBaseElement* E);

// The ancestry of the object's class (or of the class itself), which the
// run knows, runs into a class of a unit it does not read.
bool RunsIntoClassNotSeen(const TAbsTypedElement* Arg);

// How many steps up from the class or interface Given the one Wanted stands,
// for a value of Given taken as one of Wanted (0 for Given itself);
// kStepsNotSeen where Given's ancestry runs into types of units the run does
// not read, among which a predefined Wanted (TObject, IInterface) or one of
// such a unit may stand; -1 where Wanted is none of Given's ancestors.
inline constexpr int32_t kStepsNotSeen = 1000;
int32_t StepsToAncestorType(const TAbsBaseElement* Wanted, const TAbsBaseElement* Given);

// An object of the class ClassType is a value of the interface
// InterfaceType: its class implements it, itself or through an ancestor. A
// class of a unit the run does not read, or one whose ancestry runs into such
// a class, may implement a predefined interface there (a TComponent for an
// IInterface), but none that only the units it reads declare.
bool ClassImplementsInterface(const TAbsBaseElement* ClassType, const TAbsBaseElement* InterfaceType);

// Some call on the stack is for Element and was opened in SubprogContext.
bool IsOverloadCallPending(const TOverloadCallsStack& Stack, const TAbsElement* Element,
                           const TAbsSubprog* SubprogContext);

}  // namespace kiv
