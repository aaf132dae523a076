// Designators, calls and name lookup.
//
// A designator is a name with everything that hangs on it: unit qualifiers,
// member access with ".", indexes, "^", generic arguments, typecasts, call
// arguments and a following ":=". The designator rule reads one designator,
// resolves each name through the symbol finder, registers every resolved
// element with the reference registrator and keeps the context's current
// element, steering types and typecasts up to date for the names that
// follow. The call-tail rule reads what follows a routine name and chooses
// among overloads.
//
// Every push made here is popped before the rule returns, except the steering
// type a call result leaves for a following ".".
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "flow/CodeStructures.h"
#include "flow/ExpressionTokens.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceRecording.h"
#include "model/RoutineSlots.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/FormatCalls.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/Namespaces.h"
#include "source/SourceModules.h"

namespace kiv {

// --- filters -------------------------------------------------------------------------

const TCodeParser::TIdKindFilter TCodeParser::NoFilter{};
const TCodeParser::TIdKindFilter TCodeParser::DefaultFilter = [] {
  TIdKindFilter F;
  for (int K = ikClassConstructor; K <= ikVar; ++K)
    if (K != ikDestructor && K != 14 && K != ikLabel && K != ikModule && K != 21 && K != 25) F.Bits |= uint64_t{1} << K;
  return F;
}();
const TCodeParser::TIdKindFilter TCodeParser::BeforeColonFilter =
    MakeIdKindFilter({ikClassField, ikClassFunction, ikClassProp, ikDispInterfaceFunc, 13, ikFunction,
                      ikInterfaceFunc, 18, ikLabel, ikParam, ikRecField, ikVar});
const TCodeParser::TIdKindFilter TCodeParser::BeforeAssignFilter =
    MakeIdKindFilter({ikClassField, ikClassProp, ikConst, ikParam, ikRecField, ikVar});
const TCodeParser::TIdKindFilter TCodeParser::BeforeCaretFilter =
    MakeIdKindFilter({ikClassField, ikFunction, ikParam, ikProcedure, ikRecField, ikVar});
const TCodeParser::TIdKindFilter TCodeParser::CaseLabelFilter = MakeIdKindFilter({ikConst});
const TCodeParser::TIdKindFilter TCodeParser::GotoLabelFilter = MakeIdKindFilter({ikLabel});
const TCodeParser::TIdKindFilter TCodeParser::OnClauseFilter = MakeIdKindFilter({ikType, ikVar});
const TCodeParser::TIdKindFilter TCodeParser::TypesOnlyFilter = MakeIdKindFilter({ikType});
const TCodeParser::TIdKindFilter TCodeParser::RecordConstFieldFilter = MakeIdKindFilter({ikConst, ikRecField});

// The state of one designator.
struct TCodeParser::TDesignatorState {
  TIdKindFilter CallerFilter;
  TAbsBaseElement* StartType = nullptr;
  bool Collect = false;
  int ArgIndex = -1;
  TAbsSubprog* Routine = nullptr;
  bool InConstructor = false;  // an element of a "[...]" argument
  bool First = true;          // no name resolved yet
  bool LookupPending = true;  // names are still to be resolved
  bool MemberNext = false;    // the previous token was "." after a resolved name
  bool AfterDot = false;
  bool GenericArgsDone = false;
  bool GenericTypeDone = false;  // the last name read is a generic type with its arguments
  bool CastRead = false;         // the type named last was cast to (T(X)): what follows is the value's
  bool EndsAtIntegerCast = false;  // a cast to an integer type is left to the constant value's scan
  bool EndsAtRange = false;        // a subrange's bound ends at "..", where the constant value's scan goes on
  int QualifierModule = -1;   // module of a unit qualifier
  int32_t SteerDepthAtStart = 0;  // steering types in force before the designator
  TAbsElement* Result = nullptr;
  TAbsElement* DotPrefix = nullptr;  // what the name before the last "." denotes
  bool DotPrefixIsSelf = false;      // that name is Self
  TAbsElement* Member = nullptr;     // the member just read after a ".", while nothing else came
  bool CallBeforeDot = false;        // the name before the last "." is a function called there
  bool MemberMissing = false;        // the member named after the last "." was not found
  const TAbsBaseElement* ReachedThrough = nullptr;  // what the name read last was reached through
  bool ResultTaken = false;          // a function's result was dereferenced or indexed
  int Indexes = 0;                   // the indexes read since the last name, "^" or call
  std::vector<std::string> TakenOperands;  // operators and integers read after the name (A + 1)
  TAbsBaseElement* AsCastObject = nullptr;  // the object of the "as" cast whose ")" and "." come before the name
  bool MemberOfUnseen = false;       // the first name follows ")." or "]." of nothing whose type is known
  // The name read last holds a value of a generic the run does not see, or
  // an element of one (UnseenElement: indexed, taken by a member, or a
  // for-in variable over it): the members named after it are not known.
  const TAnalysisGlobals::TUnseenGeneric* Unseen = nullptr;
  bool UnseenElement = false;
  bool UnseenType = false;  // Unseen is the generic type named (TObjectList<TItem>)
  TLoc NameLoc = NoLoc;       // where the pending name stands
  int32_t NameId = -1;        // the pending name's id when it is the word as read
  // The filter the next resolution uses: the caller's for the first name,
  // else the one of the token that ends the name.
  TIdKindFilter InForce = DefaultFilter;
};

namespace {

// The default array property of R, the type a function's call gives (a
// class, interface or record), nil for any other type.
TPascalProperty* DefaultPropertyOfResult(const TAbsBaseElement* R) {
  if (R == nullptr) return nullptr;
  if (const TAbsBaseElement* Bottom = R->GetBottomType()) R = Bottom;
  const TPascalType* T = AsType(R);
  TAbsBaseElement* Default = T != nullptr ? T->DefaultProperty : nullptr;
  return Default != nullptr && Default->IsProperty() ? static_cast<TPascalProperty*>(Default) : nullptr;
}

// A token of the kind and keyword is an operator, a sign or a word (div
// among the others).
bool IsOperatorAt(TToken Kind, uint8_t KeywordId) {
  return IsOperatorToken(Kind) ||
         (Kind == toSymbol && (IsOperatorKeyword(KeywordId) || KeywordId == kwAs || KeywordId == kwDiv));
}

// An operator stands at the current token: what was read before it is an
// operand.
bool OperatorFollows(const TParserContext& C) { return IsOperatorAt(C.TokenKind, C.KeywordId); }

// A name read with an operator before or after it (Index + 1, 2 * Step,
// not Done, Mask and Bits, Intf as IFoo) is an operand of an expression,
// never a variable handed on by reference: what the cast gives, or a member
// of it, is what is handed on. The context's token is the one after the name.
bool IsExpressionOperand(const TParserContext& C) {
  return OperatorFollows(C) || IsOperatorAt(C.PrevPrevKind, C.PrevPrevKeywordId);
}

// A procedural value called where it stands (Sign(F(X)), Max(Step(A), 0)):
// what it returns is the argument; the variable is only read.
bool CallsProceduralValue(const TAbsBaseElement& B, const TParserContext& C) {
  const TAbsPascalVariable* V = AsVariable(&B);
  return V != nullptr && V->IsProceduralTyped() && C.TokenKind == toLeftPar;
}

// A routine named with an argument list: called there, unless the list is
// the "()" of a routine without parameters, which leaves the routine itself.
// A member after a dot is looked up as it is read: what follows it is next.
bool IsNamedWithArguments(const TAbsBaseElement& B, const TParserContext& C) {
  const TAbsSubprog* S = AsSubprog(&B);
  if (S == nullptr) return false;
  const bool AtName = C.TokenKind == toSymbol;
  const TToken After = AtName ? C.PeekTokenKind() : C.TokenKind;
  const TToken Second = AtName ? C.LookAheadKind(1) : C.PeekTokenKind();
  return After == toLeftPar && (S->ParamCount() > 0 || Second != toRightPar);
}

// A function that needs arguments, named bare as a whole argument
// (Replace(Text, Pattern, Stars), Stars taking a match): it cannot be
// called there, so the routine itself is handed on, by value, whatever
// the parameter that takes it.
bool HandsOnRoutineNeedingArguments(const TAbsBaseElement& B, const TParserContext& C) {
  const TAbsSubprog* S = AsSubprog(&B);
  return S != nullptr && (S->IsFunction() || S->IsStrucFunction()) && S->RequiredParamCount() > 0 &&
         (C.TokenKind == toRightPar || C.TokenKind == toComma);
}

// A name in an argument of a known routine that is an operand of an
// expression there: an operator stands before it, or after it once the
// casts and groups that close after it are passed (PByte(Dest) + Index),
// within the argument list; or a "^" follows there ((PCells(Row))^[K]):
// the value is a pointer the argument is reached through.
bool IsOperandInArgument(const TParserContext& C) {
  if (IsExpressionOperand(C)) return true;
  const int32_t Closers = C.ClosersToArgumentListEnd();
  if (Closers == 0) return false;
  // LookAheadKind(0) is the token after the current one.
  int32_t N = 0;
  while (N + 1 < Closers && C.LookAheadKind(N) == toRightPar) ++N;
  const TToken After = C.LookAheadKind(N);
  return IsOperatorToken(After) || After == toCaret;
}

// A name of an argument of a pending call stands beside an operator there
// (Intf <> nil, not Found, Count(L) > 0): the argument is an expression,
// whose value is of the kind its operators give, not of the name's type.
void NoteOperandArgument(TOverloadCall* Call, int32_t ArgIndex, const TParserContext& C) {
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  if (IsOperandInArgument(C)) Call->Params[static_cast<size_t>(ArgIndex)]->InExpression = true;
}

// The part of a dotted name after its last ".".
std::string_view LastPart(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  return Dot == std::string_view::npos ? Name : Name.substr(Dot + 1);
}

// The reference of an array named at Loc whose element a member follows:
// it links the array to no receiving parameter and to no assignment target.
// At is the reference the designator recorded for the array, when known:
// the array may be named more than once on the line (A[I].X + A[J].Y), and
// each of its references stands for its own designator.
void DetachIndexedQualifier(TAbsPascalVariable& Array, const TLoc& Loc, int At) {
  if (At < 0 || !HasRefs(&Array) || At >= Array.Refs->Count() || (*Array.Refs)[At].Loc != Loc)
    At = Array.IndexOfRefAt(Loc);
  if (At < 0) return;
  TRef R = (*Array.Refs)[At];
  if (!R.IsElementFollows() || (R.Tag3() == nullptr && R.Tag4() == nullptr)) return;
  R.SetTag3(nullptr);
  R.SetTag4(nullptr);
  Array.Refs->PutRef(At, R);
}

// B, an array or an array property on the left of ":=", is indexed and its
// element indexed again (Pages[0]['k'] := V, Rows[I][J] := X), where the
// element's type has a default array property: the second index writes
// through that property, and B is only read to reach the element. A record
// or an old-style object held in an array's own storage is written in
// place, so that array is still what the store changes; one an array
// property's getter gives is a copy.
bool ElementDefaultTakesStore(const TParserContext& C, TAbsBaseElement& B) {
  const TAbsTypedElement* T = AsTyped(&B);
  if (T == nullptr || !T->IsArrayType() || C.TokenAfterIndex() != toLeftBrack) return false;
  const TAbsBaseElement* Item = T->BaseType;
  if (Item == nullptr && B.IsFieldInstance())
    if (const TPascalField* F = static_cast<const TPascalFieldInstance&>(B).StrucField) Item = F->BaseType;
  if (Item == nullptr) return false;
  if (const TAbsBaseElement* Bottom = Item->GetBottomType()) Item = Bottom;
  const TPascalType* Type = AsType(Item);
  if (Type == nullptr || Type->DefaultProperty == nullptr || !Type->DefaultProperty->IsProperty()) return false;
  switch (Type->PasTypeKind) {
    case ktClass:
    case ktInterface:
      return true;
    case ktRecord:
    case ktOldObject:
      return B.IsProperty() || B.IsPropertyInstance();
    default:
      return false;
  }
}

}  // namespace

// Designator = [UnitQualifier "."] Name { "." Name | "[" ExprList "]" | "^" | "<" TypeArgs ">"
//              | "(" Expression ")" } [":=" Expression]
TAbsElement* TCodeParser::ParseDesignator(const TIdKindFilter& Filter, TAbsBaseElement* StartType, bool Collect,
                                          int ArgIndex, TAbsSubprog* Routine, bool InConstructor) {
  TNestingGuard Guard(*this);
  TParserContext& C = *Context;
  TDesignatorState S;
  S.CallerFilter = Filter;
  S.StartType = StartType;
  S.Collect = Collect;
  S.ArgIndex = ArgIndex;
  S.Routine = Routine;
  S.InConstructor = InConstructor;
  S.EndsAtIntegerCast = std::exchange(DesignatorEndsAtIntegerCast, false);
  S.EndsAtRange = std::exchange(DesignatorEndsAtRange, false);
  // A designator alone in parentheses (BareGroupOpen) reads past their ")"
  // (the context's BareGroupCloses) up to its own end.
  struct TBareGroupEnd {
    TParserContext& C;
    bool Took;
    ~TBareGroupEnd() {
      if (Took) C.BareGroupCloses = 0;
    }
  } BareGroupEnd{C, BareGroupOpen > 0};
  if (BareGroupEnd.Took) C.BareGroupCloses = std::exchange(BareGroupOpen, 0);
  // What the caller learns of the designator's end once it is read (the
  // designators of its arguments end before it).
  struct TEndNote {
    bool& Missing;
    std::vector<std::string>& Taken;
    const TAbsBaseElement*& Through;
    bool& ResultTaken;
    int& Indexes;
    const std::vector<TPascalType*>*& UnseenElement;
    const TAnalysisGlobals::TUnseenGeneric*& Unseen;
    TDesignatorState& S;
    ~TEndNote() {
      Missing = S.MemberMissing;
      UnseenElement = S.Unseen != nullptr && S.UnseenElement ? &S.Unseen->Args : nullptr;
      Unseen = S.Unseen;
      Taken = std::move(S.TakenOperands);
      Through = S.ReachedThrough;
      ResultTaken = S.ResultTaken;
      Indexes = S.Indexes;
    }
  } EndNote{DesignatorMemberMissing, DesignatorTakenOperands, DesignatorReachedThrough, DesignatorResultTaken,
            DesignatorIndexes, DesignatorUnseenElement, DesignatorUnseen, S};

  S.SteerDepthAtStart = C.SteeringTypes.Count();
  if (AsType(StartType) != nullptr && !C.InStatementKind(skWithBody)) C.PushSteeringType(StartType, stkIdentifier);
  C.QualifierState = -1;
  // A numbered label is named as it is written, and its number stands where
  // a name would.
  const bool NumberedLabel = C.TokenKind == toInteger && Filter == GotoLabelFilter;
  C.SetIdentText(C.Text);
  if (NumberedLabel) C.LastIdentLoc = CurrentLoc();
  S.NameLoc = CurrentLoc();
  S.NameId = C.NameId;
  if (C.PrevKind == toDot) {
    S.AsCastObject = AsCastObjectBefore();
    S.MemberOfUnseen = (C.PrevPrevKind == toRightPar || C.PrevPrevKind == toRightBrack) && !C.HasSteeringType();
  }
  NextToken();
  if (C.TokenKind == toDot) ReadUnitQualifier(S);

  auto EndHere = [&] {
    EndDesignator();
    return S.Result;
  };

  while (true) {
    const bool DotBefore = S.AfterDot;
    S.AfterDot = false;
    TAbsElement* const MemberBefore = S.Member;
    S.Member = nullptr;
    // A member, "^" or call after an index goes on from what the element
    // gives.
    if (C.TokenKind == toDot || C.TokenKind == toCaret || C.TokenKind == toLeftPar) S.Indexes = 0;
    switch (C.TokenKind) {
      case toEndOfFile:
        return EndHere();

      case toSymbol:
        if (ReadDesignatorWord(S, DotBefore)) return S.Result;
        break;

      case toInteger:
      case toLeftBrack:
      case toRightBrack:
      case toSemicolon:
      case toDoubleDot:
        if (ReadDesignatorIndexOrEnd(S)) return S.Result;
        break;

      case toColon:
        if (DesignatorNamePending(S) && S.Result == nullptr)
          ResolveInDesignator(S, BeforeColonFilter, S.CallerFilter == RecordConstFieldFilter);
        return EndHere();

      case toEquals:
      case toComma:
        // A comma of a with header is counted by the expression around the
        // designator, which sees it next.
        if (C.TokenKind == toEquals && C.InTypecast()) C.MarkTypecastOperand();
        if (DesignatorNamePending(S)) ResolveInDesignator(S, DefaultFilter);
        return EndHere();

      case toLeftPar:
        if (ReadDesignatorParenthesis(S, MemberBefore)) return S.Result;
        break;

      case toRightPar:
        if (C.BareGroupCloses > 0) {
          --C.BareGroupCloses;
          break;
        }
        if (S.Result == nullptr && DesignatorNamePending(S)) ResolveInDesignator(S, DefaultFilter);
        return EndHere();

      case toAssignment:
        if (PendingTypedVar != nullptr) {
          PendingTypedVarAssigned = true;
          PendingTypedVarAssignLoc = CurrentLoc();
        }
        if (DesignatorNamePending(S)) ResolveInDesignator(S, BeforeAssignFilter, true);
        // The type of a typed inline variable ends at the ":=": the
        // initializer is read knowing it (var P: PChar := Buffer).
        if (PendingTypedVar != nullptr) GivePendingTypedVarType(S.Result);
        {
          TAbsElement* Target = C.TargetElement;
          TPascalVariable* const Typed = PendingTypedVar;
          const TExpressionValue Value = ParseExpression(0);
          C.NoteClassReferenceSet(Target, Value.Named);
          C.NoteProceduralSet(Target, Value.Named);
          // The variable is given its type and its write only after its
          // initializer: the object the initializer makes is noted then.
          if (Typed != nullptr && Typed == PendingTypedVar && Value.Named != nullptr && Value.Named->IsConstructor())
            PendingTypedVarCreator = static_cast<TAbsSubprog*>(Value.Named);
        }
        return EndHere();

      case toCaret:
        ReadDesignatorCaret(S);
        break;

      case toDot:
        ReadDesignatorDot(S, MemberBefore);
        break;

      case toLeftChevron: {
        int32_t Arity = 0;
        if (StatementBuf->IsGenericArgList(Arity, false)) {
          if (ReadDesignatorGenericArgs(S, Arity)) return S.Result;
          break;
        }
        [[fallthrough]];
      }
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
      case toRightChevron:
        if (ReadDesignatorOperator(S)) return S.Result;
        break;

      default:
        break;
    }
    NextToken();
  }
}

// --- the designator's steps ----------------------------------------------------------
//
// Each step reads what the current token begins; true when the designator
// ends there (the context's AdvanceAfterHandler then says whether the caller
// must see the token again), false to go on with the next token.

bool TCodeParser::EndDesignator() {
  Context->AdvanceAfterHandler = false;
  return true;
}

// What E holds when it is declared with a generic the run does not see,
// itself or through the type it is declared with (TItems = TList<TItem>).
const TAnalysisGlobals::TUnseenGeneric* TCodeParser::UnseenGenericOf(const TAnalysisGlobals& G, const TAbsElement* E) {
  if (G.UnseenGenerics.empty() || E == nullptr) return nullptr;
  // A field or property reached through a variable stands for the one its
  // class declares.
  if (E->IsFieldInstance()) {
    if (const TPascalField* F = static_cast<const TPascalFieldInstance*>(E)->StrucField) E = F;
  } else if (E->IsPropertyInstance()) {
    if (const TPascalProperty* P = static_cast<const TPascalPropertyInstance*>(E)->Prop) E = P;
  }
  if (const auto It = G.UnseenGenerics.find(E); It != G.UnseenGenerics.end()) return &It->second;
  const TAbsBaseElement* B = AsBase(E);
  if (B == nullptr || B->IsType() || B->PasType == nullptr) return nullptr;
  if (const auto It = G.UnseenGenerics.find(B->PasType); It != G.UnseenGenerics.end()) return &It->second;
  return UnseenGenericAncestor(G, AsType(B->PasType));
}

// What a class descending from a generic the run does not see holds
// (TItems = class(TObjectList<TItem>), and TMoreItems = class(TItems)).
const TAnalysisGlobals::TUnseenGeneric* TCodeParser::UnseenGenericAncestor(const TAnalysisGlobals& G,
                                                                          const TPascalType* Type) {
  TChainGuard Guard;
  for (const TPascalType* T = Type; T != nullptr && Guard.Next(T); T = T->Ancestor())
    if (const auto It = G.UnseenGenerics.find(T); It != G.UnseenGenerics.end()) return &It->second;
  return nullptr;
}

// In a method of such a class, a name found nowhere (Items, First) may be a
// member its ancestor gives, which gives one of its elements or is one.
const TAnalysisGlobals::TUnseenGeneric* TCodeParser::UnseenGenericOfMethod() const {
  const TAnalysisGlobals& G = Globals();
  if (G.UnseenGenerics.empty() || !Context->InRoutineBody()) return nullptr;
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Context->CurrentSubprog(); O != nullptr && Guard.Next(O); O = O->Owner)
    if (O->IsType()) return UnseenGenericAncestor(G, static_cast<const TPascalType*>(O));
  return nullptr;
}

