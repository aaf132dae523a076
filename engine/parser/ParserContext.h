#pragma once
// TParserContext: the state every grammar routine of a parser reads and
// writes: the current token and the two before it, the open statement and
// declaration constructs, the open calls, routines, structures and
// typecasts, the types that steer the next identifier lookup, and the
// elements just resolved. Each parser owns one.
//
// The state is private: the parsers (friends) read and write it, the
// current token is readable by everyone, and others use the queries and
// hooks. The token hooks (SetCurrentLine, SetTokenKind, SetKeywordId), run by
// the token delivery only, keep the kind stacks and the expression recorder
// in step with keywords and punctuation. The element model sees the context through
// TParserContextBase; where the model's base already names a field
// (CurrentScope, CurrentParam, LastSymbolLoc, AssignTargetElement) the
// context's own name is a reference to it (Scope, CurrentParameter,
// LastIdentLoc, TargetElement).
//
// Used by the single parsing thread only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/FlowServices.h"
#include "model/ParserServices.h"
#include "model/Locations.h"
#include "parser/Stacks.h"
#include "source/Tokenizers.h"
#include "source/StatementBuffer.h"

namespace kiv {

class TAbstractParser;
class TAbsElement;
class TAbsBaseElement;
class TAbsSubprog;
class TPascalFunction;
class TPascalType;
class TPascalProperty;
class TSymbolFinder;
class TExprRecorder;
class TStructure;
class TWithStack;

// Expression context kinds: TExprContext (model/FlowServices.h).

// Code regions.
inline constexpr uint8_t crNone = 0;
inline constexpr uint8_t crDeclarations = 1;
inline constexpr uint8_t crRoutineHeading = 2;
inline constexpr uint8_t crRoutineBody = 3;

class TParserContext : public TParserContextBase {
 public:
  TParserContext(TAbstractParser& AParser, TStatementBuf* AStatementBuf);
  ~TParserContext() override;
  TParserContext(const TParserContext&) = delete;
  TParserContext& operator=(const TParserContext&) = delete;

  // --- the current token and the two before it ---
  // Written as each token is delivered (the token hooks) and by the parsers;
  // read by everyone through these names.
  const TToken& TokenKind = FTokenKind;
  const uint8_t& KeywordId = FKeywordId;  // of the current token (0 for a plain identifier)
  const std::string& Text = FText;  // current token (string literals without quotes)
  const int32_t& NameId = FNameId;  // interned id of the current word; -1 otherwise
  const int32_t& CurrentLine = FCurrentLine;
  const TToken& PrevKind = FPrevKind;  // kind of the previous token (the model reads it as PrevTokenKind())
  const uint8_t& PrevKeywordId = FPrevKeywordId;
  const std::string& PrevText = FPrevText;
  const TToken& PrevPrevKind = FPrevPrevKind;  // kind of the token before the previous one
  const uint8_t& PrevPrevKeywordId = FPrevPrevKeywordId;
  // The context's names for fields of the base.
  TPascalParameter*& CurrentParameter = CurrentParam;
  uint8_t& Scope = CurrentScope;             // 26 interfaced, 27 module-global, 28 local
  TAbsElement*& TargetElement = AssignTargetElement;
  TLoc& LastIdentLoc = LastSymbolLoc;

