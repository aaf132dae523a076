#pragma once
// TSymbolFinder: which element an identifier denotes at the current point of
// a module's parse. It combines the parse state (steering types, open
// routines, statement and declaration kinds), the with statements in force,
// the symbol table, the members of types (with ancestors and helpers) and
// the run's symbol lists. It also makes the per-variable instances of fields
// and properties, records members that a with statement makes win over a
// global of the same name, and keeps the list of modules whose declarations
// are visible.
//
// The finder and the reference registrator see the parse state through
// ILookupContext: the parser's context answers through an adapter, a test
// through a double, so both link without the rest of the parser.
//
// Invariants:
// - One finder per code parser, used by its thread only; it owns its symbol
//   table and nothing else (elements belong to the run's pools).
// - No lookup raises for input: "not found" is nil, also for the name id -1
//   and for ids outside the run's name table.
// - UsedModules never holds -1: a unit that was not loaded has no
//   declarations to see.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/PointerList.h"
#include "model/Locations.h"
#include "parser/SymbolTable.h"
#include "source/Tokenizers.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsSubprog;
class TPascalType;
class TPascalProperty;
class TPascalPropertyInstance;
class TAbsPascalVariable;
class TAnalysisGlobals;
class TParserContextBase;
class TParserContext;
class TCodeParser;
class TRefRegistrator;
class TWithStack;
class TTypecastStack;
class TCurrentSubProg;
class TLocList;
class TBadCaseElements;
struct TNamedModule;

// What the finder and the reference registrator read and write of the parse
// state. Token kinds are the tokenizer's; the kinds of the statement-kind
// and declaration-kind stacks are the parser's numbers.
class ILookupContext {
 public:
  virtual ~ILookupContext() = default;

  // The context the element classes read when they record a reference.
  virtual TParserContextBase* RefContext() = 0;

  // --- tokens ---
  virtual TToken TokenKind() const = 0;
  virtual TToken PrevTokenKind() const = 0;
  virtual TToken PrevPrevTokenKind() const = 0;
  virtual TToken PeekKind() const = 0;
  // Keyword id of the token after the current one (0 for a plain word).
  virtual uint8_t PeekKeywordId() const = 0;
  virtual TLoc CurrentLoc() const = 0;
  // A ")" lies between the current token and the identifier before it.
  virtual bool FollowsCloseParen() const = 0;
  // A list of plain names in angle brackets follows; Arity its length.
  virtual bool IsGenericArgListAhead(int32_t& Arity) const = 0;
  // Number of arguments of the call that follows the current name.
  virtual int32_t CountCallArguments() const = 0;
  // The name read is the one the word "inherited" right before it calls.
  virtual bool NamesInheritedCallee() const = 0;
  virtual bool InAssignmentLeftSide() const = 0;
  virtual bool InAssignmentRightSide() const = 0;

  // --- stacks ---
  virtual bool InStatementKind(uint8_t Kind) const = 0;
  virtual bool InDeclarationKind(uint8_t Kind) const = 0;
  virtual bool InPropertyDeclaration() const = 0;
  virtual bool HasSteeringType() const = 0;
  virtual TAbsBaseElement* SteeringType() const = 0;
  // Kind of the top steering item; 0 when there is none.
  virtual uint8_t SteeringKindOrZero() const = 0;
  virtual TTypecastStack& Typecasts() = 0;

  // --- routines and declarations ---
  virtual TAbsBaseElement* DeclaringType() const = 0;
  // Routine of the outermost / innermost open routine entry; nil when none.
  virtual TAbsSubprog* OutermostSubprog() const = 0;
  virtual TAbsSubprog* InnermostSubprog() const = 0;
  // The innermost open routine entry; nil when none.
  virtual TCurrentSubProg* InnermostSubprogEntry() = 0;
  // Scope flag that new declarations get (26, 27 or 28).
  virtual uint8_t Scope() const = 0;
  // 1 project body, 2 interface, 3 implementation, 4 initialization, 5 finalization.
  virtual uint8_t ModulePart() const = 0;
  virtual bool InAttribute() const = 0;
  // The module is one the run reports on.
  virtual bool Recording() const = 0;
  // The argument count that overload lookups filter by; -1 for none.
  virtual int32_t ExpectedArgCount() const = 0;

