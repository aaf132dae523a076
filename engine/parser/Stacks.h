#pragma once
// The small stacks that tell a parser where it stands in a module: the open
// statement constructs (TMinorCodeTypeStack) and declaration constructs
// (TMinorDeclTypeStack), the with statements in force (TWithStack), the
// types that steer the lookup of the next identifier (TSteerTypeStack), the
// typecasts being read (TTypecastStack) and the open routines
// (TCurrentSubProg on a TSubprogStack).
//
// Invariants:
// - Every stack belongs to one parser and is used by its thread only.
// - The kind stacks hold at most 256 entries and the with-stack 257. A push
//   beyond raises EFixedStackOverflow ("Nesting too deep ..."), an engine
//   error that ends the module, and leaves the stack as it was.
// - Kinds are compared and stored masked with 127.
// - Popping or peeking an empty growable stack raises EUnbalancedStack; the
//   queries named ...OrNil, TopType and TopKind answer nil or 0 instead.
// - Indexes count from the bottom (0) unless a name says "FromTop".
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/PointerList.h"
#include "foundation/FixedStacks.h"
#include "model/ParserServices.h"
#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsSubprog;
class TPascalType;

// --- Kind numbers ----------------------------------------------------------------

// Statement kinds beside those the element model tests (skAtOperand ...
// skWithBody, model/ParserServices.h).
inline constexpr uint8_t skAsCast = 3;               // inside an "as" cast
inline constexpr uint8_t skDecArgs = 4;              // argument list of the intrinsic Dec
inline constexpr uint8_t skForVariable = 8;          // for-loop control variable
inline constexpr uint8_t GenericParamsCodeKind = 9;  // generic parameter list of a declaration
inline constexpr uint8_t skIncArgs = 13;             // argument list of the intrinsic Inc
inline constexpr uint8_t skFinallyPart = 16;         // finally part of a try statement
inline constexpr uint8_t skFreeAndNilArg = 17;       // argument of a FreeAndNil not resolved
inline constexpr uint8_t GenericArgsCodeKind = 18;   // inside a generic argument list
inline constexpr uint8_t skInlineConst = 21;         // inline constant declaration
inline constexpr uint8_t skMethodBody = 23;          // body of a routine with a class visibility
inline constexpr uint8_t skOnHandlerHeader = 24;     // `on` handler up to `do`
inline constexpr uint8_t skSystemQualified = 26;     // "System." consumed before a name
inline constexpr uint8_t skRaise = 27;               // raise statement

// Declaration kinds beside those the element model tests (dkSetInKeyword,
// dkProperty7..10, dkInitialValue).
inline constexpr uint8_t HeritageDeclKind = 1;       // heritage list of a structured type
inline constexpr uint8_t ClassMemberDeclKind = 2;    // `class` preceded the member being read
inline constexpr uint8_t dkConstSection = 3;         // constant section
inline constexpr uint8_t dkFormalParams = 5;         // formal parameter list
inline constexpr uint8_t dkImplementsList = 6;       // interfaces after `implements`
inline constexpr uint8_t PropertyDeclKind = 7;       // property declaration
inline constexpr uint8_t ReadAccessorDeclKind = 8;   // `read` specifier
inline constexpr uint8_t StoredDeclKind = 9;         // `stored` specifier
inline constexpr uint8_t WriteAccessorDeclKind = 10; // `write` specifier
inline constexpr uint8_t dkResourceString = 11;      // resourcestring section
inline constexpr uint8_t dkThreadVar = 12;           // threadvar section
inline constexpr uint8_t TypeSectionDeclKind = 14;   // type section
inline constexpr uint8_t TypeDeclKind = 15;          // a type denoter or a result type

// Steering kinds: why a type steers the next lookup.
inline constexpr uint8_t stkIdentifier = 0;   // a resolved name's steering type, a designator's start type
inline constexpr uint8_t stkBracketNil = 1;   // "[" after no resolved element (type nil)
inline constexpr uint8_t stkAsCast = 2;       // ")" closing an "as" cast
inline constexpr uint8_t stkIndexed = 3;      // "]": the element type of the indexed array
inline constexpr uint8_t stkBracket = 4;      // "[" after a resolved element
inline constexpr uint8_t stkResult = 5;       // a function's, operator's or property's type
inline constexpr uint8_t stkTypecast = 6;     // the type of a typecast that ended
inline constexpr uint8_t stkWithScope = 7;    // the type a with header opens