 private:
  // The parsers' grammar routines read and write the state directly; others
  // go through the queries and hooks below.
  friend class TAbstractParser;
  friend class TBaseCodeParser;
  friend class TCodeParser;
  friend class TDfmParser;
  friend class TParserLookupContext;
  friend class TRecorderContextHost;
  TToken FTokenKind = toNone;
  uint8_t FKeywordId = 0;
  std::string FText;
  int32_t FNameId = -1;
  int32_t FCurrentLine = 0;
  TToken FPrevKind = toNone;
  uint8_t FPrevKeywordId = 0;
  std::string FPrevText;
  TToken FPrevPrevKind = toNone;
  uint8_t FPrevPrevKeywordId = 0;
  TGrowableStack<TAbsSubprog*> CalleeStack;  // routines whose argument lists are open (nil allowed)
  TGrowableStack<int32_t> ArgIndexStack;     // per open call, the argument being parsed (-1 before the first)
  TGrowableStack<int32_t> ArgListParenDepths;  // per open argument list, the parenthesis depth outside it
  TAbsElement* DeclaringType = nullptr;      // class or record whose body is being read
  TLoc LastJumpLoc = NoLoc;                  // last Exit, Halt, Break or Continue
  int32_t QualifierState = 0;                // -1 after a lookup, -2 after the qualifier System
  TAbsElement* DeclaringProperty = nullptr;
  uint8_t ModulePart = 0;                    // 1 body, 2 interface, 3 implementation, 4 init, 5 final
  std::string IdentText;                     // identifier being resolved
  std::unique_ptr<TExprRecorder> Recorder;   // bound to this context
  std::vector<TAbsElement*>* InterfaceElements = nullptr;  // the module's interface-level elements
  TAbsElement* LastElement = nullptr;
  uint8_t IsSelf = 0;
  uint8_t CodeRegion = crNone;
  TMinorCodeTypeStack StatementKinds;
  TMinorDeclTypeStack DeclarationKinds;
  TModIndex ModIdx = 0;
  int32_t AnonymousTypeCount = 0;
  int32_t WithDepth = 0;
  // Open calls when the with header being read began: names inside the
  // argument lists of its calls are no with objects.
  int32_t WithHeaderCallees = 0;
  int32_t WordPending = 0;
  // Open calls when the assignment's target was named: a constructor called
  // inside one opened after it makes an argument, not the value assigned.
  int32_t TargetCallees = 0;
  int32_t BracketDepth = 0;
  int32_t ParenDepth = 0;
  TAbstractParser* Parser;
  std::vector<TAbsElement*> DeclaredConstants;  // names declared together in one declaration
  // PrevElement: in the base.
  uint8_t AdvanceAfterHandler = 0;
  uint8_t Recording = 0;
  uint8_t UsesScanPass = 0;
  TStatementBuf* StatementBuf;    // not owned
  // StatSeqNo: in the base.
  TSteerTypeStack SteeringTypes;
  std::vector<TStructure*> Structures;  // open control structures, innermost last (not owned)
  TSubprogStack SubprogStack;
  TSymbolFinder* Finder = nullptr;
  TTypecastStack Typecasts;
  // The reference (element and index in its list) through which the last
  // call of a procedural variable or field was read: a cast closing right
  // after it casts the call's result, not the variable.
  const TAbsElement* CalledVariable = nullptr;
  int32_t CalledRefIndex = -1;
  void NoteCallThroughVariable(const TAbsElement* Element);
  uint8_t AssignmentMarker = 0;
  // Where the current token stands to the ":=" of its statement (0 none or
  // at it, 1 before, 2 after), noted when the token is delivered: a later
  // look-ahead may refill the statement buffer with the next statement.
  uint8_t AssignmentSide = 0;
  void NoteAssignmentSide();

  // --- token hooks ---
  // Run by the token delivery on every token: besides the token state they
  // keep the kind stacks and the expression recorder in step with keywords
  // and punctuation.
  void SetCurrentLine(int32_t Line) { FCurrentLine = Line; }
  // IncomingKeywordId: the keyword id the token will get (the parser knows
  // it); -1 looks the text up in the reserved words.
  void SetTokenKind(TToken Kind, int IncomingKeywordId = -1);
  void SetKeywordId(uint8_t Id);
  // Kept without a caller yet: sets the token kind with no side effect, for the type parser.
  void OverrideTokenKind(TToken Kind) { FTokenKind = Kind; }

