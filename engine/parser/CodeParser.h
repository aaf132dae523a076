#pragma once
// TCodeParser: the recursive-descent parser of Delphi source. One class,
// its definition split over files by concern:
//   CodeParser.cpp            construction, recording switch, keyword dispatch,
//                           module headings and blocks, directive bits, hint
//                           directives, attributes
//   CodeParserRoutines.cpp    routine headings and bodies
//   CodeParserSections.cpp    const, var, label and exports sections
//   CodeParserTypes.cpp, CodeParserClasses.cpp, CodeParserMethods.cpp,
//   CodeParserProperties.cpp  type sections, classes, methods, properties
//   CodeParserRecords.cpp, CodeParserTypeForms.cpp, CodeParserGenerics.cpp
//                           records, arrays/sets/files/enumerations/
//                           procedural types, generic lists
//   CodeParserStatements.cpp, CodeParserExpressions.cpp,
//   CodeParserDesignators.cpp statements, expressions, designators and calls
//   CodeParserOverloads.cpp   choosing and binding overloaded calls
//
// The class body is divided into one region per concern; each region's
// declarations belong to the file group above that implements them.
#include <initializer_list>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Elements.h"
#include "model/Locations.h"
#include "parser/BaseParser.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/Stacks.h"
#include "parser/SymbolFinder.h"

namespace kiv {

class TBlock;
class TAbsElement;
class TAbsBaseElement;
class TAbsTypedElement;
class TAbsSubprog;
struct TParenGroup;
class TPascalType;
class TPascalVariable;
class TPascalParameter;
class TModuleBlock;
class TSourceModule;
struct TSourceObjectEntry;
class TSymbolFinder;
class TRefRegistrator;
class TObjectHandler;
class TOverloadCallsStack;
class TOverloadCall;
class TOverloadCallParam;
class TExprRecorder;
class TExprManager;
class TCodeStructures;
enum class TPartKind : uint8_t;

// Size of the path counter stack of a routine body.
inline constexpr int kPathCountSlots = 4097;

class TCodeParser : public TBaseCodeParser {
 public:
  // ==== [frame] construction, dispatch, module structure ====
  // Module may be nil: the parser then reads a bare text (tools, tests)
  // with uses lists and an interface element list of its own.
  TCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
              TSourceObjectEntry* ASourceObjectEntry, std::string_view AModuleName);
  ~TCodeParser() override;

  // The module's recording switch, set before the first pass.
  void SetRecording(bool On);
  // Dispatches the structural keyword at the current token.
  void HandleKeyword() override;

  // Full pass over the heading and interface part (a program, library or
  // package: the whole module), for module index AModIdx.
  void ParseProjectHeading(const TTokenStream& Tokens, TModIndex AModIdx, bool ProgramFlag, bool PackageFlag);
  // Module headings, with the heading keyword the current token.
  void ParseProgramHeading();
  void ParseLibraryHeading();
  void ParseUnitHeading();
  // The main block, initialization or finalization part at the current
  // keyword (begin, initialization, finalization).
  void ParseModuleBlock();

  // Hint directives after a declaration: their bits on Element, or on every
  // element of the declaration being read when Element is nil.
  void ParseHintDirectives(TAbsElement* Element);
  // An attribute in square brackets at the current "["; true when it was a
  // single resolved word.
  bool ParseAttribute();
  bool InAttribute() const override;

  // Gives back what only the passes use (the path counter, the symbol
  // table) once the module's last pass is done.
  // KeepSymbols: the symbol table stays for a later pass (the form file's).
  void ReleasePassState(bool KeepSymbols = false);
  // The interface element list the context appends to (the module's, or the
  // parser's own without a module).
  std::vector<TAbsElement*>& InterfaceElements();
  // The module element made by the heading (nil before it).
  TAbsElement* ModuleElement() const { return FModuleElement; }
  // The run's control-structure record; nil when the run keeps none.
  TCodeStructures* RunStructures() const { return CodeStructures; }
  TRefRegistrator* RefRegistrator() const { return Registrator.get(); }
  // The with objects in force.
  const TWithStack& WithObjects() const { return WithStack; }
  // The pending calls of overloaded routines, made on first use.
  TOverloadCallsStack& OverloadCallStack();

  // The parser's state; only its grammar routines read and write it.
 private:
  // Auxiliary objects.
  std::unique_ptr<TObjectHandler> Handler;
  std::unique_ptr<TOverloadCallsStack> OverloadCalls;  // pending calls of overloaded routines
  std::unique_ptr<TRefRegistrator> Registrator;
  std::unique_ptr<TSymbolFinder> OwnedFinder;          // Finder of the base points to it
  TSourceObjectEntry* SourceObjectEntry = nullptr;     // not owned
  // The run's control-structure record; nil when the run keeps none.
  TCodeStructures* CodeStructures = nullptr;
  TWithStack WithStack;

  // Path counter of the routine body being parsed: entry 0 is the routine's
  // count; PathTop indexes the top entry (bounded by kPathCountSlots - 1).
  // Its kPathCountSlots entries exist from the start of each full pass to
  // the module's last pass.
  std::vector<uint64_t> PathCounts;
  uint16_t PathTop = 0;
  // The last Exit and raise statements not yet followed by another
  // statement; NoLoc when unset, reset at every routine heading.
  TLoc PendingExitLoc = NoLoc;
  TLoc PendingRaiseLoc = NoLoc;

  bool Recording = false;
  // Visibility flag (29 private .. 35 automated) that new members get.
  uint8_t Visibility = 0;
  // Parameters read from an implementation heading of an overloaded routine.
  std::vector<TPascalParameter*> CollectedParams;
  // The result type read from such a heading (nil for the word string,
  // whose kind is given), which tells apart operators that differ only in
  // it; unread while HasCollectedResult is false.
  struct TCollectedResult {
    const TAbsBaseElement* Type = nullptr;
    uint8_t Kind = 0;
  };
  TCollectedResult CollectedResult;
  bool HasCollectedResult = false;
  bool AttributeMode = false;
  // An attribute stands before the class member being read; one read at the
  // end of a member's heading stands before the next member.
  bool MemberAttributed = false;
  bool NextMemberAttributed = false;
  // The variable whose type a declaration is still reading, the mark that
  // ":=" follows it, where that ":=" stands, and the constructor its
  // initializer calls (var L: TList := TList.Create), if any.
  TPascalVariable* PendingTypedVar = nullptr;
  bool PendingTypedVarAssigned = false;
  TAbsSubprog* PendingTypedVarCreator = nullptr;
  // A name, dotted or dereferenced or not, alone in parentheses that a "^",
  // an index or a member follows ((Arr)[I] := 1, (P)^[I], ((Arr))[I],
  // (Obj).Items[I], (R^.Cells)^[J]) was opened: the designator read next
  // goes on past this many ")" as if they were not there.
  int32_t BareGroupOpen = 0;
  // The "(" of a call of Addr was read: the name that comes right after it
  // stands after "@" (Addr(Handler) is the routine's address, no call).
  bool AddrOperandOpen = false;
  // What the SizeOf call read last measures: its argument, when that is one
  // operand alone.
  TAbsElement* LastMeasured = nullptr;
  TLoc PendingTypedVarAssignLoc = NoLoc;
  // The function or procedure word of the innermost anonymous method open.
  TLoc AnonymousMethodHeading = NoLoc;
  // The designator read last ended in a member name that was not found:
  // what it denotes is not known, whatever the names before it are.
  bool DesignatorMemberMissing = false;
  // The value before the dot that the last name of the designator read last
  // was reached through; nil where no dot preceded it.
  const TAbsBaseElement* DesignatorReachedThrough = nullptr;
  // The designator read last went on from a function's result with a "^"
  // or an index (Loc^ := 0, Items()[0] := 1): the result is used.
  bool DesignatorResultTaken = false;
  // The indexes the designator read last took after its last name, in one
  // pair of brackets or in a pair each (Grid[1, 2], Grid[1][2] two); none
  // where it ends in no index.
  int DesignatorIndexes = 0;
  // The designator read last ends in an element of a container of a
  // generic the run does not see (Items[0], Items.First, F of for F in
  // Items): the arguments the container was named with.
  const std::vector<TPascalType*>* DesignatorUnseenElement = nullptr;
  // Or in a value of one (Items, TObjectList<TItem>.Create), or one of its
  // elements (UnseenElement): what it holds.
  const TAnalysisGlobals::TUnseenGeneric* DesignatorUnseen = nullptr;
  // The generics the run does not see named with arguments in code
  // (TObjectList<TItem>.Create), with those arguments.
  std::deque<TAnalysisGlobals::TUnseenGeneric> UnseenGenericsNamed;
  // The operators and integer literals the designator read last took in
  // after its name (A + 1 gives "+" and "1"), as written: what that name
  // stands for in a value is only the start of the value.
  std::vector<std::string> DesignatorTakenOperands;
  // The next designator read is a name of a constant's value: a cast of it
  // to an integer type (Byte(300)) ends it before "(", for the value's scan
  // to compute the cast.
  bool DesignatorEndsAtIntegerCast = false;
  // The next designator read is a subrange's bound: it ends before "..",
  // where the scan of the bound ends.
  bool DesignatorEndsAtRange = false;
  // The next expression read is what a cast standing in a "[...]" argument
  // takes (Use([Pointer(P), 1])): the brackets copy what the cast gives.
  bool ExpressionCastInConstructor = false;
  // The text of the value read last by ScanConstValue as it is written:
  // empty when a part of it has no text or is another constant's value.
  std::string LastConstValueText;
  // The references of the designators being read that hand their element to
  // a parameter of unknown passing kind; each designator of an expression
  // takes back its own at its end.
  std::vector<TElementRef> UnknownKindArguments;
  // The receiver references of the calls read since the outermost call
  // began (TRefRegistrator::TakeReceiverOf), each with where it stands and
  // the count of its element's references once the call's arguments were
  // read. They go behind the arguments' references when the outermost call
  // ends: until then the pending overloaded calls around keep indexes into
  // those lists.
  struct TReceiverPlacement {
    TElementRef Ref;
    TLoc Loc;
    uint8_t StatSeqNo;
    int32_t End;
  };
  std::vector<TReceiverPlacement> ReceiverPlacements;
  // The depth of the callee stack at which the argument of Exit(...) is
  // read; -1 outside one (reset at every routine heading). That argument is
  // the function's result, a value copied out, never a parameter that could
  // write what it names.
  int32_t ExitArgumentCallees = -1;