// A member named after a value of a generic the run does not see: the
// container's own (Count, Items, First) is not known; one named after an
// element it gives (Items[I].Kind, First.Kind, F.Kind of for F in Items)
// may be a member of a type argument, which may be used there: kept when
// named in its own unit, which it is then still used only in, else possibly
// used from anywhere. The name is bound to nothing.
void TCodeParser::NoteUnseenGenericMember(TDesignatorState& S) {
  if (S.Unseen == nullptr) return;
  // A constructor or class function named on the type gives a value of it.
  if (std::exchange(S.UnseenType, false)) return;
  if (!S.UnseenElement) {
    S.UnseenElement = true;
    return;
  }
  NoteUnseenElementMember(S.Unseen->Args, S.NameId >= 0 ? S.NameId : Globals().Names->IndexOf(Context->IdentText),
                          S.NameLoc);
}

namespace {

// An element that may be named at Loc: kept when named in its own unit,
// which it is then still used only in, else possibly used from anywhere.
void KeepAsNamedAt(TAbsBaseElement& E, const TLoc& Loc) {
  if (E.GetModIdx() == Loc.ModIdx)
    E.SetMustKeep(true);
  else
    E.SetPossiblyUsed(true);
}

// A member of a type that may be named at Loc; a helper is named nowhere,
// and is used where its members are.
void KeepMemberNamedAt(TAbsBaseElement& M, const TLoc& Loc) {
  KeepAsNamedAt(M, Loc);
  if (const TPascalType* Owner = AsType(M.Owner); Owner != nullptr && Owner->IsHelper()) KeepAsNamedAt(*M.Owner, Loc);
}

}  // namespace

void TCodeParser::NoteUnseenElementMember(const std::vector<TPascalType*>& Args, int32_t NameId, const TLoc& Loc) {
  if (NameId < 0) return;
  for (const TPascalType* Arg : Args)
    if (TAbsBaseElement* M = Arg->FindMemberWithHelpers(NameId, nullptr, nullptr, true, -1, true))
      if (M->Owner != nullptr && M->Owner->IsType()) KeepMemberNamedAt(*M, Loc);
}

namespace {

// The type E is of (or is), or one of its ancestors, is one nothing the run
// reaches declares (TStringList, of a unit not read; a class of the project
// derived from it).
bool ReachesTypeNotFound(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  if (B == nullptr) return false;
  const TPascalType* Type = AsType(B->IsType() ? B : B->GetSteeringType());
  TChainGuard Guard;
  for (const TPascalType* T = Type; T != nullptr && Guard.Next(T); T = T->Ancestor())
    if (T->StandsForTypeNotFound()) return true;
  return false;
}

}  // namespace

// A member that an object of a type not known does not have where it is
// named (List.ValueOr with List a TStringList of a unit not read) may be a
// helper's for another type not known, which the object's may descend from
// (a class helper for TStrings): kept as a member of a generic's type
// argument is. The name is bound to nothing.
void TCodeParser::NoteMemberOfTypeNotFound(const TDesignatorState& S) {
  const TAnalysisGlobals& G = Globals();
  if (G.PlaceholderHelpers.empty() || S.Unseen != nullptr || !ReachesTypeNotFound(S.DotPrefix)) return;
  const int32_t NameId = S.NameId >= 0 ? S.NameId : G.Names->IndexOf(Context->IdentText);
  if (NameId < 0) return;
  // What the helper itself declares (or a helper it derives from), not what
  // the helpers of its ancestors give.
  for (const auto& Entry : G.PlaceholderHelpers)
    if (TAbsBaseElement* M = Entry.second->FindMemberWithHelpers(NameId, nullptr, nullptr, false, -1, true))
      if (const TPascalType* Owner = AsType(M->Owner); Owner != nullptr && Owner->IsHelper())
        KeepMemberNamedAt(*M, S.NameLoc);
}

// A name found nowhere in the body of a with statement whose object is an
// element of a container of a generic the run does not see (with Items[0]
// do Kind := ...) may be a member of the container's type arguments.
void TCodeParser::NoteMemberOfUnseenWithElement(const TDesignatorState& S, const TLoc& Loc) {
  TParserContext& C = *Context;
  if (!S.First || S.QualifierModule >= 0 || !C.InStatementKind(skWithBody) || C.InWithObjectExpression()) return;
  const int32_t NameId = S.NameId >= 0 ? S.NameId : Globals().Names->IndexOf(C.IdentText);
  for (int32_t I = WithStack.Count() - 1; I >= 0; --I)
    if (const TWithEntry W = WithStack.Entry(I); W.UnseenArgs != nullptr && WithStack.InForce(I))
      NoteUnseenElementMember(*W.UnseenArgs, NameId, Loc);
}

TAbsElement* TCodeParser::ResolveInDesignator(TDesignatorState& S, const TIdKindFilter& Row, bool AsWrite,
                                              int GenericCount) {
  S.InForce = (S.First && !S.CallerFilter.IsEmpty()) ? S.CallerFilter : Row;
  const bool First = S.First && S.QualifierModule < 0 && !S.MemberOfUnseen;
  TAbsElement* E = ResolveDesignatorName(S, AsWrite, GenericCount);
  // A member of a function's result that is not found: what the
  // designator ends in is not known (no longer the function).
  if (E != nullptr) {
    S.Result = E;
    S.MemberMissing = false;
    S.Unseen = UnseenGenericOf(Globals(), E);
    S.UnseenElement = S.Unseen != nullptr && S.Unseen->Element;
    S.UnseenType = false;
  } else if (First) {
    S.Unseen = UnseenGenericOfMethod();
    S.UnseenElement = S.Unseen != nullptr;
    if (S.CallBeforeDot) S.Result = nullptr;
  } else if (S.CallBeforeDot)
    S.Result = nullptr;
  S.CallBeforeDot = false;
  return E;
}

bool TCodeParser::DesignatorNamePending(const TDesignatorState& S) const {
  return S.LookupPending && !Context->IdentText.empty();
}

void TCodeParser::ResolveIfUnresolved(TDesignatorState& S) {
  if (S.LookupPending && (S.Result == nullptr || Context->IsWordPending())) ResolveInDesignator(S, DefaultFilter);
}

// A word: a keyword or directive that ends the designator, or the next name.
bool TCodeParser::ReadDesignatorWord(TDesignatorState& S, bool DotBefore) {
  TParserContext& C = *Context;
  const uint8_t Kw = C.KeywordId;
  if (Kw != 0 && !(DotBefore && Target() >= 8)) {
    if (C.InTypecast() && (IsOperatorKeyword(Kw) || Kw == kwDiv)) C.MarkTypecastOperand();
    if (S.LookupPending && S.Result == nullptr) ResolveInDesignator(S, DefaultFilter);
    if (Kw != kwDo && Kw != kwOf) C.PopSteeringType();
    return EndDesignator();
  }
  // A word right after a name read behind a dot (TOuter.PState absolute
  // Self, System.Integer read FValue) cannot go on with the designator: a
  // directive there ends it, as after the first name.
  const bool AfterDottedName = !S.First && !DotBefore && C.PrevKind == toSymbol;
  if (S.First || AfterDottedName || C.InDeclarationKind(ReadAccessorDeclKind) ||
      C.InDeclarationKind(StoredDeclKind) || C.InDeclarationKind(WriteAccessorDeclKind)) {
    uint8_t Directive = 0;
    const bool NeverDirective =
        S.First && (C.InDeclarationKind(ReadAccessorDeclKind) || C.InDeclarationKind(WriteAccessorDeclKind)) &&
        (SameText(C.Text, "dynamic") || SameText(C.Text, "contains"));
    if (!NeverDirective && !DotBefore) Directive = Keywords().DirectiveIdOf(C.Text);
    if (Directive != 0 && C.PeekTokenKind() != toDot) {
      ResolveIfUnresolved(S);
      return EndDesignator();
    }
  }
  // "at" after the object of a raise statement begins the address the
  // exception is raised at (raise E at ReturnAddress): the object ends there.
  if (!DotBefore && C.InStatementKind(skRaise) && SameText(C.Text, "at")) {
    ResolveIfUnresolved(S);
    return EndDesignator();
  }
  C.SetIdentText(C.Text);
  S.NameLoc = CurrentLoc();
  S.NameId = C.NameId;
  // A generic type named with its unit (System.TArray<TObject>) is looked
  // up with its argument count once the "<" is read, as without the unit.
  const bool UnitQualifiedGeneric =
      DotBefore && S.Result == nullptr && S.QualifierModule >= 0 && C.PeekTokenKind() == toLeftChevron;
  if (DotBefore && S.LookupPending && !UnitQualifiedGeneric) {
    const TLoc MemberLoc = S.NameLoc;
    S.Member = ResolveInDesignator(S, DefaultFilter);
    S.MemberMissing = S.Member == nullptr;
    if (S.MemberMissing) {
      NoteUnseenGenericMember(S);
      NoteMemberOfTypeNotFound(S);
    }
    // Where a type is named (a declaration's type, an on clause), a name the
    // type before the dot does not declare (TTree.TNode, of an ancestor not
    // known) names a type not known, not the one it is named through. A
    // stand-in of no kind (Windows.TRect, of a unit not read) says just that.
    if (S.MemberMissing && S.CallerFilter.Has(ikType) && !S.CallerFilter.Has(ikFunction) &&
        AsType(S.Result) != nullptr && TypeKindOf(S.Result) != ktUnknown)
      S.Result = nullptr;
    if (TAbsSubprog* Ctor = AsSubprog(S.Member); Ctor != nullptr && Ctor->IsConstructor())
      NoteConstructorCall(S.DotPrefix, S.DotPrefixIsSelf, MemberLoc);
  }
  return false;
}

namespace {

// The property a name stands for: itself, or the one its instance under a
// variable is of.
TPascalProperty* PropertyNamed(TAbsElement* E) {
  if (E != nullptr && E->IsProperty()) return static_cast<TPascalProperty*>(E);
  return E != nullptr && E->IsPropertyInstance() ? static_cast<TPascalPropertyInstance*>(E)->Prop : nullptr;
}

}  // namespace

