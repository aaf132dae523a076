// Statements of routine bodies, module blocks and anonymous methods.
//
// The statement rules build no syntax tree. While they walk the tokens they
// resolve every name through the designator and expression rules, build the
// control-structure model (one structure per if, case, for, while, repeat
// and try statement, nested through the context's structure stack), fill the
// location lists the style checks read, count the paths through each routine
// and its decision points, and keep the statement kinds on the context's
// stack so that every reference gets its flags.
//
// Every rule leaves the context's current structure as it found it, and
// every token loop either advances or ends.
#include <cassert>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "flow/ControlStructures.h"
#include "foundation/TextRoutines.h"
#include "platform/Utf.h"
#include "model/AnalysisGlobals.h"
#include "model/RoutineSlots.h"
#include "model/TypeKinds.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "predefined/IntrinsicRoutines.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"

namespace kiv {

namespace {

// The .NET targets, which have no asm statement.
bool IsDotNetTarget(TCompilerTarget Target) { return Target == 8 || Target == 10 || Target == 12 || Target == 14; }

// The block's statements are those numbered after Before up to Last.
void NoteStatements(TBlock& Block, uint8_t Before, uint8_t Last) {
  Block.StatementsKnown = true;
  Block.BeforeStatement = Before;
  Block.LastStatement = Last;
}

// The token begins a statement (not the word that ends a list).
bool BeginsStatement(const TParserContext& C) {
  if (C.TokenKind != toSymbol) return false;
  for (const uint8_t Word : {kwEnd, kwElse, kwUntil, kwExcept, kwFinally})
    if (C.KeywordId == Word) return false;
  return true;
}

// Word is Prefix followed by a number from Low to High, then by one of
// Suffixes (an empty one: by nothing).
bool IsNumberedName(std::string_view Word, std::string_view Prefix, int Low, int High,
                    std::initializer_list<std::string_view> Suffixes) {
  if (!Word.starts_with(Prefix)) return false;
  const size_t First = Prefix.size();
  size_t I = First;
  int N = 0;
  while (I < Word.size() && I - First < 2 && Word[I] >= '0' && Word[I] <= '9') N = N * 10 + (Word[I++] - '0');
  if (I == First || N < Low || N > High) return false;
  const std::string_view Rest = Word.substr(I);
  for (std::string_view S : Suffixes)
    if (Rest == S) return true;
  return false;
}

// The built-in assembler's reserved words that are no Pascal keywords: the
// register names and the operand operators. They win over a Pascal name of
// the same spelling ("mov cl, 1" loads the register even where a variable Cl
// is in scope; the variable is written &Cl).
bool IsAsmReservedWord(std::string_view Word) {
  static constexpr std::string_view kWords[] = {
      "AH",  "AL",  "AX",  "BH",  "BL",  "BP",  "BPL", "BX",    "BYTE",   "CH",  "CL",    "CS",  "CX",
      "DH",  "DI",  "DIL", "DL",  "DS",  "DWORD", "DX", "EAX",  "EBP",    "EBX", "ECX",   "EDI", "EDX",
      "EIP", "ES",  "ESI", "ESP", "FS",  "GS",  "HIGH", "LOW",  "OFFSET", "PTR", "QWORD", "RAX", "RBP",
      "RBX", "RCX", "RDI", "RDX", "RIP", "RSI", "RSP", "SI",    "SIL",    "SMALL", "SP",  "SPL", "SS",
      "ST",  "TBYTE", "WORD"};
  const std::string U = UpperCase(Word);
  for (std::string_view W : kWords)
    if (U == W) return true;
  return IsNumberedName(U, "R", 8, 15, {"", "D", "W", "B"}) || IsNumberedName(U, "MM", 0, 7, {""}) ||
         IsNumberedName(U, "XMM", 0, 15, {""}) || IsNumberedName(U, "YMM", 0, 15, {""});
}

// Instruction prefixes: the word after one is still the mnemonic.
bool IsAsmPrefix(std::string_view Word) {
  for (std::string_view P : {"LOCK", "REP", "REPE", "REPNE", "REPZ", "REPNZ"})
    if (SameText(Word, P)) return true;
  return false;
}

// Whether the current token can be the first of a statement: not a ";" and
// not a word that ends a statement list.
bool StartsStatement(const TParserContext& C) {
  if (C.TokenKind == toSemicolon) return false;
  if (C.TokenKind != toSymbol) return true;
  switch (C.KeywordId) {
    case kwEnd:
    case kwElse:
    case kwExcept:
    case kwFinally:
    case kwUntil:
    case kwInitialization:
    case kwFinalization:
      return false;
    default:
      return true;
  }
}

}  // namespace

// --- the structure record --------------------------------------------------------

TCodeStructures& TCodeParser::Structures() {
  if (CodeStructures != nullptr) return *CodeStructures;
  // A run that keeps no record still needs the structures: the context's
  // questions (in a loop, in an if branch) are asked of them.
  if (!FOwnStructures) FOwnStructures = std::make_shared<TCodeStructures>(&Globals());
  return *FOwnStructures;
}

void TCodeParser::RecordPart(TPartKind Kind, const TLoc& OpenerLoc) {
  const TParserContext& C = *Context;
  if (C.Recording) Structures().StatementParts.push_back({CurrentLoc(), OpenerLoc, Kind, C.TokenKind, C.KeywordId});
}

bool TCodeParser::OverloadCallPending() const { return OverloadCalls != nullptr && OverloadCalls->IsNotEmpty(); }

// --- nesting guard -------------------------------------------------------------------

TCodeParser::TNestingGuard::TNestingGuard(TCodeParser& P) : FParser(P) {
  // Deeply nested input would otherwise exhaust the stack; it ends the module
  // with an engine error instead.
  if (FParser.FNesting >= kMaxNesting) throw EFixedStackOverflow(kMaxNesting);
  ++FParser.FNesting;
}

// --- path counter --------------------------------------------------------------------

void TCodeParser::PushPathCount() {
  // Entries are pushed only for nested statements, never per branch: a
  // routine nested deeper than the counter holds ends as an engine error.
  if (PathTop >= kPathCountSlots - 1) throw EFixedStackOverflow(kPathCountSlots - 1);
  ++PathTop;
  PathCounts[PathTop] = 1;
}

void TCodeParser::PopPathCount(bool Alternative) {
  if (PathTop == 0) return;
  --PathTop;
  uint64_t& P = PathCounts[PathTop];
  uint64_t& C = PathCounts[PathTop + 1];
  // Counts stop changing once they reach 65535: beyond that only "many" matters.
  if (P < 0xFFFF && C < 0xFFFF) P = Alternative ? P + C : P + P * C;
  C = 0;
}

void TCodeParser::DecrementPathCount() {
  if (PathCounts[PathTop] != 0) --PathCounts[PathTop];
}

// --- block scopes --------------------------------------------------------------------

// Inline variables and constants, for-loop variables and exception variables
// are visible up to the end of the block that declares them. A mark is the
// number of declarations the innermost routine has made so far.
int32_t TCodeParser::ScopeMark() const {
  const auto& Stack = Context->SubprogStack;
  return Stack.IsNotEmpty() ? Stack.Peek()->DeclCount : -1;
}

void TCodeParser::LeaveBlockScope(int32_t Mark) {
  if (Mark < 0) return;
  auto& Stack = Context->SubprogStack;
  if (!Stack.IsNotEmpty()) return;
  TCurrentSubProg& Entry = *Stack.Peek();
  const int32_t N = Entry.DeclCount - Mark;
  if (N <= 0) return;
  Finder->LeaveSubprogScope(N);
  Entry.DeclCount = Mark;
}

TLoc TCodeParser::StatementStop() const {
  return Context->TokenKind == toSemicolon ? CurrentLoc() : TLoc{ModIdx, PrevTokenLine};
}

void TCodeParser::ParseStatementList(TLoc& EndLoc, bool StopAtElse, TLoc* LastStop, int16_t* LastStatement) {
  const int32_t Mark = ScopeMark();
  // The list's first token: the current one, or the next when the statement
  // reader moves on first.
  const uint64_t First = TokenCount + (Context->AdvanceAfterHandler ? 1 : 0);
  TLoc Loc = NoLoc;
  if (LastStop != nullptr) *LastStop = NoLoc;
  while (true) {
    // The statement begun takes the next number; one that reads no more than
    // its first token is empty (";" or the word that ends the list).
    const uint64_t Begun = TokenCount;
    const uint8_t Number = static_cast<uint8_t>(Context->StatSeqNo + 1);
    const bool More = ParseStatements(Loc);
    if (LastStop != nullptr && TokenCount > First) *LastStop = StatementStop();
    if (LastStatement != nullptr && TokenCount > Begun + 1) *LastStatement = Number;
    if (!More || (StopAtElse && Context->TokenKind == toSymbol && Context->KeywordId == kwElse)) break;
  }
  EndLoc = Loc;
  LeaveBlockScope(Mark);
}

// --- statement state and ends ------------------------------------------------------

// What one statement has seen so far.
struct TCodeParser::TStatementState {
  bool RaiseSeen = false;       // a raise statement
  bool HasDesignator = false;   // a designator was read
  bool IsExit = false;          // the designator being read is named Exit
  TAbsBaseElement* PendingStartType = nullptr;  // steers the name after a "."
  TAbsElement* LastDesignated = nullptr;
  int32_t HandlerMark = -1;     // scope mark before an exception variable
};

void TCodeParser::EnsureProgress(const TTokenMark& Step, bool WillAdvance) {
  if (WillAdvance || !(TokenMark() == Step)) return;
  // A step that neither moved on nor ended its rule would spin.
  assert(!"statement token loop made no progress");
  NextToken();
}

// The current token is the first of the last statement begun. A statement
// of a list is entered at the token before it (try, finally, ";"), so a
// statement that holds statements (if, for, repeat, while, with) notes its
// own word when it is read: the statements inside it are its parts, not
// further statements of its line.
void TCodeParser::NoteStatementStart() {
  LastStatementLine = Context->CurrentLine;
  LastStatementTokenKind = Context->TokenKind;
  LastStatementKeyword = Context->KeywordId;
}

// A raise statement and an inherited call end with their statement, whatever
// was opened after them.
void TCodeParser::EndStatementKinds() {
  Context->StatementKinds.Remove(skRaise);
  Context->StatementKinds.Remove(skInheritedCall);
}

void TCodeParser::CloseLastRaise() {
  auto& Raises = Structures().Raises;
  if (!Raises.empty()) Raises.back().StopLoc = CurrentLoc();
}

// --- one statement -------------------------------------------------------------------

// Where a statement list is entered: an entry on the line where the last
// statement began is collected, and a statement start is noted.
void TCodeParser::NoteStatementEntry() {
  TParserContext& C = *Context;
  // An entry on the line where the last statement began. The ";" after the
  // end of a block begun on an earlier line (finally Free; end;) ends no
  // statement that began on this one, and an else that ends an empty branch
  // (if A then else ...) begins none.
  const bool AfterEarlierBlock = C.TokenKind == toSemicolon && C.PrevKind == toSymbol &&
                                 C.PrevKeywordId == kwEnd && ClosedBlockLine != C.CurrentLine;
  const bool EmptyBeforeElse = C.TokenKind == toSymbol && C.KeywordId == kwElse;
  if (C.Recording && C.CurrentLine == LastStatementLine && !AfterEarlierBlock && !EmptyBeforeElse)
    Globals().Collected.SameLineEntries.push_back(
        {CurrentLoc(), C.TokenKind, C.KeywordId, C.PrevKind, LastStatementTokenKind, LastStatementKeyword});
  if ((C.TokenKind == toSymbol || C.TokenKind == toSemicolon) && C.KeywordId != kwBegin && !AfterEarlierBlock &&
      !EmptyBeforeElse)
    NoteStatementStart();
}

// Statement = [Label ":"] ( Designator [":=" Expression] | CompoundStatement
//           | IfStatement | CaseStatement | ForStatement | WhileStatement
//           | RepeatStatement | WithStatement | TryStatement | RaiseStatement
//           | GotoStatement | AsmBlock | InlineDeclaration | )
bool TCodeParser::ParseStatements(TLoc& EndLoc) {
  TNestingGuard Guard(*this);
  TParserContext& C = *Context;
  Globals().Scratch().StatementElements.clear();
  // The generic calls read are this statement's; those of a statement around
  // it (a call given an anonymous method, Run<TItem>(procedure ...).Name) come
  // back when it ends.
  struct TCallsAround {
    std::vector<TAnalysisGlobals::TNamedGeneric>& Calls;
    std::vector<TAnalysisGlobals::TNamedGeneric> Around;
    ~TCallsAround() { Calls = std::move(Around); }
  } CallsAround{CalledTypeArgs, std::exchange(CalledTypeArgs, {})};
  bool Result = true;
  EndLoc = NoLoc;

  NoteStatementEntry();
  // A statement after bodies that end on its line shares that line with them.
  if (BeginsStatement(C))
    for (TBlock* Body : BodiesEnded)
      if (Body->StopLoc.ModIdx == CurrentLoc().ModIdx && Body->StopLoc.Position == CurrentLoc().Position)
        Body->StatementFollows = true;
  BodiesEnded.clear();

  C.BeginStatement(3);
  TStatementState State;
  // The line of this statement's first token, for what is read inside it;
  // the statement around it has its own again when this one ends.
  struct TFirstLineScope {
    int32_t& Line;
    int32_t Around;
    ~TFirstLineScope() { Line = Around; }
  } FirstLine{StatementFirstLine, std::exchange(StatementFirstLine, -1)};

  if (StatementBuf->IsExhausted()) StatementBuf->Fill();
  C.SetAssignmentMarker(StatementBuf->AssignmentMarker());

  if (TryStack.GetCount() == 0)
    if (TAbsSubprog* Routine = C.CurrentSubprog()) Routine->SetFlag(efFlag72, true);

  bool Done = false;
  while (!Done) {
    if (C.AdvanceAfterHandler) NextToken();
    // Every statement list ends at a word (end, until, except, finally,
    // finalization): a text that ends inside one has left a block open, and
    // the "end." of the module was read as the end of an inner block.
    if (C.TokenKind == toEndOfFile) SyntaxError(seStatementToken);
    C.AdvanceAfterHandler = true;
    if (StatementFirstLine < 0) {
      StatementFirstLine = C.CurrentLine;
      if (StartsStatement(C)) {
        if (CountedLine != C.CurrentLine) StatementsOnCountedLine = 0;
        CountedLine = C.CurrentLine;
        ++StatementsOnCountedLine;
      }
    }
    if (BodyStatementStart == NoLoc && StartsStatement(C)) BodyStatementStart = CurrentLoc();
    bool Designator = false;
    const TTokenMark Step = TokenMark();
    // The "(" of a bare group is for the designator its name begins, and for
    // nothing after it.
    const bool GroupOpened = BareGroupOpen > 0;

    switch (C.TokenKind) {
      case toSymbol: {
        const TStatementStep Outcome = ParseStatementWord(State, EndLoc);
        Designator = Outcome == TStatementStep::Designator;
        Done = Outcome == TStatementStep::Ends || Outcome == TStatementStep::EndsList;
        if (Outcome == TStatementStep::EndsList) Result = false;
        break;
      }

      case toInteger:
        if (C.PeekTokenKind() == toColon) {
          // A numbered label: a goto reaches what follows it, as after a
          // named one.
          if (PendingExitLoc != NoLoc) {
            if (C.Recording) Structures().JumpFollowers.push_back({PendingExitLoc, false, true, CurrentLoc()});
            PendingExitLoc = NoLoc;
          }
          // The label is placed here, as a named one is at its ":".
          ParseDesignator(GotoLabelFilter);
          Done = true;
        } else
          ParseExpression(0);
        break;
      default:
        if (!IsOperatorSymbolToken(C.TokenKind)) SyntaxError(seStatementToken);
        [[fallthrough]];
      case toFloat:
      case toCaret:
        ParseExpression(0);
        break;
      case toLeftBrack: {
        // An index of what a call returns (F(X)[0].M := ...): the element
        // steers the name after the "]".
        C.BeginIndexSteering();
        const int32_t SteerDepth = C.SteeringTypeCount();
        ParseExpression(2);
        C.EndIndexSteering(SteerDepth);
        break;
      }
      case toAssignment:
        if (State.HasDesignator) ParseExpression(0);
        break;
      case toLeftPar:
        // A call through what the statement named, or through what the
        // call it made returns (GetHandler()(X)).
        if (TAbsSubprog* Signature = ProcTypeSignatureOf(State.LastDesignated)) {
          ParseCallTail(Signature, true);
          State.LastDesignated = nullptr;
        } else if (AsTyped(State.LastDesignated) != nullptr) {
          ParseCallTail(nullptr);
          State.LastDesignated = nullptr;
        } else if (!State.HasDesignator) {
          OpenBareDesignatorGroup();
        }
        break;
      case toColon:
        if (State.HasDesignator) Done = true;
        break;
      case toSemicolon:
        if (State.RaiseSeen && C.Recording) CloseLastRaise();
        Done = true;
        break;
      case toDot:
        State.PendingStartType = C.HasSteeringType() ? C.SteeringType() : nullptr;
        break;
      case toRightPar:
        // The argument list of a FreeAndNil the run cannot resolve closes.
        C.CloseFreeAndNilArgument();
        break;
      case toAnsiString:
      case toUnicodeString:
      case toEquals:
      case toRightBrack:
      case toComma:
      case toAt:
        break;
    }

    if (Designator && !Done) ParseDesignatorStatement(State);
    if (GroupOpened) BareGroupOpen = 0;
    if (!Done) EnsureProgress(Step, C.AdvanceAfterHandler != 0);
  }

  EndStatementKinds();
  if (State.HandlerMark >= 0) LeaveBlockScope(State.HandlerMark);
  return Result;
}

// A word of a statement: a name that begins a designator, or a keyword.
TCodeParser::TStatementStep TCodeParser::ParseStatementWord(TStatementState& State, TLoc& EndLoc) {
  TParserContext& C = *Context;
  if (C.PrevKind == toDot) return TStatementStep::Designator;
  if (C.KeywordId == 0) {
    if (!State.RaiseSeen && PendingRaiseLoc != NoLoc && !C.InStatementKind(skExceptPart)) {
      if (C.Recording) Structures().JumpFollowers.push_back({PendingRaiseLoc, true, false, CurrentLoc()});
      PendingRaiseLoc = NoLoc;
    }
    // The address clause of a raise statement is an expression read like
    // any other (raise E at ReturnAddress).
    if (State.RaiseSeen && State.HasDesignator && SameText(C.Text, "at")) {
      ParseExpression(0);
      return TStatementStep::GoOn;
    }
    State.IsExit = SameText(C.Text, "exit");
    return TStatementStep::Designator;
  }
  return ParseStatementKeyword(State, EndLoc);
}

// "on" in a statement list: an exception handler's clause, or a name where
// an assignment, a call, a selector or a label's colon follows it (On :=
// True, On.Free, On: ...).
TCodeParser::TStatementStep TCodeParser::ParseOnWord(TStatementState& State) {
  switch (Context->PeekTokenKind()) {
    case toAssignment:
    case toDot:
    case toLeftBrack:
    case toLeftPar:
    case toCaret:
    case toSemicolon:
    case toColon:
      TakeKeywordAsName();
      return TStatementStep::Designator;
    default:
      break;
  }
  if (State.HandlerMark < 0) State.HandlerMark = ScopeMark();
  ParseOnClause();
  return TStatementStep::GoOn;
}

// A for, if, repeat, while or with statement at its keyword.
void TCodeParser::ParseStructuredStatement() {
  NoteStatementStart();
  switch (Context->KeywordId) {
    case kwFor:
      ParseForStatement();
      break;
    case kwIf:
      ParseIfStatement();
      break;
    case kwRepeat:
      ParseRepeatStatement();
      break;
    case kwWhile:
      ParseWhileStatement();
      break;
    default:
      ParseWithStatement();
  }
}

// A keyword of a statement: the statement it begins, the end of the
// statement or of its list, or a word inside an expression.
TCodeParser::TStatementStep TCodeParser::ParseStatementKeyword(TStatementState& State, TLoc& EndLoc) {
  TParserContext& C = *Context;
  switch (C.KeywordId) {
    case kwAnd:
    case kwDiv:
    case kwDo:
    case kwMod:
    case kwNil:
    case kwNot:
    case kwOr:
    case kwShl:
    case kwShr:
    case kwThen:
    case kwXor:
      break;
    case kwString:
      // A cast that begins the statement (string(P) := S) stands for its
      // operand, as a cast to a named string type does.
      if (C.PeekTokenKind() == toLeftPar) return TStatementStep::Designator;
      break;
    case kwAs:
    case kwIn:
    case kwIs:
      if (C.PeekTokenKind() == toColon) return TStatementStep::Designator;
      break;
    case kwOn:
      return ParseOnWord(State);
    case kwAsm:
      ParseAsmStatement();
      break;
    case kwBegin:
      ParseCompoundStatement(EndLoc);
      break;
    case kwCase: {
      const int32_t Head = C.CurrentLine;
      ParseCaseStatement();
      ClosedBlockLine = Head;
      break;
    }
    case kwTry: {
      const int32_t Head = C.CurrentLine;
      ParseTryStatement();
      ClosedBlockLine = Head;
      break;
    }
    case kwConst:
    case kwVar:
      if (Target() >= 76) ParseInlineDeclaration();
      break;
    case kwElse:
      if (State.RaiseSeen && C.Recording) CloseLastRaise();
      return TStatementStep::Ends;
    case kwEnd:
      EndLoc = CurrentLoc();
      if (C.PeekTokenKind() == toAssignment) break;
      if (State.RaiseSeen && C.Recording) CloseLastRaise();
      return TStatementStep::EndsList;
    case kwExcept:
    case kwFinally:
      if (TryStack.GetCount() == 0) SyntaxError(seHandlerOutsideTry);
      return TStatementStep::EndsList;
    case kwFinalization:
      C.AdvanceAfterHandler = false;
      return TStatementStep::EndsList;
    case kwUntil:
      return TStatementStep::EndsList;
    case kwFor:
    case kwIf:
    case kwRepeat:
    case kwWhile:
    case kwWith:
      ParseStructuredStatement();
      return TStatementStep::Ends;
    case kwGoto:
      ParseGoto();
      return TStatementStep::Ends;
    case kwFunction:
    case kwProcedure:
      ParseAnonymousMethodAt(seAnonymousFunctionStatementTooEarly, seAnonymousProcedureStatementTooEarly);
      break;
    case kwInherited:
      NoteInheritedStatement();
      break;
    case kwInline:
      ParseInlineStatement();
      break;
    case kwRaise:
      NoteRaiseStatement(State);
      break;
    default:
      SyntaxError(seStatementKeyword);
  }
  return TStatementStep::GoOn;
}

// AsmBlock = "asm" ... "end"
void TCodeParser::ParseAsmStatement() {
  TParserContext& C = *Context;
  const int32_t Head = C.CurrentLine;
  if (IsDotNetTarget(Target())) SyntaxError(seAsmOnDotNet);
  if (TAbsSubprog* Routine = C.CurrentSubprog()) Routine->SetDirective(drAsmCode);
  SkipAsmBlock();
  ClosedBlockLine = Head;
}

// CompoundStatement = "begin" StatementList "end"
void TCodeParser::ParseCompoundStatement(TLoc& EndLoc) {
  TParserContext& C = *Context;
  const int32_t Head = C.CurrentLine;
  const TLoc BeginLoc = CurrentLoc();
  NextToken();
  if (C.KeywordId == kwEnd) {
    EndLoc = CurrentLoc();
    if (C.Recording) Structures().StatementlessBlocks.push_back({EndLoc, TBlockKind::Statement, BeginLoc});
  } else {
    C.AdvanceAfterHandler = false;
    ParseStatementList(EndLoc);
  }
  C.AdvanceAfterHandler = true;
  ClosedBlockLine = Head;
}

// InlineDeclaration = ("var" | "const") Declaration
void TCodeParser::ParseInlineDeclaration() {
  TParserContext& C = *Context;
  const bool IsConst = C.KeywordId == kwConst;
  const uint8_t Kind = IsConst ? skInlineConst : static_cast<uint8_t>(skInlineVar);
  NextToken();
  C.PushStatementKind(Kind);
  if (IsConst)
    ParseConstDecl(nullptr, true);
  else
    ParseVarDecl();
  Finder->CommitLocals();
  C.PopStatementKind(Kind);
  C.BeginStatement(3);
}

// "inherited" as a statement.
void TCodeParser::NoteInheritedStatement() {
  TParserContext& C = *Context;
  // Without arguments the call passes the routine's parameters on,
  // whether the statement ends at ";" or at the end of its list.
  const TToken Next = C.PeekTokenKind();
  const uint8_t NextKeyword = C.PeekKeywordId();
  if (Next == toSemicolon || NextKeyword == kwEnd || NextKeyword == kwElse || NextKeyword == kwUntil ||
      NextKeyword == kwExcept || NextKeyword == kwFinally) {
    if (TAbsSubprog* Routine = C.CurrentSubprog()) {
      for (TPascalParameter* P : Routine->GetParams()) P->SetFlag(efMustKeep, true);
      NoteInheritedCall(*Routine);
    }
  }
}

// A bare "inherited" in a method calls the ancestor's method of its name: an
// implicit call, as a property's accessor is called.
void TCodeParser::NoteInheritedCall(TAbsSubprog& Routine) {
  TParserContext& C = *Context;
  TPascalType* Owner = AsType(Routine.Owner);
  if (C.CodeRegion != 3 || C.Recording == 0 || Owner == nullptr) return;
  TElementList Types;
  AddWithOwners(Owner, Types);
  TAbsElement* Found = nullptr;
  TAbsBaseElement* Inherited = FindClassMemberInTypes(&Routine, Types, 1, Found);
  if (Inherited == nullptr || !Inherited->IsSubprog() || Inherited == &Routine) return;
  // The references stand at the statement, which names no identifier of its
  // own to draw them back to: not at the last name read before it, which may
  // be in the routine's heading or declarations, before its code.
  const TLoc At = CurrentLoc();
  const TLoc LastSymbol = C.LastSymbolLoc;
  C.LastSymbolLoc = At;
  Inherited->AddReference(At, MakeRefFlags({TRefFlag::Read, TRefFlag::Implicit}), Context.get());
  auto* Ancestor = static_cast<TAbsSubprog*>(Inherited);
  Routine.LinkCall(Ancestor);
  // The call takes the routine's own parameters as its arguments, each by
  // the passing kind of the ancestor's parameter: a var or out parameter
  // there is a write of the one handed to it, as in Ancestor(X). A
  // function's value is its caller's result.
  if (Ancestor->ParamCount() == Routine.ParamCount()) {
    TPascalParameter* const Outer = C.CurrentParam;
    for (int I = 0; I < Routine.ParamCount(); ++I) {
      TPascalParameter* Own = Routine.ParamOrNil(I);
      TPascalParameter* Up = Ancestor->ParamOrNil(I);
      if (Own == nullptr || Up == nullptr) continue;
      const TRefFlag Passing = ParamKindToRefFlag(Up->ParamKind());
      const TRefFlag Use = Passing == TRefFlag::VarP || Passing == TRefFlag::OutP ? TRefFlag::Set : TRefFlag::Read;
      C.CurrentParam = Up;
      Own->AddReference(At, MakeRefFlags({Use, Passing, TRefFlag::Implicit}), Context.get());
    }
    C.CurrentParam = Outer;
  }
  const TPascalFunction* Fn = AsFunction(&Routine);
  if (Fn != nullptr && Fn->ResultVar != nullptr && Ancestor->IsFunctionOrOperator())
    Fn->ResultVar->AddReference(At, MakeRefFlags({TRefFlag::Set, TRefFlag::Implicit}), Context.get());
  C.LastSymbolLoc = LastSymbol;
}

// InlineStatement = "inline" ["(" ... ")"]
void TCodeParser::ParseInlineStatement() {
  TParserContext& C = *Context;
  if (Target() > 1) SyntaxError(seInlineStatement);
  if (TAbsSubprog* Routine = C.CurrentSubprog()) Routine->SetDirective(drInlineCode);
  if (C.PeekTokenKind() == toLeftPar) {
    NextToken();
    std::string Ignored;
    ReadParenText(Ignored);
  }
}

// "raise": records the raise with the word after it; the statement loop
// reads what it raises.
void TCodeParser::NoteRaiseStatement(TStatementState& State) {
  TParserContext& C = *Context;
  std::string Text = "re-raise";
  TToken Next = toNone;
  std::string_view NextText;
  StatementBuf->PeekToken(Next, NextText);
  if (Next != toSemicolon) Text.assign(NextText);
  if (C.Recording) {
    const TLoc Loc = CurrentLoc();
    Structures().Raises.push_back(TRaise{Text, Loc, Loc, C.InIfElseBranch(), C.StatSeqNo});
    PendingRaiseLoc = Loc;
  }
  State.RaiseSeen = true;
}

// A statement that starts with a designator: an assignment, a call or a
// label (the designator rule reads an assignment's right side).
void TCodeParser::ParseDesignatorStatement(TStatementState& State) {
  TParserContext& C = *Context;
  State.HasDesignator = true;
  TAbsElement* E = ParseDesignator(NoFilter, State.PendingStartType);
  const bool ResultTaken = DesignatorResultTaken;
  State.PendingStartType = nullptr;
  State.LastDesignated = E;
  if (PendingExitLoc != NoLoc) {
    if (C.Recording)
      Structures().JumpFollowers.push_back({PendingExitLoc, false, E != nullptr && E->IsJumpLabel(), CurrentLoc()});
    PendingExitLoc = NoLoc;
  }
  if (State.IsExit && (E == nullptr || E->IsPredefined())) {
    if (Target() >= 15 && C.TokenKind == toLeftPar) {
      TPascalFunction* Own = nullptr;
      if (C.PeekTokenKind() != toRightPar)
        if (TPascalFunction* F = AsFunction(C.CurrentSubprog()))
          if (F->IsFunctionOrOperator()) {
            const TLoc Loc = CurrentLoc();
            F->AddResultSet(Loc);
            if (F->ResultVar) F->ResultVar->AddReference(Loc, MakeRefFlags({TRefFlag::Set}), Context.get());
            Own = F;
          }
      // The value is the result, taken by no parameter: not by the one of
      // the last argument of a call before it (Take(N); Exit(V)).
      const int32_t OuterExitArgument = ExitArgumentCallees;
      TPascalParameter* const OuterParam = C.CurrentParam;
      ExitArgumentCallees = C.OpenSubprogCount() + 1;
      C.CurrentParam = nullptr;
      const IExprManager* Store = Globals().ExprManager;
      const int32_t Recorded = Store != nullptr ? Store->ExpressionCount() : 0;
      ParseCallTail(nullptr);
      C.CurrentParam = OuterParam;
      ExitArgumentCallees = OuterExitArgument;
      // The value's expression, the one recorded in the parentheses, is
      // converted to the result's type once the whole model is read.
      if (Own != nullptr && Store != nullptr && Store->ExpressionCount() > Recorded)
        Globals().Collected.ExitValues.push_back({Store->ExpressionCount() - 1, Own});
    }
    if (C.Recording && !C.InStatementKind(skExceptPart)) PendingExitLoc = CurrentLoc();
    State.IsExit = false;
  }
  // A name the run does not know (its unit is absent) with an argument
  // list: a call of an unknown routine, whose arguments are expressions
  // passed in an unknown way, not statements of their own.
  if (E == nullptr && C.TokenKind == toLeftPar) {
    ParseCallTail(nullptr);
    return;
  }
  // A function's own name on the left of an assignment in its body writes
  // its result: no call.
  if (E != nullptr && E == C.TargetElement && E->IsFunctionOrOperator() && C.TokenKind != toLeftPar) return;
  if (TAbsSubprog* Routine = AsSubprog(E)) {
    // The call stands where the routine is named, its last name read: the
    // arguments may go on over the lines after it.
    const TLoc NamedAt = IsLocDefined(C.LastIdentLoc) ? C.LastIdentLoc : CurrentLoc();
    TAbsSubprog* Called = ParseCallTail(Routine);
    // A call the statement goes on from with a dot, a "^", an index or
    // another argument list hands its result on. After an argument list
    // the parser still stands on its ")": the dot is the token after it
    // (F(0).M, F(0)^, F(0)[1], F()(X)). So does a "^" or an index that the
    // designator read itself, after the bare name or an empty list
    // (F^ := 0, F()^ := 0, F[1] := 0). A call left undecided among
    // overloads that are all functions discards a result whichever it is.
    TPascalFunction* F = Called != nullptr ? AsFunction(Called) : LastCallUndecidedFunction;
    if (F != nullptr && F->IsFunctionOrOperator()) {
      const bool OnClosingParen = C.TokenKind == toRightPar && C.AdvanceAfterHandler;
      const TToken After = OnClosingParen ? C.PeekTokenKind() : C.TokenKind;
      if (ResultTaken || After == toDot || After == toCaret || After == toLeftBrack || After == toLeftPar) {
        if (Called != nullptr) F->SetCalledAsFunc(true);
      } else {
        F->AddCalledAsProc(NamedAt, Context.get());
      }
    }
    State.LastDesignated = Called;
  }
}

// --- if ------------------------------------------------------------------------------

// IfStatement = IF Expression THEN Statement [ELSE Statement]
void TCodeParser::ParseIfStatement() {
  TParserContext& C = *Context;
  PushPathCount();
  C.IncDecisionPoints();
  const TLoc IfLoc = CurrentLoc();
  ParseExpression(0);
  C.StatementKinds.Remove(skIfCondition);
  TIfStructure* S = Structures().NewIf(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  S->IfLoc = IfLoc;
  C.PushStructure(S);
  if (TBaseExpression* X = C.RecordedExpression(); X != nullptr && X->ContextKind == ecIfCond) X->Structure = S;

  NextToken();
  C.AdvanceAfterHandler = false;
  RecordPart(TPartKind::IfThen);
  TLoc Start = CurrentLoc();
  if (C.KeywordId == kwBegin && !C.IsAloneOnLine() && C.LayoutKind() == 3) ++Start.Position;
  S->MainBlock->SetStart(Start);

  // A labelled statement goes on after its label.
  auto ParseBranch = [&] {
    TLoc EndLoc;
    while (ParseStatements(EndLoc) && StoppedAtLabel()) {
    }
  };
  const uint8_t BeforeThen = C.StatSeqNo;
  ParseBranch();
  NoteStatements(*S->MainBlock, BeforeThen, C.StatSeqNo);
  // The else part that follows the branch on its line is the if's own.
  if (C.TokenKind != toSymbol || C.KeywordId != kwElse) BodiesEnded.push_back(S->MainBlock.get());

  bool HasElse = false;
  if (C.TokenKind == toSymbol && C.KeywordId == kwElse) {
    HasElse = true;
    PopPathCount(false);
    DecrementPathCount();
    PushPathCount();
    ResetPendingLocs();
    S->StartElse(CurrentLoc(), C.LayoutKind());
    NextToken();
    C.AdvanceAfterHandler = false;
    RecordPart(TPartKind::IfElse);
    ParseBranch();
  }
  if (S->StopLoc == NoLoc) S->SetStop(CurrentLoc());
  C.AdvanceAfterHandler = false;
  C.PushStructure(nullptr);
  ResetPendingLocs();
  PopPathCount(HasElse);
}

// --- case ----------------------------------------------------------------------------

// A case statement's labels and its path entries: one entry for the sum of
// the branches and one for the open branch, however many branches there are.
struct TCodeParser::TCaseState {
  TCaseStructure* Case = nullptr;
  TCaseLabel* Label = nullptr;    // the label of the branch being read
  bool LabelOpen = false;         // values of Label are still being read
  bool BranchOpen = false;        // a branch's path entry is pushed
  TAbsElement* Value = nullptr;   // the value read last
  TAbsElement* RangeEnd = nullptr;  // the upper bound of a range
  // The steps still to take from the constant Value (RangeEnd) names,
  // written with Succ or Pred of it: its member is known once the run has
  // evaluated it.
  int32_t ValueSteps = 0;
  int32_t RangeEndSteps = 0;
  uint8_t PendingBound = 0;  // after Low (1) or High (2): the type whose bound is meant follows
  // After Succ or Pred: the members the value lies past its argument (Pred
  // counting down), and the outermost of those routines, which stands for
  // the value when its argument is no member.
  int32_t PendingStep = 0;
  TAbsElement* StepRoutine = nullptr;
  // Where the statement of the branch read last ends.
  TLoc BranchStop = NoLoc;
  // The tokens of the value being read: "i" an integer literal (its value
  // in Literals), "-" a minus, "." the "..", "x" any other token.
  std::string Shape;
  std::vector<int64_t> Literals;
};

namespace {

// The one or two bounds of a case value from its tokens' shape (1, -1,
// 2..5, STX, DLE..$1F, Lowest..Highest): a literal, maybe negated, is its
// value; a name ("x") is the element read for that bound (LowName before
// the "..", HighName after it), and must be known. False for any other form.
bool ShapeBounds(const std::string& Shape, const std::vector<int64_t>& Literals, const TAbsBaseElement* LowName,
                 const TAbsBaseElement* HighName, TCaseLabel::TNamedBound& Low, TCaseLabel::TNamedBound& High) {
  size_t At = 0, Literal = 0;
  auto Bound = [&](const TAbsBaseElement* Name, TCaseLabel::TNamedBound& Value) {
    if (At < Shape.size() && Shape[At] == 'x') {
      ++At;
      Value.Constant = Name;
      return Name != nullptr;
    }
    const bool Minus = At < Shape.size() && Shape[At] == '-';
    if (Minus) ++At;
    if (At >= Shape.size() || Shape[At] != 'i' || Literal >= Literals.size()) return false;
    ++At;
    const int64_t V = Literals[Literal++];
    if (Minus && V == std::numeric_limits<int64_t>::min()) return false;
    Value.Literal = Minus ? -V : V;
    return true;
  };
  if (!Bound(LowName, Low)) return false;
  High = Low;
  if (At < Shape.size() && Shape[At] == '.') {
    ++At;
    High = {};
    if (!Bound(HighName, High)) return false;
  }
  return At == Shape.size();
}

// The code of a literal of one character ('a', #13, #$FF), as its token's
// text holds it; false for any other text, and for one the tokenizer could
// not read as a character (a lone surrogate, a code past $FFFF).
bool CharacterLiteralCode(std::string_view Text, int64_t& Code) {
  if (Text.empty()) return false;
  size_t Pos = 0;
  const char32_t Char = plat::NextUtf8Char(Text, Pos);
  if (Pos != Text.size() || Char > 0xFFFF || Char == plat::kReplacementChar) return false;
  Code = static_cast<int64_t>(Char);
  return true;
}

}  // namespace

bool TCodeParser::NextIsRandomSelector(int64_t& Range) const {
  std::string_view Name, Open, Literal, Close, Of;
  if (Context->LookAheadToken(0, Name) != toSymbol || !SameText(Name, "random") ||
      Context->LookAheadToken(1, Open) != toLeftPar || Context->LookAheadToken(2, Literal) != toInteger ||
      Context->LookAheadToken(3, Close) != toRightPar || Context->LookAheadToken(4, Of) != toSymbol ||
      !SameText(Of, "of"))
    return false;
  // A Random of the program's own hides the predefined one.
  const int32_t NameId = Globals().Names->IndexOf("random");
  const TAbsElement* Routine = NameId >= 0 ? Finder->SymbolTable().Lookup(NameId) : nullptr;
  return Routine != nullptr && Routine->IsFunction() && Routine->IsPredefined() &&
         ParseIntegerLiteral(Literal, Range) && Range >= 1;
}

std::string TCodeParser::SelectorKeyAhead() const {
  std::string Key;
  int Depth = 0;
  for (int N = 0; N < 64; ++N) {
    std::string_view Text;
    const TToken Kind = Context->LookAheadToken(N, Text);
    if (Kind == toNone || Kind == toEndOfFile || Kind == toComment || Kind == toSlashComment || Kind == toSemicolon)
      return {};
    if (Kind == toSymbol && Depth == 0 && SameText(Text, "of")) return Key;
    if (Kind == toLeftPar || Kind == toLeftBrack) ++Depth;
    if ((Kind == toRightPar || Kind == toRightBrack) && --Depth < 0) return {};
    if (Kind == toAnsiString || Kind == toUnicodeString) return {};
    Key += UpperCase(Text);
  }
  return {};
}

bool TCodeParser::StoppedAtLabel() {
  return Context->TokenKind == toColon || (Context->TokenKind == toInteger && Context->PeekTokenKind() == toColon);
}

// CaseStatement = CASE Expression OF CaseBranch {";" CaseBranch} [";"]
//                 [ELSE StatementList] END
void TCodeParser::ParseCaseStatement() {
  TParserContext& C = *Context;
  C.IncDecisionPoints();
  int64_t RandomRange = 0;
  const bool RandomSelector = NextIsRandomSelector(RandomRange);
  std::string SelectorKey = C.Recording ? SelectorKeyAhead() : std::string();
  ParseExpression(0);
  const size_t Depth = C.Structures.size();
  TCaseStructure* S = Structures().NewCase(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  // The selector is recorded as no expression of its own: the recorder's
  // last one is an earlier statement's (the condition of the if whose then
  // part the case is), which stays filed where it was read.
  C.PushStructure(S);
  if (C.HasSteeringType()) S->SelectorType = AsType(C.SteeringType());
  // A selector that is a local variable or a parameter, which only the
  // routine's own statements write.
  if (const TAbsElement* E = C.LastElement;
      E != nullptr && !SelectorKey.empty() && SelectorKey.find_first_of(".[^(") == std::string::npos &&
      UpperCase(E->GetName()) == SelectorKey &&
      (E->IsParameterOrDescendant() || (E->IsVariableOrDescendant() && !E->IsPropertyInstance() && E->IsLocalScope())))
    S->SelectorElement = AsBase(E);
  S->SelectorKey = std::move(SelectorKey);
  if (RandomSelector) {
    S->SelectorLow = 0;
    S->SelectorHigh = RandomRange - 1;
  } else if (const TOrdinalRange Range = IndexTypeRange(S->SelectorType); Range.Known) {
    // The selector takes the values of its type: a Byte 0..255, a Char
    // #0..#$FFFF, a subrange its bounds.
    S->SelectorLow = Range.Low;
    S->SelectorHigh = Range.High;
  }

  TCaseState State;
  State.Case = S;
  TCaseState* const Outer = FCaseState;
  FCaseState = &State;

  // A case of n one-path branches without else has n + 1 paths: the sum
  // entry starts at 0, each branch adds its paths, and the pop as a
  // sequence adds the path that falls through.
  PushPathCount();
  DecrementPathCount();
  if (ParseCaseBranch(true, S))
    while (ParseCaseBranch(false, S)) {
    }
  if (State.BranchOpen) PopPathCount(true);
  State.BranchOpen = false;
  if (State.Label != nullptr && C.CurrentStructure() == State.Label) C.PushStructure(nullptr);

  if (C.TokenKind == toSymbol && C.KeywordId == kwElse) {
    ResetPendingLocs();
    if (S->LabelCount() == 0) SyntaxError(seCaseElseWithoutLabels);
    S->StartElse(CurrentLoc(), C.LayoutKind());
    C.DecDecisionPoints();
    const TLoc ElseLoc = CurrentLoc();
    NextToken();
    RecordPart(TPartKind::CaseElse, ElseLoc);
    // The else part takes the place of the path that falls through.
    PushPathCount();
    C.AdvanceAfterHandler = false;
    TLoc EndLoc;
    ParseStatementList(EndLoc, false, &State.BranchStop);
    PopPathCount(true);
    DecrementPathCount();
    C.AdvanceAfterHandler = true;
  }
  PopPathCount(false);
  FCaseState = Outer;
  // The last branch ends on the end's line: that line is the branch's last
  // and the first of what follows the case.
  S->EndsOnBranchLine = State.BranchStop == CurrentLoc();
  // The rest of each branch's case is its else part: the later branches
  // and the case's own else.
  for (const auto& Label : S->Labels)
    if (Label->ElseBlock != nullptr && Label->MainBlock->StatementsKnown)
      NoteStatements(*Label->ElseBlock, Label->MainBlock->LastStatement, C.StatSeqNo);

  if (S->StopLoc == NoLoc) S->SetStop(CurrentLoc());
  while (C.Structures.size() > Depth) C.PushStructure(nullptr);
  ResetPendingLocs();
  // The case ends at its end, which is consumed.
  C.AdvanceAfterHandler = true;
}

// The shape of a case label's token (an integer literal or a character
// literal "i" with its value, "-", ".", anything else "x"; separators leave
// none).
void TCodeParser::NoteCaseLabelShape(TCaseState& State) {
  const TParserContext& C = *Context;
  if (C.TokenKind == toInteger) {
    int64_t V = 0;
    const bool Read = ParseIntegerLiteral(C.Text, V);
    State.Shape += Read ? 'i' : 'x';
    if (Read) State.Literals.push_back(V);
  } else if (C.TokenKind == toAnsiString || C.TokenKind == toUnicodeString) {
    int64_t V = 0;
    const bool Read = CharacterLiteralCode(C.Text, V);
    State.Shape += Read ? 'i' : 'x';
    if (Read) State.Literals.push_back(V);
  } else if (C.TokenKind != toComma && C.TokenKind != toColon && C.TokenKind != toSemicolon) {
    State.Shape += C.TokenKind == toMinus ? '-' : C.TokenKind == toDoubleDot ? '.' : 'x';
  }
}

// A name in a case label: the label's value (a range's end after it), or a
// name within a value written with a keyword; true when a designator was
// read up to an element an argument list may follow.
bool TCodeParser::ReadCaseLabelName(TCaseState& State) {
  TParserContext& C = *Context;
  uint8_t K = C.KeywordId;
  if (K == kwOn) {
    // A label value named "on" (case State of On: ...).
    TakeKeywordAsName();
    K = kwNone;
  }
  // A range's upper bound follows its ".." as a value of its own.
  const bool Upper = State.Shape.find('.') != std::string::npos;
  DesignatorEndsAtRange = true;
  int64_t CastOrdinal = 0;
  const bool Cast = K == 0 && NextIsLiteralCast(CastOrdinal);
  TAbsElement* E = ParseDesignator(CaseLabelFilter);
  if (K == 0) {
    if (Cast) E = CastMember(State.Case, E, CastOrdinal);
    // Low(T), High(T): the type named next stands for its bound.
    const int32_t Step = SuccOrPredStep(E);
    if (State.PendingBound != 0) {
      E = BoundMember(State.Case, E, State.PendingBound == 2);
      State.PendingBound = 0;
    } else if (IsRoutineSlot(Globals(), E, rsLow) || IsRoutineSlot(Globals(), E, rsHigh)) {
      State.PendingBound = IsRoutineSlot(Globals(), E, rsLow) ? 1 : 2;
    } else if (Step != 0) {
      // Succ(X), Pred(Succ(X)): the member the steps lead to from X.
      if (State.StepRoutine == nullptr) State.StepRoutine = E;
      State.PendingStep += Step;
    }
    int32_t Left = 0;
    if (State.StepRoutine != nullptr && Step == 0 && State.PendingBound == 0) {
      E = SteppedMember(State.Case, E, State.PendingStep, State.StepRoutine, Left);
      State.PendingStep = 0;
      State.StepRoutine = nullptr;
    }
    if (Upper) {
      State.RangeEnd = E;
      State.RangeEndSteps = Left;
    } else {
      State.Value = E;
      State.ValueSteps = Left;
    }
    return C.LastElement != nullptr && C.LastElement != E;
  }
  return C.LastElement != nullptr;
}

// The member of the case's enumeration selector that Low (High: High) of
// Type is, Type an enumeration or a subrange of one whose range is known;
// Type itself otherwise.
TAbsElement* TCodeParser::BoundMember(TCaseStructure* Case, TAbsElement* Type, bool High) const {
  const TPascalType* Enum = Case != nullptr ? Case->EnumSelector() : nullptr;
  if (Enum == nullptr || AsType(Type) == nullptr) return Type;
  const TOrdinalRange Range = IndexTypeRange(Type);
  if (!Range.Known) return Type;
  TAbsElement* Member = MemberOfOrdinal(*Enum, High ? Range.High : Range.Low);
  return Member != nullptr ? Member : Type;
}

// The member of Enum with the ordinal Ordinal, its members numbered from 0
// on; nil when it has none, or when a member is given its ordinal.
TAbsElement* TCodeParser::MemberOfOrdinal(const TPascalType& Enum, int64_t Ordinal) {
  for (TAbsBaseElement* Member : Enum.Members.Items)
    if (Member == nullptr || Member->HasExplicitOrdinal()) return nullptr;
  if (Ordinal < 0 || Ordinal >= Enum.Members.Count()) return nullptr;
  return Enum.Members[static_cast<int32_t>(Ordinal)];
}

// A name followed by an integer literal in parentheses (TShade(2)), read
// before the name is: the literal in Ordinal.
bool TCodeParser::NextIsLiteralCast(int64_t& Ordinal) const {
  std::string_view Open, Literal, Close;
  return Context->LookAheadToken(0, Open) == toLeftPar && Context->LookAheadToken(1, Literal) == toInteger &&
         Context->LookAheadToken(2, Close) == toRightPar && ParseIntegerLiteral(Literal, Ordinal);
}

// A cast of the case's enumeration (or of a subrange of it) over a literal
// names the member of that ordinal; Type itself otherwise.
TAbsElement* TCodeParser::CastMember(TCaseStructure* Case, TAbsElement* Type, int64_t Ordinal) const {
  const TPascalType* Enum = Case != nullptr ? Case->EnumSelector() : nullptr;
  if (Enum == nullptr || AsType(Type) == nullptr || !SameBottomType(Type, Enum)) return Type;
  TAbsElement* Member = MemberOfOrdinal(*Enum, Ordinal);
  return Member != nullptr ? Member : Type;
}

// The member of the case's enumeration selector Steps members past Member
// (before it for a negative count); Routine, the Succ or Pred the value is
// written with, when Member is no member or the steps leave the enumeration.
// A constant (not a typed one) may hold a member that is known only once
// the run has evaluated it: the constant itself, with Steps in Left.
TAbsElement* TCodeParser::SteppedMember(TCaseStructure* Case, TAbsElement* Member, int32_t Steps,
                                        TAbsElement* Routine, int32_t& Left) const {
  Left = 0;
  const TPascalType* Enum = Case != nullptr ? Case->EnumSelector() : nullptr;
  if (Enum == nullptr || Member == nullptr) return Routine;
  for (TAbsBaseElement* Item : Enum->Members.Items)
    if (Item == nullptr || Item->HasExplicitOrdinal()) return Routine;
  for (int32_t i = 0; i < Enum->Members.Count(); ++i) {
    if (Enum->Members[i] != Member) continue;
    const int64_t Target = static_cast<int64_t>(i) + Steps;
    if (Target < 0 || Target >= Enum->Members.Count()) return Routine;
    TAbsBaseElement* Stepped = Enum->Members[static_cast<int32_t>(Target)];
    return Stepped != nullptr ? Stepped : Routine;
  }
  if (!Member->IsConstant() || Member->IsTypedConstant() || Member->IsPredefined()) return Routine;
  Left = Steps;
  return Member;
}

// CaseBranch = CaseLabel {"," CaseLabel} ":" Statement
// CaseLabel = ConstExpression [".." ConstExpression]
bool TCodeParser::ParseCaseBranch(bool First, TCaseStructure* Case) {
  (void)First;
  TParserContext& C = *Context;
  TCaseState& State = *FCaseState;
  int ParenDepth = 0;
  bool AfterDesignator = false;
  bool Advance = true;
  State.Shape.clear();
  State.Literals.clear();
  while (true) {
    if (Advance) NextToken();
    Advance = true;
    if (C.TokenKind == toEndOfFile) SyntaxError(seCaseEof);
    const TTokenMark Step = TokenMark();
    NoteCaseLabelShape(State);
    switch (C.TokenKind) {
      case toSymbol: {
        const uint8_t K = C.KeywordId;
        if (K == kwElse || K == kwEnd) return false;
        if (K == kwAnd || K == kwDiv || K == kwMod || K == kwNot || K == kwOr || K == kwShl || K == kwShr || K == kwXor)
          break;
        AfterDesignator = ReadCaseLabelName(State);
        // The designator stopped at the token after it.
        Advance = C.AdvanceAfterHandler != 0;
        break;
      }
      case toAnsiString:
      case toUnicodeString:
      case toInteger:
      case toFloat:
      case toCaret:
      case toDoubleDot:
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
        break;
      case toLeftPar:
        if (AfterDesignator) {
          ParseCallTail(nullptr);
          AfterDesignator = false;
          Advance = C.AdvanceAfterHandler != 0;
        } else {
          ++ParenDepth;
        }
        break;
      case toRightPar:
        --ParenDepth;
        break;
      case toComma:
        AddCaseLabelValue(Case);
        break;
      case toColon: {
        if (C.LastElement != nullptr && C.LastElement->IsJumpLabel()) {
          TLoc EndLoc;
          ParseStatements(EndLoc);
          Advance = C.AdvanceAfterHandler != 0;
          break;
        }
        if (ParenDepth > 0) SyntaxError(seCaseLabelColonInParens);
        AddCaseLabelValue(Case);
        State.LabelOpen = false;
        if (C.PeekTokenKind() == toSymbol && C.PeekKeywordId() == kwElse) {
          NextToken();
          State.Label->Empty = true;
          return false;
        }
        if (C.PeekTokenKind() == toSemicolon) State.Label->Empty = true;
        C.AdvanceAfterHandler = true;
        TLoc EndLoc;
        const int32_t Mark = ScopeMark();
        const uint8_t BeforeBranch = C.StatSeqNo;
        bool More = ParseStatements(EndLoc);
        while (More && StoppedAtLabel()) More = ParseStatements(EndLoc);
        LeaveBlockScope(Mark);
        if (State.Label != nullptr) NoteStatements(*State.Label->MainBlock, BeforeBranch, C.StatSeqNo);
        State.BranchStop = StatementStop();
        if (!More) return false;
        if (C.TokenKind == toSymbol && (C.KeywordId == kwElse || C.KeywordId == kwEnd)) return false;
        ResetPendingLocs();
        if (C.TokenKind == toSemicolon) return true;
        Advance = C.AdvanceAfterHandler != 0;
        break;
      }
      case toSemicolon:
        ResetPendingLocs();
        return true;
      default:
        SyntaxError(seCaseLabelToken);
    }
    if (!Advance) EnsureProgress(Step, false);
  }
}

void TCodeParser::AddCaseLabelValue(TCaseStructure* Case) {
  TParserContext& C = *Context;
  TCaseState& State = *FCaseState;
  if (!State.LabelOpen) {
    // The first value of a branch: the branch before it ends as one more
    // alternative of the case.
    if (State.BranchOpen) PopPathCount(true);
    PushPathCount();
    State.BranchOpen = true;
    if (State.Label != nullptr && C.CurrentStructure() == State.Label) C.PushStructure(nullptr);
    State.Label = TCaseLabel::Create(CurrentLoc(), Case, State.BranchStop == CurrentLoc());
    State.LabelOpen = true;
    C.PushStructure(State.Label);
  }
  State.Label->AddValue(AsBase(State.Value), AsBase(State.RangeEnd), State.ValueSteps, State.RangeEndSteps);
  // Bounds of literals alone are known now; one that names a constant is
  // known once the run has evaluated it.
  TCaseLabel::TNamedBound Low, High;
  if (ShapeBounds(State.Shape, State.Literals, AsBase(State.Value), AsBase(State.RangeEnd), Low, High)) {
    if (Low.Constant == nullptr && High.Constant == nullptr)
      State.Label->IntegerRanges.emplace_back(Low.Literal, High.Literal);
    else
      State.Label->NamedRanges.emplace_back(Low, High);
  }
  State.Value = nullptr;
  State.RangeEnd = nullptr;
  State.ValueSteps = 0;
  State.RangeEndSteps = 0;
  State.PendingBound = 0;
  State.PendingStep = 0;
  State.StepRoutine = nullptr;
  State.Shape.clear();
  State.Literals.clear();
  C.IncDecisionPoints();
}

// --- loops ---------------------------------------------------------------------------

// Where a loop body or a branch starts: one line later when it is a begin
// that shares its line with what comes before it.
static TLoc BodyStart(TParserContext& C, const TLoc& Loc) {
  TLoc Start = Loc;
  if (C.TokenKind == toSymbol && SameText(C.Text, "begin") && C.LayoutKind() == 3) ++Start.Position;
  return Start;
}

namespace {

// What a for-in loop goes through: the element named, or a function's
// result, of the type it returns.
TAbsTypedElement* CollectionOf(TAbsElement* Named) {
  const TAbsBaseElement* Base = AsBase(Named);
  if (Base == nullptr || !Base->IsFunctionOrOperator()) return AsTyped(Named);
  TAbsTypedElement* Returned = AsTyped(Base->GetSteeringType());
  return Returned != nullptr && Returned->IsType() ? Returned : nullptr;
}

}  // namespace

// ForStatement = FOR [VAR] Ident [":" Type] (":=" Expression (TO|DOWNTO) Expression | IN Expression)
//                DO Statement
void TCodeParser::ParseForStatement() {
  TParserContext& C = *Context;
  const int32_t Mark = ScopeMark();
  TForStructure* S = Structures().NewFor(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  C.PushStructure(S);
  C.PushDeclarationKind(dkSetInKeyword);
  PushPathCount();
  C.IncDecisionPoints();
  NextToken();
  if (C.TokenKind != toSymbol) SyntaxError(seForVariableExpected);

  TAbsElement* LoopVar = nullptr;
  TAbsPascalVariable* InlineLoopVar = nullptr;
  bool TypeWritten = false;
  if (C.KeywordId == kwVar) {
    if (Target() < 76) SyntaxError(seInlineForVarTooEarly);
    NextToken();
    // A type written after the name is the variable's, known or not.
    TypeWritten = C.PeekTokenKind() == toColon;
    C.PushStatementKind(skForVariable);
    TAbsElement* V = ParseVarDecl();
    InlineLoopVar = AsVariable(V);
    // An initializer has given the variable its write already.
    if (InlineLoopVar != nullptr && InlineLoopVar->RefCount() == 0) {
      TRefFlags Flags = MakeRefFlags({TRefFlag::Set});
      if (C.InStatementKind(skForLimit))
        Flags.Include(TRefFlag::ForInit2);
      else if (C.InStatementKind(skForStart))
        Flags.Include(TRefFlag::ForInit1);
      InlineLoopVar->AddReference(CurrentLoc(), Flags, Context.get());
    }
    Finder->CommitLocals();
    C.PopStatementKind(skForVariable);
    LoopVar = V;
  } else {
    LoopVar = ParseDesignator(NoFilter);
  }
  if (C.TokenKind == toSymbol && C.KeywordId == kwIn) S->LoopWithIn = true;
  if (C.TokenKind == toSymbol && C.KeywordId == kwDownto) S->DownTo = true;
  if (TAbsPascalVariable* V = AsVariable(LoopVar)) {
    V->SetForLoopVar(true);
    S->LoopVariable = V;
  }
  // The collection is what the expression names: the last name read may
  // stand in an anonymous method passed to it (Items.Where(function ...)).
  const TExpressionValue Value = ParseExpression(0);
  TAbsElement* const Collection = Value.Named != nullptr ? Value.Named : C.LastElement;
  C.StatementKinds.Remove(skForLimit);
  C.PopDeclKindThrough(dkSetInKeyword);
  TAbsBaseElement* Current =
      S->LoopWithIn && C.Recording ? RecordEnumeratorCalls(Collection, C.IsSelf != 0, CurrentLoc()) : nullptr;

  // An inline variable of a for-in loop without a type takes the element
  // type of the collection: the type of its enumerator's Current, of an
  // array or a set, or of its type's default array property.
  if (InlineLoopVar && S->LoopWithIn && !TypeWritten && InlineLoopVar->PasType == nullptr)
    if (TAbsTypedElement* Over = CollectionOf(Collection)) {
      const bool IsType = Over->IsType();
      if (Current != nullptr && Current->IsType()) {
        InlineLoopVar->TakeDeclaredType(Current);
      } else if (Over->IsArrayType()) {
        InlineLoopVar->TakeDeclaredType(Over->GetBaseType());
      } else if (Over->PasTypeKind == ktSet) {
        // The set's type (set of TLevel) holds the element type; a set
        // declared with its variable holds it itself.
        const TAbsTypedElement* Set = Over->PasType != nullptr ? AsTyped(Over->PasType) : Over;
        if (Set != nullptr && Set->BaseType != nullptr) InlineLoopVar->TakeDeclaredType(Set->BaseType);
      } else if (TPascalType* T = AsType(IsType ? Over : Over->PasType)) {
        if (TAbsTypedElement* Prop = AsTyped(T->DefaultProperty))
          if (Prop->PasTypeKind == ktArrayStat) InlineLoopVar->TakeDeclaredType(Prop->GetBaseType());
      }
    }

  // Over a value of a generic the run does not see, it holds one of the
  // value's elements, whose members are not known.
  if (InlineLoopVar && S->LoopWithIn && !TypeWritten && InlineLoopVar->PasType == nullptr)
    if (const TAnalysisGlobals::TUnseenGeneric* Over = UnseenGenericOf(Globals(), Collection)) {
      TAnalysisGlobals::TUnseenGeneric Item{Over->Args, true};
      Globals().UnseenGenerics[InlineLoopVar] = std::move(Item);
    }

  NextToken();
  C.AdvanceAfterHandler = false;
  RecordPart(TPartKind::ForBody);
  S->MainBlock->SetStart(BodyStart(C, CurrentLoc()));
  TLoc EndLoc;
  const uint8_t BeforeBody = C.StatSeqNo;
  ParseStatements(EndLoc);
  NoteStatements(*S->MainBlock, BeforeBody, C.StatSeqNo);
  BodiesEnded.push_back(S->MainBlock.get());

  if (S->StopLoc == NoLoc) S->SetStop(CurrentLoc());
  C.AdvanceAfterHandler = false;
  C.PushStructure(nullptr);
  // An Exit or raise that ends the body leaves the statement after the loop
  // reachable: the body may run no time, or end by Continue.
  ResetPendingLocs();
  PopPathCount(false);
  if (S->LoopsAtLeastOnce()) DecrementPathCount();
  LeaveBlockScope(Mark);
}

// The type of the enumerator's Current, as the collection sees it, when
// the loop goes through one.
TAbsBaseElement* TCodeParser::RecordEnumeratorCalls(const TAbsElement* Collection, bool IsSelf, const TLoc& Loc) {
  // A variable, field or property, a function's result, or Self (named as
  // its class, whose members and those of its ancestors, a generic one's
  // with its arguments bound, give the enumerator); an array's elements are
  // taken without an enumerator.
  const TAbsBaseElement* Base = AsBase(Collection);
  const TAbsTypedElement* Typed = AsTyped(Collection);
  if (Base == nullptr || (Base->IsType() && !IsSelf) || (Typed != nullptr && Typed->IsArrayType())) return nullptr;
  const TPascalType* Type = Base->IsType() ? AsType(Base) : AsType(Base->GetSteeringType());
  const auto Member = [this](const TPascalType* Owner, std::string_view Name) -> TAbsBaseElement* {
    const int32_t Id = Globals().Names->IndexOf(Name);
    if (Owner == nullptr || Id < 0) return nullptr;
    return Owner->FindMemberWithHelpers(Id, nullptr, nullptr, true, -1, true);
  };
  // The loop uses what the functions return.
  const auto Read = [&](TAbsBaseElement* E) {
    Registrator->RegisterPlainRead(Loc, E, false, false);
    if (E->IsFunctionOrOperator()) E->SetCalledAsFunc(true);
  };
  TAbsBaseElement* GetEnumerator = Member(Type, "getenumerator");
  if (GetEnumerator == nullptr || !GetEnumerator->IsFunctionOrDescendant()) return nullptr;
  Read(GetEnumerator);
  const TPascalType* Enumerator =
      AsType(Context->TypeSeenThrough(GetEnumerator, GetEnumerator->GetSteeringType(), Type));
  TAbsBaseElement* Current = nullptr;
  for (std::string_view Name : {"movenext", "current"})
    if (TAbsBaseElement* E = Member(Enumerator, Name)) {
      Read(E);
      if (Name == "current") Current = E;
    }
  const TAbsTypedElement* CurrentTyped = AsTyped(Current);
  TAbsBaseElement* Seen =
      CurrentTyped != nullptr ? Context->TypeSeenThrough(Current, CurrentTyped->PasType, Enumerator) : nullptr;
  // A parameter of the generic enumerator that nothing binds gives no type.
  const TPascalType* Owner = Current != nullptr ? AsType(Current->Owner) : nullptr;
  const TTypeList* Params = Owner != nullptr ? Owner->GenericParams.get() : nullptr;
  if (Seen == nullptr || (Params != nullptr && std::find(Params->begin(), Params->end(), Seen) != Params->end()))
    return nullptr;
  return Seen;
}

// WhileStatement = WHILE Expression DO Statement
void TCodeParser::ParseWhileStatement() {
  TParserContext& C = *Context;
  TWhileStructure* S = Structures().NewWhile(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  C.PushStructure(S);
  PushPathCount();
  C.IncDecisionPoints();
  ParseExpression(0);
  C.StatementKinds.Remove(skWhileCondition);
  const int32_t DoLine = CurrentLoc().Position;
  NextToken();
  S->MainBlock->SetStart(BodyStart(C, CurrentLoc()));
  S->BodySharesDoLine = S->MainBlock->StartLoc.Position == DoLine;
  C.AdvanceAfterHandler = false;
  RecordPart(TPartKind::WhileBody);
  TLoc EndLoc;
  // A body that ends the list the loop stands in (at its end, until,
  // except, ...) leaves that word to the list.
  const uint8_t BeforeBody = C.StatSeqNo;
  if (!ParseStatements(EndLoc)) C.AdvanceAfterHandler = false;
  NoteStatements(*S->MainBlock, BeforeBody, C.StatSeqNo);
  BodiesEnded.push_back(S->MainBlock.get());
  if (S->StopLoc == NoLoc) S->SetStop(EndLoc != NoLoc ? EndLoc : CurrentLoc());
  C.PushStructure(nullptr);
  ResetPendingLocs();
  PopPathCount(false);
}

// RepeatStatement = REPEAT StatementList UNTIL Expression
void TCodeParser::ParseRepeatStatement() {
  TParserContext& C = *Context;
  TRepeatStructure* S = Structures().NewRepeat(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  C.PushStructure(S);
  C.IncDecisionPoints();
  NextToken();
  C.AdvanceAfterHandler = false;
  RecordPart(TPartKind::RepeatBody);
  S->MainBlock->SetStart(CurrentLoc());
  TLoc EndLoc;
  ParseStatementList(EndLoc);
  S->MainBlock->SetStop(CurrentLoc());
  // The condition starts here, not when "until" was read: the last name of
  // the body, read just before "until", is resolved after it arrives.
  C.EndExpression();
  // The condition runs after the body's last statement, which needs no ";"
  // before "until": it takes a number of its own, so that its reads follow
  // the writes of that statement rather than share its number with them.
  ++C.StatSeqNo;
  C.PushStatementKind(skUntilCondition);
  C.StartExpression(ecUntilCond);
  ParseExpression(0);
  // Before else or end the condition ends without ";".
  C.StatementKinds.Remove(skUntilCondition);
  C.AdvanceAfterHandler = C.TokenKind != toSymbol;
  C.PushStructure(nullptr);
  S->SetStop(CurrentLoc());
  ResetPendingLocs();
}

// WithStatement = WITH Expression {"," Expression} DO Statement
void TCodeParser::ParseWithStatement() {
  TParserContext& C = *Context;
  WithObjectIndex = 1;
  const uint8_t OuterClosed = WithObjectsClosed;
  WithObjectsClosed = 0;
  if (C.Recording) Structures().WithObjects.push_back({CurrentLoc(), WithObjectIndex, true});
  C.PushStatementKind(skWithExpression);
  const int32_t OuterCallees = C.WithHeaderCallees;
  C.WithHeaderCallees = C.OpenSubprogCount();
  DesignatorUnseenElement = nullptr;
  ParseExpression(0);
  CloseWithObject();
  WithObjectsClosed = OuterClosed;
  C.WithHeaderCallees = OuterCallees;
  C.PopStatementKind(skWithExpression);
  C.PushStatementKind(skWithBody);
  WithObjectIndex = 0;
  TLoc EndLoc;
  NextToken();
  C.AdvanceAfterHandler = false;
  ParseStatements(EndLoc);
  C.PopStatementKind(skWithBody);
  C.PopWithSteeringTypes();
  WithStack.RemoveDepth(C.WithDepth);
  if (C.WithDepth > 0) --C.WithDepth;
  C.AdvanceAfterHandler = false;
}

// The with header's object at hand is read whole: the type it opens goes to
// its record, and its members are names in force from here on.
void TCodeParser::CloseWithObject() {
  TParserContext& C = *Context;
  if (C.Recording) {
    // The header's last record is this object's ("do" has set the number
    // at hand back to 0).
    std::vector<TWithObject>& Objects = Structures().WithObjects;
    const int32_t I = Objects.empty() ? -1 : WithStack.FindEntry(C.WithDepth, Objects.back().Number);
    if (I >= 0) Objects.back().Opens = WithStack.ScopeTypeAt(I);
  }
  // An object whose expression names nothing the run knows (with
  // TStringList.Create do, its class of a unit not found) still opens its
  // members, which the run cannot know: a name inside may be one of them.
  const uint8_t Number = ++WithObjectsClosed;
  if (WithStack.FindEntry(C.WithDepth, Number) < 0)
    WithStack.Push(nullptr, nullptr, C.WithDepth, Number, 0, CurrentLoc(), true);
  // An element of a container of a generic the run does not see (with
  // Items[0] do, Items a TObjectList<TItem>) opens members of its
  // arguments' types.
  WithStack.NoteUnseenArgs(C.WithDepth, Number, std::exchange(DesignatorUnseenElement, nullptr));
  WithStack.CloseDepth(C.WithDepth);
}

// --- try -----------------------------------------------------------------------------

// TryStatement = TRY StatementList (EXCEPT [Handlers [ELSE StatementList]] | FINALLY StatementList) END
void TCodeParser::ParseTryStatement() {
  TParserContext& C = *Context;
  TTryStructure* S = Structures().NewTry(CurrentLoc(), C.CurrentStructure(), C.Recording != 0);
  S->Statement = C.StatSeqNo;
  C.PushStructure(S);
  S->MainBlock->SetStart(CurrentLoc());
  TryStack.Push(S);

  TLoc EndLoc;
  ParseStatementList(EndLoc, false, nullptr, &S->LastProtected);

  uint8_t PartKind = 0;
  if (C.TokenKind == toSymbol && (C.KeywordId == kwExcept || C.KeywordId == kwFinally)) {
    const bool IsExcept = C.KeywordId == kwExcept;
    PartKind = IsExcept ? static_cast<uint8_t>(skExceptPart) : skFinallyPart;
    C.PushStatementKind(PartKind);
    ResetPendingLocs();
    if (IsExcept)
      S->ExceptLine = CurrentLoc().Position;
    else
      S->FinallyLine = CurrentLoc().Position;
    if (C.Recording)
      Structures().StatementParts.push_back({NoLoc, CurrentLoc(), IsExcept ? TPartKind::ExceptPart : TPartKind::FinallyPart,
                                             C.PeekTokenKind(), C.PeekKeywordId()});
    // The handlers of an except part may be followed by else.
    ParseStatementList(EndLoc, IsExcept);

    if (C.TokenKind == toSymbol && C.KeywordId == kwElse) {
      if (TExceptionHandler* Last = S->LastHandler()) {
        TLoc Stop = CurrentLoc();
        if (C.StartsLine()) --Stop.Position;
        Last->SetStop(Stop);
      }
      S->StartElse(CurrentLoc(), C.LayoutKind());
      NextToken();
      C.AdvanceAfterHandler = false;
      RecordPart(TPartKind::TryElse);
      ParseStatementList(EndLoc);
      C.AdvanceAfterHandler = true;
    }
  }

  if (S->StopLoc == NoLoc) S->SetStop(CurrentLoc());
  if (TExceptionHandler* Last = S->LastHandler()) Last->SetStop(CurrentLoc());
  TryStack.Pop();
  C.AdvanceAfterHandler = true;
  C.PushStructure(nullptr);
  // The handler part was entered below everything else; only its own entry goes.
  if (PartKind != 0) C.PopStatementKind(PartKind);
  ResetPendingLocs();
}

// OnClause = ON [Ident ":"] TypeName DO Statement
bool TCodeParser::ParseOnClause() {
  TParserContext& C = *Context;
  const TLoc OnLoc = CurrentLoc();
  const bool OnStartsLine = C.StartsLine();
  C.PushStatementKind(skOnHandlerHeader);
  NextToken();
  if (C.TokenKind != toSymbol) SyntaxError(seOnNameExpected);
  std::string ClassName(C.Text);
  TTryStructure* Try = TryStack.GetCount() > 0 ? TryStack.Top() : nullptr;
  if (TExceptionHandler* Last = Try != nullptr ? Try->LastHandler() : nullptr) {
    TLoc Stop = OnLoc;
    if (OnStartsLine) --Stop.Position;
    Last->SetStop(Stop);
  }

  TAbsPascalVariable* ExceptVar = nullptr;
  if (C.PeekTokenKind() == toColon) {
    ExceptVar = Handler->AddVariable(CurrentLoc());
    if (ExceptVar) {
      ExceptVar->SetExceptionVar(true);
      Registrator->AddRef(CurrentLoc(), ExceptVar, TRefFlags{}, C.Text);
      C.DeclareSymbol(ExceptVar);
      Finder->CommitLocals();
    }
    NextToken();
    NextToken();
    ClassName = C.Text;
  }
  // The class is named as it is written, with the units and namespaces that
  // qualify it (SysUtils.EIntOverflow and SysUtils.ERangeError are two
  // classes); the class's own name is the last word.
  std::string_view Word;
  for (int N = 0; C.LookAheadKind(N) == toDot && C.LookAheadToken(N + 1, Word) == toSymbol; N += 2)
    ClassName.append(".").append(Word);
  TPascalType* Class = AsType(ParseDesignator(OnClauseFilter));
  if (ExceptVar) ExceptVar->SetPasType(Class);

  auto CatchesAll = [&](const std::string& Name) {
    const size_t Dot = Name.rfind('.');
    if (SameText(std::string_view(Name).substr(Dot == std::string::npos ? 0 : Dot + 1), "exception")) return true;
    if (Class == nullptr) return false;
    for (TPascalType* A = Class->Ancestor(); A != nullptr; A = A->Ancestor())
      if (A->NameId == Globals().WellKnown.Exception) return false;
    return true;
  };
  TExceptionHandler* H = nullptr;
  auto AddHandler = [&](const std::string& Name) {
    if (Try == nullptr) return;
    H = Try->AddHandler(OnLoc, CatchesAll(Name), Name);
  };
  if (C.TokenKind != toColon) AddHandler(ClassName);
  if (!(C.TokenKind == toSymbol && C.KeywordId == kwDo)) SyntaxError(seOnDoExpected);
  if (H == nullptr && Try != nullptr && Class != nullptr) AddHandler(Class->GetName());
  C.PopStatementKind(skOnHandlerHeader);
  NextToken();
  if (H) H->MainBlock->SetStart(CurrentLoc());
  RecordPart(TPartKind::Handler, OnLoc);
  if (C.TokenKind == toSemicolon && H) H->SetStop(CurrentLoc());
  C.AdvanceAfterHandler = false;
  return ExceptVar != nullptr;
}

// --- goto and asm --------------------------------------------------------------------

// GotoStatement = GOTO Label
void TCodeParser::ParseGoto() {
  TParserContext& C = *Context;
  NextToken();
  if (C.TokenKind == toSymbol && C.KeywordId != 0 && IsStructuralKeyword(C.KeywordId)) SyntaxError(seGotoLabelKeyword);
  if (C.TokenKind != toSymbol && C.TokenKind != toInteger) SyntaxError(seGotoLabelToken);
  ParseDesignator(GotoLabelFilter);
}

// AsmBlock = ASM {instruction} END
//
// The instructions are read straight from the statement buffer: they are no
// Pascal, so none of the token hooks (decision points, statement kinds,
// expression recording) may see them. Names of known elements get a read.
// A name after "Name." where Name is a record, class or a value of one
// (TRec.Field, [edx].TRec.Field, Rec.Inner.Field) names a member of that
// type, not an element of the routine's scope; so does a name after
// "Name[...]." (TRec[edx].Field, Rec[ecx + 4].Field), whose bracket adds
// an offset to Name and keeps its type, even where it is spelt as a
// register (TRegs.EAX). An instruction's first word (after its label, and
// with its prefixes) is its mnemonic, register names are reserved elsewhere
// and "@Name" is a label: none names an element.
void TCodeParser::SkipAsmBlock() {
  TParserContext& C = *Context;
  TToken Kind = toNone;
  uint8_t KeywordId = 0;
  std::string_view Text;
  int32_t Line = 0;
  std::string Prev;
  // The element the previous token named, and the type whose member the
  // name after a "." is.
  TAbsBaseElement* Named = nullptr;
  TPascalType* MemberOf = nullptr;
  // The element named right before the outermost open "[", and the depth
  // of the brackets.
  TAbsBaseElement* Indexed = nullptr;
  int32_t BracketDepth = 0;
  // The next word is a mnemonic: an instruction starts at a new line, after
  // ";" and after a label's ":"; "@" (a label) and "." (a directive such as
  // .noframe) come before it.
  bool AtMnemonic = true;
  TToken PrevKind = toNone;
  int32_t PrevLine = -1;
  while (true) {
    StatementBuf->NextToken(Kind, KeywordId, Text, Line);
    if (Line != PrevLine || PrevKind == toSemicolon || PrevKind == toColon) {
      AtMnemonic = true;
      // An unclosed bracket ends with its instruction.
      Indexed = nullptr;
      BracketDepth = 0;
    }
    PrevKind = Kind;
    PrevLine = Line;
    if (Kind == toEndOfFile) {
      ReloadToken();
      SyntaxError(seAsmEof);
    }
    if (Kind == toSymbol && KeywordId == kwEnd) {
      TToken Next = toNone;
      std::string_view NextText;
      StatementBuf->PeekToken(Next, NextText);
      if (!(Prev == "@" && Next != toSemicolon)) break;
    }
    TPascalType* Qualifier = nullptr;
    if (Kind == toDot) {
      Qualifier = Named != nullptr ? AsType(Named->GetBottomType()) : nullptr;
      if (Qualifier != nullptr && !Qualifier->IsStructuredType()) Qualifier = nullptr;
    }
    if (Kind == toLeftBrack && BracketDepth++ == 0) Indexed = Named;
    Named = nullptr;
    if (Kind == toRightBrack && BracketDepth > 0 && --BracketDepth == 0) Named = std::exchange(Indexed, nullptr);
    const bool IsMnemonic = AtMnemonic && Kind == toSymbol && KeywordId == 0;
    if (Kind != toAt && Kind != toDot) AtMnemonic = IsMnemonic && IsAsmPrefix(Text);
    // A name after "@" is a label of the block or one of the compiler's
    // helpers (System.@_lldiv); only @Result names an element.
    const bool IsLabel = Prev == "@" && !SameText(Text, "Result");
    // A member may bear a register's name ([ecx].TRegs.EAX, Ctx.Rip,
    // [edx].TSpan.High): after "Name." the word is looked up there.
    if (Kind == toSymbol && KeywordId == 0 && !IsMnemonic && !IsLabel &&
        (MemberOf != nullptr || !IsAsmReservedWord(Text))) {
      const int32_t NameId = Globals().Names->IndexOf(Text);
      if (NameId >= 0) {
        TAbsElement* E = nullptr;
        if (MemberOf != nullptr) {
          E = MemberOf->FindMemberOfKind(NameId, 0, false);
        } else {
          bool IsSelf = false;
          E = Finder->FindSymbol(NameId, IsSelf, nullptr, -1, false, false);
        }
        // The reference stands on the instruction's line: a reference is
        // placed no later than the last identifier read, which the
        // instructions do not pass through otherwise.
        if (TAbsBaseElement* B = AsBase(E)) {
          C.LastIdentLoc = TLoc{ModIdx, Line};
          Registrator->RegisterPlainRead(C.LastIdentLoc, B, true, true);
          Named = B;
        }
      }
    }
    MemberOf = Qualifier;
    Prev.assign(Text);
  }
  ReloadToken();
}

}  // namespace kiv