// --- Errors ------------------------------------------------------------------------

// Pop or peek of an empty growable stack: a parser fault, not an input error.
class EUnbalancedStack : public EKivError {
 public:
  EUnbalancedStack();
};

// --- TGrowableStack ----------------------------------------------------------------

// A stack on the heap, innermost on top, that checks every pop and peek.
template <class T>
class TGrowableStack {
 public:
  void Push(T Item) { FItems.push_back(std::move(Item)); }
  T Pop() {
    CheckNotEmpty();
    T Item = std::move(FItems.back());
    FItems.pop_back();
    return Item;
  }
  T& Peek() {
    CheckNotEmpty();
    return FItems.back();
  }
  const T& Peek() const {
    CheckNotEmpty();
    return FItems.back();
  }
  T& Bottom() {
    CheckNotEmpty();
    return FItems.front();
  }
  const T& Bottom() const {
    CheckNotEmpty();
    return FItems.front();
  }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsNotEmpty() const { return !FItems.empty(); }
  // The items bottom first.
  const std::vector<T>& Items() const { return FItems; }

 private:
  void CheckNotEmpty() const {
    if (FItems.empty()) throw EUnbalancedStack();
  }
  std::vector<T> FItems;
};

// --- Kind stacks -------------------------------------------------------------------

// What the two kind stacks share: up to 256 kinds, bottom first.
class TKindStack {
 public:
  static constexpr int32_t kCapacity = 256;

  bool Contains(uint8_t Kind) const { return FItems.Contains(Masked(Kind)); }
  void Clear() { FItems.Clear(); }
  int32_t Count() const { return FItems.GetCount(); }
  // The kind at Index (0 the bottom); 0 outside the stack.
  uint8_t At(int32_t Index) const {
    return Index >= 0 && Index < FItems.GetCount() ? FItems.GetItem(Index) : 0;
  }

 protected:
  static uint8_t Masked(uint8_t Kind) { return Kind & 127; }
  TFixedStack<uint8_t, kCapacity> FItems;
};

// The statement constructs open at the current token, bottom first.
class TMinorCodeTypeStack : public TKindStack {
 public:
  // Pushes Kind on top, except:
  // - the except and finally parts go to the bottom, below the kinds that
  //   each statement start purges, so that a statement inside the handler
  //   keeps them;
  // - "[" right after "@" turns that operand into skAtOperandBrackets first;
  // - an inherited call or a raise statement already on top is not entered
  //   twice: neither nests directly in itself, and a second entry would only
  //   pile up where its end went unseen.
  void Push(uint8_t Kind);
  // Nothing when Kind is not open. The except and finally parts, the
  // inherited call, the raise statement, and an if condition inside an
  // inherited call take out only their own topmost entry; any other kind
  // closes every construct above it too.
  void Pop(uint8_t Kind);
  // Takes out the topmost entry of Kind alone (the entries above move down);
  // false when there is none. For constructs that end with their statement,
  // such as the raise statement.
  bool Remove(uint8_t Kind);
  // Pops until Kind is no longer open.
  void PurgeKind(uint8_t Kind);
};

// The declaration constructs open at the current token, bottom first.
class TMinorDeclTypeStack : public TKindStack {
 public:
  // Pushes Kind on top; ClassMemberDeclKind and dkConstSection are not
  // entered again when already on top.
  void Push(uint8_t Kind);
  // When Kind is open: removes the entries from the top down to and
  // including its topmost entry; otherwise nothing.
  void PopThrough(uint8_t Kind);
  // Takes out the topmost entry of Kind alone; its index, -1 when none.
  int32_t Remove(uint8_t Kind);
};

// --- TWithStack --------------------------------------------------------------------

// One object of a with header.
struct TWithEntry {
  TAbsElement* Element = nullptr;        // what the with expression names
  TAbsBaseElement* ScopeType = nullptr;  // the type whose members it opens
  int32_t Depth = 0;                     // with nesting level when made
  uint8_t Number = 0;                    // object number within its header
  uint8_t Kind = 0;                      // non-zero: opens a type's members, not an element's
  TLoc Loc = NoLoc;                      // location of the with expression
  TAbsBaseElement* Holder = nullptr;     // the variable whose storage the object is: cast (with TRec(V) do) or element (with A[I] do)
  uint8_t Open = 0;                      // non-zero while its object's expression is being read
  // The object is an element of a container of a generic the run does not
  // see (with Items[0] do): the arguments the container was named with.
  const std::vector<TPascalType*>* UnseenArgs = nullptr;
};