 public:
  // --- set-up by the parser that owns the context ---
  void Attach(TSymbolFinder* AFinder, std::vector<TAbsElement*>* AInterfaceElements) {
    Finder = AFinder;
    InterfaceElements = AInterfaceElements;
  }
  // Opens a routine's entry on the stack of the routines being read.
  void OpenSubprog(TAbsSubprog* Routine) { SubprogStack.Push(std::make_unique<TCurrentSubProg>(Routine)); }
  void SetCodeRegion(uint8_t Region) { CodeRegion = Region; }
  // The keyword handler leaves the current token to be looked at again.
  void HoldToken() { AdvanceAfterHandler = 0; }

  // --- statement and pass control ---
  void Reset();
  void BeginStatement(uint8_t Region);
  // At ":=": an element of the target, or the target a member chain
  // reaches, is stored into; the recorder links the right side to the
  // reference that writes it.
  void NoteStore();
  void SetAssignmentMarker(uint8_t Value) { AssignmentMarker = Value; }
  void SetScope(uint8_t AScope) { CurrentScope = AScope; }
  void DeclareSymbol(TAbsBaseElement* Element);
  void CloseScope();

  // --- kind stacks ---
  void PushStatementKind(uint8_t Kind) { StatementKinds.Push(Kind); }
  void PopStatementKind(uint8_t Kind) { StatementKinds.Pop(Kind); }
  void ClearStatementKinds() { StatementKinds.Clear(); }
  // The kind ends wherever it stands in the stack (an expression done).
  void RemoveStatementKind(uint8_t Kind) { StatementKinds.Remove(Kind); }
  bool InStatementKind(uint8_t Kind) const override { return StatementKinds.Contains(Kind); }
  void PushDeclarationKind(uint8_t Kind);
  void PopDeclKindThrough(uint8_t Kind) { DeclarationKinds.PopThrough(Kind); }
  int32_t RemoveDeclarationKind(uint8_t Kind) { return DeclarationKinds.Remove(Kind); }
  bool InDeclarationKind(uint8_t Kind) const override { return DeclarationKinds.Contains(Kind); }

  // --- steering types ---
  void PushSteeringType(TAbsBaseElement* Type, uint8_t Kind);
  // What a call of F steers the name after it to: F's result type; for a
  // constructor already steered to the class it was called through, that class.
  void PushCallResultSteering(const TPascalFunction& F);
  // The value before the dot that the name being read is reached through;
  // nil where no dot precedes it.
  const TAbsBaseElement* QualifierType() const;
  // What Type, the type of Element, a member of a generic, stands for where
  // Element is reached through Through (an instance, or a class whose
  // heritage names one): the argument for a type parameter, the instance's
  // copy of a nested type. Type itself where nothing names the arguments.
  TAbsBaseElement* TypeSeenThrough(const TAbsElement* Element, TAbsBaseElement* Type,
                                   const TAbsBaseElement* Through);
  // What Type, the type of Source, stands for where Source is reached:
  // through Prefix, the value before the dot, else through the steering
  // type that names its generic's arguments, else through the class of the
  // method being read.
  TAbsBaseElement* TypeSeenWhereReached(const TAbsElement* Source, TAbsBaseElement* Type,
                                        const TAbsBaseElement* Prefix);
  TAbsBaseElement* SteeringType() const { return SteeringTypes.TopType(); }
  uint8_t SteeringKind() const { return SteeringTypes.Peek().Kind; }
  uint8_t SteeringKindOrZero() const { return SteeringTypes.TopKind(); }
  bool HasSteeringType() const override { return SteeringTypes.IsNotEmpty(); }
  void PopSteeringType();
  void PopWithSteeringTypes();
  void ReplaceSteeringType(TAbsBaseElement* Type);
  void ClearSteeringTypes(bool KeepWithScopes) { SteeringTypes.Clear(KeepWithScopes); }
  int32_t SteeringTypeCount() const { return SteeringTypes.Count(); }
  // What a value read since the stack held Depth types left steering ends
  // with the value.
  void PopSteeringTypesAbove(int32_t Depth) {
    while (SteeringTypes.Count() > Depth) SteeringTypes.Pop();
  }
  // An index begins after a value reached without a name of its own (a
  // call's result, F()[0], or a cast, TArr(P)[0]): that value is what the
  // index selects from, as an indexed name is.
  void BeginIndexSteering();
  // An index ends: what its own operands left steering above Depth (the
  // result of a call in it, A[IndexOf(Key)]) is dropped, and the bracket
  // item then stands for the element the index selects (an array's element,
  // or what a default array property gives), whatever the index is made of.
  void EndIndexSteering(int32_t Depth);
  // The default array property of the element an index just gave, when an
  // index follows right after the "]" (Bags[0][1], F(X)[0][1]): the element
  // steers, and is of a class, interface, record or old-style object type
  // that has one. Nil for any other element (a string, an array, a type not
  // known here).
  TPascalProperty* DefaultPropertyOfIndexedElement() const;
  // The same for what a pointer points at, when an index follows right
  // after its "^" (P^[0], PRec(X)^[0], Owner.Data^[0]).
  TPascalProperty* DefaultPropertyOfPointee() const;
  // The token after the "]" that closes the index opening at the current
  // token, or at the next one while the name is the current token (a member
  // read after a dot). toNone when there is no such index, or the statement
  // ends first.
  TToken TokenAfterIndex() const;