// An index "[...]", or a number, "]", ";" or ".." after the name.
bool TCodeParser::ReadDesignatorIndexOrEnd(TDesignatorState& S) {
  TParserContext& C = *Context;
  const TToken Kind = C.TokenKind;
  if (S.Collect && Kind == toInteger) FormatCallsOf(Globals()).AddToken(toInteger, nullptr);
  // A range's upper bound is read here as part of the designator; the
  // declaration being read keeps its elements ([Low..High] in a constant's
  // value is a set, no subrange type).
  const bool Range = Kind == toDoubleDot && !S.EndsAtRange;
  ResolveIfUnresolved(S);
  if (Kind == toLeftBrack) {
    // An index of a value of a generic not seen gives one of its elements.
    if (S.Unseen != nullptr) S.UnseenElement = true;
    // An index of what a function gives (Items[0], Items()[0]) reads its
    // result: the function is called as one, as before a "^".
    if (S.Result != nullptr && S.Result->IsFunctionOrOperator()) {
      S.ResultTaken = true;
      S.Result->SetCalledAsFunc(true);
    }
    // An element of what a pointer points at, inside a cast (PByte(L^[I])):
    // the cast is the element's, not the pointer's. The element's address
    // cast (Byte(@L^[I])) stays a cast of an address the pointer gives.
    if (C.PrevKind == toCaret && C.PrevPrevKind == toSymbol && C.InTypecast())
      if (TAbsBaseElement* Pointer = AsBase(C.LastElement);
          Pointer != nullptr && Pointer->IsPascalVariable() && HasRefs(Pointer) &&
          Pointer->GetLastRef().IsDereferenced() && !Pointer->GetLastRef().IsAfterAt())
        Registrator->UncastReachedThrough(*Pointer);
    TAbsBaseElement* Indexed = nullptr;
    TAbsPascalVariable* RecordArray = nullptr;
    TAbsPascalVariable* ElementArray = nullptr;
    // An object (or record, interface) indexed through its type's default
    // array property.
    TAbsPascalVariable* DefaultOwner = nullptr;
    // Or a value held by no variable: Self, or what a function gives.
    TPascalProperty* DefaultOfValue = nullptr;
    // The type whose default property is read: a member typed by a type
    // parameter of its generic is seen through it.
    const TAbsBaseElement* DefaultSeenFrom = nullptr;
    const TLoc ArrayLoc = S.NameLoc;
    // An index right after an index (Bags[0][1], Rows[I][J], TRows(X)[0][1])
    // is the element's: an object the first index gave is read through its
    // own class's default array property, as a value no variable holds, not
    // through what the designator named.
    // So is an index right after a "^" (P^[0], PRec(X)^[0]): the pointer is
    // read to reach the record or object it points at.
    TPascalProperty* ElementDefault = C.DefaultPropertyOfIndexedElement();
    if (ElementDefault == nullptr) ElementDefault = C.DefaultPropertyOfPointee();
    // Where the value's default property is read: at the name, or at the
    // element's own "[".
    const TLoc ValueLoc = ElementDefault != nullptr ? CurrentLoc() : ArrayLoc;
    if (ElementDefault != nullptr) {
      Indexed = ElementDefault;
      DefaultOfValue = ElementDefault;
      DefaultSeenFrom = C.SteeringType();
      // The array is read to reach the element (Bags[0][1].Name).
      if (TAbsPascalVariable* V = AsVariable(S.Result); V != nullptr && V->IsArrayType()) ElementArray = V;
    } else if (TAbsPascalVariable* V = AsVariable(S.Result)) {
      // A typed pointer to an array is indexed as the array it points to
      // (P[I] stands for P^[I]).
      const TAbsTypedElement* Pointee = V->PasTypeKind == ktPointer ? AsTyped(V->BaseType) : nullptr;
      const bool PointsToArray = Pointee != nullptr && Pointee->IsArrayType();
      uint8_t ItemKind = PointsToArray ? Pointee->BaseTypeKind : V->BaseTypeKind;
      // A field instance of a named array type knows its elements through
      // the field it stands for.
      if (!PointsToArray && ItemKind == ktUnknown && V->IsFieldInstance())
        if (const TPascalField* F = static_cast<const TPascalFieldInstance*>(V)->StrucField) ItemKind = F->BaseTypeKind;
      // An old-style object is a value held in the array's own storage, as a
      // record is: a field of the element written writes the array.
      if ((V->IsArrayType() || PointsToArray) && (ItemKind == ktRecord || ItemKind == ktOldObject)) RecordArray = V;
      if (V->IsArrayType() || PointsToArray) ElementArray = V;
      // What the index selects is steered by the array's element type, as
      // for an array itself.
      if (PointsToArray && C.HasSteeringType() && C.SteeringType() == Pointee) C.ReplaceSteeringType(Pointee->BaseType);
      if (!V->IsArrayType() && !PointsToArray) {
        Indexed = V->IndexedDefaultProperty();
        DefaultSeenFrom = V->PasType;
        if (Indexed != nullptr && HasRefs(V)) LinkAssignmentThroughMember(V->GetLastRef(), V, Indexed);
        if (Indexed != nullptr && Indexed->IsProperty()) DefaultOwner = V;
      } else if (C.InWithObjectExpression() && !InIndexOfWithObject()) {
        // What a cast's argument indexes is not the with object: the cast's
        // type is (with TDesk(Desks[0]) do).
        if (!C.InTypecast()) RecordWithObject(V, C.SteeringType(), 0);
        // An element of a static array of records (with Items[I] do) lies
        // in the array's own storage.
        if (RecordArray == V && V->PasTypeKind == ktArrayStat) WithStack.NoteHolder(C.WithDepth, WithObjectIndex, V);
      }
    } else if (TPascalType* T = AsType(S.Result)) {
      Indexed = AsBase(T->DefaultProperty);
      DefaultSeenFrom = T;
      // Self indexed (Self[I]) reads the default property of its class, and
      // so does an object cast to its class (TList(Obj)[I]): no variable of
      // the class holds the value.
      if ((C.IsSelf != 0 || S.CastRead) && Indexed != nullptr && Indexed->IsProperty())
        DefaultOfValue = static_cast<TPascalProperty*>(Indexed);
    } else if (const TPascalFunction* Called = AsFunction(S.Result);
               TPascalProperty* Default = Called != nullptr ? DefaultPropertyOfResult(CallResultType(*Called)) : nullptr) {
      // What a function gives, indexed (Registry[Id]), is read through its
      // type's default property, as a variable holding it would be.
      Indexed = Default;
      DefaultOfValue = Default;
      DefaultSeenFrom = CallResultType(*Called);
    }
    if (DefaultOfValue != nullptr) ReadDefaultPropertyOfValue(*DefaultOfValue, ValueLoc);
    if (TAbsTypedElement* Prop = AsTyped(Indexed)) {
      C.PushSteeringType(C.TypeSeenThrough(Prop, Prop->GetBaseType(), DefaultSeenFrom), stkIdentifier);
      if (C.InWithObjectExpression() && !C.InTypecast() && !InIndexOfWithObject())
        RecordWithObject(Prop, C.SteeringType(), 0);
    }
    // One of several array properties of its name: the index tells which
    // (an index of the element the property gave tells nothing of it).
    TAbsElement* const Named = ElementDefault == nullptr ? S.Result : nullptr;
    TPascalProperty* const Overloaded = PropertyNamed(Named);
    const TToken IndexStart = C.PeekTokenKind();
    const size_t MetBefore = Globals().Scratch().StatementElements.size();
    // The index is a value of its own: what its operands steer (the result
    // of a call in it, Items[IndexOf(Key)]) ends at the "]", and the
    // designator goes on with the element.
    if (S.Result != nullptr && !S.Result->IsPascalVariable()) C.BeginIndexSteering();
    const int32_t SteerDepth = C.SteeringTypeCount();
    // The array's reference for this designator is its last one before the
    // index is read (the index may name the array again: A[A[0].K].V).
    const TAbsPascalVariable* const IndexedArray = ElementArray;
    const int IndexedArrayRef = ElementArray != nullptr && HasRefs(ElementArray) ? ElementArray->Refs->Count() - 1 : -1;
    TIndexList Given;
    OpenIndexList = &Given;
    ParseExpression(2);
    C.EndIndexSteering(SteerDepth);
    S.Indexes += Given.Position + 1;
    NoteElementOfCallAsWithObject(S.Result);
    if (Overloaded != nullptr)
      if (TPascalProperty* Chosen = ChooseIndexedProperty(Overloaded, IndexStart, MetBefore); Chosen != Overloaded)
        if (TAbsElement* Holder = RebindIndexedProperty(Named, Chosen, ArrayLoc)) {
          S.Result = Holder;
          if (RecordArray == Named) RecordArray = AsVariable(Holder);
          if (ElementArray == Named) ElementArray = AsVariable(Holder);
        }
    // The default property that took the store of the element it gives
    // (Shelf[0] := V is Shelf.Pegs[0] := V, Self[0] := V, Rows[0][1] := V):
    // it is the statement's target, as where it is named, not the object it
    // is reached through.
    TAbsElement* Stored = nullptr;
    if (DefaultOwner != nullptr) {
      Stored = ChooseDefaultIndexedProperty(*DefaultOwner, static_cast<TPascalProperty*>(Indexed), IndexStart,
                                            MetBefore, ArrayLoc);
      if (C.TargetElement != DefaultOwner) Stored = nullptr;
    }
    if (DefaultOfValue != nullptr)
      Stored = ChooseDefaultPropertyOfValue(*DefaultOfValue, IndexStart, MetBefore, ValueLoc);
    if (const TAbsBaseElement* B = AsBase(Stored);
        B != nullptr && C.InAssignmentLeftSide() && HasRefs(B) && B->GetLastRef().IsElementWrite())
      C.TargetElement = Stored;
    // The array property the index is read through: the one named, or the
    // default one of the object indexed, as the index chose among those of
    // its name.
    if (!Given.Values.empty()) {
      TPascalProperty* Prop = PropertyNamed(Indexed);
      if (Prop != nullptr)
        Prop = ChooseIndexedProperty(Prop, IndexStart, MetBefore);
      else
        Prop = PropertyNamed(S.Result);
      if (Prop != nullptr) NoteIndexArguments(Given, *Prop);
    }
    // A further index (TGrid(Obj)[I][J]) is the element's, not the cast's.
    S.CastRead = false;
    // The designator goes on with the array's element: a member named after
    // an index that names a variable (Stack[N].First) is the element's, as
    // after a constant index.
    if (RecordArray != nullptr) C.SetLastElement(RecordArray);
    // A member named after the element (Items[I].AsIntf, Algos[K].Make(H))
    // is what the designator gives: the array is read to reach the element,
    // and is neither the value an assignment takes nor what a parameter
    // receives.
    if (ElementArray != nullptr && C.PeekTokenKind() == toDot)
      DetachIndexedQualifier(*ElementArray, ArrayLoc, ElementArray == IndexedArray ? IndexedArrayRef : -1);
    if (S.ArgIndex >= 0 && OverloadCallPending()) {
      if (ElementDefault != nullptr)
        ExtendDesignatorArgThroughElement(*ElementDefault, S.ArgIndex);
      else
        ExtendDesignatorArg(S.Result, S.ArgIndex);
    }
    C.SetIdentText({});
    return false;
  }
  if (Range) {
    NextToken();
    ParseDesignator(S.CallerFilter, S.StartType, false, S.ArgIndex, S.Routine);
    return EndDesignator();
  }
  if (Kind == toInteger) {
    // The caller goes on after the number.
    C.AdvanceAfterHandler = true;
    return true;
  }
  return EndDesignator();
}

// "(": an empty pair, the arguments of an attribute's constructor, or a
// typecast T(X).
bool TCodeParser::ReadDesignatorParenthesis(TDesignatorState& S, TAbsElement* MemberBefore) {
  TParserContext& C = *Context;
  if (C.PeekTokenKind() == toRightPar) {
    // An empty list that another "(" follows (GetHandler()(X),
    // Obj.Handler()(X)) is the named routine's own: the designator ends
    // here, its call reads the empty list, and the next one is that of the
    // routine the call returns.
    TToken After = toNone;
    std::string_view AfterText;
    StatementBuf->LookAhead(1, After, AfterText);
    if (After == toLeftPar) {
      if (DesignatorNamePending(S)) {
        ResolveInDesignator(S, DefaultFilter);
        return EndDesignator();
      }
      if (MemberBefore != nullptr && MemberBefore->IsSubprog()) return EndDesignator();
    }
    S.Member = MemberBefore;
    NextToken();
    return false;
  }
  // A generic type with its arguments (TFunc<T>(X)) has no name left
  // to resolve, and is a typecast all the same; so is a type named after a
  // dot (UnitName.PRec(X), TOuter.TInner(X)), resolved as its word was read.
  const bool TypeAfterDot = MemberBefore != nullptr && MemberBefore->IsType() && S.Result == MemberBefore;
  if (!DesignatorNamePending(S) && !S.GenericTypeDone && !TypeAfterDot) return EndDesignator();
  if (S.Result == nullptr) ResolveInDesignator(S, DefaultFilter);
  TPascalType* T = AsType(S.Result);
  if (T == nullptr || (S.EndsAtIntegerCast && IsIntegerKind(T->PasTypeKind))) return EndDesignator();
  if (AttributeMode) {
    if (TAbsSubprog* Ctor = AsSubprog(T->FindConstructorForArgs(StatementBuf->CountCallArguments()))) {
      Registrator->RegisterRead(CurrentLoc(), Ctor, TRefFlags{}, C.LastElement, Ctor->GetName());
      // The arguments are values: a name there is no attribute's
      // (TAttr(Weak) names the value Weak, not WeakAttribute).
      AttributeMode = false;
      ParseCallTail(Ctor);
      AttributeMode = true;
    }
    return EndDesignator();
  }
  // A typecast T(X).
  const TAbsTypedElement* Last = AsTyped(C.LastElement);
  const bool Pushed = Last == nullptr || Globals().PredefinedTypeRegister.Method == nullptr ||
                      Last->PasType != Globals().PredefinedTypeRegister.Method;
  const int32_t OpenCasts = C.Typecasts.Count();
  if (Pushed) {
    // TEnum(N): whatever the value, it becomes one of the enumeration's.
    MarkEnumerationCast(T, nullptr);
    C.PushTypecast(T);
    if (C.PeekTokenKind() == toAt) C.Typecasts.SetTopAddressOf(true);
    if (S.ArgIndex >= 0 && OverloadCallPending()) AddCastArg(T, S.ArgIndex);
  }
  ExpressionCastInConstructor = S.InConstructor;
  ParseExpression(1, S.Routine, false, T, S.ArgIndex);
  if (Pushed && S.ArgIndex >= 0 && OverloadCallPending()) EndCastArg(T, S.ArgIndex, OpenCasts + 1);
  S.CastRead = true;
  // A call in the operand ends the cast, and every cast around it, as its
  // arguments begin (they are no part of what is cast); the cast then steers
  // by its result: the cast's value is still of the cast's type.
  if (Pushed && C.Typecasts.Count() > OpenCasts)
    C.EndTypecast();
  else if (Pushed)
    C.PushTypecastSteering(T);
  return false;
}

// "^": a dereference of the name or of what the designator denotes so far.
void TCodeParser::ReadDesignatorCaret(TDesignatorState& S) {
  TParserContext& C = *Context;
  if (S.Collect) FormatCallsOf(Globals()).AddToken(toCaret, nullptr);
  const bool NamePending = DesignatorNamePending(S);
  TAbsElement* Named = NamePending ? ResolveInDesignator(S, BeforeCaretFilter) : nullptr;
  TAbsTypedElement* Typed = AsTyped(Named);
  // A function named without arguments or with an empty list (Data^,
  // Data()^): the "^" dereferences its result.
  if (Named != nullptr && Named->IsFunctionOrOperator()) Named->SetCalledAsFunc(true);
  if (const TAbsElement* Designated = NamePending ? Named : S.Result;
      Designated != nullptr && Designated->IsFunctionOrOperator())
    S.ResultTaken = true;
  // Once the name is known: the argument of a pending call is what the
  // pointer points at.
  if (S.ArgIndex >= 0 && OverloadCallPending()) ExtendDesignatorArg(nullptr, S.ArgIndex);
  if (NamePending) {
    if (Typed != nullptr && Typed->BaseType != nullptr) C.PushSteeringType(Typed->BaseType, stkIdentifier);
  } else if (TAbsTypedElement* Steer = AsTyped(C.SteeringType())) {
    if (Steer->BaseType != nullptr) C.ReplaceSteeringType(Steer->BaseType);
  }
  // What the with object's pointer points at is the with object (with P^
  // do): the body names its members, as it names an array element's. What
  // a cast to a pointer type or a function gives (with PRec(X)^ do, with
  // Data^ do) is no variable: the object is a record of the type pointed at.
  if (C.InWithObjectExpression() && C.SteeringType() != nullptr) {
    TAbsElement* Pointer = NamePending ? Named : S.Result;
    const int32_t I = WithStack.FindEntry(C.WithDepth, WithObjectIndex);
    if (Pointer != nullptr && I >= 0 && WithStack.ElementAt(I) == Pointer) {
      const bool Computed = Pointer->IsType() || Pointer->IsFunctionOrDescendant();
      RecordWithObject(Computed ? C.SteeringType() : Pointer, C.SteeringType(), 0);
    }
  }
}

// ".": the name before it is resolved, and the word after it is a member.
void TCodeParser::ReadDesignatorDot(TDesignatorState& S, TAbsElement* MemberBefore) {
  TParserContext& C = *Context;
  S.GenericTypeDone = false;
  S.CastRead = false;
  if (S.LookupPending) {
    // The name before the dot is looked up as it stands; the word
    // after it is a member.
    S.DotPrefix = nullptr;
    S.DotPrefixIsSelf = false;
    if (!C.IdentText.empty()) {
      if (SameText(C.IdentText, "System")) C.QualifierState = -2;
      // A routine named so (Log.Info, Log overloaded): the dot ends its
      // call without arguments, as after a member routine.
      TAbsElement* E = EndCallAtDot(ResolveInDesignator(S, DefaultFilter), S);
      S.DotPrefix = E;
      S.DotPrefixIsSelf = E != nullptr && C.IsSelf != 0;
      if (TAbsBaseElement* B = AsBase(E)) B->SetHasDotMember(true);
      // Nothing found and no unit names where the member is: nothing
      // further of the designator can be resolved, unless it may be of an
      // element of a generic the run does not see (First.Kind in a method
      // of a class of TObjectList<TItem>).
      if (E == nullptr && S.QualifierModule < 0 && C.QualifierState < 0 && S.Unseen == nullptr)
        S.LookupPending = false;
    } else if (MemberBefore != nullptr) {
      EndCallAtDot(MemberBefore, S);
    }
    S.MemberNext = true;
    S.AfterDot = true;
  }
}

// "<" that opens a generic argument list of Arity arguments.
bool TCodeParser::ReadDesignatorGenericArgs(TDesignatorState& S, int32_t Arity) {
  TParserContext& C = *Context;
  TAbsBaseElement* B = AsBase(S.Result);
  if (B != nullptr && B->NumGenericParams != Arity) {
    std::string Name = B->GetName();
    const size_t Lt = Name.find('<');
    if (Lt != std::string::npos) Name.resize(Lt);
    Name += "<>";
    if (Globals().Names->IndexOf(Name) >= 0) {
      C.SetIdentText(Name);
      S.NameId = -1;
      ResolveInDesignator(S, DefaultFilter);
    }
  } else if (DesignatorNamePending(S)) {
    ResolveInDesignator(S, DefaultFilter, false, Arity);
  }
  TAbsElement* Named = S.Result;
  const int32_t RecordedOpen = C.RecordedGenericOpen();
  // The arguments of a generic not seen that the declaration around named
  // (var Items: TObjectList<TItem> := Make<TItem>) stay its own.
  std::vector<TPascalType*> Around = std::exchange(UnseenGenericArgs, {});
  ParseGenericArgs(S.Result);
  // A generic the run does not see, named in code with its arguments
  // (TObjectList<TItem>.Create): what it makes holds elements of theirs.
  if (Named == nullptr && S.Result == nullptr && !UnseenGenericArgs.empty() && C.InRoutineBody()) {
    S.Unseen = &UnseenGenericsNamed.emplace_back(TAnalysisGlobals::TUnseenGeneric{UnseenGenericArgs, false});
    S.UnseenElement = false;
    S.UnseenType = true;
  }
  if (UnseenGenericArgs.empty()) UnseenGenericArgs = std::move(Around);
  // A type named with its arguments in an expression (TList<Integer>.Create,
  // TArray<Double>.Create(1, 2)) is the instance there, one name as in a
  // declaration, not a name followed by comparisons.
  if (AsType(S.Result) != nullptr) C.JoinRecordedGenericType(RecordedOpen, S.Result);
  // A generic function's name steered what follows by its open result type
  // (T of Make<T>: T); its type arguments now give that type.
  const TPascalFunction* Routine = AsFunction(Named);
  if (Routine != nullptr && Routine->IsFunctionOrOperator() && C.HasSteeringType() && C.SteeringKind() == stkResult &&
      C.SteeringType() == Routine->GetSteeringType())
    C.SteeringTypes.ReplaceTop(TSteerTypeItem{CallSteeringType(*Routine), stkResult});
  // A dot after the arguments (Get<TItem>.Name, Make<TItem>().Name) ends the
  // routine's call, as after its bare name.
  if (Named != nullptr && Named->IsSubprog()) S.Member = Named;
  // The generic's name steered what follows; its instance does now, so that
  // members reached through it (TBox<TItem>.Create, and the object made)
  // have the argument types, and a nested type named through it
  // (TBox<TItem>.TSlot) is the instance's copy.
  if (S.Result != Named && S.Result != nullptr && C.HasSteeringType() && C.SteeringType() == Named)
    C.SteeringTypes.ReplaceTop(TSteerTypeItem{AsBase(S.Result), C.SteeringKind()});
  S.GenericArgsDone = true;
  // An instance, or the generic type itself where the arguments are
  // the parameters of a generic routine around (TFunc<T>).
  const TPascalType* Generic = AsType(S.Result);
  S.GenericTypeDone = Generic != nullptr && (Generic->IsGenericInstance() || Generic->NumGenericParams > 0);
  if (C.InPropertyDeclaration()) return EndDesignator();
  return false;
}