// The with objects in force, bottom (outermost) first.
class TWithStack {
 public:
  static constexpr int32_t kCapacity = 257;

  // Open: the object's expression is still being read (CloseDepth ends it).
  void Push(TAbsElement* Element, TAbsBaseElement* ScopeType, int32_t Depth, uint8_t Number, uint8_t Kind,
            const TLoc& Loc, bool Open = false);
  // Index of the first entry from the bottom with Depth and Number; -1 when none.
  int32_t FindEntry(int32_t Depth, uint8_t Number) const;
  // Overwrites Element, Kind and ScopeType of the entry; nothing for an
  // index outside the stack.
  void UpdateEntry(int32_t Index, TAbsElement* Element, uint8_t Kind, TAbsBaseElement* ScopeType);
  // Drops the entries of a with statement that ends (those of its Depth).
  void RemoveDepth(int32_t Depth);
  // The object of each entry of Depth is read whole (at the "," after it or
  // at "do"): from here on its members are names in force. While its
  // expression is read (an index, an argument: with A[Count] do) they are
  // not: the names there are those around the with statement.
  void CloseDepth(int32_t Depth);
  // The entry at Index is in force: its object was read whole.
  bool InForce(int32_t Index) const { return Index >= 0 && Index < Count() && FEntries->GetItem(Index).Open == 0; }
  bool AnyInForce() const;
  // Some entry in force opens a type whose members the run does not know:
  // a name inside it may be one of that object's members.
  bool OpensUnknownType() const;
  void Clear() {
    if (FEntries) FEntries->Clear();
  }
  int32_t Count() const { return FEntries ? FEntries->GetCount() : 0; }

  // Parts of the entry at Index from the bottom; a blank entry (nil, 0,
  // NoLoc) outside the stack.
  TWithEntry Entry(int32_t Index) const;
  TAbsElement* ElementAt(int32_t Index) const { return Entry(Index).Element; }
  TAbsBaseElement* ScopeTypeAt(int32_t Index) const { return Entry(Index).ScopeType; }
  uint8_t KindAt(int32_t Index) const { return Entry(Index).Kind; }
  TLoc LocAt(int32_t Index) const { return Entry(Index).Loc; }
  // What a member search tries for the entry at Index: its ScopeType when
  // the entry opens a type's members, else its Element. Both parts are read
  // from the same entry.
  TAbsElement* MemberCandidate(int32_t Index) const;
  // Parts of the entry Index places below the top (0 the top).
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  uint8_t KindFromTop(int32_t Index) const { return KindAt(Count() - 1 - Index); }
  TLoc LocFromTop(int32_t Index) const { return LocAt(Count() - 1 - Index); }

  // The object of the entry of Depth and Number lies in Variable's own
  // storage: a cast of it to a record (with TRec(V) do) or an element of it,
  // a static array of records (with A[I] do).
  void NoteHolder(int32_t Depth, uint8_t Number, TAbsBaseElement* Variable);
  // The object of the entry of Depth and Number is an element of a
  // container of a generic the run does not see, named with Args.
  void NoteUnseenArgs(int32_t Depth, uint8_t Number, const std::vector<TPascalType*>* Args);
  // The variable that holds a with object of type Type, the innermost one;
  // nil when no with object in force of that type lies in a variable so.
  TAbsBaseElement* HolderOf(const TAbsElement* Type) const;

  bool ContainsElement(const TAbsElement* Element) const;
  // Some with object in force is a variable's value of type Type or of a
  // class derived from it, or a part of it (an element of an array, the
  // record a pointer points at), or what a function gives (with First do,
  // with Shelf.Item(0) do) or a constructor makes (with TReport.Create do),
  // or a class derived from Type that a with opens (with TChild(O) do): a
  // field or property of Type that the body names is that object's.
  bool OpensValueOfType(const TAbsElement* Type) const;
  // The first Element from the bottom that is a variable of an object type
  // (ktClass, ktOldObject); nil when none.
  TAbsElement* FirstObjectVariable() const;
  // The innermost with object in force that a method of Method's owner is
  // called on, when that object lies in a variable, a parameter or a field
  // of one and its type is a record or an old-style object (whose Self is
  // that storage): the type declares the method, inherits it or has it from
  // a helper. nil when the object is of another kind.
  TAbsBaseElement* RecordObjectOfMethod(const TAbsElement* Method) const;