  // --- elements ---
  virtual std::string_view IdentText() const = 0;
  virtual TAbsElement* LastElement() const = 0;
  virtual void SetLastElement(TAbsElement* Element) = 0;
  virtual TAbsElement* TargetElement() const = 0;
  virtual bool IsSelf() const = 0;
  virtual void SetCurrentParameter(TAbsElement* Parameter) = 0;
};

// Where the finder and the registrator keep their side records: the run's
// control-structure record shares these lists with them.
struct TLookupRecords {
  TLocList* WithShadowLocs = nullptr;        // where a with member hid a declaration
  TQbxList* WithShadowElements = nullptr;    // the member, parallel to WithShadowLocs
  TBadCaseElements* BadCaseElements = nullptr;  // names written in another letter case
};

class TSymbolFinder {
 public:
  // The parser's finder: its context, registrator and records.
  explicit TSymbolFinder(TCodeParser& CodeParser);
  TSymbolFinder(ILookupContext& AContext, TAnalysisGlobals& AGlobals, TRefRegistrator* ARegistrator,
                TLookupRecords ARecords);
  ~TSymbolFinder();
  TSymbolFinder(const TSymbolFinder&) = delete;
  TSymbolFinder& operator=(const TSymbolFinder&) = delete;

  // --- set-up and bindings ---
  void SetModIdx(TModIndex AModIdx) { FSymbolTable->SetModIdx(AModIdx); }
  // Binds the interface declarations of the used units and makes their
  // helpers visible; entries without a module (-1) are skipped.
  void AddUsedModules(const std::vector<TNamedModule>& Uses);
  void AddSymbol(TAbsElement* Element) { FSymbolTable->AddGlobal(Element); }
  void RemoveSymbol(TAbsElement* Element) { FSymbolTable->Remove(Element); }
  bool IsInSymbolTable(int32_t NameId) const { return FSymbolTable->Lookup(NameId) != nullptr; }
  // The symbol table binds NameId to a declaration that Member, reached
  // through a with statement, hides where it is named.
  bool HidesOuterDeclaration(const TAbsElement* Member, int32_t NameId) const;
  // Binds the innermost open routine's pending declarations (only inside a
  // routine's scope), in declaration order, and empties that list.
  void CommitLocals();
  // CommitLocals, then unbinds the last N scoped declarations.
  void LeaveSubprogScope(int32_t N);
  void SetFormFileMode(bool Value) { FFormFileMode = Value ? 1 : 0; }
  // Gives back the symbol table's storage once the module's last pass is
  // done; the finder answers nil afterwards.
  void ReleaseSymbolTable() { FSymbolTable->Release(); }