// An operator after the name ("/", "*", "+", "-", "<", ">").
bool TCodeParser::ReadDesignatorOperator(TDesignatorState& S) {
  TParserContext& C = *Context;
  const TToken Kind = C.TokenKind;
  if (S.Collect && (Kind == toDiv || Kind == toMultiply || Kind == toPlus || Kind == toMinus))
    FormatCallsOf(Globals()).AddToken(Kind, nullptr);
  if (C.InTypecast()) C.MarkTypecastOperand();
  if (S.GenericArgsDone) return EndDesignator();
  if (S.LookupPending) {
    ResolveInDesignator(S, DefaultFilter);
    // The "/" is passed over here: it makes a pending call's argument real.
    if (Kind == toDiv && OverloadCallPending()) AddLiteralArg(toDiv, S.ArgIndex);
    // A number after a name computes with what the name stands for (A + 1);
    // after a value of a record it is the operand of the record's operator,
    // which the expression reads as it reads any (R.Doubled * 3 + 1).
    if (C.PeekTokenKind() == toInteger && RecordOfOperand(S.Result, false, 0, C.IsSelf != 0) == nullptr) {
      S.TakenOperands.push_back(C.Text);
      NextToken();
      S.TakenOperands.push_back(C.Text);
      return false;
    }
    // The name ends at the operator: the type it steered members by goes
    // with it, so that a name after the operator (Owner <> nil) and
    // Owner.Method is looked up where it stands, not among that type's members.
    C.PopSteeringTypesAbove(S.SteerDepthAtStart);
    return EndDesignator();
  }
  S.MemberNext = false;
  C.SetLastElement(nullptr);
  if (C.HasSteeringType()) C.PopSteeringType();
  return EndDesignator();
}

// --- name resolution -----------------------------------------------------------------

// A routine the dot follows is called without arguments: an overloaded
// one whose call is pending is chosen now, and its result is what the
// member after the dot belongs to. The routine called, or Named.
TAbsElement* TCodeParser::EndCallAtDot(TAbsElement* Named, TDesignatorState& S) {
  if (Named == nullptr) return nullptr;
  TAbsElement* Called = Named;
  const TOverloadCall* Pending = OverloadCalls != nullptr ? OverloadCalls->Peek() : nullptr;
  if (Called->IsOverload() && Pending != nullptr && Pending->Element == Called) {
    if (TAbsSubprog* Chosen = ResolveOverloadedCall()) {
      Called = Chosen;
      S.Result = Chosen;
      if (TPascalFunction* F = AsFunction(Chosen)) Context->PushCallResultSteering(*F);
    }
  }
  if (Called->IsFunctionOrOperator()) Called->SetCalledAsFunc(true);
  S.CallBeforeDot = Called->IsFunctionOrOperator();
  // The routine being read calls it here, as where its result is the
  // operand (the chosen overload is linked where it was chosen).
  if (TAbsSubprog* Routine = AsSubprog(Called); Routine != nullptr && !Routine->IsOverload())
    if (TAbsSubprog* Current = Context->CurrentSubprog(); Current != nullptr && Routine != Context->TargetElement)
      Current->LinkCall(Routine);
  return Called;
}

// A function's name stands for its result only unqualified, without an
// argument list, inside its own body (or a routine nested there); anywhere
// else a target that begins with it is reached through what a call returns.
bool TCodeParser::NamesOwnResult(const TAbsBaseElement* Function, const TDesignatorState& S) const {
  if (!S.First || S.QualifierModule >= 0 || Context->TokenKind == toLeftPar) return false;
  return IsOpenRoutine(Function);
}

bool TCodeParser::IsOpenRoutine(const TAbsBaseElement* Routine) const {
  for (const std::unique_ptr<TCurrentSubProg>& Open : Context->SubprogStack.Items())
    if (Open != nullptr && Open->Subprog == Routine) return true;
  return false;
}

TAbsSubprog* TCodeParser::OpenFunctionOfName(int32_t NameId) const {
  const auto& Open = Context->SubprogStack.Items();
  for (auto It = Open.rbegin(); It != Open.rend(); ++It) {
    TAbsSubprog* S = *It != nullptr ? (*It)->Subprog : nullptr;
    if (S != nullptr && S->NameId == NameId) return S->IsFunctionOrOperator() ? S : nullptr;
  }
  return nullptr;
}

TAbsSubprog* TCodeParser::OwnResultNamed(const TAbsElement* Found, const TDesignatorState& S) const {
  if (S.NameId < 0 || !StatementBuf->ReachesAssignmentTarget()) return nullptr;
  TAbsSubprog* Own = OpenFunctionOfName(S.NameId);
  if (Own == nullptr || !NamesOwnResult(Own, S)) return nullptr;
  if (Found == Own) return Own;
  const TAbsBaseElement* B = AsBase(Found);
  if (B == nullptr) return Found == nullptr ? Own : nullptr;
  // A declaration inside the function hides it (a local variable or a
  // parameter of the name, a nested routine), and so does a member of a
  // type its class does not descend from (of a with statement's object).
  // A member of the class's ancestors does not (a property the method's
  // name was given again to).
  for (const TAbsSubprog* Around = B->SubprogOwner; Around != nullptr; Around = Around->SubprogOwner)
    if (Around == Own) return nullptr;
  if (B->Owner != nullptr && B->Owner->IsType() && !IsSameOrAncestor(B->Owner, Own->Owner)) return nullptr;
  return Own;
}

// The element the name at hand denotes, looked up where the designator
// stands; nil when it finds none or there is nothing to look it up in.
TAbsElement* TCodeParser::LookUpDesignatorName(TDesignatorState& S, const std::string& Text, int GenericCount) {
  TParserContext& C = *Context;
  // A member with nothing to look it up in is left alone, unless a unit
  // qualifier names where it is. A generic type whose declaration is
  // unknown (TList<T> of a library without its source) is nothing to look
  // it up in either: the name would find a namesake of the routine around.
  const bool AfterKnownGeneric = S.GenericArgsDone && S.Result != nullptr;
  if (S.MemberNext && !C.HasSteeringType() && !AfterKnownGeneric && S.QualifierModule < 0) {
    S.MemberNext = false;
    return nullptr;
  }
  // A member of what a call, a cast or an index of a name not known gives
  // (TStream(Ctx).Read, (Sender as TGrid).Insert, of a unit not read): it
  // has no type to be looked up in, and the routines around it (System's
  // Read, Insert) are not what it names.
  if (S.First && S.MemberOfUnseen && S.QualifierModule < 0) return nullptr;
  // The word's id as the token gave it, unless the name was made here.
  int32_t NameId = S.NameId;
  if (GenericCount > 0 || NameId < 0) {
    std::string Name = Text;
    if (GenericCount > 0) Name += "<" + std::to_string(GenericCount) + ">";
    NameId = Globals().Names->Add(Name);
  }
  bool IsSelf = false;
  const bool TypeExpected = S.CallerFilter == TypesOnlyFilter;
  // A unit qualifier opens that unit's globals: the types that steered the
  // names before the designator (the result of F in F(X) = 1 and U.G(Y))
  // steer none of them, only what the designator itself resolved does.
  TAbsElement* E = nullptr;
  if (S.QualifierModule >= 0 && S.SteerDepthAtStart > 0 && C.SteeringTypes.Count() == S.SteerDepthAtStart) {
    const TSteerTypeStack Before = C.SteeringTypes;
    C.SteeringTypes.Clear(false);
    struct TRestore {
      TParserContext& C;
      const TSteerTypeStack& Before;
      ~TRestore() { C.SteeringTypes = Before; }
    } Restore{C, Before};
    E = Finder->FindSymbol(NameId, IsSelf, &WithStack, S.QualifierModule, false, TypeExpected);
  } else {
    E = Finder->FindSymbol(NameId, IsSelf, &WithStack, S.QualifierModule, false, TypeExpected);
  }
  if (E == nullptr && S.QualifierModule != -1 && S.QualifierModule != kSystemModule &&
      !QualifiedNameInUnit(S.QualifierModule)) {
    std::string UnitName(LastPart(Globals().Modules->ModuleNameByIndex(S.QualifierModule)));
    if (GenericCount > 0) UnitName += "<>";
    C.SetIdentText(UnitName);
    E = Finder->FindSymbol(Globals().Names->Add(UnitName), IsSelf, &WithStack, -1, false, false);
  }
  C.IsSelf = IsSelf ? 1 : 0;
  return E;
}

namespace {

// B, a variable or parameter, stands alone in the parentheses of a name the
// run does not know, on the left of ":=", and the ")" goes on into ":=", a
// member or an element (Int64Rec(Item).Lo := A, LongRec(V).Words[0] := W,
// LongRec(V) := W, with SysUtils not reached): the name is a cast to a type
// of a unit not reached, and the store writes B's own storage, whole or in
// part. A pointer, an object or an interface cast so (TList(P).Count := 0)
// is read to reach the storage written; a "^" after the ")" dereferences.
bool IsStoredThroughUnknownCast(const TParserContext& C, const TAbsBaseElement& B, bool Argument) {
  if (!Argument || C.TokenKind != toRightPar || C.PrevPrevKind != toLeftPar) return false;
  if (!B.IsVariable() && !B.IsParameter()) return false;
  const TToken After = C.PeekTokenKind();
  if (After == toAssignment) return true;
  if (After != toDot && After != toLeftBrack) return false;
  switch (TypeKindOf(&B)) {
    case ktUnknown:
    case ktClass:
    case ktClassRef:
    case ktInterface:
      return false;
    default:
      return !IsPointerLikeKind(TypeKindOf(&B));
  }
}

}  // namespace

void TCodeParser::NoteIndexArguments(const TIndexList& List, const TPascalProperty& Prop) {
  for (const TIndexValue& Value : List.Values)
    if (const TPascalParameter* Param = Prop.IndexParam(Value.Position))
      Globals().Collected.IndexArguments.emplace(Value.Element, TIndexArgument{Value.Loc, Param});
}

// A function that begins an argument of a pending overloaded call, named
// with its own argument list: the chosen overload's parameter takes what it
// gives.
void TCodeParser::NoteNamedWithArguments(const TAbsBaseElement& B, int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  if (Param.ArgKind == oakDesignator && !Param.Operands && !Param.Elements.empty() && Param.Elements.front() == &B &&
      B.IsFunctionOrOperator() && IsNamedWithArguments(B, *Context))
    Param.NamedWithArguments = true;
}

// The reference the resolved name B makes where it stands: a write of the
// target of ":=", a read, or an argument of the routine being called.
void TCodeParser::RegisterDesignatorName(TDesignatorState& S, TAbsBaseElement* B, const TLoc& Loc,
                                         const std::string& Text, bool AsWriteTarget) {
  TParserContext& C = *Context;
  S.ReachedThrough = C.QualifierType();
  TAbsSubprog* R = S.Routine;
  // An element of a "[...]" argument is copied into the set or open array
  // the brackets build: whatever parameter takes that, known or not, it
  // reads the element and can never set it. Its address can be written
  // through.
  const bool CopiedIntoConstructor = S.InConstructor && !C.InStatementKind(skAtOperand);
  // An argument of a call on the left of ":=" (PWord(Copy(Buf, S))^ := 0)
  // is handed to the call's parameter, as anywhere else.
  const bool ArgumentOnLeftSide = !AsWriteTarget && R != nullptr && C.InAssignmentLeftSide();
  if ((AsWriteTarget || C.InAssignmentLeftSide()) && !ArgumentOnLeftSide) {
    // A function called there is no target: what it returns is.
    const bool Target = (!B->IsFunctionOrOperator() || NamesOwnResult(B, S)) && !ElementDefaultTakesStore(C, *B);
    if (Target && StatementBuf->IsAssignmentTarget() && !(B->IsClassTypeDecl() && C.TokenKind == toLeftBrack)) {
      Registrator->AddRef(Loc, B, TRefFlags{}, Text);
    } else {
      Registrator->RegisterRead(Loc, B, TRefFlags{}, C.LastElement, Text);
      // Written, and read as well: the type cast to may be managed, and a
      // member or an element leaves the rest as it was.
      if (IsStoredThroughUnknownCast(C, *B, R == nullptr && S.ArgIndex == 0 && S.First) && HasRefs(B))
        if (TRef Last = B->GetLastRef();
            Last.Loc == Loc && !Last.IsTypecasted() && !Last.IsSet() && !Last.Has(TRefFlag::InBrackets)) {
          Last.Flags.Include(TRefFlag::Set);
          Last.Flags.Include(TRefFlag::AssignTarget);
          B->ReplaceLastRef(Last);
        }
    }
    if (Target && C.TokenKind != toDot) C.SetTargetElement(PendingTypedVar != nullptr ? PendingTypedVar : B);
  } else if (R == nullptr && S.ArgIndex == -1) {
    if (C.InDeclarationKind(WriteAccessorDeclKind) && !B->IsSubprog())
      Registrator->AddRef(Loc, B, TRefFlags{}, Text);
    else
      Registrator->RegisterRead(Loc, B, TRefFlags{}, C.LastElement, Text);
    if (C.CodeRegion == 3) NoteFreeCall(B);
  } else if (R != nullptr) {
    if (R->IsOverload() && !IsOverloadCallPending(*OverloadCalls, R, C.CurrentSubprog()))
      OverloadCalls->Push(std::make_unique<TOverloadCall>(R, C.CurrentSubprog(), C.ModIdx));
    AddDesignatorArg(B, S.ArgIndex, nullptr, false, S.First);
    if (R->IsOverload()) NoteNamedWithArguments(*B, S.ArgIndex);
    NoteOperandArgument(PendingCallOfOpenArgs(), S.ArgIndex, C);
    if (B->IsProperty()) {
      auto* Prop = static_cast<TPascalProperty*>(B);
      if (Prop->ReadObj != nullptr)
        AddDesignatorArg(Prop->ReadObj, S.ArgIndex, nullptr);
      else if (Prop->WriteObj != nullptr)
        AddDesignatorArg(Prop->WriteObj, S.ArgIndex, nullptr);
    }
    TPascalParameter* P = ParamTakingArgument(R, S.ArgIndex);
    // An argument after the declared parameters of a routine with a
    // variable argument list (Log('%d of %d', Done, Total)) is pushed as a
    // value: it is read, never handed on by reference. An address given
    // there (Scan(Text, '%d', @N)) and a whole static array or record, which
    // may go by its address, are left to what the foreign routine does; an
    // element or field of one (Names[I], Origin.X) is a value. A
    // compiler function that takes values takes one after the parameters it
    // lists as well: Concat(A, B, C) lists none and copies every string.
    bool ExtraVararg = false;
    if (TAbsSubprog* Receiver = ArgumentReceiver(R);
        !IsIntrinsicReadWrite(R) && !R->IsOverload() && S.ArgIndex >= Receiver->ParamCount())
      ExtraVararg = IsValueTakingIntrinsic(R) ||
                    PassesAsExtraVararg(Receiver, S.ArgIndex, B, C.InStatementKind(skAtOperand),
                                        C.TokenKind == toLeftBrack || C.TokenKind == toDot || C.TokenKind == toCaret);
    // An operand of the expression an address is computed from for a var
    // or out argument ((P + I)^, Pointer(PByte(Dest) + N)^) is read: only
    // what the address points at is written.
    const bool OperandOfReference = P != nullptr && P->IsVarOrOutParam() && IsOperandInArgument(C);
    // Where the parameter is not known yet (an overload is still to be
    // chosen, and none may fit), an operand of the argument's expression
    // (Max(A, 2 * Step), Min(Count + 1, N)) is a value all the same, as in
    // a call of a routine the run does not know: no parameter takes it by
    // reference. The overload chosen gives the read its passing kind.
    // A function called in a var or out argument (Fill(Cells(0)^[I]),
    // Fill(Head^.Count)) is no variable the routine writes: it is called,
    // and what it returns leads to what is written.
    // A function named in the argument of a compiler routine that takes
    // its value (Length(Items), Ord(Kind), Trunc(Ratio), Writeln(Count)),
    // or of a parameter that takes no procedural value (Use(Count),
    // Use(Twice(N))), is called there as well: no routine is handed on.
    // Named with an argument list, it is called whatever the parameter
    // takes (Render(MakeScaler(2), N)): the parameter gets what it gives.
    const bool Called = B->IsFunctionOrOperator() && !NamesOwnResult(B, S);
    const bool CalledForReference = P != nullptr && P->IsVarOrOutParam() && Called;
    const bool CalledForValue =
        Called && (IsValueTakingIntrinsic(R) || IsIntrinsicReadWrite(R) ||
                   (P != nullptr && (PassesFunctionResult(*P) || IsNamedWithArguments(*B, C))));
    if ((P == nullptr && (CopiedIntoConstructor || IsExpressionOperand(C))) || CalledForReference || CalledForValue ||
        CallsProceduralValue(*B, C)) {
      Registrator->RegisterRead(Loc, B, TRefFlags{}, C.LastElement, Text);
    } else if (ExtraVararg) {
      Registrator->RegisterRead(Loc, B, Called ? TRefFlags{} : MakeRefFlags({TRefFlag::Read, TRefFlag::ValP}),
                                C.LastElement, Text);
    } else {
      Registrator->RegisterArgument(Loc, B, P != nullptr ? S.ArgIndex : -1, Text, P, OperandOfReference);
      NoteUnknownKindArgument(B);
    }
    // The type of a cast around the argument (Inc(PByte(P))) is not what
    // the routine writes: the name inside the cast is.
    if (P != nullptr && P->IsVarOrOutParam() && !OperandOfReference && !CalledForReference && !B->IsType() &&
        C.TokenKind != toDot && !ArgumentOnLeftSide)
      C.SetTargetElement(B);
  } else if (CopiedIntoConstructor || IsExpressionOperand(C) || CallsProceduralValue(*B, C)) {
    // An operand in an argument of a routine the run does not know, or a
    // procedural value called there.
    Registrator->RegisterRead(Loc, B, TRefFlags{}, C.LastElement, Text);
  } else if (C.OpenSubprogCount() == ExitArgumentCallees) {
    // Exit(Value) copies the value out as the result, as a value
    // parameter takes it. A function named there is called for the value,
    // unless the result may be a routine itself.
    const TPascalFunction* Own = AsFunction(C.CurrentSubprog());
    const TAbsTypedElement* Result = Own != nullptr ? Own->ResultVar.get() : nullptr;
    const bool Called = B->IsFunctionOrOperator() && !NamesOwnResult(B, S) && Result != nullptr && !MayHoldRoutine(*Result);
    Registrator->RegisterRead(Loc, B, Called ? TRefFlags{} : MakeRefFlags({TRefFlag::Read, TRefFlag::ValP}),
                              C.LastElement, Text);
  } else if (HandsOnRoutineNeedingArguments(*B, C)) {
    Registrator->RegisterRead(Loc, B, MakeRefFlags({TRefFlag::Read, TRefFlag::ValP}), C.LastElement, Text);
  } else {
    Registrator->RegisterArgument(Loc, B, -1, Text, nullptr);
    NoteUnknownKindArgument(B);
  }
  // A routine named with its unit: the call it opens means a routine of
  // that unit.
  if (S.QualifierModule >= 0 && B->IsOverload() && !B->IsMethod() && B->GetModIdx() == S.QualifierModule &&
      OverloadCalls)
    if (TOverloadCall* Top = OverloadCalls->Peek(); Top != nullptr && Top->Element == B) Top->UnitQualified = true;
  C.QualifierState = -1;
}