 private:
  // Made by the first with statement: most modules have none, and a parser
  // waiting on the units its module uses holds no room for them.
  std::unique_ptr<TFixedStack<TWithEntry, kCapacity>> FEntries;
};

// --- TSteerTypeStack ---------------------------------------------------------------

struct TSteerTypeItem {
  TAbsBaseElement* Type = nullptr;
  uint8_t Kind = stkIdentifier;
};

// The types that steer the next lookup, innermost on top.
class TSteerTypeStack {
 public:
  // A pointer type with a base type steers by its base type, so the item
  // stores that instead (Push and ReplaceTop alike).
  void Push(TSteerTypeItem Item);
  TSteerTypeItem Pop() { return FItems.Pop(); }
  const TSteerTypeItem& Peek() const { return FItems.Peek(); }
  // The top item's parts; nil and 0 when the stack is empty.
  TAbsBaseElement* TopType() const { return FItems.IsNotEmpty() ? FItems.Peek().Type : nullptr; }
  uint8_t TopKind() const { return FItems.IsNotEmpty() ? FItems.Peek().Kind : 0; }
  bool IsNotEmpty() const { return FItems.IsNotEmpty(); }
  int32_t Count() const { return FItems.Count(); }
  const std::vector<TSteerTypeItem>& Items() const { return FItems.Items(); }
  // Pops the top and pushes Item; the stack must not be empty.
  void ReplaceTop(TSteerTypeItem Item);
  // KeepWithScopes false: empties the stack; true: pops down to the topmost
  // with scope (kind stkWithScope), or empties when there is none.
  void Clear(bool KeepWithScopes);
  // Pops down to the topmost with scope and that one too (all items when
  // there is none).
  void PopThroughWithScope();

 private:
  static TSteerTypeItem Normalized(TSteerTypeItem Item);
  TGrowableStack<TSteerTypeItem> FItems;
};

// --- TTypecastStack ----------------------------------------------------------------

struct TTypecast {
  TAbsBaseElement* Type = nullptr;  // the cast's type
  uint8_t Operand = 0;              // an operator follows inside the cast
  uint8_t AddressOf = 0;            // the cast's argument begins with "@"
  int32_t Brackets = 0;             // the brackets open where the cast began
  // The element whose reference the cast took as its whole argument, that
  // reference's index, and the brackets and calls open when it was read.
  TAbsBaseElement* Whole = nullptr;
  int32_t WholeRef = -1;
  int32_t WholeBrackets = 0;
  int32_t WholeCallees = 0;
};

// The typecasts being read, innermost on top.
class TTypecastStack : public TGrowableStack<TTypecast> {
 public:
  bool TopOperand() const { return Peek().Operand != 0; }
  bool TopAddressOf() const { return Peek().AddressOf != 0; }
  void SetTopOperand(bool Value) { Peek().Operand = Value ? 1 : 0; }
  void SetTopAddressOf(bool Value) { Peek().AddressOf = Value ? 1 : 0; }
  // The type of the bottom-most cast whose type is set; nil when none.
  // Kept without a product caller: its tests check the class's behaviour through it.
  TAbsBaseElement* OutermostType() const;
  // The type of the top-most cast whose type is set: the cast applied to
  // the name read inside it (PWord in Cardinal(PWord(P)^)); nil when none.
  TAbsBaseElement* InnermostType() const;
};

// --- TCurrentSubProg ---------------------------------------------------------------

// One open routine: its element and the declarations made in its scope.
class TCurrentSubProg {
 public:
  explicit TCurrentSubProg(TAbsSubprog* ASubprog) : Subprog(ASubprog) {}

  // Appends to Elements and counts the declaration.
  void AddElement(TAbsBaseElement* Element);

  TAbsSubprog* Subprog;
  // Declarations made in the routine's scope so far; the scope's end undoes
  // exactly this many bindings. 32 bits, so that a generated routine with
  // more than 32767 locals still unwinds them all.
  int32_t DeclCount = 0;
  // Declarations not yet handed to the symbol table.
  TQbxListOf<TAbsBaseElement*> Elements{16};
};

// The open routines, innermost on top; the stack owns them.
using TSubprogStack = TGrowableStack<std::unique_ptr<TCurrentSubProg>>;

}  // namespace kiv