  // --- calls and arguments ---
  void PushCallee(TAbsSubprog* Subprog) { CalleeStack.Push(Subprog); }
  TAbsSubprog* PopCallee() { return CalleeStack.Pop(); }
  // An argument list opens at the current "(" and closes at its ")".
  void OpenArgumentList() { ArgListParenDepths.Push(ParenDepth - 1); }
  void CloseArgumentList() {
    if (ArgListParenDepths.IsNotEmpty()) ArgListParenDepths.Pop();
  }
  void PushArgIndex(int32_t Index) { ArgIndexStack.Push(Index); }
  int32_t PopArgIndex() { return ArgIndexStack.Pop(); }
  void SetArgIndex(int32_t Index);
  int32_t CurrentArgIndex() const;
  int OpenSubprogCount() const override { return CalleeStack.Count(); }
  bool ClosesArgumentList() const override {
    return FTokenKind == toRightPar && ArgListParenDepths.IsNotEmpty() && ArgListParenDepths.Peek() == ParenDepth;
  }
  // At a ")" inside the innermost open argument list, how many ")" come
  // after it up to and with the list's own; 0 at any other token.
  int32_t ClosersToArgumentListEnd() const {
    if (FTokenKind != toRightPar || !ArgListParenDepths.IsNotEmpty()) return 0;
    return std::max(ParenDepth - ArgListParenDepths.Peek(), 0);
  }

  // --- typecasts ---
  void PushTypecast(TAbsBaseElement* Type) {
    TTypecast Cast{Type, 0, 0};
    Cast.Brackets = BracketDepth;
    Typecasts.Push(Cast);
  }
  void MarkTypecastOperand();
  void ClearTypecasts() { Typecasts.Clear(); }
  bool InTypecast() const { return Typecasts.IsNotEmpty(); }
  TAbsElement* InnermostTypecastType() const override;

  // --- structures and routines ---
  // Nil pops the last structure.
  void PushStructure(TStructure* Structure);
  TStructure* CurrentStructure() const { return Structures.empty() ? nullptr : Structures.back(); }
  bool InRoutineBody() const { return CodeRegion == crRoutineBody; }
  // The name at hand is the one an inherited call names: it is looked up at
  // its own token or once the token after it is read.
  bool NamesInheritedCallee() const;
  // The list the module's interface-level elements go to (nil when none).
  std::vector<TAbsElement*>* InterfaceElementList() const { return InterfaceElements; }
  // Open "[" of the statement, and the last Exit, Halt, Break or Continue.
  int32_t OpenBrackets() const override { return BracketDepth; }
  TLoc LastJump() const { return LastJumpLoc; }
  TAbsSubprog* CurrentSubprog() const override;
  TCurrentSubProg* OutermostSubprogEntry() const;
  TCurrentSubProg* InnermostSubprogEntry() const;
  void IncDecisionPoints();
  void DecDecisionPoints();
  int SubprogStackCount() const override { return SubprogStack.Count(); }
  TAbsSubprog* InnermostSubprog() const override { return CurrentSubprog(); }