// A name that resolves to nothing. Where only a type may stand, a name the
// run knows nowhere becomes a placeholder type; the placeholder when the
// name is to be typed by it, else nil.
TAbsElement* TCodeParser::NoteUnresolvedName(TDesignatorState& S, const std::string& Text, const TLoc& Loc) {
  TParserContext& C = *Context;
  TAbsElement* E = nullptr;
  C.NoteCreateOrFree(WithStack);
  if (S.First && C.QualifierState == -1) S.MemberNext = false;
  // The unit qualifier itself names no type: the name after it does.
  const bool UnitQualifier = S.First && S.QualifierModule >= 0;
  if (S.InForce == TypesOnlyFilter && !UnitQualifier && (!S.First || C.QualifierState == -1)) {
    UnresolvedTypeNames.push_back(TTypeNameUse{Text, Loc});
    bool IsSelf = false;
    TAbsElement* Again = Finder->FindSymbol(Globals().Names->Add(Text), IsSelf, nullptr, -1, false, false);
    if (Again == nullptr) {
      TPascalType* Placeholder = TakeUnresolvedNamePlaceholder(Text);
      TypeNamesNotFound.insert_or_assign(Placeholder->NameId, Placeholder);
      // The first use of a plain name is typed like every later one: a
      // parameter declared with it matches its twin in the other heading.
      // (Type arguments after it are left to the caller, as before.)
      if (C.TokenKind != toLeftChevron && C.PeekTokenKind() != toLeftChevron) E = Placeholder;
    }
    S.LookupPending = false;
  } else if (TPascalType* Cast = CastTypeNotFound(S, Text)) {
    E = Cast;
  }
  return E;
}

// A placeholder type for a name the run finds nowhere, seen by the names
// after it unless it is made inside a routine.
TPascalType* TCodeParser::TakeUnresolvedNamePlaceholder(const std::string& Text) {
  TParserContext& C = *Context;
  TPascalType* Placeholder = Globals().Pools.TakePascalType(Text, NoLoc, C.Scope, ktUnknown, 0);
  Globals().PlaceholderTypes.Add(Placeholder);
  if (C.Scope == Interfaced_Scope && C.InterfaceElements != nullptr) C.InterfaceElements->push_back(Placeholder);
  if (C.Scope != Local_Scope) Finder->AddSymbol(Placeholder);
  return Placeholder;
}

// A name alone before "(" that the module's declarations use as a type the
// run finds nowhere (TThread(Sender).Finished, with Worker: TThread and
// System.Classes not read) is a cast to that type, not a call of an unknown
// routine: the placeholder that stands for the type, made at the first such
// cast; an "is" test names the same type. Nil for any other name, and for
// the method an inherited call names.
// Only a type stands after "is" and "as", so a name found nowhere there is
// one such type whatever the declarations name: after "is" a class, after
// "as" a class or an interface, which a value of it refers to.
TPascalType* TCodeParser::CastTypeNotFound(const TDesignatorState& S, const std::string& Text) {
  TParserContext& C = *Context;
  const int Tested = C.TokenKind != toDot && C.TokenKind != toLeftChevron ? C.PrevPrevKeywordId : -1;
  const bool IsTested = Tested == kwIs || Tested == kwAs;
  if (!S.First || S.QualifierModule >= 0 || C.QualifierState != -1 || (C.TokenKind != toLeftPar && !IsTested) ||
      C.PrevPrevKeywordId == kwInherited)
    return nullptr;
  const int32_t NameId = IsTested ? Globals().Names->Add(Text) : Globals().LookupName(Text);
  if (IsTested) TypeNamesNotFound.try_emplace(NameId, nullptr);
  const auto It = NameId >= 0 ? TypeNamesNotFound.find(NameId) : TypeNamesNotFound.end();
  if (It == TypeNamesNotFound.end()) return nullptr;
  if (It->second == nullptr) It->second = TakeUnresolvedNamePlaceholder(Text);
  TPascalType* Type = It->second;
  if (!IsTested || Type->PasTypeKind != ktUnknown) return Type;
  if (Tested == kwIs) {
    Type->SetPasTypeKind(ktClass);
    SharePlaceholderKind(Type);
  }
  Type->SetFlag(efHoldsReference, true);
  ReferenceTypeNames.insert(NameId);
  if (const auto Typed = ElementsOfTypeNotFound.find(NameId); Typed != ElementsOfTypeNotFound.end()) {
    for (TAbsElement* E : Typed->second) E->SetFlag(efHoldsReference, true);
    ElementsOfTypeNotFound.erase(Typed);
  }
  return Type;
}

// The name reads the with object as its members do (with FR do Left := 0
// writes FR in part, as FR.Left := 0 does): the innermost with object that
// is a variable whose type the run does not know, once per place. Named
// alone as an argument (with FR do Inc(Left), with FR do Order(Left, Top)),
// it is handed on as FR.Left is: a var parameter writes the object there,
// and a call still to choose among overloads gives it the kind of the
// parameter chosen.
void TCodeParser::NoteMemberOfUnknownWithObject(const TDesignatorState& S, const TLoc& Loc, bool AsWriteTarget) {
  TParserContext& C = *Context;
  if (!S.First || S.QualifierModule >= 0 || !C.InStatementKind(skWithBody) || C.InWithObjectExpression()) return;
  for (int32_t I = WithStack.Count() - 1; I >= 0; --I) {
    const TWithEntry W = WithStack.Entry(I);
    if (W.Kind != 0 || (W.ScopeType != nullptr && W.ScopeType->IsDeclaredOrPredefined())) continue;
    TAbsBaseElement* Object = AsBase(W.Element);
    if (Object == nullptr || !W.Element->IsPascalVariable()) return;
    const TToken After = C.TokenKind == toSymbol ? C.PeekTokenKind() : C.TokenKind;
    const bool WholeArgument = S.ArgIndex >= 0 && S.Routine != nullptr && (After == toComma || After == toRightPar) &&
                               !IsOperandInArgument(C);
    // The object named itself in the same call (with R do Fit(R, Left))
    // leaves the member handed on to be noted still.
    const bool Noted = WholeArgument && Object->Refs != nullptr
                           ? Object->Refs->AnyAt(Loc, [](int32_t, const TRef& R) { return R.Has(TRefFlag::Implicit); })
                           : Object->HasRefAt(Loc);
    if (Noted) return;
    TRefFlags Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::Implicit, TRefFlag::AlsoMemberAccess});
    if (AsWriteTarget || (C.TokenKind == toSymbol && C.PeekTokenKind() == toAssignment))
      Flags.Include(TRefFlag::InAssignLeftSide);
    TPascalParameter* P = WholeArgument ? ParamTakingArgument(S.Routine, S.ArgIndex) : nullptr;
    if (P != nullptr && P->IsVarOrOutParam()) {
      const TRefFlag Kind = ParamKindToRefFlag(P->ParamKind());
      Flags.Include(Kind);
      if (Kind == TRefFlag::VarP) Flags.Include(TRefFlag::InAssignLeftSide);
    }
    if (WholeArgument && S.Routine->IsOverload() && OverloadCallPending()) {
      AddDesignatorArg(Object, S.ArgIndex, nullptr, false, true);
      AddDesignatorArg(nullptr, S.ArgIndex, nullptr);
    }
    Object->AddReference(Loc, Flags, Context.get());
    if (P != nullptr && P->IsVarOrOutParam()) {
      TRef Last = Object->GetLastRef();
      Last.SetTag3(P);
      Object->ReplaceLastRef(Last);
    }
    return;
  }
}

// The object of the "as" cast in the parentheses before the current name's
// "." ((Sender as TButton).Tag): the element read last, named by the word
// before "as". Nil where the name follows no such cast.
TAbsBaseElement* TCodeParser::AsCastObjectBefore() const {
  const int32_t Word = StatementBuf->AsCastObjectBefore(StatementBuf->GetCurrent());
  TAbsBaseElement* Last = AsBase(Context->LastElement);
  if (Word < 0 || Last == nullptr || !HasRefs(Last) || !SameText(Last->GetName(), StatementBuf->TextAt(Word)))
    return nullptr;
  return Last;
}

// A member the run does not know, named on what an "as" cast gives
// ((Sender as TButton).Tag, TButton or its ancestor not read): the cast's
// object is reached through a member there, as it is where the member is
// known, and a cast around the parentheses (TKind((Sender as TButton).Tag))
// takes the member, not the object.
void TCodeParser::NoteMemberOfUnknownAfterAsCast(const TDesignatorState& S) {
  TAbsBaseElement* Object = S.AsCastObject;
  if (!S.First || Object == nullptr || !HasRefs(Object)) return;
  TRef R = Object->GetLastRef();
  if (R.Has(TRefFlag::AlsoMemberAccess) || R.Has(TRefFlag::Is)) return;
  R.Flags.Include(TRefFlag::AlsoMemberAccess);
  Object->ReplaceLastRef(R);
  TTypecastStack& Casts = Context->Typecasts;
  if (Casts.IsNotEmpty() && Casts.Peek().Whole == Object) {
    Registrator->UncastReachedThrough(*Object);
    Casts.Peek().Whole = nullptr;
  }
}

// A method of the with object's record type named alone in the body (with
// List do Add(X)) runs on that object as List.Add(X) does: Self is the
// variable's own storage, which the method may change. The variable (and
// each variable or field that holds it, for with R.Inner do Clear) gets,
// once per place, the reference a call through a qualifier gives it: a read
// that reaches the method (the field) as its member.
void TCodeParser::NoteMethodOfWithObject(const TDesignatorState& S, TAbsBaseElement* Method, const TLoc& Loc) {
  TParserContext& C = *Context;
  if (!S.First || S.QualifierModule >= 0 || !C.InStatementKind(skWithBody) || C.InWithObjectExpression()) return;
  if (Method == nullptr || !Method->IsMethod() || Method->IsClassMethod() || Method->IsConstructor()) return;
  TAbsBaseElement* Object = WithStack.RecordObjectOfMethod(Method);
  TAbsElement* Part = Method;
  TChainGuard Guard;
  for (TAbsBaseElement* O = Object; O != nullptr && Guard.Next(O); O = O->IsFieldInstance() ? O->Owner : nullptr) {
    const bool Holder = Part != Method;
    if (const int32_t At = O->IndexOfRefAt(Loc); At >= 0) {
      // Named on the with's own line: the reference there reaches the member.
      TRef R = (*O->Refs)[At];
      if (R.Has(TRefFlag::AlsoMemberAccess) || R.IsSet()) return;
      R.Flags.Include(TRefFlag::AlsoMemberAccess);
      if (Holder) R.Flags.Include(TRefFlag::InAssignLeftSide);
      R.SetTag2(Part);
      O->Refs->PutRef(At, R);
    } else {
      TRefFlags Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::Implicit, TRefFlag::AlsoMemberAccess});
      if (Holder) Flags.Include(TRefFlag::InAssignLeftSide);
      O->AddReference(Loc, Flags, Context.get());
      TRef R = O->GetLastRef();
      R.SetTag2(Part);
      O->ReplaceLastRef(R);
    }
    // A holder of a record field is written in part where a method runs on
    // the field; one of another kind (an object's field) is only read.
    if (TypeKindOf(O) != ktRecord && Holder) return;
    Part = O;
  }
}

// A call through a procedural variable that this routine assigned a
// routine to is a call of that routine: that routine, else E. The variable
// as the target of ":=" is written, not called; a member is resolved at its
// own name, with the ":=" still ahead. Without its argument list a variable
// whose routine takes parameters is read as a value (Assigned(V), F(V)),
// not called.
TAbsElement* TCodeParser::RoutineCalledThrough(TAbsElement* E, bool AsWriteTarget) {
  TParserContext& C = *Context;
  const bool Written = AsWriteTarget || (C.TokenKind == toSymbol && C.PeekTokenKind() == toAssignment);
  if (TAbsPascalVariable* V = Written ? nullptr : AsVariable(E)) {
    TAbsSubprog* Assigned = AsSubprog(V->LastSetAs);
    const TAbsSubprog* Current = C.CurrentSubprog();
    const TAbsSubprog* Signature = V->ProcTypeSub;
    if (Signature == nullptr)
      if (const TAbsTypedElement* Type = AsTyped(V->PasType)) Signature = Type->ProcTypeSub;
    if (V->IsProceduralTyped() && C.CodeRegion == 3 && Assigned != nullptr && Current != nullptr &&
        Signature != nullptr && SameParamLists(Assigned, Signature, false) &&
        (Signature->ParamCount() == 0 || C.TokenKind == toLeftPar || C.NextIsLeftParen())) {
      TRefList& Refs = V->GetRefs();
      for (int I = V->RefCount() - 1; I >= 0; --I) {
        const TRef& Ref = Refs[I];
        if (!Ref.Flags.Has(TRefFlag::Set) || Ref.Tag4() != Assigned) continue;
        const TLoc Begin = Current->CodeBeginsLoc;
        if (Ref.Loc.ModIdx == Begin.ModIdx && Ref.Loc.Position >= Begin.Position) {
          E = Assigned;
          Assigned->AddReference(CurrentLoc(), MakeRefFlags({TRefFlag::Read}), Context.get());
        }
        break;
      }
    }
  }
  return E;
}

// A Create not found on a class the run knows whose ancestry runs into
// classes of units it does not read (TSpool.Create(Text) below a
// TStringStream): the constructor of such an ancestor, which builds an
// object of the class named. Nil for any other name.
TAbsBaseElement* TCodeParser::ConstructedUnderClassNotSeen(const TDesignatorState& S) const {
  TAbsTypedElement* Class = AsTyped(AsBase(S.DotPrefix));
  if (Class == nullptr || !Class->IsType() || S.NameId != Globals().WellKnown.Create) return nullptr;
  return RunsIntoClassNotSeen(Class) ? Class : nullptr;
}

