#include "parser/ParserContext.h"

#include <string>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineQueries.h"
#include "parser/AbstractParser.h"
#include "parser/BaseParser.h"
#include "parser/CloneTokens.h"
#include "parser/ExpressionRecorder.h"
#include "parser/SymbolFinder.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionStore.h"
#include "source/Keywords.h"
#include "source/SourceModules.h"
#include "source/StatementBuffer.h"

namespace kiv {

namespace {

// The predefined basic type Boolean steers no lookup but that of a name
// after "." (a member of a helper for Boolean).
bool IsPredefinedBoolean(const TAbsElement* Type) {
  return Type->IsPredefined() && TypeKindOf(Type) == ktBoolean && Type->NameId >= 0 &&
         Type->NameId == Type->Globals->LookupName("boolean");
}

}  // namespace

TCtxToken CtxTokenOf(TToken Kind) {
  switch (Kind) {
    case toSymbol: return TCtxToken::ctSymbol;
    case toDot: return TCtxToken::ctDot;
    case toLeftBrack: return TCtxToken::ctLeftBrack;
    case toRightBrack: return TCtxToken::ctRightBrack;
    case toCaret: return TCtxToken::ctCaret;
    case toAssignment: return TCtxToken::ctAssignment;
    case toRightPar: return TCtxToken::ctRightPar;
    case toEquals: return TCtxToken::ctEquals;
    case toLeftChevron: return TCtxToken::ctLeftChevron;
    case toRightChevron: return TCtxToken::ctRightChevron;
    case toColon: return TCtxToken::ctColon;
    case toLeftPar: return TCtxToken::ctLeftPar;
    case toComma: return TCtxToken::ctComma;
    default: return TCtxToken::ctOther;
  }
}

TParserContext::TParserContext(TAbstractParser& AParser, TStatementBuf* AStatementBuf)
    : Recorder(std::make_unique<TExprRecorder>(*this)), Parser(&AParser), StatementBuf(AStatementBuf) {
  DeclaredConstants.reserve(4);
}

TParserContext::~TParserContext() = default;

// --- token hooks --------------------------------------------------------------------

void TParserContext::SetTokenKind(TToken Kind, int IncomingKeywordId) {
  FPrevPrevKind = PrevKind;
  FPrevKind = TokenKind;
  FTokenKind = Kind;
  if (Recorder->Active) {
    IExprManager* Store = Parser->Globals().ExprManager;
    if (Store != nullptr) {
      if (Kind == toAnsiString || Kind == toUnicodeString) {
        std::string Quoted;
        Quoted.reserve(Text.size() + 2);
        Quoted += '\'';
        Quoted += Text;
        Quoted += '\'';
        Store->RecordToken(Quoted);
      } else {
        Store->RecordToken(Text);
        if (Kind == toLeftPar && StatementBuf != nullptr && Parser->Globals().SourceModules &&
            HasParenAfterInactiveNameAt(*Parser->Globals().SourceModules, GetCurrentLoc(),
                                        StatementBuf->ColumnAt(StatementBuf->GetCurrent())))
          Store->MarkParenAfterInactiveName();
      }
    }
  }
  switch (Kind) {
    case toSymbol: {
      const int Id = IncomingKeywordId >= 0 ? IncomingKeywordId : Parser->Keywords().ReservedWordIdOf(Text);
      if (Id == 0) WordPending = 1;
      // Only the four jump words and "do" matter here; compare by length first.
      const size_t N = Text.size();
      if ((N == 4 || N == 5 || N == 8) &&
          (SameText(Text, "Exit") || SameText(Text, "Halt") || SameText(Text, "Break") || SameText(Text, "Continue")))
        LastJumpLoc = GetCurrentLoc();
      else if (N == 2 && SameText(Text, "do")) {
        // The for limit stays open until its last name is resolved: the for
        // statement closes it after its expression.
        StatementKinds.Remove(skForStart);
        StatementKinds.Remove(skForVariable);
      }
      break;
    }
    case toEquals:
      if (InDeclarationKind(dkConstSection))
        StartExpression(ecConDec);
      else if (InDeclarationKind(dkFormalParams))
        StartExpression(ecDefParam);
      break;
    case toLeftPar:
      ++ParenDepth;
      if (ParenDepth == 1 && (CodeRegion == crRoutineBody || InDeclarationKind(dkConstSection)))
        StartExpression(ecParam);
      break;
    case toRightPar:
      --ParenDepth;
      if (ParenDepth == 0 && (Recorder->Kind == ecDefParam || Recorder->Kind == ecParam)) EndExpression();
      break;
    case toLeftBrack: {
      ++BracketDepth;
      PushStatementKind(skBrackets);
      if (BracketDepth == 1) StartExpression(CodeRegion == crDeclarations ? ecArrLoDec : ecIdx);
      const uint8_t LastKind = TypeKindOf(LastElement);
      if (LastKind == ktArrayDyn || LastKind == ktArrayStat) {
        TAbsTypedElement* ArrayType = AsTyped(static_cast<TAbsBaseElement*>(LastElement)->PasType);
        TAbsBaseElement* ElementType = ArrayType != nullptr ? ArrayType->BaseType : nullptr;
        if (ElementType != nullptr && !IsPredefinedBoolean(ElementType)) PushSteeringType(ElementType, stkIdentifier);
      }
      break;
    }
    case toRightBrack:
      --BracketDepth;
      StatementKinds.Remove(skBrackets);
      if (BracketDepth == 0 &&
          (Recorder->Kind == ecArrHiDec || Recorder->Kind == ecArrLoDec || Recorder->Kind == ecIdx))
        EndExpression();
      break;
    case toAssignment:
      if (WordPending == 0) {
        if (InStatementKind(skInlineVar)) PushStatementKind(skInlineVar);
        if (InStatementKind(skForVariable)) PushStatementKind(skForVariable);
        // What the target's member path steered ends here, in a with body
        // too (with X do R.F := U.G(A)): the with scopes stay.
        ClearSteeringTypes(true);
        AssignmentMarker = 1;
      }
      EndExpression();
      StartExpression(InDeclarationKind(dkSetInKeyword) ? ecAssFor : ecAss);
      // A store through a cast (TName(P) := ...): the variable cast is the
      // one the value goes to; its name came before the cast's parenthesis.
      if (TAbsBaseElement* Cast = AsBase(LastElement);
          Recorder->Active && Recorder->FirstElement == nullptr && HasRefs(Cast) && Cast->GetLastRef().IsTypecasted()) {
        Recorder->FirstElement = Cast;
        Recorder->FirstRefIndex = Cast->RefCount() - 1;
      }
      if (Recorder->Active && Recorder->Kind == ecAss) NoteStore();
      break;
    case toSemicolon:
      PopDeclKindThrough(dkResourceString);
      StatementKinds.Remove(skUntilCondition);
      if ((Recorder->Active && (Recorder->Kind == ecAss || Recorder->Kind == ecConDec || Recorder->Kind == ecDefParam)) ||
          WordPending == 0)
        EndExpression();
      break;
    case toDoubleDot:
      if (Recorder->Active && Recorder->Kind == ecArrLoDec) {
        EndExpression();
        StartExpression(ecArrHiDec);
      }
      break;
    case toComma:
      if (Recorder->Active) {
        const uint8_t K = Recorder->Kind;
        if ((K == ecArrHiDec || K == ecIdx) && ParenDepth == 0) {
          EndExpression();
          StartExpression(K == ecIdx ? ecIdx : ecArrLoDec);
        } else if (ParenDepth == 1 && BracketDepth == 0 && K == ecParam) {
          EndExpression();
          StartExpression(ecParam);
        }
      }
      SetLastElement(nullptr);
      break;
    default:
      break;
  }
}

void TParserContext::SetKeywordId(uint8_t Id) {
  FPrevPrevKeywordId = FPrevKeywordId;
  FPrevKeywordId = KeywordId;
  FKeywordId = Id;
  switch (Id) {
    case kwAnd:
    case kwGoto:
    case kwOr:
    case kwXor:
      IncDecisionPoints();
      SetLastElement(nullptr);
      break;
    case kwAs:
      PushStatementKind(skAsCast);
      break;
    case kwDo:
      // The for limit and the while condition end with their statement's
      // expression, once its last name is resolved: a name read just before
      // "do" is resolved after this token arrives.
      EndExpression();
      break;
    case kwDownto:
    case kwTo:
      if (InStatementKind(skForStart)) {
        StatementKinds.Remove(skForStart);
        PushStatementKind(skForLimit);
        EndExpression();
        StartExpression(ecToCond);
      }
      break;
    case kwElse:
      if (!FIfExpressions.empty() && FIfExpressions.back()) {
        FIfExpressions.pop_back();
        FElseOfIfExpression = true;
        break;
      }
      FElseOfIfExpression = false;
      EndExpression();
      break;
    case kwFor:
      if (CodeRegion == crRoutineBody) PushStatementKind(skForStart);
      break;
    case kwIf:
      PushStatementKind(skIfCondition);
      if (IsIfExpressionStart()) {
        FIfExpressions.push_back(false);
        break;
      }
      StartExpression(ecIfCond);
      break;
    case kwInherited: {
      PushStatementKind(skInheritedCall);
      TAbsSubprog* Routine = CurrentSubprog();
      // A bare "inherited" names no routine: the call ends with it (before
      // ";" as before "end" or "else").
      TToken Next;
      uint8_t NextId;
      StatementBuf->PeekKind(Next, NextId);
      const bool Bare = Next == toSemicolon || (Next == toSymbol && (NextId == kwEnd || NextId == kwElse ||
                                                                     NextId == kwUntil || NextId == kwExcept ||
                                                                     NextId == kwFinally));
      // A constructor or destructor notes any inherited call; another method
      // one that names the routine, which may be the ancestor's constructor
      // or destructor called for the one that calls this method. So does a
      // routine nested in a method: the named routine is one of the class
      // above the method's (a bare call there names the nested routine's
      // namesake).
      const TAbsSubprog* Method = MethodOf(Routine);
      if (Routine != nullptr && (Routine->IsConstructor() || Routine->IsDestructor() ||
                                 (!Bare && Method != nullptr && !Method->IsClassMethod())))
        Routine->SetInheritedCalled(true);
      if (Bare) StatementKinds.Remove(skInheritedCall);
      break;
    }
    case kwRaise:
      PushStatementKind(skRaise);
      break;
    case kwResourcestring:
      PushDeclarationKind(dkResourceString);
      break;
    case kwThen:
      if (!FIfExpressions.empty() && !FIfExpressions.back()) {
        FIfExpressions.back() = true;
        StatementKinds.Remove(skIfCondition);
      } else {
        // An if statement's condition ends with its expression, once the
        // name read just before "then" is resolved (ParseIfStatement).
        EndExpression();
      }
      break;
    case kwThreadvar:
      PushDeclarationKind(dkThreadVar);
      break;
    case kwWhile:
      PushStatementKind(skWhileCondition);
      StartExpression(ecWhileCond);
      break;
    case kwWith:
      ++WithDepth;
      break;
    default:
      break;
  }
}

bool TParserContext::IsIfExpressionStart() const {
  switch (PrevKind) {
    case toAssignment:
    case toLeftPar:
    case toComma:
    case toLeftBrack:
    case toEquals:
      return true;
    default:
      if (IsOperatorSymbolToken(PrevKind)) return true;
      break;
  }
  switch (PrevKeywordId) {
    case kwAnd:
    case kwOr:
    case kwXor:
    case kwNot:
    case kwDiv:
    case kwMod:
    case kwShl:
    case kwShr:
    case kwIn:
    case kwIs:
    case kwAs:
      return true;
    case kwThen:
      return !FIfExpressions.empty() && FIfExpressions.back();
    case kwElse:
      return FElseOfIfExpression;
    default:
      return false;
  }
}

void TParserContext::NoteStore() {
  // The write of an element of the target in this statement's left side
  // (Table[I], Table[0], Grid[I, J]), or of the target whole where a member
  // chain reaches it (Obj.Prop, Rec.Field): the expression names the first
  // element of the left side only. An index may name the target too
  // (Table[Table[0]]), after the write.
  TAbsBaseElement* Target = AsBase(TargetElement);
  if (Target == nullptr || !HasRefs(Target)) return;
  const bool Reached = Target != Recorder->FirstElement;
  const TRefList& Refs = Target->GetRefs();
  for (int32_t I = Refs.Count() - 1; I >= 0 && Refs[I].StatSeqNo == StatSeqNo; --I) {
    const TRef& R = Refs[I];
    const bool Whole = Reached && R.IsAssignTarget() && R.IsDirectSet() && !R.IsElementFollows();
    if ((R.IsElementWrite() || Whole) && R.IsInAssignLeftSide() && !R.Has(TRefFlag::InBrackets)) {
      Recorder->StoredElement = Target;
      Recorder->StoredRefIndex = I;
      return;
    }
  }
}

// --- statement and pass control ---------------------------------------------------

void TParserContext::Reset() {
  CalleeStack.Clear();
  ArgListParenDepths.Clear();
  ArgIndexStack.Clear();
  SubprogStack.Clear();
  StatementKinds.Clear();
  DeclarationKinds.Clear();
  AssignTargetElement = nullptr;
  LastElement = nullptr;
  PrevElement = nullptr;
  LastJumpLoc = NoLoc;
  FKeywordId = 0;
  FCurrentLine = 0;
  QualifierState = 0;
  CurrentScope = 0;
  ModulePart = 0;
  FTokenKind = toNone;
  CodeRegion = crNone;
  WithDepth = 0;
  UsesScanPass = 0;
  FPrevKind = toNone;
  FPrevPrevKind = toNone;
  FPrevPrevKeywordId = 0;
  AdvanceAfterHandler = 0;
  AssignmentMarker = 0;
  ParenDepth = 0;
  BracketDepth = 0;
  WordPending = 0;
  IdentText.clear();
  FText.clear();
  FPrevText.clear();
  SteeringTypes.Clear(true);
  Structures.clear();
  Typecasts.Clear();
  DeclaredConstants.clear();
  FIfExpressions.clear();
  FElseOfIfExpression = false;
  EndExpression();
}

void TParserContext::BeginStatement(uint8_t Region) {
  if (Region == crRoutineBody) {
    TAnalysisGlobals& G = Parser->Globals();
    bool Counted;
    TToken NextKind;
    uint8_t NextKeyword;
    StatementBuf->PeekKind(NextKind, NextKeyword);
    if ((PrevKeywordId == kwElse || PrevKeywordId == kwThen) && TokenKind != toSemicolon) {
      Counted = true;
    } else {
      Counted = (KeywordId != kwBegin || NextKind == toSymbol) && KeywordId != kwEnd && KeywordId != kwIf &&
                NextKeyword != kwEnd && NextKind != toSemicolon &&
                !(NextKind == toAssignment && TokenKind == toSymbol);
    }
    if (Counted) ++G.Collected.StatementCount;
    if (G.CloneCodeManager) G.CloneCodeManager->SetStatementStart(true);
  }
  AssignTargetElement = nullptr;
  IsSelf = 0;
  CodeRegion = Region;
  FIfExpressions.clear();
  FElseOfIfExpression = false;
  WordPending = 0;
  FPrevKind = toNone;
  FPrevPrevKind = toNone;
  FPrevPrevKeywordId = 0;
  AssignmentMarker = 0;
  // A raise statement ends with its statement: the next statement no longer
  // raises (unless it is itself a raise statement, whose keyword is read).
  if (KeywordId != kwRaise) StatementKinds.Remove(skRaise);
  if (!InStatementKind(skWithExpression)) {
    if (LastElement != nullptr) {
      PrevElement = LastElement;
      LastElement = nullptr;
    }
    if (!InStatementKind(skWithBody)) ClearSteeringTypes(true);
    ClearTypecasts();
  }
  StatementKinds.PurgeKind(skAsCast);
  StatementKinds.PurgeKind(skFreeAndNilArg);
  StatementKinds.PurgeKind(GenericArgsCodeKind);
  StatementKinds.PurgeKind(skInlineVar);
  StatementKinds.PurgeKind(skInlineConst);
  ClearSteeringTypes(true);
  ++StatSeqNo;
}

void TParserContext::DeclareSymbol(TAbsBaseElement* Element) {
  if (Element == nullptr) return;
  if (CurrentScope == Local_Scope && SubprogStack.IsNotEmpty()) {
    TCurrentSubProg& Routine = *SubprogStack.Peek();
    Routine.AddElement(Element);
    if (Element->SubprogOwner == nullptr && Routine.Subprog != Element) Element->SubprogOwner = Routine.Subprog;
    return;
  }
  if (Finder != nullptr) Finder->AddSymbol(Element);
}

void TParserContext::CloseScope() {
  TCurrentSubProg& Routine = *SubprogStack.Peek();
  if (Finder != nullptr) Finder->LeaveSubprogScope(Routine.DeclCount);
}

void TParserContext::PushDeclarationKind(uint8_t Kind) {
  DeclarationKinds.Push(Kind);
  if (Kind == ReadAccessorDeclKind || Kind == WriteAccessorDeclKind) SetLastElement(nullptr);
}

// --- steering types -----------------------------------------------------------------

void TParserContext::PushSteeringType(TAbsBaseElement* Type, uint8_t Kind) {
  if (Type == nullptr) return;
  // A Boolean value named before "." (Flag.Shown, IsOk.Shown, R.Flag.Shown)
  // steers the name after it to the helpers for Boolean; anywhere else it
  // would steer the names that follow it in the expression.
  if (IsPredefinedBoolean(Type) && TokenKind != toDot && PeekTokenKind() != toDot) return;
  if (Kind == stkIdentifier && InStatementKind(skWithExpression)) Kind = stkWithScope;
  SteeringTypes.Push(TSteerTypeItem{Type, Kind});
}

void TParserContext::PopSteeringType() {
  if (SteeringTypes.IsNotEmpty()) SteeringTypes.Pop();
}

void TParserContext::PopWithSteeringTypes() {
  if (SteeringTypes.IsNotEmpty()) SteeringTypes.PopThroughWithScope();
}

void TParserContext::ReplaceSteeringType(TAbsBaseElement* Type) {
  if (SteeringTypes.IsNotEmpty())
    SteeringTypes.ReplaceTop(TSteerTypeItem{Type, stkIdentifier});
  else
    SteeringTypes.Push(TSteerTypeItem{Type, stkIdentifier});
}

// --- calls and typecasts ------------------------------------------------------------

void TParserContext::SetArgIndex(int32_t Index) {
  if (ArgIndexStack.IsNotEmpty()) ArgIndexStack.Peek() = Index;
}

int32_t TParserContext::CurrentArgIndex() const { return ArgIndexStack.IsNotEmpty() ? ArgIndexStack.Peek() : -1; }

void TParserContext::MarkTypecastOperand() {
  if (!Typecasts.IsNotEmpty()) return;
  TTypecast& Top = Typecasts.Peek();
  // An operator in an index the operand opened (Integer(Rows[I + 1].Count))
  // computes that index: what is cast is still the element reached.
  if (BracketDepth > Top.Brackets) return;
  // An operator at the level of the name the cast took whole, not in its
  // index (AnsiChar(@Dest^[I + 1] - P)): what is cast is the computation,
  // the name is one of its operands.
  if (Top.Whole != nullptr && Top.Whole->Refs != nullptr &&
      Top.WholeRef < Top.Whole->RefCount() && Top.WholeBrackets == OpenBrackets() &&
      Top.WholeCallees == OpenSubprogCount()) {
    TRef R = (*Top.Whole->Refs)[Top.WholeRef];
    if (R.Has(TRefFlag::Typecasted) && R.Tag1() == Top.Type) {
      R.Flags.Exclude(TRefFlag::Typecasted);
      R.Flags.Include(TRefFlag::InTypecast);
      Top.Whole->Refs->PutRef(Top.WholeRef, R);
    }
    Top.Whole = nullptr;
  }
  Top.Operand = 1;
}

TAbsElement* TParserContext::InnermostTypecastType() const { return Typecasts.InnermostType(); }

// --- structures and routines --------------------------------------------------------

void TParserContext::PushStructure(TStructure* Structure) {
  if (Structure == nullptr) {
    if (!Structures.empty()) Structures.pop_back();
    return;
  }
  if (!Structures.empty() && !Structure->IsCaseLabel()) {
    TStrucBlock* Enclosing = Structure->EnclosingBlock();
    if (Enclosing != nullptr) Enclosing->Structures.push_back(Structure);
  }
  Structures.push_back(Structure);
}

bool TParserContext::NamesInheritedCallee() const {
  if (TokenKind == toSymbol && PrevKind == toSymbol && PrevKeywordId == kwInherited) return true;
  return PrevKind == toSymbol && PrevPrevKind == toSymbol && PrevPrevKeywordId == kwInherited;
}

TAbsSubprog* TParserContext::CurrentSubprog() const {
  return SubprogStack.IsNotEmpty() ? SubprogStack.Peek()->Subprog : nullptr;
}

TCurrentSubProg* TParserContext::OutermostSubprogEntry() const {
  return SubprogStack.IsNotEmpty() ? SubprogStack.Items().front().get() : nullptr;
}

TCurrentSubProg* TParserContext::InnermostSubprogEntry() const {
  return SubprogStack.IsNotEmpty() ? SubprogStack.Peek().get() : nullptr;
}

void TParserContext::IncDecisionPoints() {
  TAbsSubprog* Routine = CurrentSubprog();
  if (Routine != nullptr && Routine->DP < UINT16_MAX) ++Routine->DP;
}

void TParserContext::DecDecisionPoints() {
  TAbsSubprog* Routine = CurrentSubprog();
  if (Routine != nullptr && Routine->DP > 0) --Routine->DP;
}

// --- expression recording -----------------------------------------------------------

void TParserContext::StartExpression(uint8_t Kind) {
  if ((Recording != 0 && UsesScanPass == 0) ||
      (CurrentScope == Interfaced_Scope && InDeclarationKind(dkConstSection)))
    Recorder->Start(Kind);
}

void TParserContext::EndExpression() { Recorder->Stop(); }

void TParserContext::SuspendRecording() { Recorder->Suspend(); }

void TParserContext::ResumeRecording() { Recorder->Resume(); }

TBaseExpression* TParserContext::RecordedExpression() const { return Recorder->LastExpr; }

void TParserContext::ReplaceRecordedElement(TAbsElement* Old, TAbsElement* New) {
  // The name of an overloaded routine was bound to the routine found by it;
  // the expression names the overload the arguments chose.
  if (!Recorder->Active || Old == nullptr || New == nullptr || Old == New) return;
  if (TExprManager* S = Parser != nullptr ? RunExprManager(Parser->Globals()) : nullptr)
    S->ReplaceRecordedElement(Old, New);
}

int32_t TParserContext::RecordedGenericOpen() const {
  if (!Recorder->Active) return -1;
  const TExprManager* S = Parser != nullptr ? RunExprManager(Parser->Globals()) : nullptr;
  return S != nullptr ? S->RecordedGenericOpen() : -1;
}

void TParserContext::JoinRecordedGenericType(int32_t Open, TAbsElement* Type) {
  if (!Recorder->Active || Open < 0 || Type == nullptr) return;
  if (TExprManager* S = Parser != nullptr ? RunExprManager(Parser->Globals()) : nullptr)
    S->JoinRecordedGenericType(Open, Type);
}

bool TParserContext::InAttribute() const { return Parser->InAttribute(); }

// --- look-ahead and layout ----------------------------------------------------------

int32_t TParserContext::BareGroupClosersAhead() const {
  int32_t N = 0;
  while (N < BareGroupCloses && LookAheadKind(N) == toRightPar) ++N;
  return N;
}

TToken TParserContext::PeekTokenKind() const {
  if (const int32_t Closers = BareGroupClosersAhead(); Closers > 0) return LookAheadKind(Closers);
  TToken Kind;
  uint8_t Id;
  StatementBuf->PeekKind(Kind, Id);
  return Kind;
}

uint8_t TParserContext::PeekKeywordId() const {
  // A "^", "[" or "." follows the parentheses of a bare group.
  if (BareGroupClosersAhead() > 0) return 0;
  TToken Kind;
  uint8_t Id;
  StatementBuf->PeekKind(Kind, Id);
  return Id;
}

TToken TParserContext::LookAheadToken(int N, std::string_view& AText) const {
  TToken Kind;
  StatementBuf->LookAhead(N, Kind, AText);
  return Kind;
}

TToken TParserContext::LookAheadKind(int N) const {
  std::string_view Ignored;
  return LookAheadToken(N, Ignored);
}

bool TParserContext::NextIsExternal() const {
  TToken Kind;
  std::string_view Next;
  StatementBuf->PeekToken(Kind, Next);
  return Kind == toSymbol && SameText(Next, "external");
}

bool TParserContext::IsGenericArgListAhead(int32_t& Arity) const {
  // The list opens at the current token, or at the next one after a name.
  return StatementBuf->IsGenericArgList(Arity, TokenKind != toLeftChevron);
}

int32_t TParserContext::CountGenericParams() const { return StatementBuf->CountGenericParams(); }

bool TParserContext::FindGenericCloseBeforeDot(int32_t& Index) const {
  return StatementBuf->FindGenericCloseBeforeDot(Index);
}

int32_t TParserContext::CountCallArguments() const {
  // After a look-ahead past the statement's end the buffer holds the next
  // statement, but the current token is still the previous one's last: no
  // call begins there, and the buffer must not take the next statement's
  // first token as delivered.
  if (StatementBuf->GetCurrent() < 0) return 0;
  return StatementBuf->CountCallArguments();
}

bool TParserContext::FollowsCloseParen() const { return StatementBuf->FollowsCloseParen(); }

void TParserContext::SkipTo(int32_t Index) {
  StatementBuf->SkipTo(Index);
  NoteAssignmentSide();
}

TLoc TParserContext::GetCurrentLoc() const { return Parser->CurrentLoc(); }

std::string TParserContext::NextAnonymousTypeNumber() { return std::to_string(AnonymousTypeCount++); }

bool TParserContext::StartsLine() const {
  const int32_t Previous = StatementBuf->GetPreviousLine();
  return Previous < 0 || Previous != StatementBuf->GetCurrentLine();
}

bool TParserContext::EndsLine() const { return StatementBuf->PeekLine() != StatementBuf->GetCurrentLine(); }

bool TParserContext::IsAloneOnLine() const { return StartsLine() && EndsLine(); }

uint8_t TParserContext::LayoutKind() const {
  if (IsAloneOnLine()) return 1;
  if (StartsLine()) return 2;
  if (EndsLine() || PeekKeywordId() == kwBegin) return 3;
  return 4;
}

// --- predicates -----------------------------------------------------------------------

bool TParserContext::InLoop() const {
  for (auto It = Structures.rbegin(); It != Structures.rend(); ++It)
    if ((*It)->IsForStructure() || (*It)->IsRepeatStructure() || (*It)->IsWhileStructure()) return true;
  return false;
}

bool TParserContext::InConditionalCode() const {
  for (auto It = Structures.rbegin(); It != Structures.rend(); ++It)
    if ((*It)->IsIfStructure() || (*It)->IsCaseStructure()) return true;
  return false;
}

bool TParserContext::InIfThenBranch() const {
  const TStructure* S = CurrentStructure();
  return S != nullptr && S->IsIfStructure() && !S->HasElse();
}

bool TParserContext::InIfElseBranch() const {
  const TStructure* S = CurrentStructure();
  return S != nullptr && S->IsIfStructure() && S->HasElse();
}

void TParserContext::NoteAssignmentSide() {
  AssignmentSide = StatementBuf == nullptr                 ? 0
                   : StatementBuf->IsBeforeAssignment()   ? 1
                   : StatementBuf->IsAfterAssignment()    ? 2
                                                          : 0;
}

bool TParserContext::InAssignmentLeftSide() const { return AssignmentSide == 1; }

bool TParserContext::InAssignmentRightSide() const { return AssignmentSide == 2; }

// --- the model's view -----------------------------------------------------------------

TCtxToken TParserContext::CurrentTokenKind() const { return CtxTokenOf(TokenKind); }

TCtxToken TParserContext::PrevTokenKind() const { return CtxTokenOf(PrevKind); }
TCtxToken TParserContext::PrevPrevTokenKind() const { return CtxTokenOf(PrevPrevKind); }

TCtxToken TParserContext::PeekKind() const {
  if (StatementBuf == nullptr) return TCtxToken::ctOther;
  return CtxTokenOf(PeekTokenKind());
}

TCtxToken TParserContext::LookAheadToken(int N, std::string& AText) const {
  std::string_view View;
  const TToken Kind = StatementBuf != nullptr ? LookAheadToken(N, View) : toNone;
  AText.assign(View);
  return CtxTokenOf(Kind);
}

bool TParserContext::NextIsBooleanLiteral() const {
  if (StatementBuf == nullptr) return false;
  TToken Kind;
  std::string_view Next;
  StatementBuf->PeekToken(Kind, Next);
  return Kind == toSymbol && (SameText(Next, "False") || SameText(Next, "True"));
}

}  // namespace kiv