  // --- lookups ---
  // The element NameId denotes here. WithStack may be nil; ModIdx is -1
  // unless the name was qualified by a unit.
  TAbsElement* FindSymbol(int32_t NameId, bool& IsSelf, const TWithStack* WithStack, TModIndex ModIdx,
                          bool ConsultTableAfterDot, bool TypeExpected);
  // The member NameId of InType as reached here. Stop tells the caller that
  // the answer is final (also a nil answer).
  TAbsElement* FindMember(int32_t NameId, TAbsSubprog* Method, bool& Stop, const TWithStack* WithStack,
                          TAbsBaseElement* InType);
  // FindMember in the type of each with entry, from the top down.
  TAbsElement* FindMemberInWithTypes(int32_t NameId, TAbsSubprog* Method, bool& Stop, const TWithStack* WithStack);
  // A declaration of module ModIdx from the run's symbol lists.
  TAbsElement* FindGlobalInModule(int32_t NameId, TModIndex ModIdx) const;
  // The binding of NameId when it is a type; nil when unbound or not a type.
  TPascalType* FindTypeByNameId(int32_t NameId) const;
  // A type named NameId nested in Type or in a type Type is nested in.
  TPascalType* FindNestedType(int32_t NameId, const TAbsBaseElement* Type) const;
  // The instance bound to the name of Generic with these type arguments.
  TAbsElement* FindGenericInstance(const TAbsElement* Generic, const std::vector<TPascalType*>& TypeArgs) const;
  // The method NameId (of an identifier kind) of Type for an implementation
  // heading; GenericArity above 0 looks for the name with "<n>".
  TAbsBaseElement* FindMethodDecl(int32_t NameId, uint8_t IdentKind, bool ClassOnly, int32_t GenericArity,
                                  const TPascalType* Type) const;
  // The routine of module ModIdx that an implementation heading NameId
  // implements; nil for a second implementation of an implementation-only routine.
  TAbsSubprog* FindRoutineDecl(int32_t NameId, TModIndex ModIdx);
  // The forward-declared nested routine named Name of Owner.
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  TAbsSubprog* FindForwardNestedFunction(std::string_view Name, const TAbsSubprog* Owner) const;
  TAbsSubprog* FindForwardNestedProcedure(std::string_view Name, const TAbsSubprog* Owner) const;
  // Gives the Result variable in scope the type Type.
  void SetResultType(TAbsBaseElement* Type);
  // The routine of the one type that implements the overloaded interface
  // method Method: of that type's overloads, the one with Method's
  // parameters; nil when none or several types implement it.
  TAbsSubprog* SoleImplementorOverload(const TAbsSubprog* Method);
  // The interface method that Found, the last lookup's result, stands for:
  // the lookup gave a class's routine in its place (of the sole class that
  // implements the interface, or of the class an interface variable was
  // last set from). A call's arguments take that method's parameters and
  // defaults, for the call binds to it. Nil for any other result.
  TAbsSubprog* InterfaceMethodBehind(const TAbsElement* Found) const {
    return Found != nullptr && Found == FStandIn ? FStandsFor : nullptr;
  }
  // The virtual method of a variable's declared class that Found, the last
  // lookup's result, overrides: the lookup was steered to the class the
  // variable was last made of, and the call named on the variable is that
  // method's, dispatched to Found. Nil for any other result.
  TAbsSubprog* VirtualMethodBehind(const TAbsElement* Found) const {
    return Found != nullptr && Found == FDispatchedTo ? FDispatchedFrom : nullptr;
  }
  // A new instance of Property under Owner, filed in the run's list.
  TPascalPropertyInstance* CreatePropertyInstance(TPascalProperty* Property, TAbsPascalVariable* Owner);

  // --- parts ---
  TSymbolTable& SymbolTable() { return *FSymbolTable; }
  const std::vector<TModIndex>& UsedModules() const { return FUsedModules; }
  // Kept without a caller yet: the finder's part that registers references, one of its named parts.
  TRefRegistrator* Registrator() const { return FRegistrator; }
  ILookupContext& Context() const { return *FContext; }