// The name an inherited call in a method names, where no routine the call
// can reach takes its arguments (inherited Create(Text) below Exception, the
// unit that declares it not read): when the classes above the method's run
// into one the run does not see and the routine of the name they declare is
// a constructor, the call reaches that class's constructor of the name.
void TCodeParser::NoteInheritedConstructorNotSeen(const TDesignatorState& S) {
  TParserContext& C = *Context;
  if (!S.First || !C.InStatementKind(skInheritedCall) || !C.NamesInheritedCallee()) return;
  TAbsSubprog* Routine = C.CurrentSubprog();
  const TAbsSubprog* Method = MethodOf(Routine);
  if (Method == nullptr || Method->IsClassMethod() || Method->IsConstructor() || Method->IsDestructor()) return;
  const TPascalType* Class = AsType(Method->Owner);
  const TPascalType* Above = Class != nullptr ? Class->Ancestor() : nullptr;
  if (Above == nullptr || !RunsIntoClassNotSeen(Class)) return;
  TAbsBaseElement* Named = nullptr;
  if (Above->Members.FindMember(S.NameId, Named) && Named->IsConstructor())
    Routine->SetFlag(efInheritedConstructorNotSeen, true);
}

TAbsElement* TCodeParser::ResolveDesignatorName(TDesignatorState& S, bool AsWriteTarget, int GenericCount) {
  TParserContext& C = *Context;
  if (C.IdentText.empty()) return nullptr;
  const std::string Text = C.IdentText;
  const TLoc Loc = S.NameLoc != NoLoc ? S.NameLoc : CurrentLoc();
  TAbsElement* E = LookUpDesignatorName(S, Text, GenericCount);

  TAbsSubprog* R = S.Routine;
  // The name of an open function written as a target, or as what the
  // target is reached through, is its own result, a method's as a plain
  // function's. Written itself (F := X, F[I] := X), it sets the result;
  // where the target lies beyond it (MakePoint.X := 1, Spots[0].X := 1,
  // Ptr^ := 0), it is the result variable, read as Result is there.
  if (AsWriteTarget || (R == nullptr && C.InAssignmentLeftSide()))
    if (TAbsSubprog* Own = OwnResultNamed(E, S)) {
      E = Own;
      if (TPascalFunction* F = AsFunction(Own); F != nullptr && F->ResultVar && !StatementBuf->IsAssignmentTarget())
        E = Registrator->NameAsResult(*F);
    }
  if (E == nullptr && R != nullptr && R->IsOverload() && OverloadCallPending()) {
    AddDesignatorArg(nullptr, S.ArgIndex, ConstructedUnderClassNotSeen(S));
    NoteOperandArgument(PendingCallOfOpenArgs(), S.ArgIndex, C);
  }

  if (E != nullptr && S.First && S.QualifierModule < 0) NoteAmbiguousUnitName(E, S.NameId, Loc);

  if (TAbsBaseElement* B = AsBase(E)) {
    RegisterDesignatorName(S, B, Loc, Text, AsWriteTarget);
    NoteMethodOfWithObject(S, B, Loc);
    // The override of the class a variable was last made of, named on the
    // variable, runs for the virtual method of the variable's own class:
    // that method is used there too, as the override is. An abstract one
    // has no code to keep: the call runs the override's alone.
    if (TAbsSubprog* Virtual = Finder->VirtualMethodBehind(E); Virtual != nullptr && !Virtual->IsAbstract()) {
      const TRef Last = B->RefCount() > 0 ? B->GetLastRef() : TRef{};
      Virtual->AddReference(Loc, Last.Loc == Loc ? Last.Flags : MakeRefFlags({TRefFlag::Read}), Context.get());
      Globals().Collected.DispatchedCalls.push_back(TDispatchedCall{B, Virtual, Loc});
    }
  }

  if (E == nullptr) {
    NoteMemberOfUnknownWithObject(S, Loc, AsWriteTarget);
    NoteMemberOfUnseenWithElement(S, Loc);
    NoteMemberOfUnknownAfterAsCast(S);
    NoteInheritedConstructorNotSeen(S);
    E = NoteUnresolvedName(S, Text, Loc);
  }

  // SysUtils' FreeAndNil marks its argument freed through its parameter;
  // one the run cannot resolve (SysUtils' source absent) does so when its
  // argument list closes.
  if (E == nullptr && SameText(Text, "FreeAndNil") && Target() > 4) C.PushStatementKind(skFreeAndNilArg);

  if (E != nullptr) {
    uint8_t IsTypeScope = 0;
    TAbsBaseElement* ScopeType = nullptr;
    if (C.WithScopeOf(E, IsTypeScope, ScopeType))
      RecordWithObject(E, ScopeType, IsTypeScope);
    else
      NoteWithCastOf(E);
  }

  E = RoutineCalledThrough(E, AsWriteTarget);

  C.IdentifierResolved(E, nullptr);
  S.First = false;
  return E;
}

// Whether the unit Unit declares the name after the "." at hand: then the
// qualifier is that unit and the name is looked up in it, even where the
// unit's last name part is also a symbol in reach (a class Check declared
// as class(Base.Check.Check), where the unit Base.Check declares Check).
bool TCodeParser::QualifiedNameInUnit(TModIndex Unit) {
  if (Context->TokenKind != toDot) return false;
  std::string_view Word;
  if (Context->LookAheadToken(0, Word) != toSymbol) return false;
  const int32_t NameId = Globals().Names->IndexOf(Word);
  return NameId >= 0 && Finder->FindGlobalInModule(NameId, Unit) != nullptr;
}

// UnitQualifier = UnitName {"." UnitName}: the longest dotted name that is a
// unit in reach, unless a part of it is a known symbol.
int TCodeParser::ReadUnitQualifier(TDesignatorState& S) {
  TParserContext& C = *Context;
  std::string Text = C.IdentText;
  int Found = -1;
  int Skip = 0;
  int Consumed = 0;  // tokens after the current "." read so far
  while (true) {
    // A name the module declares or uses stops the search (a local named
    // like a unit wins); the units themselves do not.
    const int32_t NameId = Globals().Names->IndexOf(Text);
    const TAbsElement* Known = NameId >= 0 ? Finder->SymbolTable().Lookup(NameId) : nullptr;
    if (Known != nullptr && !Known->IsModule()) break;
    const int M = ResolveUnitIndex(Text);
    if (M >= 0) {
      Found = M;
      Skip = Consumed;
    } else if (std::count(Text.begin(), Text.end(), '.') == 1 && Text.size() > 7 && SameText(Text.substr(0, 7), "System.")) {
      C.PushStatementKind(skSystemQualified);
      NextToken();
      S.QualifierModule = -1;
      return -1;
    }
    TToken Kind = toNone, After = toNone;
    std::string_view Word, Ignored;
    StatementBuf->LookAhead(Consumed, Kind, Word);
    StatementBuf->LookAhead(Consumed + 1, After, Ignored);
    if (Kind != toSymbol || After != toDot) break;
    Text += ".";
    Text += Word;
    Consumed += 2;
  }
  if (Found >= 0) {
    C.PushStatementKind(skSystemQualified);
    for (int I = 0; I < Skip; ++I) NextToken();
  }
  S.QualifierModule = Found;
  return Found;
}

int TCodeParser::ResolveUnitIndex(std::string_view Name) {
  const std::string_view Rest =
      Name.size() > 7 && SameText(Name.substr(0, 7), "System.") ? Name.substr(7) : std::string_view{};
  auto Matches = [&](std::string_view Short, std::string_view Full) {
    if (SameText(Name, Short)) {
      if (Full.empty()) return true;
      const size_t Dot = Full.rfind('.');
      if (Dot != std::string_view::npos && Globals().NamespaceHandler != nullptr &&
          Globals().NamespaceHandler->IsNamespace(Full.substr(0, Dot)))
        return true;
    }
    return (!Rest.empty() && SameText(Rest, Short)) || (!Full.empty() && SameText(Name, Full));
  };
  const ISourceModules* Modules = Globals().Modules;
  if (Modules == nullptr) return -1;
  if (Matches(ModuleName, {})) return ModIdx;
  for (const bool Implementation : {false, true}) {
    for (const TModIndex M : Modules->UsedUnits(ModIdx, Implementation)) {
      if (M < 0) {
        if (Matches("System", {})) return kSystemModule;
        continue;
      }
      if (!Modules->IsLoaded(M)) continue;
      const std::string Full = Modules->ModuleNameByIndex(M);
      if (Matches(LastPart(Full), Full)) return M;
    }
  }
  return SameText(Name, "System") ? kSystemModule : -1;
}

// --- calls ---------------------------------------------------------------------------

namespace {

// The signature of a procedural type, also of one declared as another
// procedural type's name (TOnDone = TOnEvent), which calls with that type's
// parameters; nil for a type of another kind.
TAbsSubprog* SignatureOfType(const TAbsTypedElement* Type) {
  if (Type == nullptr) return nullptr;
  if (Type->ProcTypeSub != nullptr) return Type->ProcTypeSub;
  const TAbsTypedElement* Bottom = AsTyped(Type->GetBottomType());
  return Bottom != nullptr ? Bottom->ProcTypeSub : nullptr;
}

}  // namespace

// CallTail = ["(" [Expression {"," Expression}] ")"]
TAbsSubprog* TCodeParser::ProcTypeSignatureOf(const TAbsElement* Element) const {
  // A function is called through what it returns only once its own
  // arguments are closed (GetHandler()(X), (GetHandler)(X)): without them
  // its name's "(" opens its own list.
  if (Element != nullptr && Element->IsSubprog()) {
    const TPascalFunction* F = Element->IsFunctionOrOperator() ? AsFunction(Element) : nullptr;
    if (F == nullptr || Context->PrevKind != toRightPar) return nullptr;
    return SignatureOfType(AsTyped(F->ResultType()));
  }
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr) return nullptr;
  // A type is called only through a cast to it, whose ")" the "(" follows,
  // or through an element or the target of the pointer cast to, whose "]"
  // or "^" it follows (PFuncs(P)[I](...), PFunc(P)^(...)).
  if (Element->IsType()) {
    if (Context->PrevKind == toRightPar) return SignatureOfType(Typed);
    if (Context->PrevKind != toRightBrack && Context->PrevKind != toCaret) return nullptr;
  }
  if (Typed->ProcTypeSub != nullptr) return Typed->ProcTypeSub;
  // An array is called only through an element, a typed pointer through
  // what it points to.
  TChainGuard Guard;
  while ((Typed->IsArrayType() || Typed->PasTypeKind == ktPointer) && Guard.Next(Typed))
    if (const TAbsTypedElement* Item = AsTyped(Typed->BaseType))
      Typed = Item;
    else
      return nullptr;
  if (Typed->ProcTypeSub != nullptr) return Typed->ProcTypeSub;
  return SignatureOfType(AsTyped(Typed->PasType));
}

const TAbsTypedElement* TCodeParser::ValueTaker(bool WholeArgument, bool& Assigned) const {
  const TParserContext& C = *Context;
  Assigned = false;
  if (WholeArgument && C.CurrentArgIndex() >= 0) {
    const TAbsSubprog* Callee = C.CalleeStack.IsNotEmpty() ? C.CalleeStack.Peek() : nullptr;
    return Callee != nullptr && !Callee->IsOverload() ? Callee->ParamOrNil(C.CurrentArgIndex()) : nullptr;
  }
  if (!C.InAssignmentRightSide() || C.OpenSubprogCount() > C.TargetCallees) return nullptr;
  Assigned = true;
  return AsTyped(C.TargetElement);
}

bool TCodeParser::TakesUntypedAddress(bool WholeArgument) const {
  const TParserContext& C = *Context;
  if (C.Typecasts.IsNotEmpty() && C.Typecasts.TopAddressOf() && C.Typecasts.Peek().Type != nullptr &&
      C.TokenKind == toRightPar)
    return true;
  bool Assigned = false;
  const TAbsTypedElement* Taker = ValueTaker(WholeArgument, Assigned);
  if (Taker == nullptr) return false;
  if (!Assigned && (Taker->IsUntypedParam() || Taker->ArrayOfConstElementType() != nullptr)) return true;
  return Taker->IsPointerType();
}

const TAbsSubprog* TCodeParser::BareValueSignature(bool WholeArgument, bool& ValueNotSeen) const {
  bool Assigned = false;
  const TAbsTypedElement* Taker = ValueTaker(WholeArgument, Assigned);
  const TAbsSubprog* ValueOf = nullptr;
  if (Taker != nullptr)
    ValueOf = Taker->ProcTypeSub != nullptr ? Taker->ProcTypeSub : SignatureOfType(AsTyped(Taker->PasType));
  ValueNotSeen = Assigned && ValueOf == nullptr && (Taker == nullptr || Taker->PasTypeKind == ktUnknown);
  return ValueOf;
}

TAbsSubprog* TCodeParser::ParseCallTail(TAbsSubprog* Routine, bool Signature) {
  TParserContext& C = *Context;
  TAbsSubprog* const Named = Routine;
  if (Signature) C.NoteCallThroughVariable(C.LastElement);
  // A routine's bare name that is a whole argument hands the routine on
  // (SetHandler(Run)) where the parameter is of a procedural type, and
  // always for a procedure, which has no value to pass: it is a reference,
  // and the routine around it does not call it.
  const bool WholeArgument = C.TokenKind == toComma || C.TokenKind == toRightPar;
  const bool HandedOn =
      !Signature && Routine != nullptr && WholeArgument && C.CurrentArgIndex() >= 0 &&
      (Routine->IsProcedure() || Routine->IsStrucProcedure() || C.ArgumentTakesRoutineValues());
  // The procedural value an overloaded routine's bare name may stand for:
  // the type of the parameter it is a whole argument of, or of the target
  // it is assigned to outside any argument list.
  const TAbsSubprog* ValueOf = nullptr;
  // The target assigned to is of a type the run does not see (a member not
  // found, a property of a type of a unit not read): no signature tells
  // which overload the bare name stands for.
  bool ValueNotSeen = false;
  if (!Signature && Routine != nullptr && Routine->IsOverload()) ValueOf = BareValueSignature(WholeArgument, ValueNotSeen);
  // Every cast open here takes the call's result (TSet(Word(F(P)))): none of
  // them reaches into the arguments, which are values of their own, and no
  // cast's type steers a name among them (TItem(Make(Owner)) reads the
  // Owner of the routine's scope). The casts steer once they are read.
  std::vector<TAbsBaseElement*> EndedCasts;
  while (C.Typecasts.IsNotEmpty()) {
    EndedCasts.push_back(C.Typecasts.Peek().Type);
    C.EndTypecast(false);
  }
  // The receiver the method was named on: its references stand for the
  // call, which runs after its arguments (R.Done(R.Data, S)).
  const std::vector<TElementRef> Receiver =
      Registrator && !Signature ? Registrator->TakeReceiverOf(Routine) : std::vector<TElementRef>{};
  const bool Outermost = C.OpenSubprogCount() == 0;
  const size_t PlacementsBefore = ReceiverPlacements.size();
  // A call through an interface passes its arguments to the interface's
  // method, also where the implementing class's routine stands for it.
  TAbsSubprog* const Behind = Signature ? nullptr : Finder->InterfaceMethodBehind(Routine);
  C.PushCallee(Behind != nullptr ? Behind : Routine);
  C.PushArgIndex(-1);
  uint8_t IntrinsicKind = 0;
  if (IsIntrinsicInc(Routine))
    IntrinsicKind = skIncArgs;
  else if (IsIntrinsicDec(Routine))
    IntrinsicKind = skDecArgs;
  if (IntrinsicKind != 0) C.PushStatementKind(IntrinsicKind);
  const bool SafeRead = IsSafeReadIntrinsic(Routine);
  if (SafeRead) C.PushStatementKind(skSafeReadArgs);
  const bool CallingSafeRead = SafeRead && IsValueTakingIntrinsic(Routine);
  if (CallingSafeRead) C.PushStatementKind(skCallingSafeReadArgs);
  const bool AssignedTest = IsIntrinsicAssigned(Routine);
  if (AssignedTest) C.PushStatementKind(skAssignedArgs);

  if (TAbsSubprog* Current = C.CurrentSubprog())
    if (Routine != nullptr && !Signature && !HandedOn && !Routine->IsOverload() && Routine != C.TargetElement)
      Current->LinkCall(Routine);

  // How the tail ended: 0 read arguments or stopped at a keyword or ",",
  // 1 stopped at a value or an operator, 2 at ":".
  int Stop = 0;
  // What the arguments name, and whether the call wrote its type arguments
  // (Merge<TItem>(A, B)).
  std::vector<TExpressionValue> Values;
  bool TypeArgsWritten = false;
  // A "^" after the name or after the arguments (Data^, Data(I)^)
  // dereferences the result: what it points at is a variable.
  bool Dereferenced = !Signature && C.PrevKind == toCaret;
  bool Done = false;
  while (!Done) {
    C.AdvanceAfterHandler = true;
    switch (C.TokenKind) {
      case toSymbol: {
        const uint8_t Kw = C.KeywordId;
        switch (Kw) {
          case kwAnd: case kwOr: case kwXor: case kwAs: case kwDiv: case kwDo: case kwDownto: case kwElse:
          case kwEnd: case kwExcept: case kwFinalization: case kwFinally: case kwIn: case kwIs: case kwMod:
          case kwNot: case kwOf: case kwShl: case kwShr: case kwThen: case kwTo: case kwUntil:
            if (Kw == kwDo) WithObjectIndex = 0;
            C.AdvanceAfterHandler = false;
            Done = true;
            break;
          case 0: {
            const uint8_t Directive = Keywords().DirectiveIdOf(C.Text);
            if (Directive != kwDefault && Directive != kwNodefault) SyntaxError(seCallTailWord);
            C.AdvanceAfterHandler = false;
            Done = true;
            break;
          }
          default:
            SyntaxError(seCallTailKeyword);
        }
        break;
      }
      case toCaret:
        Dereferenced = true;
        NextToken();
        break;
      default:
        if (!IsOperatorSymbolToken(C.TokenKind)) SyntaxError(seCallTailToken);
        [[fallthrough]];
      case toEquals:
      case toInteger:
      case toRightPar:
      case toLeftBrack:
      case toRightBrack:
      case toSemicolon:
        if (C.TokenKind == toEquals) NoteBooleanComparison(Routine);
        C.AdvanceAfterHandler = false;
        Stop = 1;
        Done = true;
        break;
      case toColon:
        C.AdvanceAfterHandler = false;
        Stop = 2;
        Done = true;
        break;
      case toLeftPar: {
        // The calls among the arguments give no type to this call's result.
        const size_t CalledBefore = CalledTypeArgs.size();
        TypeArgsWritten = CalledBefore > 0 && CalledTypeArgs.back().Generic == Routine;
        ParseArgumentList(Routine, &Values);
        ValueOf = nullptr;
        ValueNotSeen = false;
        if (CalledTypeArgs.size() > CalledBefore) CalledTypeArgs.resize(CalledBefore);
        C.AdvanceAfterHandler = true;
        Done = true;
        break;
      }
      case toComma:
        C.AdvanceAfterHandler = false;
        Done = true;
        break;
    }
  }

  for (TAbsBaseElement* Cast : EndedCasts) C.PushTypecastSteering(Cast);

  TAbsSubprog* Resolved = nullptr;
  TAbsTypedElement* ResolvedType = nullptr;
  TPascalFunction* UndecidedFunction = nullptr;
  if (Stop != 2 && Routine != nullptr && Routine->IsOverload() && OverloadCallPending()) {
    Routine = Resolved = ResolveOverloadedCall(ValueOf, ValueNotSeen);
    ResolvedType = ResolvedCallType;
    if (Resolved == nullptr) UndecidedFunction = UndecidedCallFunction;
  }
  // A generic function called without type arguments takes them from its
  // arguments.
  if (const TPascalFunction* F = AsFunction(Routine); F != nullptr && !TypeArgsWritten && !Values.empty())
    NoteInferredTypeArgs(*F, Values);
  LastCallValueType = OrdinalCallType(Routine, Values);
  LastCallUndecidedFunction = UndecidedFunction;
  if (IntrinsicKind != 0) C.PopStatementKind(IntrinsicKind);
  if (AssignedTest) C.PopStatementKind(skAssignedArgs);
  if (CallingSafeRead) C.PopStatementKind(skCallingSafeReadArgs);
  if (SafeRead) C.PopStatementKind(skSafeReadArgs);
  C.PopArgIndex();
  C.PopCallee();
  // The call's result is an argument of the pending call around it. Of an
  // overloaded function it is the result of the overload its own arguments
  // chose, not of the one found by name.
  if (Stop != 2 && OverloadCallPending() && C.CurrentArgIndex() != -1 && Named != nullptr) {
    TAbsSubprog* Called = Resolved != nullptr ? Resolved : Named;
    TPascalFunction* F = Called->IsFunctionOrDescendant() ? static_cast<TPascalFunction*>(Called) : nullptr;
    TAbsBaseElement* ValueType = ResolvedType != nullptr ? ResolvedType : F != nullptr ? CallResultType(*F) : nullptr;
    AddDesignatorArg(Named->IsOverload() && Resolved == nullptr ? C.LastElement : Called, C.CurrentArgIndex(),
                     ValueType, F != nullptr && !F->IsConstructor());
    NoteOperandArgument(PendingCallOfOpenArgs(), C.CurrentArgIndex(), C);
    if (Dereferenced) ExtendDesignatorArg(nullptr, C.CurrentArgIndex());
  }
  if (Stop == 0) {
    if (TPascalFunction* F = AsFunction(Routine)) C.PushCallResultSteering(*F);
  } else if (Stop == 1 && C.HasSteeringType() && C.SteeringKind() == stkResult) {
    C.PopSteeringType();
  }
  NoteReceiverPlacement(Receiver);
  if (Outermost) PlaceReceiversAfterArguments(PlacementsBefore);
  return Routine;
}