  // --- elements ---
  void SetIdentText(std::string_view AText) { IdentText.assign(AText); }
  void SetLastElement(TAbsElement* Element) {
    if (Element != LastElement) {
      PrevElement = LastElement;
      LastElement = Element;
    }
  }
  // needed by symbols: defined with the identifier resolution hooks.
  void SetTargetElement(TAbsElement* Element);
  void ReplaceRecordedElement(TAbsElement* Old, TAbsElement* New);
  // The recorded "<" of a list of generic arguments just read (-1 when none
  // is recorded), and the joining of the generic's name and its arguments
  // into one token of the instance Type once the list is read.
  int32_t RecordedGenericOpen() const;
  void JoinRecordedGenericType(int32_t Open, TAbsElement* Type);

  // --- expression recording ---
  void StartExpression(uint8_t Kind);
  void EndExpression();
  void SuspendRecording();
  void ResumeRecording();
  TBaseExpression* RecordedExpression() const;

  // --- look-ahead and layout ---
  // The designator being read stands alone in parentheses that a "^", an
  // index or a member follows ((P)^[I], ((Arr))[I], (R^.Cells)^[J]): this
  // many ")" ahead close them, and the designator goes on past them as if
  // they were not there. The next token is the one after them.
  int32_t BareGroupCloses = 0;
  TToken PeekTokenKind() const;  // the parser's kind of the next token (the model's PeekKind maps it)
  uint8_t PeekKeywordId() const;
  TToken LookAheadToken(int N, std::string_view& AText) const;
  TToken LookAheadKind(int N) const;
  // Kept without a caller yet: the look-ahead for a parenthesis, beside NextIsExternal.
  bool NextIsLeftParen() const { return PeekTokenKind() == toLeftPar; }
  // A constructor named now makes the object assigned to the target, not an
  // argument of a call in the assigned expression (E := T.Insert(TNode.Create)).
  bool CreatesTarget() const { return OpenSubprogCount() <= TargetCallees; }
  bool NextIsExternal() const;
  bool IsGenericArgListAhead(int32_t& Arity) const;
  int32_t CountGenericParams() const;
  bool FindGenericCloseBeforeDot(int32_t& Index) const;
  int32_t CountCallArguments() const;
  bool FollowsCloseParen() const override;
  void SkipTo(int32_t Index);
  TLoc GetCurrentLoc() const;
  std::string NextAnonymousTypeNumber();
  bool InAttribute() const;
  bool StartsLine() const;
  bool EndsLine() const;
  bool IsAloneOnLine() const;
  uint8_t LayoutKind() const;

  // --- structure and statement predicates ---
  bool InLoop() const override;
  bool InConditionalCode() const override;
  bool InIfThenBranch() const override;
  bool InIfElseBranch() const override;
  bool InAssignmentLeftSide() const override;
  bool InAssignmentRightSide() const override;
  bool InPropertyReadSpec() const { return InDeclarationKind(dkProperty8); }
  bool InPropertyWriteSpec() const { return InDeclarationKind(dkProperty10); }
  bool IsWordPending() const { return WordPending != 0; }

  // --- the model's view (TParserContextBase) ---
  TCtxToken CurrentTokenKind() const override;
  TCtxToken PrevTokenKind() const override;
  TCtxToken PrevPrevTokenKind() const override;
  TCtxToken PeekKind() const override;
  TCtxToken LookAheadToken(int N, std::string& AText) const override;
  int CurrentKeywordId() const override { return KeywordId; }
  bool NextIsBooleanLiteral() const override;

  // An if at the current token stands where an operand is expected: an if
  // expression (X := if C then A else B), not an if statement.
  bool IsIfExpressionStart() const;