 private:
  // The member of InType found by name with the context's filters.
  TAbsBaseElement* MemberWithHelpers(int32_t NameId, const TAbsSubprog* Method, const TAbsBaseElement* InType,
                                     int32_t ArgCount) const;
  // The argument count that member lookups filter by here.
  int32_t MemberArgCount() const;
  // The declared type of the qualifier variable whose last set steers its
  // members to Steering; nil for other qualifiers.
  TAbsBaseElement* DeclaredTypeBehindLastSet(const TAbsBaseElement* Steering) const;
  // Virtual, the virtual or dynamic method of the variable's declared class,
  // when M, a method of a class below it, overrides it directly or through
  // the overrides between; nil when M overrides none of it.
  TAbsSubprog* OverriddenMethodOf(const TAbsBaseElement& M, TAbsBaseElement& Virtual, const TAbsSubprog* Method) const;
  // How a member found in InType is reached (step after the search).
  TAbsElement* ReachMember(TAbsBaseElement* M, TAbsBaseElement* InType, bool& Stop, const TWithStack* WithStack);
  // Outside, a routine found outside the method's class, is not the one the
  // call at hand names where a method of an ancestor the run does not know
  // may hide it: it cannot take the call's count of arguments, or it is
  // System's Read.
  bool CannotBeCalledHere(const TAbsElement* Outside) const;
  // The first of the overloads of Named that take Args arguments (Named
  // excluded, of its count of type parameters); nil when none does.
  TAbsSubprog* FirstCallCandidate(const TAbsSubprog* Named, int32_t Args) const;
  // Whether the name just read has an argument list of its own: "(" follows it.
  bool NamedWithArgumentList() const;
  // The members of the method's class (and its ancestor in an inherited call).
  TAbsElement* FindInMethodClass(int32_t NameId, TAbsSubprog* Method, TAbsElement* R, bool& IsSelf);
  bool NameFollowsDot() const;
  // The name is read outside every test and loop, and not as an assignment's target.
  bool NamedUnconditionally() const;
  // The name stands outside every test and loop (as a target too).
  bool NamedOutsideTests() const;
  // R, named where the lookup stands, runs the current routine again for
  // ever: the routine itself (one without overloads) named unconditionally,
  // or a property whose accessor for this access (the reader where read,
  // the writer where written) is the routine, named outside every test and
  // loop.
  bool RunsRoutineAgain(const TAbsElement* R) const;
  // The final steps on a result: sole implementor, "string", with shadowing.
  TAbsElement* FinishLookup(int32_t NameId, TAbsElement* R, const TWithStack* WithStack);
  // The routine of the one type that implements an interface method; nil
  // when none or several do.
  TAbsSubprog* SoleImplementorMember(const TAbsElement* Method);
  // FindSymbol for the name as spelt, without the retry of its escaped form.
  TAbsElement* FindSymbolAsSpelt(int32_t NameId, bool& IsSelf, const TWithStack* WithStack, TModIndex ModIdx,
                                 bool ConsultTableAfterDot, bool TypeExpected);
  // A name id of the name's text followed by Suffix; -1 when never interned.
  int32_t SuffixedNameId(int32_t NameId, std::string_view Suffix) const;

  std::unique_ptr<ILookupContext> FOwnedContext;
  ILookupContext* FContext;
  TAnalysisGlobals* FGlobals;
  uint8_t FFormFileMode = 0;
  TRefRegistrator* FRegistrator;
  TLookupRecords FRecords;
  // A parser's finder or registrator reads the records from the parser
  // each time, so that the parser may attach its record after making them.
  const TCodeParser* FCodeParser = nullptr;
  TLookupRecords (*FRecordsOf)(const TCodeParser&) = nullptr;
  TLookupRecords CurrentRecords() const { return FRecordsOf != nullptr ? FRecordsOf(*FCodeParser) : FRecords; }
  std::unique_ptr<TSymbolTable> FSymbolTable;
  std::vector<TModIndex> FUsedModules;
  std::vector<bool> FUsedModuleListed;  // by module index: in FUsedModules
  // The atom of "self" once the run has interned it (every method asks).
  mutable int32_t FSelfId = -1;
  // The last lookup's routine that stands for an interface method, and
  // that method (both nil when it gave none in another's place).
  const TAbsElement* FStandIn = nullptr;
  TAbsSubprog* FStandsFor = nullptr;
  // The same pair as the member lookup found it, for the class that an
  // interface variable was last set from; the lookup's end takes it over.
  const TAbsElement* FSteeredStandIn = nullptr;
  TAbsSubprog* FSteeredStandsFor = nullptr;
  // The last lookup's method found through the class a variable was last
  // made of, and the virtual method of the variable's declared class it
  // overrides (both nil for any other result).
  const TAbsElement* FDispatchedTo = nullptr;
  TAbsSubprog* FDispatchedFrom = nullptr;
  const TAbsElement* FSteeredDispatchedTo = nullptr;
  TAbsSubprog* FSteeredDispatchedFrom = nullptr;
};

// The parser context seen as a lookup context (the adapter the parser's
// finder and registrator use).
std::unique_ptr<ILookupContext> MakeLookupContext(TParserContext& Context);

}  // namespace kiv