void TCodeParser::NoteReceiverPlacement(const std::vector<TElementRef>& Receiver) {
  for (const TElementRef& R : Receiver) {
    if (!HasRefs(R.Element) || R.RefIndex >= R.Element->RefCount()) continue;
    const TRef& Ref = (*R.Element->Refs)[R.RefIndex];
    // Only a reference of the statement read: a method named elsewhere
    // (@R.Done) calls nothing here.
    if (Ref.StatSeqNo != Context->StatSeqNo) continue;
    const int32_t End = R.Element->RefCount();
    if (End - 1 > R.RefIndex) ReceiverPlacements.push_back({R, Ref.Loc, Ref.StatSeqNo, End});
  }
}

void TCodeParser::PlaceReceiversAfterArguments(size_t From) {
  // The calls end inner first: each move stays inside the stretch of its
  // own call's references, which the stretch of a call around it holds
  // whole, so the indexes noted for the later ones stay right.
  for (size_t I = From; I < ReceiverPlacements.size(); ++I) {
    const TReceiverPlacement& P = ReceiverPlacements[I];
    TAbsBaseElement* E = P.Ref.Element;
    if (!HasRefs(E) || P.End > E->RefCount()) continue;
    const TRef Moved = (*E->Refs)[P.Ref.RefIndex];
    if (Moved.Loc != P.Loc || Moved.StatSeqNo != P.StatSeqNo) continue;
    E->Refs->Delete(P.Ref.RefIndex);
    E->Refs->Insert(Moved, P.End - 1);
  }
  ReceiverPlacements.resize(From);
}

namespace {

// The old-style object type that Pointer (a variable, a function's result
// or a type of a pointer type) points to; nil for any other.
TAbsBaseElement* PointedObjectType(const TAbsElement* Pointer) {
  const TAbsTypedElement* Typed = DesignatedValue(AsBase(Pointer));
  // New takes a pointer: an array named there is indexed to one of its
  // elements (New(Lines[I], Init(R))), which points as the element type does.
  for (int Depth = 0; Typed != nullptr && Typed->IsArrayType() && Depth < 8; ++Depth)
    Typed = DesignatedValue(Typed->BaseType);
  if (Typed == nullptr || Typed->PasTypeKind != ktPointer) return nullptr;
  // A variable may leave the pointed-to type to its pointer type.
  TAbsBaseElement* Object = Typed->BaseType;
  if (const TAbsTypedElement* Type = AsTyped(Typed->PasType); Object == nullptr && Type != nullptr)
    Object = Type->BaseType;
  if (Object != nullptr)
    if (TAbsBaseElement* Bottom = Object->GetBottomType()) Object = Bottom;
  return TypeKindOf(Object) == ktOldObject ? Object : nullptr;
}

}  // namespace

// Low, High, Succ and Pred of an ordinal type or value give a value of
// that type (Low(TKind), Succ(kA), Pred(Count)); Low and High of a static
// array one of its first index type, of a dynamic array or a string an
// Integer. Nil for any other call, for an argument that is no one name, and
// for a static array whose index type the parser did not name.
TAbsBaseElement* TCodeParser::OrdinalCallType(const TAbsSubprog* Routine,
                                              const std::vector<TExpressionValue>& Values) const {
  if (Values.size() != 1 || Values.front().Listed || !IsOrdinalTypedIntrinsic(Routine)) return nullptr;
  TAbsBaseElement* Named = AsBase(Values.front().Named);
  if (Named == nullptr) return nullptr;
  const bool Bounds = IsRoutineSlot(Globals(), Routine, rsHigh) || IsRoutineSlot(Globals(), Routine, rsLow);
  // A static array named alone, not an element of it (Low(A), not
  // Low(A[0])), holds its ranges itself (A: array[TKind] of T) or through
  // its declared type (A: TTable). The call stands on its ")".
  const bool NamedAlone = Context->TokenKind == toRightPar && Context->PrevKind == toSymbol;
  if (const TAbsTypedElement* Array = AsTyped(Named);
      Bounds && NamedAlone && Array != nullptr && Array->IsStaticArrayType()) {
    const TAbsTypedElement* Declared = AsTyped(Array->PasType);
    const TAbsTypedElement* Holder =
        Array->Ranges().empty() && Declared != nullptr && Declared->IsStaticArrayType() ? Declared : Array;
    if (Holder->Ranges().empty()) return nullptr;
    return const_cast<TAbsBaseElement*>(Holder->Ranges().front().IndexType);
  }
  TAbsBaseElement* Type = Named->IsType() ? Named : Named->PasType;
  if (Type == nullptr && Named->IsConstant() && Named->IsEnumerated() && Named->Owner != nullptr &&
      Named->Owner->IsType())
    Type = AsBase(Named->Owner);
  if (Type == nullptr) return nullptr;
  const uint8_t Kind = TypeKindOf(Type);
  if (Bounds && (Kind == ktArrayDyn || IsStringKind(Kind))) return PredefinedType(Globals(), "integer");
  if (Kind == ktEnum || Kind == ktSubrange || HasIntegerKind(Type) || HasCharKind(Type) || Kind == ktBoolean)
    return Type;
  return nullptr;
}

// ArgumentList = "(" [Expression {"," Expression}] ")"
void TCodeParser::ParseArgumentList(TAbsSubprog* Routine, std::vector<TExpressionValue>* Values) {
  TFormatCallCollector& Format = FormatCallsOf(Globals());
  const bool Collect = Format.IsFormatCallToCollect(Routine, CurrentLoc());
  // A syntax error inside the arguments ends the module: the calls it left
  // open must not stay on the run's collector.
  struct TAbandonOnError {
    TFormatCallCollector& F;
    bool Active;
    ~TAbandonOnError() {
      if (Active && std::uncaught_exceptions() > 0) F.AbandonOpenCalls();
    }
  } Guard{Format, Collect};
  if (Collect) Format.BeginCall(Routine, CurrentLoc());
  // The list of a routine the run knows: what follows its ")" goes on with
  // the call's result. A name not found may be a cast to a type of a unit
  // not reached (PAddr(@A)^ names A's storage).
  struct TListGuard {
    TParserContext& C;
    bool Open;
    ~TListGuard() {
      if (Open) C.CloseArgumentList();
    }
  } ListGuard{*Context, Routine != nullptr};
  if (ListGuard.Open) Context->OpenArgumentList();
  // The class that qualifies the routine (TOther in TOther.Create) steers
  // none of the names of its arguments: a plain name there is one of the
  // routine around. The designator goes on with that class after the list.
  // The object type that New or Dispose steers by may only inherit the
  // routine it names.
  const bool QualifierSteers =
      Routine != nullptr && ((Routine->Owner != nullptr && Context->SteeringType() == Routine->Owner) ||
                             Context->SteeringTypeCount() == ObjectCallSteering);
  const TSteerTypeStack Around = Context->SteeringTypes;
  if (QualifierSteers) Context->PopSteeringType();
  // On an assignment's right side a var or out argument is the target of
  // its call only: the names after the list and the call's own result go
  // to the assignment's target (F := Fill(Buf, N) and (Buf^ = #0)).
  const bool RightSide = Context->InAssignmentRightSide();
  TAbsElement* const Target = Context->TargetElement;
  const int32_t TargetCallees = Context->TargetCallees;
  // The second argument of New(P, Init(X)) and Dispose(P, Done) calls a
  // constructor or destructor of the object type P points to: that type
  // steers its name as P^ would (P^.Init(X)), the arguments are names of
  // the routine around.
  const bool ObjectCall = IsIntrinsicNewOrDispose(Routine);
  TAbsBaseElement* CalledObject = nullptr;
  const int32_t ObjectCallAround = ObjectCallSteering;
  // FillChar(X, Count, Value) and Move(Source, Dest, Count): the argument
  // the bytes go to, and what the count after it measures (SizeOf(V)) or
  // the number it is written as.
  const bool Fills = Routine != nullptr && IsRoutineSlot(Globals(), Routine, rsFillChar);
  const int DestIndex = Fills ? 0 : Routine != nullptr && IsRoutineSlot(Globals(), Routine, rsMove) ? 1 : -1;
  const TLoc CallFrom = CurrentLoc();
  TExpressionValue Dest;
  const TAbsElement* Measured = nullptr;
  int64_t CountLiteral = -1;
  TAbsElement* FirstNamed = nullptr;
  int Index = 0;
  do {
    const int ArgNo = Index;
    if (DestIndex >= 0 && ArgNo == DestIndex + 1) {
      std::string_view Text;
      int64_t Count = 0;
      const TToken After = Context->LookAheadKind(1);
      if (Context->LookAheadToken(0, Text) == toInteger && (After == toComma || After == toRightPar) &&
          ParseIntegerLiteral(Text, Count))
        CountLiteral = Count;
      LastMeasured = nullptr;
    }
    // A var or out argument is the target of its own argument only: an
    // object made in a later one is handed to the call (Add(Last,
    // TNode.Create)), and Last is not made there.
    if (Index > 0) {
      Context->TargetElement = Target;
      Context->TargetCallees = TargetCallees;
    }
    const int32_t SteeredBefore = Context->SteeringTypeCount();
    const bool Steered = CalledObject != nullptr && Index == 1;
    if (Steered) {
      Context->PushSteeringType(CalledObject, stkIdentifier);
      ObjectCallSteering = Context->SteeringTypeCount();
    }
    const TExpressionValue Value = ParseExpression(1, Routine, Collect, nullptr, Index++);
    // An argument leaves the steering as it found it: the type of a member
    // it ends with (Split.Splits) steers no name after it, in the list or
    // after the call.
    if (Steered) ObjectCallSteering = ObjectCallAround;
    Context->PopSteeringTypesAbove(SteeredBefore);
    if (ObjectCall && Index == 1) CalledObject = PointedObjectType(Value.Named);
    if (Values != nullptr) Values->push_back(Value);
    if (ArgNo == 0) FirstNamed = Value.Named;
    if (DestIndex >= 0 && ArgNo == DestIndex) Dest = Value;
    if (DestIndex >= 0 && ArgNo == DestIndex + 1 && Value.Named != nullptr &&
        IsRoutineSlot(Globals(), Value.Named, rsSizeOf))
      Measured = LastMeasured;
  } while (Context->TokenKind == toComma);
  if (Routine != nullptr && IsRoutineSlot(Globals(), Routine, rsSizeOf)) LastMeasured = FirstNamed;
  if (DestIndex >= 0) WidenMemberFill(Dest, Measured, CountLiteral, CallFrom);
  if (RightSide) {
    Context->TargetElement = Target;
    Context->TargetCallees = TargetCallees;
  }
  if (QualifierSteers) Context->SteeringTypes = Around;
  if (Collect) Format.EndCall();
}

namespace {

// SizeOf of the element or type; -1 when the run does not know it.
int64_t MeasuredSize(const TAnalysisGlobals& G, const TAbsElement* Element) {
  int64_t Size = -1;
  return NamedIntrinsicValue(&G, et_SizeOf, Element, Size) ? Size : -1;
}

// The element, or the type, is one of Parts or the type of one of them.
bool MeasuresOneOf(const TAbsElement* Measured, const std::vector<const TAbsBaseElement*>& Parts) {
  const TAbsBaseElement* M = AsBase(Measured);
  if (M == nullptr) return false;
  for (const TAbsBaseElement* Part : Parts)
    if (M == Part || (M->IsType() && M->GetBottomType() != nullptr && M->GetBottomType() == Part->GetBottomType()))
      return true;
  return false;
}

}  // namespace