  // Opens the module element of a heading (program, library, unit, package).
  TAbsElement* AddModuleElement(std::string_view Name, int Kind);
  void BeginImplementationPass() override;
  std::vector<TAbsElement*> FOwnInterfaceElements;
  TAbsElement* FModuleElement = nullptr;
  // ==== end [frame] ====


 public:
  // ==== [decls-routines] ====
  // Routine headings outside class and record declarations, their local
  // declarations and bodies, and formal parameter lists.
  //
  // A routine heading with its local declarations and body (not nested: an
  // implementation heading at module level; nested: a routine declared
  // inside another). Kind is the identifier kind (ikConstructor 9,
  // ikDestructor 10, ikFunction 15, ikOperator 22, ikProcedure 24).
  void ParseRoutine(int Kind, bool Nested);
  // A routine heading in the interface part (Kind 15 or 24) and the
  // declarations that follow it up to the next routine or implementation.
  void ParseInterfaceRoutine(int Kind);
  // Reads the rest of an implementation heading's (qualified) name and finds
  // the declaration it implements; nil when there is none.
  TAbsSubprog* FindMethodImpl(int Kind);
  // The declared, not yet implemented overload that Candidate's name and the
  // collected parameters match, one with the collected result type before
  // others (Implicit(A: TValue): Integer beside Implicit(A: TValue): Int64);
  // nil when none. Leaves CollectedParams as it is.
  TAbsSubprog* MatchOverload(TAbsSubprog* Candidate);
  // A formal parameter list at its "(" (or "["): the parameters are made
  // for Routine when it has none yet; with CollectOnly they go to
  // CollectedParams instead.
  void ParseParamList(TAbsSubprog* Routine, bool CollectOnly);
  // One group of parameter names with its type and default value.
  void ParseParamGroup(bool Create, bool CollectOnly, int& Counter, int ParamKind, TAbsSubprog* Owner);
  // The type of a parameter group after its ":".
  void ParseParamType();
  // The passing mode of an untyped group becomes its untyped form.
  void ApplyUntypedParamKind(int ParamKind);
  // A routine's body at `begin`, its asm block at `asm`, its inline machine
  // code (oldest targets), or its external clause after `external`.
  void ParseBody(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void ParseAsmBody(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void ParseInlineMachineCode(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  void SkipParenGroup();
  void ParseExternal(TAbsSubprog* Routine);
  // An anonymous method's own names at its body: the parameters its list
  // collected (CollectedParams) and, for a function, a Result of its own.
  // The caller's block scope around the body ends their visibility, so they
  // neither hide nor stand for the enclosing routine's names afterwards.
  void DeclareAnonymousMethodNames(bool IsFunction);

 private:
  // What a directive word after a routine heading did to the heading.
  enum class THeadingStep : uint8_t { Continue, Done };
  THeadingStep ParseRoutineDirective(TAbsSubprog* Routine, const TLoc& HeadingLoc, bool InInterface);
  void ParseDirectivesAfterHeadingEnd(TAbsSubprog* Routine, const TLoc& HeadingLoc, bool InInterface);
  // The steps of ParseRoutine: the routine its heading names, and a keyword
  // after the heading (true when the routine ends with it).
  TAbsSubprog* DeclaredRoutineOfHeading(int Kind, bool Nested, const std::string& Name, const TLoc& NameLoc);
  // The routine a body of First, implemented already, belongs to: a copy
  // of a method, nil for a plain routine (the heading declares one), else
  // First.
  TAbsSubprog* SecondBodyRoutine(TAbsSubprog& First, int Kind, const TLoc& NameLoc);
  bool ParseRoutineKeyword(TAbsSubprog* Routine, const TLoc& HeadingLoc);
  // The heading's first ";": an overloaded implementation finds the
  // declaration it implements among the same-name candidates.
  // A heading after overloads declared forward, or beside one of the
  // interface or an implemented one, that takes none of their parameter
  // lists declares another overload (Kind, Name at NameLoc).
  TAbsSubprog* BindOverloadedImplementation(TAbsSubprog* Routine, int Kind, const std::string& Name,
                                            const TLoc& NameLoc);
  TAbsSubprog* DeclareOverloadBeside(const TAbsSubprog* Sibling, int Kind, const std::string& Name,
                                     const TLoc& NameLoc);
  // The body, asm block or inline code begins: the routine is implemented here.
  void NoteImplemented(TAbsSubprog* Routine, const TLoc& HeadingLoc, const TLoc& CodeLoc);
  // The declaration sections that may follow a routine heading (const,
  // resourcestring, label, type, var) at their keyword; false for another word.
  bool ParseLocalSection();
  // Fills the run's slots of the well-known library functions.
  void NoteWellKnownFunction(TAbsSubprog* Routine);

 public:
  // ==== end [decls-routines] ====


  // ==== [decls-sections] ====
 public:
  // Which clause words end a constant value at depth 0 (with hints allowed).
  enum TValueStop : uint8_t {
    vsName = 1,
    vsRead = 2,
    vsWrite = 4,
    vsIndex = 8,
    vsDependency = 16,
    vsDelayed = 32,
    vsResident = 64,
  };
  // Where a property, exports entry or external clause may follow a value.
  static constexpr uint8_t kClauseStops = vsName | vsRead | vsWrite;

  // A const or resourcestring section (Owner: the class or record it is
  // nested in, else nil), up to the first word that ends it.
  void ParseConstSection(TAbsBaseElement* Owner);
  // One constant declaration (Inline: a const statement inside a body).
  class TPascalConstant* ParseConstDecl(TAbsBaseElement* Owner, bool Inline);
  // A value up to its end token; its text becomes Element's value key.
  // Stops: the clause words that end the value here.
  void ParseConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints, bool StopAtColon,
                       bool StopAtComma, uint8_t Stops = kClauseStops);
  // A var or threadvar section (also an inline var statement: one declaration).
  void ParseVarSection();
  // One variable declaration group; the last variable made.
  TPascalVariable* ParseVarDecl();
  // The steps of ParseVarDecl: an initial value, the type and what follows
  // it, and an inline variable's write by its source.
  void ParseInitialValue(TPascalVariable* Last, bool ThreadVar);
  bool ParseVarType(TPascalVariable* Last, bool ThreadVar);
  void TakeInlineVarSourceWrite();
  void ParseLabelSection();
  // A numbered label's name: its decimal value, without leading zeros.
  void ParseExportsSection();
  TAbsElement* ExportedOverload(TAbsSubprog* Named, const TLoc& EntryLoc);

 private:
  // ParseConstValue from the current token on (without advancing first).
  void ScanConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints, bool StopAtColon,
                      bool StopAtComma, uint8_t Stops);
  // The steps of ScanConstValue: one kind of token each, on the value read so far.
  struct TConstValueScan;
  void ScanConstWord(TConstValueScan& S);
  void ScanConstName(TConstValueScan& S);
  void ScanConstString(TConstValueScan& S);
  void ScanConstCaret(TConstValueScan& S);
  void ScanConstParts(TConstValueScan& S, bool StopAtColon, bool StopAtComma);
  void ScanConstIntrinsicCall(TConstValueScan& S, const TAbsElement* Routine);
  // The initializer after ":=" of an inline variable or a for-loop variable.
  void ParseInlineInitializer(TPascalVariable* Variable);
  // Where the parser stands in its tokens (the tokens it has advanced
  // over): a step of a token loop that leaves the current token to be
  // looked at again must have moved on.
  struct TTokenMark {
    uint64_t Count;
    bool operator==(const TTokenMark&) const = default;
  };
  TTokenMark TokenMark() const { return TTokenMark{TokenCount}; }
  // The text with its ASCII letters in lower case, as names are interned.
  static std::string LowerName(std::string_view Text);
  // A hint directive (deprecated, experimental, platform, ...) on every
  // name of the declaration being read; false when the word is none.
  bool ApplyDeclarationHint(uint8_t DirectiveId);

 public:
  // ==== end [decls-sections] ====


  // ==== [types] ====
  // --- type sections and the type reader ---
  // A type section at module level or in a routine (Outer nil), or nested
  // in a class, object or record body (Outer that type).
  void ParseTypeSection(TPascalType* Outer);
  void ParseTypeDeclaration(TPascalType* Outer);
  // Reads a type denoter for Data (the element the type is read for, nil
  // when there is none); NoTypeRef: a string type is not applied to the
  // elements under declaration; EnumOfSet: an enumeration read here is a
  // set's. The type element read (a type, a subrange's lower-bound
  // constant) or nil.
  TAbsBaseElement* ParseType(TAbsBaseElement* Data, bool NoTypeRef, bool EnumOfSet);
  TPascalType* ParseStringType(bool NoTypeRef);
  // The result type after ":" of a function heading or a procedural type;
  // without a function it is collected (CollectedResult).
  void ParseResultType(TAbsBaseElement* Function);
  void ParseTypeOf();
  // The operations on the elements under declaration (the context's
  // DeclaredConstants).
  void SetKindOfDeclared(uint8_t Kind);
  void ApplyTypeToDeclared(TAbsBaseElement* Type);
  // An inline variable whose write is recorded after its initial value was
  // read: its last reference gets the link to that value's element, as the
  // target of an assignment has.
  void LinkInlineVarToSource(TAbsBaseElement* Variable);
  void TakeInitializerAsValue(TAbsBaseElement& Variable, const TLoc& At);
  void MarkInlineVarCreated(TAbsBaseElement& Variable, TAbsSubprog* Constructor);
  void RecordInlineInitialValue();
  void GivePendingTypedVarType(TAbsElement* Type);
  void NoteUnresolvedQualifiedAlias(std::string_view FirstText);
  void CopyTypeToDeclared(TAbsBaseElement* Type);
  void SetDeclEndOfDeclared();
  int32_t DeclarationEndLine() const;

  // --- classes, objects and interfaces ---
  void ParseClassType(TPascalType* Type);
  void ParseObjectType(TPascalType* Type);
  void ParseInterfaceType(TPascalType* Type, bool DispInterface);
  // The ancestor and interfaces inside "( ... )", from the "(" on.
  void ParseHeritage(bool InterfacesAllowed, TPascalType* Type);
  // One type name of a heritage list (or after `class of`, Forward); a
  // placeholder type for a name not declared yet; nil for a non-type.
  TPascalType* ParseTypeName(uint8_t ExpectedKind, bool Forward);
  void RecordMethodResolution(TPascalType* Owner, std::string_view InterfaceName, uint8_t MemberKind,
                              std::string_view ImplementingName, std::string_view MethodName);
  void ApplyMethodResolutions(TPascalType* Type);
  // Pointer types written before the record or object Type they point to
  // take it as their base type.
  void ResolveEarlierPointerTypes(TPascalType* Type);

  // --- member headings and properties ---
  // A constructor, destructor, method or operator heading of kind MemberKind
  // (an identifier kind) with its directives; nil for a method resolution
  // clause. Leaves the first token after the heading current.
  TAbsSubprog* ParseMemberHeading(uint8_t MemberKind, TPascalType* Owner);
  // An operator written as its symbol at the current token ("=", "<>",
  // "<=", "+", ":=" ...): Name is the word that names that operator
  // ("Equal", "NotEqual" ...) and the symbol's last token is current; false
  // (nothing read) at another token.
  bool ReadOperatorSymbol(std::string& Name);
  // A property at the current `property`; OwnerKind is the kind of body.
  // (The elaborated name declares the model's class for this region.)
  class TPascalProperty* ParseProperty(uint8_t OwnerKind, TPascalType* Owner);
  void ParseDefaultPropertyMark(TPascalProperty* Prop, TPascalType* Owner);

  // --- state ---
 private:
  // A type name used before its declaration, with the place of the use.
  struct TTypeNameUse {
    std::string Text;
    TLoc Loc;
  };
  struct TMethodResolution {
    std::string ImplementingName;
    TAbsSubprog* InterfaceMethod = nullptr;
  };
  // Forward declarations and placeholders waiting for their declaration;
  // emptied at each type section outside structured types.
  std::vector<TPascalType*> PendingForwardTypes;
  // Classes declared forward that properties implementing an interface
  // have for their type, with the interface, until their bodies are read.
  std::vector<std::pair<TPascalType*, const TPascalType*>> PendingDelegations;
  // The fields, parameters, properties and results typed (or with an
  // element type) of a pending forward kind, emptied with the list above.
  std::vector<TAbsTypedElement*> ForwardTypedElements;
  // The typed elements of the module typed (or with an element type) with a
  // placeholder whose kind is not known yet: named as an ancestor later on
  // (TAccess = class(TStream)), the placeholder is a class, and so are they.
  std::vector<TAbsTypedElement*> PlaceholderTypedElements;
  std::vector<TTypeNameUse> UnresolvedTypeNames;
  // The names the module's declarations use as types (of a field, a
  // variable, a parameter, a result, a property, a type argument) that the
  // run finds nowhere, by name atom, with the placeholder type that stands
  // for each once one is made: such a name before "(" is a cast.
  std::unordered_map<int32_t, TPascalType*> TypeNamesNotFound;
  // Of those, the names an "as" or an "is" shows to be a class or an
  // interface, and for each other one what is declared with it.
  std::unordered_set<int32_t> ReferenceTypeNames;
  std::unordered_map<int32_t, std::vector<TAbsElement*>> ElementsOfTypeNotFound;
  // The unit-level names of the used units, each with the units that
  // declare it in uses order, made for UnitNamesSeen used units.
  struct TUnitLevelName {
    TModIndex ModIdx;
    TAbsElement* Element;
  };
  std::unordered_map<int32_t, std::vector<TUnitLevelName>> UnitLevelNames;
  size_t UnitNamesSeen = 0;
  // Display names of the generic parameters of the type declaration being
  // read (filled by the generic parameter reader).
  std::vector<std::string> GenericParamNames;
  // The generic and the arguments of the ancestor last named in a heritage
  // list.
  const TAbsBaseElement* HeritageGeneric = nullptr;
  std::vector<TPascalType*> HeritageGenericArgs;
  // The generic and the arguments of the list last read that named
  // parameters of the declaration around.
  TAnalysisGlobals::TNamedGeneric OpenGeneric;
  // The arguments of the list last read after a generic name the run does
  // not see (TObjectList<TItem>, of a unit not read).
  std::vector<TPascalType*> UnseenGenericArgs;
  // The generic routines called with type arguments (Merge<TItem>(...)) in
  // the statement being read, with those arguments; a call's list drops
  // those of the calls among its own arguments once it closes.
  std::vector<TAnalysisGlobals::TNamedGeneric> CalledTypeArgs;
  // Method resolution clauses of the class or object body being read.
  std::vector<TMethodResolution> MethodResolutions;

  struct TTypeStepState {
    TAbsBaseElement* Data = nullptr;
    bool NoTypeRef = false;
    bool EnumOfSet = false;
    bool PointerMark = false;
    TAbsBaseElement* Result = nullptr;
  };
  // A class or object body being read.
  struct TBodyState {
    TPascalType* Type = nullptr;
    bool IsObject = false;
    bool ClassVar = false;
    bool HeritageSeen = false;
    // The latest place in the visibility order that a section of the
    // body took (-1 before the first).
    int HighestSectionRank = -1;
    // The place in the order of the section being read until its first
    // field, method or property (-1 once counted, or outside any section).
    // A section of nested types and constants only takes no place: it may
    // have to come first so that later members can use its types.
    int OpenSectionRank = -1;
  };
  struct TPropertyState {
    TPascalProperty* Prop = nullptr;
    TPascalType* Owner = nullptr;
    uint8_t OwnerKind = 0;
    TAbsBaseElement* TypeRead = nullptr;
    bool Typed = false;  // a ":" and a type were read (else a redeclaration)
    bool IndexMark = false;
    std::vector<TPascalParameter*> IndexParams = {};  // of an array property, in order
  };
  void FinishLoopRound(uint64_t Before);
  bool EndsNestedTypeSection();
  void ReadStrictVisibility(TSyntaxError ErrorCode);
  int32_t GenericNameId(int32_t NameId, int32_t Arity) const;
  void NameGenericDeclaration(TPascalType* Type, TPascalType* Outer);
  TPascalType* TakePendingForwardType(int32_t NameId, TPascalType* Outer, bool& CompletesForward);
  void CompleteForwardAliases(TPascalType* Forward);
  void ShareCompletedForward(TPascalType* Completed);
  void NoteForwardTyped(TAbsTypedElement* E);
  void CompleteForwardTypedElements(TPascalType* Forward);
  void SharePlaceholderKind(const TPascalType* Placeholder);
  TPascalType* ReplacePlaceholder(TPascalType* Placeholder, TPascalType* Outer);
  void RepointTypes(const std::vector<TLoc>& Places, TPascalType* Old, TPascalType* New);
  void ResolvePendingPointerTargets(TPascalType* Type);
  void NoteWellKnownType(TPascalType* Type);
  bool ParseTypeStep(TTypeStepState& State);
  bool ParseTypeKeyword(TTypeStepState& State);
  bool ParseNamedType(TTypeStepState& State);
  // The type denoter from the current token on is a subrange.
  bool SubrangeAhead() const;
  // Subrange = ConstExpr ".." ConstExpr, from the current token on; gives
  // the kind of its bounds.
  uint8_t ParseSubrange();
  // The ordinal a subrange's bound or an array's index bound folds to: an
  // integer computed of literals and constants, one character, a value of
  // an enumeration whose ordinals count from 0.
  std::optional<int64_t> BoundOrdinal(const TConstValueScan& Bound) const;
  // The values an index type spans (array[TDay], array[Byte], array[TSmall]).
  TOrdinalRange IndexTypeRange(const TAbsElement* Type) const;
  // The index type of a static array's range written with its bounds.
  const TAbsBaseElement* RangeIndexType(const TConstValueScan& Low, const TConstValueScan& High) const;
  TAbsElement* BoundMember(class TCaseStructure* Case, TAbsElement* Type, bool High) const;
  static TAbsElement* MemberOfOrdinal(const TPascalType& Enum, int64_t Ordinal);
  TAbsElement* CastMember(class TCaseStructure* Case, TAbsElement* Type, int64_t Ordinal) const;
  TAbsElement* SteppedMember(class TCaseStructure* Case, TAbsElement* Member, int32_t Steps,
                             TAbsElement* Routine, int32_t& Left) const;
  // The index ranges of a static array, from its "[" to its "]" (the
  // current token after them); each is folded and added to the ranges of
  // the elements declared.
  void ParseIndexRanges(const std::vector<TAbsElement*>& Declared);
  // The length of string[N], from its "[": the elements declared take it.
  void ParseShortStringLength();
  void SizeDeclaredEnumSubrange(const TAbsElement* Low, const TAbsElement* High);
  void ReferenceEarlierUses(TPascalType* Class);
  bool ParseClassKeyword(TBodyState& Body);
  bool ParseMemberKeyword(TBodyState& Body);
  static uint8_t ClassMemberKindOf(uint8_t KeywordId);
  void ParseClassPrefix(TBodyState& Body);
  void ParseClassWord(TBodyState& Body);
  void MemberBegun(TBodyState& Body);
  void ParseClassHelper(TPascalType* Type);
  TPascalType* FindHelpedType();
  void DeclareForward(TPascalType* Type, uint8_t Kind);
  void ParseObjectWord(TBodyState& Body);
  void ParseInterfaceGuid(TPascalType* Type);
  TPascalType* MakePlaceholderType(std::string_view Name, uint8_t Kind);
  void MarkNamesakesAsReferences(const TPascalType& Type);
  TPascalType* UnresolvedHelpedType(std::string_view Name);
  static TAbsSubprog* FindOwnMethod(const TPascalType* Type, int32_t NameId, bool Function, bool Private);
  static bool NamesInterface(const TPascalType& Interface, std::string_view Written);
  TAbsSubprog* MakeMember(uint8_t MemberKind, TPascalType* Owner, const std::string& Name, const TLoc& Loc);
  void ParseMethodResolution(TPascalType* Owner, uint8_t MemberKind, const std::string& InterfaceName);
  void ParseMemberDirectiveList(TAbsSubprog* Member, TPascalType* Owner);
  bool ParseMemberDirective(TAbsSubprog* Member, TPascalType* Owner);
  void MarkOverridesOfOneName(TAbsSubprog* Member, TPascalType* Owner);
  void JoinOverloadsOfOneName(TAbsSubprog* Member, TPascalType* Owner);
  void BeginMemberDeclaration();
  void ReadFinalAfterVirtual(TAbsSubprog* Member);
  void LinkImplementedInterfaceMethod(TAbsSubprog* Member, TPascalType* Owner);
  void LinkInheritedInterfaceMethods(TPascalType* Type);
  void LinkDelegatedInterface(TPascalProperty& Prop, TAbsElement* Named);
  void LinkDelegateMethods(TPascalType& Delegate, const TPascalType& Interface);
  void LinkPendingDelegations(TPascalType* Type);
  bool ParsePropertyType(TPropertyState& State);
  void ParsePropertySpecifiers(TPropertyState& State);
  void ParsePropertySpecifier(TPropertyState& State);
  TAbsBaseElement* ParseAccessor(TPropertyState& State, bool Read);
  void ParseStoredName(const TPropertyState& State);
  TAbsBaseElement* FindAccessorMember(TPascalType* Owner, int32_t NameId, const TLoc& Loc, const std::string& Text,
                                      bool FieldsToo = false);

 public:
  // ==== end [types] ====


  // ==== [types2] records, arrays/sets/files/enumerations/procedural types, generic lists ====
  // Each reader is entered with its introducing token current and leaves
  // AdvanceAfterHandler telling the caller whether the current token is the
  // next one to look at (false) or the construct's last token (true).

  // The body of a record after `record` (also `packed record`), up to its
  // `end` and what may follow that (align, hints, absolute).
  void ParseRecordType(TPascalType* Rec);
  // One field declaration "a, b: T" of a record, class or object body, the
  // first name current; NoVariantPart in classes and objects.
  void ParseFieldList(bool NoVariantPart, TPascalType* Owner, bool ClassVar);
  // The variant part after `case`, with its branches (numbered from 1). A
  // variant part nested in branch Enclosing (from 1) of an outer one ends at
  // the parenthesis that closes that branch; its tag and fields belong to
  // that branch.
  // Nested: the branch of the part nested in that branch when this part
  // stands deeper still (its fields count as that branch's).
  void ParseVariantPart(TPascalType* Rec, int Enclosing = 0, int Nested = 0);
  // True when more branches may follow.
  bool ParseVariantBranches(TPascalType* Rec, int Enclosing, int Nested);
  // The fields inside one branch's parentheses; Nested: the branch of a
  // nested variant part they stand in (0: none).
  void ParseVariantFieldList(TPascalType* Rec, int Branch, int Nested);
  // After a variant field's name; false when the branch's list ends.
  bool ParseVariantFieldType();

  // Open arrays (no bounds) when InParameter.
  void ParseArrayType(bool InParameter);
  bool DeclaredAwaitTheirType() const;
  void ParseSetType(TAbsBaseElement* Data);
  void ParseFileType();
  // The members are owned by Data (a type, or a variable of an inline
  // enumeration); OfSet: the enumeration is a set's base type.
  void ParseEnumType(TAbsBaseElement* Data, bool OfSet);
  void ParseProceduralType(bool IsFunction);
  // The steps of ParseProceduralType: a word, and whether a ";" ends it.
  bool ReadProceduralTypeWord(TAbsSubprog& Signature);
  bool EndsProceduralTypeAtSemicolon(bool DeclaresType);
  // After a variable's type: `absolute` Address | Variable.
  void ParseAbsoluteClause();

  // The parameter list of a generic declaration at "<" (Element nil when
  // there is none); the number of parameters. The closing ">" is left
  // current.
  int ParseGenericParams(TAbsBaseElement* Element);
  // The argument list of a type reference at "<"; Element, the generic,
  // becomes its instance (unless the list names the generic itself, passes
  // on a parameter of the declaration being read, or stands in a heritage
  // list). The closing ">" is left current.
  void ParseGenericArgs(TAbsBaseElement*& Element);
  void ParseGenericArgs(TAbsElement*& Element);

 private:
  // A list read for its references only (no element to instantiate).
  void ParseGenericArgs();
  // One word of a record body; true when the body is done.
  bool ParseRecordWord(TPascalType* Rec, bool& ClassVarMode);
  // The steps of ParseRecordWord: "class" and a visibility word.
  void ParseRecordClassWord(TPascalType* Rec, bool& ClassVarMode, bool MembersAllowed);
  bool ReadRecordVisibility();
  void ParseRecordHelperHeading(TPascalType* Rec);
  void ParseRecordEnd(TPascalType* Rec);
  // A field named after the current token, owned by Owner, under declaration.
  class TPascalField* AddDeclaredField(TPascalType* Owner, bool ClassVar);
  // Kind and text of the next token.
  TToken NextTokenText(std::string& Text);
  // Ends a token loop's step that began at TokenCount Before.
  void EndLoopStep(uint64_t Before);
  // Some placeholder type of that name is still waiting for its declaration.
  bool HasPlaceholderNamed(int32_t NameId) const;
  TPascalType* StringTypeArgument() const;
  void NoteGenericConstraint(TAbsBaseElement& Element, TPascalType* Constraint);
  bool IsGenericParamName(std::string_view Name) const;
  TAbsBaseElement* FindOrMakeGenericInstance(TAbsBaseElement* Generic, const std::vector<TPascalType*>& Args);
  TAbsBaseElement* GenericInstance(TAbsBaseElement* Generic, const std::vector<TPascalType*>& Args) override;
  void NoteOpenGenericType(const TAbsElement* Element, const TAbsBaseElement* Generic);
  void NoteUnseenGenericType(const TAbsElement* Element);
  TAbsBaseElement* CallResultType(const TPascalFunction& F);
  // The predefined string type of a result declared as string, which has
  // its kind and no type element; nil for any other result.
  TAbsBaseElement* StringResultType(const TPascalFunction& F) const;
  // What an expression is when it is one operand alone (ParseExpression).
  struct TExpressionValue {
    // What it names (A, F(X), R.Field), or the type of the value of
    // literals and arithmetic alone (3 + 4 an Integer, 'a' + 'b' a string,
    // 1.5 * 2 an Extended).
    TAbsElement* Named = nullptr;
    TPascalType* LiteralType = nullptr;
    // The expression is an open array constructor ([A, B]); the others
    // tell of its first value.
    bool Listed = false;
  };
  void NoteInferredTypeArgs(const TPascalFunction& F, const std::vector<TExpressionValue>& Values);
  TAbsBaseElement* CallSteeringType(const TPascalFunction& F) override;

 public:
  // ==== end [types2] ====


  // ==== [stmts] ====
  // Statements, expressions, designators and calls.
 public:
  // Which identifier kinds a designator's first name may resolve to: bit n
  // for TPascalIdKind n. Empty means "the filter of the position".
  struct TIdKindFilter {
    uint64_t Bits = 0;
    constexpr bool Has(int Kind) const { return Kind >= 0 && Kind < 64 && ((Bits >> Kind) & 1u) != 0; }
    constexpr bool IsEmpty() const { return Bits == 0; }
    friend constexpr bool operator==(const TIdKindFilter&, const TIdKindFilter&) = default;
  };
  static constexpr TIdKindFilter MakeIdKindFilter(std::initializer_list<int> Kinds) {
    TIdKindFilter F;
    for (int K : Kinds) F.Bits |= uint64_t{1} << K;
    return F;
  }
  static const TIdKindFilter NoFilter;                // the filter of the position
  static const TIdKindFilter DefaultFilter;           // any name code may use
  static const TIdKindFilter BeforeColonFilter;       // a name before ":"
  static const TIdKindFilter BeforeAssignFilter;      // a name before ":="
  static const TIdKindFilter BeforeCaretFilter;       // a name before "^"
  static const TIdKindFilter CaseLabelFilter;         // a case label value
  static const TIdKindFilter GotoLabelFilter;         // the label of goto
  static const TIdKindFilter OnClauseFilter;          // the class of an on handler
  static const TIdKindFilter TypesOnlyFilter;         // a type; unknown names become placeholders
  static const TIdKindFilter RecordConstFieldFilter;  // a field name in a record constant

  // --- statements ---
  // One statement. True: it ended and more may follow; false: the statement
  // list ended (end, until, except/finally in a try, finalization, end of
  // input). EndLoc: the location of the end that closed the list or an
  // empty begin-end block, else NoLoc.
  bool ParseStatements(TLoc& EndLoc);
  // Statements until the list ends (with StopAtElse also at an else that
  // follows a statement); inline declarations made in the list are visible
  // up to its end only. LastStop, when given, gets where its last statement
  // ended (StatementStop), NoLoc for a list of no tokens.
  // LastStatement: the number of the list's last statement that is not
  // empty (its nested statements have later ones); left as it is when the
  // list has none.
  void ParseStatementList(TLoc& EndLoc, bool StopAtElse = false, TLoc* LastStop = nullptr,
                          int16_t* LastStatement = nullptr);
  // Where the statement just read ends: at the ";" after it, else with its
  // last token, the one before the word that ends its list.
  TLoc StatementStop() const;
  void ParseCaseStatement();
  bool ParseCaseBranch(bool First, class TCaseStructure* Case);
  void AddCaseLabelValue(class TCaseStructure* Case);
  // The selector that follows is a call of the predefined Random with an
  // integer literal Range of at least 1 (case Random(3) of).
  bool NextIsRandomSelector(int64_t& Range) const;
  // The tokens from here to the case's "of", upper-cased and joined; empty
  // when a string, a comment or an unbalanced bracket stands among them or
  // the of is not met soon.
  std::string SelectorKeyAhead() const;
  void ParseForStatement();
  // A for-in loop over Collection calls its GetEnumerator, and the
  // enumerator's MoveNext and Current: each is read at Loc.
  TAbsBaseElement* RecordEnumeratorCalls(const TAbsElement* Collection, bool IsSelf, const TLoc& Loc);
  void ParseIfStatement();
  void ParseRepeatStatement();
  void ParseWhileStatement();
  void ParseWithStatement();
  void ParseTryStatement();
  // An on clause up to and past its do; true when it declared an exception
  // variable.
  bool ParseOnClause();
  void ParseGoto();
  void SkipAsmBlock();
  // The last raise statement ends here.
  void CloseLastRaise();
  // The path counter of the routine body being parsed (PathCounts).
  void PushPathCount();
  void PopPathCount(bool Alternative);
  void DecrementPathCount();

  // --- expressions ---
  // Mode 0 plain (conditions, right sides, with objects), 1 one argument of
  // a call or typecast, 2 an index inside "[...]". Starts at the token before
  // the expression; ends at the token that ended it (AdvanceAfterHandler
  // tells whether the caller must see that token again). Gives what the
  // expression is when it is one operand alone (see TExpressionValue).
  TExpressionValue ParseExpression(int Mode, TAbsSubprog* Routine = nullptr, bool Collect = false,
                                   TAbsBaseElement* TypecastType = nullptr, int ArgIndex = -1);
  // The values of an index being read (Items[Row, Col]): what each index
  // names at its top level, with the position of the index. The index's
  // expression takes it over from OpenIndexList when it starts.
  struct TIndexValue {
    TAbsElement* Element = nullptr;
    TLoc Loc = NoLoc;
    int32_t Position = 0;
  };
  struct TIndexList {
    std::vector<TIndexValue> Values;
    int32_t Position = 0;
  };
  TIndexList* OpenIndexList = nullptr;
  // The values of an index of the array property Prop are its accessor's
  // arguments.
  void NoteIndexArguments(const TIndexList& List, const TPascalProperty& Prop);
  // ParamCount, when given, receives the number of the method's parameters.
  void ParseAnonymousMethod(bool IsFunction, int32_t* ParamCount = nullptr);
  void NoteZeroInitLiteral();
  void NoteZeroInitFalse(bool WholeValue);
  bool EndsStatement() const;
  bool NextEndsStatement() const;
  void NoteZeroInitUnassigned(bool WholeValue);

  // --- designators, calls, name lookup ---
  // One designator from its first name; the last resolved element or nil.
  // InConstructor: it is an element of a "[...]" constructor in argument
  // ArgIndex, a value copied into what the brackets build.
  TAbsElement* ParseDesignator(const TIdKindFilter& Filter, TAbsBaseElement* StartType = nullptr,
                               bool Collect = false, int ArgIndex = -1, TAbsSubprog* Routine = nullptr,
                               bool InConstructor = false);
  // What follows a routine name; the routine finally called. With
  // Signature set, Routine is the signature of a procedural type called
  // through a variable: its parameters give the arguments their passing
  // kinds, and no call of it is recorded.
  TAbsSubprog* ParseCallTail(TAbsSubprog* Routine, bool Signature = false);
  // What takes a value named where it stands: the parameter of the routine
  // called that it is a whole argument of (WholeArgument), or the target it
  // is assigned to outside any argument list (Assigned); nil when neither.
  const TAbsTypedElement* ValueTaker(bool WholeArgument, bool& Assigned) const;
  // The procedural value a bare name of an overloaded routine stands for
  // here: the signature of the parameter it is a whole argument of
  // (WholeArgument), or of the target it is assigned to outside any
  // argument list; nil when neither tells. ValueNotSeen: the target is of a
  // type the run does not see.
  const TAbsSubprog* BareValueSignature(bool WholeArgument, bool& ValueNotSeen) const;
  // The address of a routine goes where no type asks for a signature: a
  // pointer or an untyped parameter it is a whole argument of
  // (WholeArgument), an element of an array of const, a pointer it is
  // assigned to outside any argument list, or a cast of it alone.
  bool TakesUntypedAddress(bool WholeArgument) const;
  // The signature of the procedural type of a variable, field, parameter or
  // property called with arguments, of an element of an array of them
  // (Compare[Kind](...)), of what a typed pointer to either points to
  // (PCompares(P)[Kind](...), PLoad(P)^(...)), or of a procedural type cast
  // to and called at once (TLoad(P)(...)); nil for anything else.
  TAbsSubprog* ProcTypeSignatureOf(const TAbsElement* Element) const;
  // Values gets, per argument, what the argument names when it is one
  // operand alone (see ParseExpression).
  void ParseArgumentList(TAbsSubprog* Routine, std::vector<TExpressionValue>* Values = nullptr);
  // A fill or a copy of bytes into a member (FillChar(H.ID, SizeOf(H), 0),
  // Move(Src, H.ID, SizeOf(THeader))) whose size goes past that member
  // writes the variable the member is reached through whole.
  void WidenMemberFill(const TExpressionValue& Dest, const TAbsElement* Measured, int64_t Literal, const TLoc& From);
  // A call of a method on a receiver of its own storage uses the receiver
  // when it runs, after its arguments: the receiver's references go behind
  // those the arguments made on the same elements, for the calls noted
  // from From on.
  void NoteReceiverPlacement(const std::vector<TElementRef>& Receiver);
  void PlaceReceiversAfterArguments(size_t From);
  // Module index of a unit in reach named Name; -1 when none.
  TModIndex ResolveUnitIndex(std::string_view Name);
  // At "=": notes a comparison with True or False of the operand before it.
  void NoteBooleanComparison(const TAbsElement* Operand);
  void RecordWithObject(TAbsElement* Element, TAbsBaseElement* Type, uint8_t Kind);
  void NoteElementOfCallAsWithObject(const TAbsElement* Function);
  // An array indexed inside the index of another (with Desks[Map[0]] do):
  // the outer array's element is the with object, not this one's.
  bool InIndexOfWithObject() const;
  void NoteWithCastOf(TAbsElement* Element);
  // The with object is what the pointer Called returns points at (with
  // F(Items[I])^ do): a variable given to one of Called's parameters by
  // reference may be that storage, and holds the object.
  void NoteWithObjectFromArgument(const TAbsSubprog& Called);
  void NoteFreeCall(TAbsElement* Element);
  void NoteConstructorCall(TAbsElement* Prefix, bool OnSelf, const TLoc& Loc);
  void NoteAmbiguousUnitName(TAbsElement* Element, int32_t NameId, const TLoc& Loc);

  // Deepest nesting of statements, expressions and designators a module may
  // have; deeper input ends its parse with an engine error.
 private:
  static constexpr int32_t kMaxNesting = 500;
  static constexpr int32_t kMaxTryNesting = 256;

  // The try statements whose parts are being parsed, innermost on top.
  TFixedStack<class TTryStructure*, kMaxTryNesting> TryStack;
  // The first token of the last statement that began with a word or ";".
  int32_t LastStatementLine = -1;
  // The line where the statement being read began (its first token), and
  // how many statements began on the last line one began on.
  int32_t StatementFirstLine = -1;
  int32_t CountedLine = -1;
  int32_t StatementsOnCountedLine = 0;
  TToken LastStatementTokenKind = toNone;
  uint8_t LastStatementKeyword = 0;
  // The line of the begin, try, case or asm of the block that ended last.
  int32_t ClosedBlockLine = -1;
  // The bodies and branches ended since the last statement began (not owned).
  std::vector<TBlock*> BodiesEnded;
  // The first token of the top-level statement of a routine body being read;
  // NoLoc until a statement begins (ParseBody resets it per statement).
  TLoc BodyStatementStart = NoLoc;
  // Object number within the with header being parsed.
  uint8_t WithObjectIndex = 0;
  // The objects of the with header at hand read whole so far.
  uint8_t WithObjectsClosed = 0;
  // The count of steering types while the object type of New(P, Init(X))
  // or Dispose(P, Done) steers the routine's name; -1 elsewhere.
  int32_t ObjectCallSteering = -1;

  struct TDesignatorState;
  struct TExpressionState;
  // The steps of ParseAnonymousMethod for a word; true when it ends the method.
  bool ParseAnonymousMethodWord(bool IsFunction, uint8_t Statement, const TLoc& Heading, TAbsSubprog* Routine);
  bool ParseAnonymousMethodDirective(TAbsSubprog* Routine);
  // The expression's steps, one per kind of token; they keep the depths and
  // what was read last in the expression's state.
  void EndAtOperand(TExpressionState& S);
  // A comparison, "in" or "is" at the current token: the expression's
  // value is a truth value when it stands at the expression's own level.
  void NoteComparison(TExpressionState& S);
  // A "+" at the current token: at the expression's own level it joins
  // what stands beside it.
  void NoteJoin(TExpressionState& S);
  // An "and" or "or" at the current token opens its right operand, which
  // runs only when the left one leaves the value open, unless the code is
  // evaluated completely ($B+). The operand closes with the group, the
  // index or the list value it stands in, or with the expression.
  void OpenShortCircuitOperand(TExpressionState& S);
  void CloseShortCircuitOperand(TExpressionState& S);
  bool ReadExpressionKeyword(TExpressionState& S);
  void ReadExpressionString(TExpressionState& S);
  // The kind of argument a literal token gives (a set for "["); oakNone for
  // any other token.
  static uint8_t ArgKindOfToken(TToken Kind);
  // The token read in an expression, for the value of an expression of
  // literals alone.
  void NoteLiteralToken(TExpressionState& S);
  void ReadExpressionNumberOrOperator(TExpressionState& S);
  static TPascalType* RecordOfOperand(TAbsElement* Designated, bool Indexed = false, int Indexes = 0,
                                      bool IsSelf = false, bool Dereferenced = false);
  void NoteOperatorCall(TExpressionState& S);
  // The overloads of a record's operator that waited for the operand after
  // the symbol: chosen by Operand's type where it is known (nil: not known).
  void ChooseWaitingOperator(TExpressionState& S, const TAbsElement* Operand);
  void ChooseWaitingOperator(TExpressionState& S, int Kind, const TAbsBaseElement* Type);
  void CallOperators(const std::vector<TAbsBaseElement*>& Called, const TLoc& Loc);
  bool IsSignAtOperand(const TExpressionState& S) const;
  void NoteUnaryCall(TExpressionState& S, const char* Name);
  void NoteGroupOperator(TExpressionState& S);
  void NoteGroupTerm(TExpressionState& S);
  static TParenGroup* OwnGroup(TExpressionState& S);
  const TAbsBaseElement* PlainGroupType(TParenGroup& G) const;
  void NoteGroupRecordCall(TExpressionState& S, const std::vector<TAbsBaseElement*>& Called,
                           const TPascalType* Record);
  void ReadExpressionComma(TExpressionState& S);
  void NoteListValue(TExpressionState& S);
  TExpressionValue OperandValue(const TExpressionState& S) const;
  void ForgetOperandsRead(TExpressionState& S);
  // The kind of value an expression of literals alone has (toInteger,
  // toFloat or a string's); toNone for any other expression.
  static TToken LiteralValueKind(const TExpressionState& S);
  TPascalType* LiteralType(const TExpressionState& S) const;
  void ReadExpressionParenthesis(TExpressionState& S);
  // The "(" at the current token opens a name alone in parentheses that a
  // "^", an index or a member follows: the parentheses are passed over for
  // the designator the name begins (BareGroupOpen) and the inner "(" read.
  bool OpenBareDesignatorGroup();
  void ReadExpressionBracket(TExpressionState& S, class TFormatCallCollector& Format);
  void ReadExpressionCaret(TExpressionState& S, class TFormatCallCollector& Format);
  void ReadExpressionDesignator(TExpressionState& S);
  // The "(X)" of a call of Addr, at its "(": X is read as the operand of
  // "@" would be, in the place of the call, and the ")" is the current
  // token after it. BeginsCast: the call is the whole start of the
  // argument of the cast open around it (Pointer(Addr(X))).
  void ReadAddrOperand(TExpressionState& S, bool BeginsCast);
  struct TCaseState;
  struct TStatementState;
  // What a statement's word leaves the statement loop to do: go on with the
  // next token, read a designator, end the statement, or end it and its list.
  enum class TStatementStep : uint8_t { GoOn, Designator, Ends, EndsList };
  TStatementStep ParseStatementWord(TStatementState& State, TLoc& EndLoc);
  TStatementStep ParseStatementKeyword(TStatementState& State, TLoc& EndLoc);
  TStatementStep ParseOnWord(TStatementState& State);
  void NoteStatementEntry();
  // The steps of ParseCaseBranch: a label token's shape, a name in a label.
  void NoteCaseLabelShape(TCaseState& State);
  bool ReadCaseLabelName(TCaseState& State);
  bool NextIsLiteralCast(int64_t& Ordinal) const;
  void ParseStructuredStatement();
  void ParseAsmStatement();
  void ParseCompoundStatement(TLoc& EndLoc);
  void ParseInlineDeclaration();
  void NoteInheritedStatement();
  void NoteInheritedCall(TAbsSubprog& Routine);
  void ParseInlineStatement();
  void NoteRaiseStatement(TStatementState& State);
  void ParseDesignatorStatement(TStatementState& State);
  // A loop step that leaves the current token to be looked at again must
  // have moved on; debug builds assert it, others step over the token.
  void EnsureProgress(const TTokenMark& Step, bool WillAdvance);
  TAbsElement* ResolveDesignatorName(TDesignatorState& S, bool AsWriteTarget, int GenericCount);
  // The steps of ResolveDesignatorName: the lookup, the reference a resolved
  // name makes, a name that resolves to nothing, and the routine a call
  // through a procedural variable reaches.
  TAbsElement* LookUpDesignatorName(TDesignatorState& S, const std::string& Text, int GenericCount);
  void NoteUnseenGenericMember(TDesignatorState& S);
  void NoteUnseenElementMember(const std::vector<TPascalType*>& Args, int32_t NameId, const TLoc& Loc);
  void NoteMemberOfTypeNotFound(const TDesignatorState& S);
  void NoteMemberOfUnseenWithElement(const TDesignatorState& S, const TLoc& Loc);
  static const TAnalysisGlobals::TUnseenGeneric* UnseenGenericOf(const TAnalysisGlobals& G, const TAbsElement* E);
  static const TAnalysisGlobals::TUnseenGeneric* UnseenGenericAncestor(const TAnalysisGlobals& G,
                                                                       const TPascalType* Type);
  const TAnalysisGlobals::TUnseenGeneric* UnseenGenericOfMethod() const;
  void RegisterDesignatorName(TDesignatorState& S, TAbsBaseElement* B, const TLoc& Loc, const std::string& Text,
                              bool AsWriteTarget);
  TAbsElement* NoteUnresolvedName(TDesignatorState& S, const std::string& Text, const TLoc& Loc);
  void NoteInheritedConstructorNotSeen(const TDesignatorState& S);
  TPascalType* TakeUnresolvedNamePlaceholder(const std::string& Text);
  TPascalType* CastTypeNotFound(const TDesignatorState& S, const std::string& Text);
  void NoteTypeNameNotFound(std::string_view FirstText);
  // A plain name that resolves to nothing inside a with statement over a
  // variable of a type the run does not know may be a member of it.
  void NoteMemberOfUnknownWithObject(const TDesignatorState& S, const TLoc& Loc, bool AsWriteTarget);
  // The object of an "as" cast whose parentheses end just before the "." in
  // front of the current name ((Sender as TButton).Tag); nil when none.
  TAbsBaseElement* AsCastObjectBefore() const;
  // A member the run does not know, named after such a cast: its object is
  // reached through a member there.
  void NoteMemberOfUnknownAfterAsCast(const TDesignatorState& S);
  // A method named alone in a with body whose object is a record (or an
  // old-style object) held in a variable is called on that variable.
  void NoteMethodOfWithObject(const TDesignatorState& S, TAbsBaseElement* Method, const TLoc& Loc);
  // The object of the with header at hand is read whole (at its "," or "do").
  void CloseWithObject();
  TAbsElement* RoutineCalledThrough(TAbsElement* E, bool AsWriteTarget);
  // The designator's steps, one per token that can follow a name; true
  // when the designator ends at the token.
  bool EndDesignator();
  TAbsElement* ResolveInDesignator(TDesignatorState& S, const TIdKindFilter& Row, bool AsWrite = false,
                                   int GenericCount = 0);
  bool DesignatorNamePending(const TDesignatorState& S) const;
  void ResolveIfUnresolved(TDesignatorState& S);
  void NoteUnknownKindArgument(TAbsBaseElement* Element);
  void EndUnknownKindArguments(size_t From, bool AtCallOfMissingMember);
  // Element is a local variable named inside a with of an object of a type
  // the run does not know: the name may be that object's member.
  bool MayBeUnknownWithMember(const TAbsBaseElement* Element) const;
  bool ReadDesignatorWord(TDesignatorState& S, bool DotBefore);
  bool ReadDesignatorIndexOrEnd(TDesignatorState& S);
  bool ReadDesignatorParenthesis(TDesignatorState& S, TAbsElement* MemberBefore);
  void ReadDesignatorCaret(TDesignatorState& S);
  void ReadDesignatorDot(TDesignatorState& S, TAbsElement* MemberBefore);
  bool ReadDesignatorGenericArgs(TDesignatorState& S, int32_t Arity);
  bool ReadDesignatorOperator(TDesignatorState& S);
  bool NamesOwnResult(const TAbsBaseElement* Function, const TDesignatorState& S) const;
  // The routine's body, or that of a routine it holds, is being read.
  bool IsOpenRoutine(const TAbsBaseElement* Routine) const;
  // The innermost open routine of the name, when it is a function; nil
  // when it is a procedure or no open routine has the name.
  TAbsSubprog* OpenFunctionOfName(int32_t NameId) const;
  // The open function whose own result the name S reads stands for, as the
  // assignment's target or what the target is reached through: the
  // innermost open routine of the name, a function, named unqualified
  // without an argument list, whichever routine of that name the lookup
  // found (Found: itself, another overload, an ancestor's method, one
  // outside, or none where a method's overloads take other argument
  // counts, or a property of the class's ancestor). Nil where Found hides
  // it (a declaration inside the function, or a member of a with
  // statement's object) and for a name inside an index or an argument
  // list of the target.
  TAbsSubprog* OwnResultNamed(const TAbsElement* Found, const TDesignatorState& S) const;
  TAbsElement* EndCallAtDot(TAbsElement* Named, TDesignatorState& S);
  TModIndex ReadUnitQualifier(TDesignatorState& S);
  bool QualifiedNameInUnit(TModIndex Unit);
  class TAbsPascalVariable* InlineVarTarget() const;
  void InferInlineVarType(class TAbsPascalVariable* V, const TExpressionState& S);
  bool AtOwnLevelOfInlineInit(const TExpressionState& S) const;
  void NoteOffsetOperator(TExpressionState& S);
  void NoteOffsetOperand(TExpressionState& S, bool AfterAt);
  bool HasNoEarlierWrite(TAbsBaseElement* Element, bool UnknownArgs);
  void NoteZeroInit(TAbsBaseElement* Element, int WithEarlierFlag, int CleanFlag);
  TAbsTypedElement* ZeroInitTarget(bool WholeValue);
  bool IsReported(const TLoc& Loc) const;
  bool InConstructorBody(const TAbsTypedElement& Field) const;
  void ParseAnonymousMethodAt(TSyntaxError FunctionError, TSyntaxError ProcedureError, int32_t* ParamCount = nullptr);
  void ResetPendingLocs() {
    PendingExitLoc = NoLoc;
    PendingRaiseLoc = NoLoc;
  }
  // The statement ended at a label's ":" (or at a numeric label).
  bool StoppedAtLabel();
  bool OverloadCallPending() const;
  // A raise statement and an inherited call end with their statement.
  void EndStatementKinds();
  // The current token begins the last statement (LastStatementLine ...).
  void NoteStatementStart();
  // The record the structures and location lists go to: the run's, or the
  // parser's own when the run keeps none.
  TCodeStructures& Structures();
  // Records the statement part that begins at the current token (when the
  // parser records).
  void RecordPart(TPartKind Kind, const TLoc& OpenerLoc = NoLoc);
  // Declarations the innermost routine has made so far; the block that ends
  // drops the later ones from sight.
  int32_t ScopeMark() const;
  void LeaveBlockScope(int32_t Mark);
  // Counts one level of nesting for its lifetime.
  class TNestingGuard {
   public:
    explicit TNestingGuard(TCodeParser& P);
    ~TNestingGuard() { --FParser.FNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    TCodeParser& FParser;
  };
  int32_t FNesting = 0;
  TCaseState* FCaseState = nullptr;  // the case statement being read
  std::shared_ptr<TCodeStructures> FOwnStructures;  // shared: the type is incomplete here
  // ==== end [stmts] ====


  // ==== [symbols-overloads] ====
  // Pending calls of overloaded routines (the OverloadCalls stack above):
  // the expression parser records literal arguments, the designator parser
  // designator arguments; the call tail resolves the call at its ")".
  // A literal at the first token of argument ArgIndex of the top pending call;
  // a real literal or a "/" later in the argument makes an integer value real.
  void AddLiteralArg(TToken Kind, int32_t ArgIndex);
  // The literal at the current token (after a sign, if any) is the whole
  // argument it stands in, outside a cast.
  bool LiteralIsWholeArgument() const;
  // Argument ArgIndex of Routine is made of literals alone, its value a
  // number or a string of the kind ArgKind and of the type Type, as the
  // expression's fold gives them. A routine that is no overload takes it as
  // it stands: noted where the parameter takes it through an Implicit
  // operator of its record. An overload's argument takes the fold's kind
  // and type, and waits for the overload chosen (NoteConvertedLiterals).
  void NoteLiteralArgument(uint8_t ArgKind, const TAbsTypedElement* Type, TAbsSubprog* Routine, int32_t ArgIndex);
  // An overload's argument that is a comparison (V > W, Key in Keys) is a
  // Boolean, whatever the types of its operands.
  void NoteComparisonArgument(TAbsSubprog* Routine, int32_t ArgIndex);
  // An overload's argument that joins a character with "+" (Ch + 'y',
  // Ch + Other) is a string, not a character.
  void NoteJoinedArgument(TAbsSubprog* Routine, int32_t ArgIndex);
  // A designator argument: the element it resolved to (may be nil) and the
  // type it was found to have (nil when unknown).
  // CallResult: Element is a function called there, the argument its result.
  void TypeSelfArg(TOverloadCallParam& Param, TAbsBaseElement* Owner);
  TAbsBaseElement* ConstructedUnderClassNotSeen(const TDesignatorState& S) const;
  void AddDesignatorArg(TAbsElement* Element, int32_t ArgIndex, TAbsBaseElement* Type, bool CallResult = false,
                        bool StartsDesignator = false);
  // An anonymous method as argument ArgIndex, of the kind the current word
  // tells; the caller fills in its parameter count. Nil when not recorded.
  TOverloadCallParam* AddAnonymousMethodArg(int32_t ArgIndex);
  // The designator argument ArgIndex is a cast to Type (Int64(2), Byte(N)):
  // the argument is of that type, whatever is cast.
  void AddCastArg(TAbsBaseElement* Type, int32_t ArgIndex);
  // The cast to Type, Depth casts deep, ends: when the argument began with
  // it, the argument is of its type, whatever its operand was.
  void EndCastArg(TAbsBaseElement* Type, int32_t ArgIndex, int32_t Depth);
  // The designator argument ArgIndex goes on past its last element: an index
  // of the array Indexed (the argument is an element of it) or, with nil, a
  // dereference.
  void ExtendDesignatorArg(const TAbsElement* Indexed, int32_t ArgIndex);
  void NoteNamedWithArguments(const TAbsBaseElement& B, int32_t ArgIndex);
  // The designator argument ArgIndex goes on with an index of the element
  // an index gave (Bags[0][1]): the argument is what the element's default
  // array property Default gives.
  void ExtendDesignatorArgThroughElement(TPascalProperty& Default, int32_t ArgIndex);
  // Of the array properties of Found's name in Found's type, the one whose
  // first index parameter takes the index just read (IndexStart its first
  // token, MetBefore the count of the statement's elements before it);
  // Found when the index does not tell them apart.
  TPascalProperty* ChooseIndexedProperty(TPascalProperty* Found, TToken IndexStart, size_t MetBefore);
  // Gives Chosen (or its instance under the variable of Found, a property
  // instance) the reference that Found took at Loc, as if the name had been
  // found so; the element that holds it, nil when Found holds none there.
  TAbsElement* RebindIndexedProperty(TAbsElement* Found, TPascalProperty* Chosen, const TLoc& Loc);
  // Owner[...] through Default, its type's default array property: of the
  // default properties of that name, the one the index takes gets the
  // reference Owner passed on at Loc. Returns the instance that holds it,
  // nil when none took it.
  TAbsElement* ChooseDefaultIndexedProperty(TAbsPascalVariable& Owner, TPascalProperty* Default, TToken IndexStart,
                                            size_t MetBefore, const TLoc& Loc);
  // Self, or what a function gives, indexed through its type's default
  // array property: the property is read (written) there, then the index
  // picks among the default properties of its name (the one that holds the
  // reference is returned, nil when none does).
  void ReadDefaultPropertyOfValue(TPascalProperty& Default, const TLoc& Loc);
  TAbsElement* ChooseDefaultPropertyOfValue(TPascalProperty& Default, TToken IndexStart, size_t MetBefore,
                                            const TLoc& Loc);
  // Of the overloads of an array property's accessor, the one whose
  // parameters are of the index parameters' types (a setter's one more);
  // Accessor itself when none or several are. The reference the name took
  // at Loc goes to the one chosen.
  TAbsBaseElement* ChooseAccessorOverload(const TPropertyState& State, TAbsBaseElement* Accessor, bool Read,
                                          const TLoc& Loc);
  // Pops the top pending call and chooses its routine; nil when none fits.
  // ResolvedCallType is then the type of the call's value where its
  // arguments give it (Copy of an AnsiString), else nil.
  // ValueOf: the signature of the procedural value taken where the name
  // stands without an argument list (the parameter it is handed to, the
  // target it is assigned to); nil elsewhere.
  // ValueNotSeen: the bare name is the value of an assignment whose target
  // is of a type the run does not see (Btn.OnClick := Changed, TButton of a
  // unit not read).
  TAbsSubprog* ResolveOverloadedCall(const TAbsSubprog* ValueOf = nullptr, bool ValueNotSeen = false);
  // Pops the top pending call, that of an overloaded routine whose address
  // is taken where no procedural type tells its signature. FirstDeclared:
  // the address goes where no type asks for one (a pointer, an untyped
  // parameter, an element of an array of const, a cast), which takes the
  // overload declared first; else, or where the overloads are declared in
  // several places, the address may be of any of them, and each may be used.
  // The overload bound, nil when none is.
  TAbsSubprog* ResolveAddressedOverload(bool FirstDeclared);
  TAbsTypedElement* ResolvedCallType = nullptr;
  // Where it chose none: the first of the overloads the call may be when
  // every one of them is a function, else nil.
  TPascalFunction* UndecidedCallFunction = nullptr;
  // The type of the value of the call ParseCallTail read last where its
  // argument gives it (OrdinalCallType), else nil.
  TAbsBaseElement* LastCallValueType = nullptr;
  // The same call's function where it is left undecided among overloads
  // that are all functions (UndecidedCallFunction), else nil.
  TPascalFunction* LastCallUndecidedFunction = nullptr;
  TAbsBaseElement* OrdinalCallType(const TAbsSubprog* Routine, const std::vector<TExpressionValue>& Values) const;
  // The top pending call when the innermost open argument list is its own;
  // nil inside the arguments of a call nested in it (those are the nested
  // routine's, and only its result is the pending call's argument).
  TOverloadCall* PendingCallOfOpenArgs() const;
  // The routine whose parameters take the arguments of a call of Routine
  // while the innermost open argument list is that call's: the interface
  // method the call goes through where Routine, a class's routine, stands
  // for it (the list is opened with that method); else Routine. Any class
  // may answer such a call, so only the interface's declaration says what
  // is done with an argument.
  TAbsSubprog* ArgumentReceiver(TAbsSubprog* Routine) const;
  // The parameter that takes argument ArgIndex of a call of Routine, where
  // the call needs no overload chosen: the first one of a Read or Write,
  // else the receiver's parameter at that place. Nil for an overloaded
  // Routine and for an argument past the declared parameters.
  TPascalParameter* ParamTakingArgument(TAbsSubprog* Routine, int32_t ArgIndex) const;

 private:
  // The chosen routine receives the call's references; the arguments go to
  // the parameters of Receiver (the interface method the call goes through,
  // where Chosen stands for one).
  void BindOverloadedCall(const TOverloadCall& Call, TAbsSubprog* Chosen, TAbsSubprog* Receiver);
  // The argument A, at ArgIndex, passed to the parameter of Receiver.
  void PassOverloadArg(const TOverloadCallParam& A, TAbsSubprog* Receiver, int32_t ArgIndex);
  // A call bound to none of the overloads Candidates, each of which it may
  // call: none is unused, none is called there once, and the routine the
  // call is made in may call each of them. An argument is passed as they
  // all take it (all by value, all as a variable), where they take it alike;
  // one they take in different ways stays one of a routine the run does not
  // know.
  void BindUndecidedCall(const TOverloadCall& Call, const std::vector<TAbsSubprog*>& Candidates);
  // The argument's reference (index RefIndex of Element's references),
  // rewritten for the chosen routine's parameter at ArgIndex; WholeName:
  // the argument is that one name; Operand: Element is one operand of an
  // expression the argument computes.
  void ReregisterOverloadArg(TAbsBaseElement* Element, int32_t RefIndex, TAbsSubprog* Chosen, int32_t ArgIndex,
                             bool WholeName, bool Operand, bool NamedWithArguments);

 public:
  // ==== end [symbols-overloads] ====
};

}  // namespace kiv