 private:
  // The ")" of the bare group (BareGroupCloses) that come next.
  int32_t BareGroupClosersAhead() const;
  // The default array property of the steering type (a class, interface,
  // record or old-style object type that has one), nil for any other.
  TPascalProperty* DefaultPropertyOfSteeringType() const;
  // The if expressions open at the current token, innermost last: true once
  // the then part began. An if expression records no condition of its own
  // and does not end the expression it stands in at its then and else.
  std::vector<bool> FIfExpressions;
  // The last else ended the then part of an if expression.
  bool FElseOfIfExpression = false;

 public:
  // ==== [symbols-hooks] identifier resolution hooks ====
  // The context's reaction to each identifier the designator parser
  // resolves (Element may be nil; Type is the type the caller already
  // knows, nil when none), with the token after the identifier current.
  void IdentifierResolved(TAbsElement* Element, TAbsBaseElement* Type);
  // The steps of IdentifierResolved: what the token after the name does to
  // the steering types, the typecasts and the statement's kinds; and its
  // steering when no type is handed in.
  void SteerByTokenAfter(TAbsElement* Element, TAbsBaseElement* Type);
  // At the "]" of an index: the bracket item becomes the element.
  void SteerToIndexedElement();
  void SteerFromIdentifier(TAbsElement* Element);
  // What a constructor, a class or a routine assigned to the target sets.
  void NoteAssignedElement(TAbsElement* Element);
  // A class-reference variable assigned Value, what the whole right side
  // names: the class it is last set as, or none.
  void NoteClassReferenceSet(TAbsElement* Target, TAbsElement* Value);
  // A procedural variable assigned Value, what the whole right side names:
  // a value that is no routine (another variable, a field, nil) leaves it
  // holding no routine the run knows.
  void NoteProceduralSet(TAbsElement* Target, const TAbsElement* Value);
  // Creations and releases by name (Create, Free, Release) of an
  // unresolved name.
  void NoteCreateOrFree(const TWithStack& WithStack);
  // The closing parenthesis of a FreeAndNil call the run cannot resolve,
  // read by the statement or the expression parser, whichever meets it: an
  // object variable passed as the whole argument is freed.
  void CloseFreeAndNilArgument();
  // The scope a with header's element opens; false outside a with header.
  bool WithScopeOf(TAbsElement* Element, uint8_t& IsTypeScope, TAbsBaseElement*& ScopeType);
  bool InWithObjectExpression() const override {
    return InStatementKind(skWithExpression) && OpenSubprogCount() <= WithHeaderCallees;
  }
  // A typecast's closing parenthesis: the flags of the cast element's last
  // reference and the cast type as steering type.
  // Steer: whether the cast's type steers what follows at once; a cast
  // ended as a call's arguments begin steers only once they are read.
  void EndTypecast(bool Steer = true);
  // The cast just closing took an element of an array on the left of ":="
  // (Word(Cells[I]) := W, TPair(Cells[I]).Lo := B): that element is written.
  void MarkElementStoredThroughCast(const TTypecast& Top);
  // The steering type a cast of Type leaves for what follows it.
  void PushTypecastSteering(TAbsBaseElement* Type);
  // A type parameter of the generic whose method is being read, or of the
  // generic method itself (T(Obj), Obj as T), stands for its constraint
  // there; any other type as it is.
  TAbsBaseElement* CastTypeInGeneric(TAbsBaseElement* Type);
  // A type parameter of the generic method being read (Touch<T: TGauge>)
  // stands for its constraint there; any other type as it is.
  TAbsBaseElement* MethodConstraintOrSelf(TAbsBaseElement* Type);
  // The argument count that overload lookups filter by; -1 for none.
  int32_t ExpectedArgCount() const;
  // The argument being read goes to a parameter of a procedural type (or
  // an array of one) of a routine that is not overloaded.
  bool ArgumentTakesRoutineValues() const;
  // ==== end [symbols-hooks] ====


  // ==== [exprmodel] ====
  // ==== end [exprmodel] ====
};

// The model's token kind of a parser token kind.
TCtxToken CtxTokenOf(TToken Kind);

}  // namespace kiv