void TCodeParser::WidenMemberFill(const TExpressionValue& Dest, const TAbsElement* Measured, int64_t Literal,
                                  const TLoc& From) {
  TAbsBaseElement* Member = AsBase(Dest.Named);
  if (Member == nullptr || !Member->IsFieldInstance() || (Measured == nullptr && Literal < 0)) return;
  // The instances from the member up to the variable or parameter it is
  // reached through (H.Inner.ID: ID, Inner, H), each a record held in the
  // one around it: a pointer or an object on the way (P^.ID, Obj.Header.ID)
  // holds none of the bytes written.
  constexpr int kMaxDepth = 64;
  const auto HoldsInPlace = [](const TAbsBaseElement* E) {
    const int Kind = TypeKindOf(E);
    return Kind == ktRecord || Kind == ktOldObject;
  };
  std::vector<const TAbsBaseElement*> Enclosing;
  TAbsBaseElement* Root = Member->Owner;
  for (int Depth = 0; Root != nullptr && Root->IsFieldInstance() && Depth < kMaxDepth; ++Depth) {
    if (!HoldsInPlace(Root)) return;
    Enclosing.push_back(Root);
    Root = Root->Owner;
  }
  if (Root == nullptr || (!Root->IsVariable() && !Root->IsParameter()) || !HoldsInPlace(Root) || !HasRefs(Root) ||
      !HasRefs(Member))
    return;
  // The instance the variable's own reference names.
  const TAbsBaseElement* Reached = Enclosing.empty() ? Member : Enclosing.back();
  Enclosing.push_back(Root);
  // The count covers more than the member: it measures what the member lies
  // in, or is larger than the member. A count the run cannot compare with
  // the member's size may cover the rest as well.
  const int64_t Part = MeasuredSize(Globals(), Member);
  bool Covers = false;
  if (Measured == nullptr) {
    Covers = Part < 0 || Literal > Part;
  } else if (MeasuresOneOf(Measured, Enclosing)) {
    Covers = true;
  } else if (!MeasuresOneOf(Measured, {Member})) {
    const int64_t Size = MeasuredSize(Globals(), Measured);
    Covers = Part < 0 || Size < 0 || Size > Part;
  }
  if (!Covers) return;
  // The member's write made by the argument, and the reference the argument
  // made on the variable to reach it: the variable takes the write whole.
  const TRefList& MemberRefs = *Member->Refs;
  int32_t Written = MemberRefs.Count() - 1;
  while (Written >= 0 && !LocBefore(MemberRefs[Written].Loc, From) && !MemberRefs[Written].IsSet()) --Written;
  if (Written < 0 || LocBefore(MemberRefs[Written].Loc, From)) return;
  const TRef& Write = MemberRefs[Written];
  TRefList& Refs = *Root->Refs;
  for (int32_t I = Refs.Count() - 1; I >= 0 && !LocBefore(Refs[I].Loc, From); --I) {
    TRef R = Refs[I];
    if (!R.IsVarP() || !R.IsAlsoMemberAccess() || R.IsSet() || R.IsDereferenced() || R.Tag2() != Reached) continue;
    R.Flags = Write.Flags;
    R.Flags.Exclude(TRefFlag::Implicit);
    R.SetTag2(nullptr);
    R.SetTag3(Write.Tag3());
    Refs.PutRef(I, R);
    static_cast<TAbsPascalVariable*>(Root)->WriteFieldInstances(Write.Loc, R.Flags, Context.get(), Reached);
    return;
  }
}

namespace {

// The operand gives a Variant: a variable, field or property of one, a
// function returning one, or a cast to one. Indexed, an array gives its
// element and an object, interface or record the value of its default
// array property (Options['Name']).
bool IsVariantValue(const TAbsElement* Operand, bool Indexed) {
  const TAbsBaseElement* B = AsBase(Operand);
  if (B == nullptr) return false;
  const TAbsTypedElement* T = DesignatedValue(B);
  if (T == nullptr) return false;
  if (const TAbsTypedElement* Default = Indexed ? AsTyped(T->IndexedDefaultProperty()) : nullptr) T = Default;
  // An array, or an array property, gives its element.
  if (Indexed && T->IsArrayType()) return IsVariantKind(T->BaseTypeKind);
  return IsVariantKind(T->PasTypeKind);
}

}  // namespace

// A Variant compared with True or False is a comparison of variants: a
// number, a string or Null give another answer than the Variant read as a
// Boolean (7 = True is False, 7 read as a Boolean is True), so the
// comparison is no Boolean one to leave out.
void TCodeParser::NoteBooleanComparison(const TAbsElement* Operand) {
  TParserContext& C = *Context;
  if (!IsVariantValue(Operand, C.PrevKind == toRightBrack) && C.NextIsBooleanLiteral())
    Structures().BooleanLiteralEqualities.push_back(CurrentLoc());
}

// --- with objects and Free -----------------------------------------------------------

namespace {

// A variable or member whose type the run does not know.
bool IsOfUnknownType(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  return B != nullptr && B->PasType == nullptr && Element->IsPascalVariable();
}

}  // namespace

bool TCodeParser::InIndexOfWithObject() const {
  // The bracket at hand is counted already.
  return Context->OpenBrackets() > 1;
}

// An element of the array a function gives is the with object (with
// Items[0] do, with Copy(Items, 0, 1)[0] do, Items a function): the body
// names the members of the element's type, as for an array variable.
void TCodeParser::NoteElementOfCallAsWithObject(const TAbsElement* Function) {
  TParserContext& C = *Context;
  if (Function == nullptr || !Function->IsFunctionOrDescendant() || !C.InWithObjectExpression() || C.InTypecast() ||
      InIndexOfWithObject() || !C.HasSteeringType() || C.SteeringType() == nullptr || !C.SteeringType()->IsType())
    return;
  const int32_t I = WithStack.FindEntry(C.WithDepth, WithObjectIndex);
  // The with entry may hold the overload the call chose.
  const TAbsElement* Object = I >= 0 ? WithStack.ElementAt(I) : nullptr;
  if (I < 0 || Object == Function || (Object != nullptr && Object->IsFunctionOrDescendant()))
    RecordWithObject(C.SteeringType(), C.SteeringType(), 0);
}

void TCodeParser::RecordWithObject(TAbsElement* Element, TAbsBaseElement* Type, uint8_t Kind) {
  TParserContext& C = *Context;
  if (Type == nullptr && Element != nullptr && Element->IsType()) Type = static_cast<TAbsBaseElement*>(Element);
  const int32_t I = WithStack.FindEntry(C.WithDepth, WithObjectIndex);
  if (I < 0)
    WithStack.Push(Element, Type, C.WithDepth, WithObjectIndex, Kind, CurrentLoc(), true);
  else if (WithStack.KindAt(I) == 0 && (Type != nullptr || IsOfUnknownType(Element)))
    // A later part of the designator is the with object: its members are
    // the names the body sees, none when its type is unknown
    // (PaintInfo.Canvas of a class of a unit not found hides no name of
    // PaintInfo's record).
    WithStack.UpdateEntry(I, Element, Kind, Type);
}

// A variable that is the whole argument of a cast to a record type that a
// with header opens (with TColorEntry(Color) do): the members the body names
// are parts of the variable's own storage.
void TCodeParser::NoteWithCastOf(TAbsElement* Element) {
  TParserContext& C = *Context;
  if (!C.InWithObjectExpression() || C.InAssignmentRightSide() || !C.Typecasts.IsNotEmpty() ||
      C.InStatementKind(skBrackets) || C.TokenKind != toRightPar)
    return;
  TAbsBaseElement* Variable = AsBase(Element);
  const TAbsTypedElement* Cast = AsTyped(C.InnermostTypecastType());
  if (Variable == nullptr || !Element->IsPascalVariable() || Cast == nullptr || Cast->PasTypeKind != ktRecord) return;
  WithStack.NoteHolder(C.WithDepth, WithObjectIndex, Variable);
}

namespace {

// A parameter that receives its argument's storage, not a copy of its
// value: var, out, untyped, or const of a record, a variant or a static
// array (a function may give back the address of what it was given).
bool TakesStorage(const TPascalParameter& P) {
  switch (P.ParamKind()) {
    case efVarParam:
    case efUntypedVarParam:
    case efOutParam:
    case efUntypedOutParam:
    case efUntypedConstParam:
      return true;
    case efConstParam:
      return P.PasTypeKind == ktRecord || P.PasTypeKind == ktVariant || P.PasTypeKind == ktArrayStat;
    default:
      return false;
  }
}

// A variable whose own storage holds its value (a record, a variant, an
// array), not a reference to it elsewhere (an object, a pointer).
bool HoldsValue(const TAbsBaseElement& Variable) {
  const TAbsTypedElement* T = AsTyped(&Variable);
  const uint8_t Kind = T != nullptr ? T->PasTypeKind : static_cast<uint8_t>(ktUnknown);
  return Kind == ktRecord || Kind == ktVariant || Kind == ktArrayStat || Kind == ktArrayDyn;
}

}  // namespace

void TCodeParser::NoteWithObjectFromArgument(const TAbsSubprog& Called) {
  TParserContext& C = *Context;
  if (!C.Recording) return;
  // The arguments are the last elements of the statement whose references
  // name one of Called's parameters; the first of them is taken.
  TAbsBaseElement* Holder = nullptr;
  const std::vector<TAbsElement*>& Met = Globals().Scratch().StatementElements;
  for (auto It = Met.rbegin(); It != Met.rend(); ++It) {
    TAbsBaseElement* E = AsBase(*It);
    if (E == nullptr || !E->IsPascalVariable() || !HoldsValue(*E) || !HasRefs(E)) continue;
    const TPascalParameter* P = E->GetLastRef().Tag3();
    if (P != nullptr && P->SubprogOwner == &Called && TakesStorage(*P)) Holder = E;
  }
  if (Holder != nullptr) WithStack.NoteHolder(C.WithDepth, WithObjectIndex, Holder);
}

void TCodeParser::NoteFreeCall(TAbsElement* Element) {
  TParserContext& C = *Context;
  // The root class's own methods: Free, and DisposeOf, which frees as Free
  // does.
  const bool Frees = IsRoutineSlot(Globals(), Element, rsFree) ||
                     (Element != nullptr && Element->IsPredefined() && Element->IsMethod() &&
                      NamesFreeingMethod(Element->GetName()));
  if (!Frees || C.CodeRegion != 3 || C.InStatementKind(skInheritedCall)) return;
  if (TAbsPascalVariable* V = AsVariable(C.LastElement); V != nullptr && V->IsObjectTyped()) {
    V->MarkLastRefFreed();
    return;
  }
  // Only a bare Free in a with statement frees the object the with names:
  // one after a dot (Brush.Free on a variable of a type the run does not
  // know) frees what stands before the dot.
  if (C.PrevKind == toDot) return;
  if (TAbsBaseElement* Object = AsBase(WithStack.FirstObjectVariable())) {
    TRefFlags Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::AlsoMemberAccess, TRefFlag::Freed});
    C.IncludeIfBranch(Flags);
    Object->AddReference(CurrentLoc(), Flags, Context.get());
  }
}

// A constructor reached through a name: called on a variable, or on a
// class that leaves abstract methods unimplemented (it makes an instance
// whose abstract methods fail when called). Called on Self it makes no
// instance of the class that declares the method: a class method's Self is
// the class it was called through, which may be a descendant, and a
// method's Self is an instance that exists already.
void TCodeParser::NoteConstructorCall(TAbsElement* Prefix, bool OnSelf, const TLoc& Loc) {
  TParserContext& C = *Context;
  if (Prefix == nullptr || OnSelf || !C.Recording || CodeStructures == nullptr || C.CodeRegion != crRoutineBody ||
      !IsReported(Loc))
    return;
  if (const TAbsPascalVariable* V = AsVariable(Prefix)) {
    CodeStructures->ConstructorsOnVariables.push_back({Loc, V->PasTypeKind, SameText(V->GetName(), "Self")});
    return;
  }
  TPascalType* Class = AsType(Prefix);
  if (Class == nullptr || Class->PasTypeKind != ktClass || !HasUnimplementedAbstractMethod(*Class)) return;
  TLocList& Locs = *CodeStructures->AbstractInstanceLocs;
  for (int32_t I = 0; I < Locs.Count() && I < CodeStructures->AbstractInstanceClasses.GetCount(); ++I)
    if (Locs[I] == Loc && CodeStructures->AbstractInstanceClasses.GetItem(I) == Class) return;
  Locs.Add(Loc);
  CodeStructures->AbstractInstanceClasses.Add(Class);
}

namespace {

// Two declarations of one name that may stand for the same thing: a unit
// re-exports a type (T = OtherUnit.T) or a constant of another; a constant
// whose value the parse did not keep, and a type that ends in one the run
// cannot see, are taken for the same too.
bool MayDenoteSame(const TAbsElement* A, const TAbsElement* B) {
  if (A->IsType() && B->IsType()) {
    const TAbsBaseElement* BottomA = static_cast<const TAbsBaseElement*>(A)->GetBottomType();
    const TAbsBaseElement* BottomB = static_cast<const TAbsBaseElement*>(B)->GetBottomType();
    if (BottomA == nullptr) BottomA = static_cast<const TAbsBaseElement*>(A);
    if (BottomB == nullptr) BottomB = static_cast<const TAbsBaseElement*>(B);
    // Two aliases of a type the run cannot see (T = TProc in both units)
    // may well be the same type.
    const auto Unseen = [](const TAbsBaseElement* T) { return T->IsTypedElement() && TypeKindOf(T) == ktUnknown; };
    return BottomA == BottomB || BottomA == B || BottomB == A || (Unseen(BottomA) && Unseen(BottomB));
  }
  if (A->IsConstant() && B->IsConstant()) {
    const int32_t KeyA = static_cast<const TPascalConstant*>(A)->ValueKey.load();
    const int32_t KeyB = static_cast<const TPascalConstant*>(B)->ValueKey.load();
    return KeyA < 0 || KeyB < 0 || KeyA == KeyB;
  }
  return false;
}

}  // namespace

// A name that denotes a unit-level declaration of a used unit while another
// used unit declares the same name at unit level: which one is meant
// depends on the order of the uses clauses (the later unit wins).
void TCodeParser::NoteAmbiguousUnitName(TAbsElement* Element, int32_t NameId, const TLoc& Loc) {
  TParserContext& C = *Context;
  if (NameId < 0 || !C.Recording || CodeStructures == nullptr || Globals().SourceModules == nullptr ||
      Globals().Modules == nullptr || !IsReported(Loc))
    return;
  const TModIndex Own = Element->GetModIdx();
  if (Own == C.ModIdx || Own < 0 || Own == kSystemModule || Element->IsModule()) return;
  const std::vector<TModIndex>& Used = Finder->UsedModules();
  if (UnitNamesSeen != Used.size()) {
    // The used units' unit-level names, each with its units in uses order;
    // made again when a uses clause adds units.
    UnitNamesSeen = Used.size();
    UnitLevelNames.clear();
    for (const TModIndex M : Used) {
      if (M < 0 || M == C.ModIdx || M == kSystemModule || M >= Globals().SourceModules->Count()) continue;
      for (TAbsElement* D : Globals().SourceModules->Module(M).ContextItems) {
        if (D == nullptr || D->NameId < 0 || D->GetModIdx() != M || !D->IsDeclared()) continue;
        std::vector<TUnitLevelName>& Entry = UnitLevelNames[D->NameId];
        if (Entry.empty() || Entry.back().ModIdx != M) Entry.push_back({M, D});
      }
    }
  }
  const auto It = UnitLevelNames.find(NameId);
  if (It == UnitLevelNames.end() || It->second.size() < 2) return;
  // Routines declared overload in every unit form one overload set: the
  // call's arguments choose among them, whatever the order of the units.
  bool Listed = false, Differ = false, AllOverloads = true;
  std::string Units;
  for (const TUnitLevelName& U : It->second) {
    Listed = Listed || U.Element == Element;
    Differ = Differ || (U.Element != Element && !MayDenoteSame(U.Element, Element));
    AllOverloads = AllOverloads && U.Element->IsSubprog() && U.Element->IsOverload();
    if (!Units.empty()) Units += ", ";
    Units += std::string(LastPart(Globals().Modules->ModuleNameByIndex(U.ModIdx)));
  }
  // Once per name and line (a later pass reads the line again).
  TLocList& Locs = *CodeStructures->AmbiguousUnitRefLocs;
  if (!Listed || !Differ || AllOverloads) return;
  for (int32_t I = 0; I < Locs.Count() && I < CodeStructures->AmbiguousUnitRefElements.GetCount(); ++I)
    if (Locs[I] == Loc && CodeStructures->AmbiguousUnitRefElements.GetItem(I) == Element) return;
  Locs.Add(Loc);
  CodeStructures->AmbiguousUnitRefElements.Add(Element);
  CodeStructures->AmbiguousUnitRefTexts->Add(Units);
}

// The last reference of Element hands it to a parameter of unknown passing
// kind: kept until the designator ends, which tells whether the designator
// is the whole argument.
void TCodeParser::NoteUnknownKindArgument(TAbsBaseElement* Element) {
  if (!HasRefs(Element) || !Element->GetLastRef().IsUnkP()) return;
  UnknownKindArguments.push_back({Element, Element->Refs->Count() - 1});
}

// The designator whose references from From on were kept ends before an
// operator (F(R.Left * Scale), F(Count mod 10)), or read an operator and a
// number after its name itself (F(R.Left - 16)): it is an operand of the
// argument's expression, a value, which no parameter can take by reference.
// So it is when it ends at the argument list of a member the run cannot
// find (F(Image.MakeShader(1)), Image of a type of a unit not reached): a
// member called there is a routine, and what the argument hands on is what
// the call returns. Its elements are only read.
// An operand read so is, as any read, no value of a local that the with
// object of a type not known may hide.
void TCodeParser::EndUnknownKindArguments(size_t From, bool AtCallOfMissingMember) {
  if (From >= UnknownKindArguments.size()) return;
  if (OperatorFollows(*Context) || !DesignatorTakenOperands.empty() || AtCallOfMissingMember)
    for (size_t I = From; I < UnknownKindArguments.size(); ++I) {
      const TElementRef& A = UnknownKindArguments[I];
      if (!HasRefs(A.Element) || A.RefIndex >= A.Element->Refs->Count()) continue;
      TRefFlags Flags;
      A.Element->Refs->GetRefFlags(A.RefIndex, Flags);
      Flags.Exclude(TRefFlag::UnkP);
      if (Flags.Has(TRefFlag::Read) && MayBeUnknownWithMember(A.Element)) Flags.Include(TRefFlag::SafeRead);
      A.Element->Refs->PutRefFlags(A.RefIndex, Flags);
    }
  UnknownKindArguments.resize(From);
}

bool TCodeParser::MayBeUnknownWithMember(const TAbsBaseElement* Element) const {
  return Element != nullptr && Element->IsLocalScope() && Element->IsPascalVariable() && !Element->IsConstant() &&
         Context->InStatementKind(skWithBody) && WithStack.OpensUnknownType();
}

}  // namespace kiv
