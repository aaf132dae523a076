// Calls of overloaded routines: recording their arguments while the call is
// read, choosing the routine when its argument list closes, and giving the
// chosen routine the call's references.
#include <algorithm>
#include <memory>
#include <string>

#include "flow/BufferRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/CaseMismatches.h"
#include "model/ElementLookups.h"
#include "model/ReferenceRecording.h"
#include "model/RoutineQueries.h"
#include "model/Elements.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// Arguments beyond this index are not recorded: no routine takes that many,
// and bad input must not make the records grow without bound.
constexpr int32_t kMaxRecordedArgs = 1024;

// The kinds of values that an index goes to a default array property of.
bool IsIndexedThroughDefaultProperty(uint8_t Kind) {
  switch (Kind) {
    case ktUnknown: case ktClass: case ktClassUndefined: case ktInterface: case ktInterfaceUndefined:
    case ktDispInterface: case ktDispInterfaceUndefined: case ktOldObject: case ktRecord:
      return true;
    default:
      return false;
  }
}

// The character type that an index after a string or a pointer to
// characters of this kind gives (S[I], P[I]); ktUnknown for other kinds.
int IndexedCharKind(int Kind) {
  switch (Kind) {
    case ktAnsiString: case ktShortString: case ktPAnsiChar: return ktAnsiChar;
    case ktUnicodeString: case ktWideString: case ktPWideChar: return ktWideChar;
    default: return ktUnknown;
  }
}

// The type of a character of that kind: the target's Char when it is of
// that kind, else AnsiChar or WideChar.
TAbsTypedElement* CharTypeOfKind(const TAnalysisGlobals& Globals, int Kind) {
  if (TPascalType* Char = PredefinedType(Globals, "char"); Char != nullptr && Char->PasTypeKind == Kind) return Char;
  return PredefinedTypeOfKind(Globals, Kind);
}

// An argument whose value the parser took as an integer (its first
// operand's) becomes one of the real type Real: an expression that mixes
// integers and reals gives a real.
void WidenArgToReal(TOverloadCallParam& Param, TAbsTypedElement* Real) {
  if (Real == nullptr || Param.ArgKind != oakDesignator || Param.Address) return;
  const TAbsTypedElement* Value = Param.ArgType != nullptr ? Param.ArgType : DesignatedValue(Param.Designated);
  if (Value != nullptr && IsIntegerKind(Value->PasTypeKind)) Param.ArgType = Real;
}

}  // namespace

TOverloadCall* TCodeParser::PendingCallOfOpenArgs() const {
  TOverloadCall* Call = OverloadCalls ? OverloadCalls->Peek() : nullptr;
  if (Call == nullptr) return nullptr;
  const TParserContext& C = *Context;
  if (C.CalleeStack.IsNotEmpty()) {
    // The overloads share the name that the call was found by.
    const TAbsSubprog* Callee = C.CalleeStack.Peek();
    if (Callee == nullptr || Call->Element == nullptr || Callee->NameId != Call->Element->NameId) return nullptr;
  }
  return Call;
}

uint8_t TCodeParser::ArgKindOfToken(TToken Kind) {
  switch (Kind) {
    case toAnsiString: return oakAnsiString;
    case toUnicodeString: return oakUnicodeString;
    case toInteger: return oakInteger;
    case toFloat: return oakReal;
    case toLeftBrack: return oakSetConstructor;
    default: return oakNone;
  }
}

TAbsSubprog* TCodeParser::ArgumentReceiver(TAbsSubprog* Routine) const {
  const TParserContext& C = *Context;
  if (Routine == nullptr || !C.CalleeStack.IsNotEmpty() || Routine->IsInterfaceMember()) return Routine;
  TAbsSubprog* Open = C.CalleeStack.Peek();
  if (Open == nullptr || Open == Routine || Open->NameId != Routine->NameId || !Open->IsInterfaceMember())
    return Routine;
  return Open;
}

TPascalParameter* TCodeParser::ParamTakingArgument(TAbsSubprog* Routine, int32_t ArgIndex) const {
  if (Routine == nullptr) return nullptr;
  if (IsIntrinsicReadWrite(Routine)) return Routine->ParamOrNil(0);
  if (Routine->IsOverload() || ArgIndex < 0) return nullptr;
  TAbsSubprog* Receiver = ArgumentReceiver(Routine);
  return ArgIndex < Receiver->ParamCount() ? Receiver->ParamOrNil(ArgIndex) : nullptr;
}

TOverloadCallsStack& TCodeParser::OverloadCallStack() {
  if (!OverloadCalls) OverloadCalls = std::make_unique<TOverloadCallsStack>();
  return *OverloadCalls;
}

void TCodeParser::AddLiteralArg(TToken Kind, int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex >= kMaxRecordedArgs) return;
  // A real literal that an expression of integers goes on with (I * 0.5),
  // or a "/" (I / 2), makes its value a real.
  if ((Kind == toFloat || Kind == toDiv) && ArgIndex >= 0 && ArgIndex + 1 == Call->ParamCount() &&
      Call->Params.back()->ArgKind != oakSetConstructor) {
    WidenArgToReal(*Call->Params.back(), PredefinedTypeOfKind(Globals(), ktExtended));
    return;
  }
  if (Kind == toDiv) return;
  // A sign is part of the literal that follows it.
  if (Kind == toMinus || Kind == toPlus) return;
  // A value listed in a "[...]" argument: a literal first in the list
  // tells what kind of values it holds.
  if (ArgIndex >= 0 && ArgIndex + 1 == Call->ParamCount() && Kind != toLeftBrack) {
    TOverloadCallParam& List = *Call->Params.back();
    if (List.ArgKind == oakSetConstructor && List.Elements.empty() && !List.ListsLiteral) {
      List.ListsLiteral = true;
      List.ListedLiteralKind = ArgKindOfToken(Kind);
    }
    // A literal after a name in the same argument is an operand beside it
    // (Names[I] = 'x', Items[I] <> nil) or an index (Names[0]): the value
    // passed may be an expression's.
    if (List.ArgKind == oakDesignator) List.InExpression = true;
    return;
  }
  if (ArgIndex != Call->ParamCount()) return;
  auto Param = std::make_unique<TOverloadCallParam>(CurrentLoc());
  Param->ArgKind = ArgKindOfToken(Kind);
  if (!Context->Text.empty()) Param->SetValueText(Context->Text);
  const bool Number = Param->ArgKind == oakInteger || Param->ArgKind == oakReal;
  const bool AtArgStart = Context->PrevPrevKind == toLeftPar || Context->PrevPrevKind == toComma;
  if (Number && Context->PrevKind == toMinus && AtArgStart) Param->Negate();
  // A literal of one character is a Char constant only as the whole
  // argument; one that an expression goes on from (' ' + S) is a string.
  // Of literals alone the fold tells (NoteLiteralArgument).
  const TToken Next = Context->PeekTokenKind();
  if (Next != toComma && Next != toRightPar && Next != toRightBrack) Param->OneChar = false;
  const bool Whole = LiteralIsWholeArgument();
  Param->LiteralAlone = Param->ArgKind == oakInteger && Whole;
  // The nil literal (given as no token kind) that is the whole argument: a
  // pointer, object, interface, procedure or dynamic array takes it, no
  // ordinal, real, set or record does.
  if (Kind == toNone && Whole) Param->ArgKind = oakNil;
  Call->Params.push_back(std::move(Param));
}

bool TCodeParser::LiteralIsWholeArgument() const {
  const TParserContext& C = *Context;
  const bool AtArgStart = C.PrevPrevKind == toLeftPar || C.PrevPrevKind == toComma;
  const bool Signed = (C.PrevKind == toMinus || C.PrevKind == toPlus) && AtArgStart;
  const bool Starts = C.PrevKind == toLeftPar || C.PrevKind == toComma || Signed;
  const TToken Next = C.PeekTokenKind();
  return Starts && (Next == toComma || Next == toRightPar) && !C.InTypecast();
}

void TCodeParser::NoteLiteralArgument(uint8_t ArgKind, const TAbsTypedElement* Type, TAbsSubprog* Routine,
                                      int32_t ArgIndex) {
  if (Routine == nullptr || ArgIndex < 0) return;
  if (!Routine->IsOverload()) {
    NoteConvertedLiteral(ArgumentReceiver(Routine)->ParamOrNil(ArgIndex), ArgKind, Globals().Collected.LiteralArguments);
    return;
  }
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  Param.LiteralValue = ArgKind;
  if (!IsNumberOrStringLiteral(Param.ArgKind)) return;
  Param.ArgKind = ArgKind;
  Param.LiteralType = Type;
  Param.OneChar = Type != nullptr && (Type->PasTypeKind == ktWideChar || Type->PasTypeKind == ktAnsiChar);
}

void TCodeParser::NoteComparisonArgument(TAbsSubprog* Routine, int32_t ArgIndex) {
  if (Routine == nullptr || ArgIndex < 0 || !Routine->IsOverload()) return;
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex >= Call->ParamCount()) return;
  TPascalType* Boolean = PredefinedType(Globals(), "boolean");
  if (Boolean == nullptr) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  // A literal the comparison began with (3 < V) is an operand of it, not
  // the value passed.
  Param.ArgKind = oakDesignator;
  Param.LiteralValue = oakNone;
  Param.LiteralType = nullptr;
  Param.LiteralAlone = false;
  Param.OneChar = false;
  Param.InExpression = true;
  Param.ArgType = Boolean;
  if (Param.Designated == nullptr) Param.Designated = Boolean;
}

void TCodeParser::NoteJoinedArgument(TAbsSubprog* Routine, int32_t ArgIndex) {
  if (Routine == nullptr || ArgIndex < 0 || !Routine->IsOverload()) return;
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  if (Param.ArgKind != oakDesignator || Param.ArgType == nullptr ||
      (Param.ArgType->PasTypeKind != ktWideChar && Param.ArgType->PasTypeKind != ktAnsiChar))
    return;
  TPascalType* Text = StringTypeArgument();
  if (Text == nullptr) return;
  Param.InExpression = true;
  Param.ArgType = Text;
}

TOverloadCallParam* TCodeParser::AddAnonymousMethodArg(int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex != Call->ParamCount() || ArgIndex >= kMaxRecordedArgs) return nullptr;
  auto Param = std::make_unique<TOverloadCallParam>(CurrentLoc());
  Param->ArgKind = oakAnonymousMethod;
  Param->MethodIsFunction = Context->KeywordId == kwFunction;
  Call->Params.push_back(std::move(Param));
  return Call->Params.back().get();
}

void TCodeParser::AddCastArg(TAbsBaseElement* Type, int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  // Only a cast that begins the argument, and the outermost one of those
  // (Int64(Byte(N)) is an Int64): an operand cast later in an expression
  // leaves the type to the first operand.
  if (Param.ArgKind != oakDesignator || !Param.Elements.empty() || Param.Operands || Param.Designated != nullptr)
    return;
  TAbsTypedElement* Typed = AsTyped(Type);
  if (Typed == nullptr || TypedByStandIn(Typed)) return;
  // The type names what is passed even where nothing inside the cast does
  // (a literal); a name inside it is read as the cast's operand.
  Param.Designated = Type;
  Param.ArgType = Typed;
  Param.CastDepth = Context->Typecasts.Count();
}

void TCodeParser::EndCastArg(TAbsBaseElement* Type, int32_t ArgIndex, int32_t Depth) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  // A call in the operand (Pointer(Value(Name))) gave its result's type.
  if (Param.ArgKind == oakDesignator && Param.CastDepth == Depth) Param.ArgType = AsTyped(Type);
}

void TCodeParser::ExtendDesignatorArg(const TAbsElement* Indexed, int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  // A cast of what names no element (PClass(Self)^) goes on as well.
  if (Param.ArgKind != oakDesignator || (Param.Elements.empty() && Param.Designated == nullptr)) return;
  if (Param.CastDepth > 0 && Context->Typecasts.Count() >= Param.CastDepth) return;
  // What an address or a function's result points to is a variable.
  Param.CallResult = false;
  if (Indexed == nullptr) {
    // Dereferenced: of the type the pointer points at, unknown for an
    // untyped pointer. An address cast to a pointer type and dereferenced
    // after the cast (PString(@P)^) is of the type that one points at.
    // Where the type tells what the pointer points at, the value is of
    // that type (PPointer(P)^ gives a Pointer); else it may be of any.
    const bool OfAddress = Param.Address && Context->InStatementKind(skAtOperand);
    const bool Pointee =
        !OfAddress && !Param.Operands && Param.ArgType != nullptr && Param.ArgType->IsPointerType();
    if (Pointee) Param.ArgType = AsTyped(Param.ArgType->BaseType);
    Param.Dereferenced = !Pointee || Param.ArgType == nullptr;
    Param.Address = false;
    return;
  }
  // A property without index parameters gave its accessor last (Values,
  // read FValues): the index is then one into the property's value.
  const auto* Plain = Indexed->IsProperty() ? static_cast<const TPascalProperty*>(Indexed) : nullptr;
  const bool ThroughAccessor = Plain != nullptr && !Plain->HasIndexParams && Param.Designated != nullptr &&
                               (Param.Designated == Plain->ReadObj || Param.Designated == Plain->WriteObj);
  if (Param.Designated != Indexed && !ThroughAccessor) return;
  const TAbsTypedElement* Array = AsTyped(Indexed);
  if (Array == nullptr) return;
  // An index after an object goes to its default array property (List[I]
  // is List.Items[I]): the argument is of the property's type.
  if (TAbsBaseElement* Default = Array->IndexedDefaultProperty(); Default != nullptr && Default->IsTypedElement()) {
    Param.Designated = Default;
    const auto* Prop = static_cast<const TAbsTypedElement*>(Default);
    Param.ArgType = AsTyped(Prop->BaseType);
    if (Param.ArgType == nullptr && Prop->BaseTypeKind != ktUnknown)
      Param.ArgType = PredefinedTypeOfKind(Globals(), Prop->BaseTypeKind);
    return;
  }
  // An index after an object or a record whose default array property the
  // run does not see (its class is declared in a unit without source, or
  // inherits the property): what it gives is of a type unknown here, not
  // the indexed value's.
  if (IsIndexedThroughDefaultProperty(Array->PasTypeKind)) {
    Param.Designated = nullptr;
    Param.ArgType = nullptr;
    return;
  }
  // The address of a character (@S[I], @P[I]) stays a pointer.
  if (const int CharKind = IndexedCharKind(Array->PasTypeKind); CharKind != ktUnknown) {
    if (Param.Address) return;
    Param.ArgType = CharTypeOfKind(Globals(), CharKind);
    return;
  }
  // An element of the array: the array's element type, when it is known;
  // of an array of const, a TVarRec. An element of an array whose element
  // type the run does not know is no array: of a type unknown here.
  if (!Array->IsArrayType()) return;
  if (TPascalType* VarRec = Array->ArrayOfConstElementType()) {
    Param.ArgType = VarRec;
    return;
  }
  const TAbsTypedElement* Type = AsTyped(Array->PasType);
  const TAbsBaseElement* Item = Array->BaseType != nullptr ? Array->BaseType : Type != nullptr ? Type->BaseType : nullptr;
  if (TAbsTypedElement* T = AsTyped(const_cast<TAbsBaseElement*>(Item)); T != nullptr && T != Array && T != Type)
    Param.ArgType = T;
  else if (Item == nullptr && Array->BaseTypeKind == ktUnknown && (Type == nullptr || Type->BaseTypeKind == ktUnknown)) {
    Param.Designated = nullptr;
    Param.ArgType = nullptr;
    Param.UnknownElement = true;
  }
}

void TCodeParser::ExtendDesignatorArgThroughElement(TPascalProperty& Default, int32_t ArgIndex) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= Call->ParamCount()) return;
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  if (Param.ArgKind != oakDesignator || Param.Elements.empty() || Param.ArgType == nullptr) return;
  // The argument is so far the element, an object of Default's class.
  const TAbsBaseElement* Element = Param.ArgType;
  if (const TAbsBaseElement* Bottom = Element->GetBottomType()) Element = Bottom;
  const TPascalType* Type = AsType(Element);
  if (Type == nullptr || Type->DefaultProperty != &Default) return;
  Param.CallResult = false;
  Param.Designated = &Default;
  Param.ArgType = AsTyped(Default.BaseType);
  if (Param.ArgType == nullptr && Default.BaseTypeKind != ktUnknown)
    Param.ArgType = PredefinedTypeOfKind(Globals(), Default.BaseTypeKind);
}

TPascalProperty* TCodeParser::ChooseIndexedProperty(TPascalProperty* Found, TToken IndexStart, size_t MetBefore) {
  const TPascalType* Owner = AsType(Found->Owner);
  if (Owner == nullptr || Found->IndexParam(0) == nullptr) return Found;
  std::vector<TPascalProperty*> Overloads;
  for (TAbsBaseElement* M : Owner->Members.Items)
    if (M != nullptr && M->IsProperty() && M->NameId == Found->NameId) {
      auto* Q = static_cast<TPascalProperty*>(M);
      if (Q->IndexParam(0) != nullptr) Overloads.push_back(Q);
    }
  if (Overloads.size() < 2) return Found;
  // The index: a literal, or a name of a value whose type is known; an
  // expression of more names (Items[Count - K], Items[List.Count]) does
  // not tell them apart here.
  const std::vector<TAbsElement*>& Met = Globals().Scratch().StatementElements;
  if (Met.size() < MetBefore) return Found;
  const size_t Named = Met.size() - MetBefore;
  int Kind = ktUnknown;
  const TAbsBaseElement* Type = nullptr;
  if (IndexStart == toAnsiString || IndexStart == toUnicodeString) {
    if (Named != 0) return Found;
    Kind = ktUnicodeString;
  } else if (IndexStart == toInteger) {
    if (Named != 0) return Found;
    Kind = ktInt32;
  } else if (IndexStart == toAt) {
    // An address (@X, @@Proc for a procedural variable's own storage) is
    // a pointer, whatever it is the address of.
    Kind = ktPointer;
  } else if (IndexStart == toSymbol && Named == 1) {
    const TAbsBaseElement* E = AsBase(Met[MetBefore]);
    if (E == nullptr) return Found;
    if (E->IsType())
      Type = E;  // a cast: the type cast to
    else if (const TAbsTypedElement* V = DesignatedValue(E))
      Type = V->PasType;
    const TAbsTypedElement* Typed = AsTyped(Type);
    if (Typed == nullptr) return Found;
    Kind = Typed->PasTypeKind;
  } else {
    return Found;
  }
  if (Kind == ktUnknown) return Found;
  // The property whose index is of the index's very type; else the only
  // one whose index is of its family (integers, strings, pointers). A
  // character is no number: it goes to a character or a string index.
  const TAbsBaseElement* Given = Type != nullptr ? TypeIdentityOf(Type) : nullptr;
  const bool CharIndex = Kind == ktAnsiChar || Kind == ktWideChar;
  TPascalProperty* Own = nullptr;
  TPascalProperty* Fit = nullptr;
  int OwnCount = 0, FitCount = 0;
  for (TPascalProperty* Q : Overloads) {
    const TPascalParameter* P = Q->IndexParam(0);
    if (Given != nullptr && P->PasType != nullptr && TypeIdentityOf(P->PasType) == Given) {
      Own = Q;
      ++OwnCount;
    }
    const int PK = P->PasTypeKind;
    const bool Fits = CharIndex ? PK == ktAnsiChar || PK == ktWideChar || IsStringKind(PK)
                                : PK != ktUnknown && AreKindsPassableByReference(PK, Kind);
    if (Fits) {
      Fit = Q;
      ++FitCount;
    }
  }
  if (OwnCount == 1) return Own;
  if (OwnCount == 0 && FitCount == 1) return Fit;
  return Found;
}

TAbsElement* TCodeParser::RebindIndexedProperty(TAbsElement* Found, TPascalProperty* Chosen, const TLoc& Loc) {
  TAbsBaseElement* Holder = AsBase(Found);
  if (Holder == nullptr || !HasRefs(Holder)) return nullptr;
  const TRef R = Holder->GetLastRef();
  if (R.Loc != Loc) return nullptr;
  // Through a variable (Grid.Rows[I]) the name stands for an instance of
  // the property under the variable: the chosen one gets an instance of its
  // own there.
  TPascalProperty* Named = nullptr;
  TAbsBaseElement* Target = Chosen;
  if (Found->IsPropertyInstance()) {
    auto* Instance = static_cast<TPascalPropertyInstance*>(Found);
    TAbsPascalVariable* OwnerVar = AsVariable(Instance->Owner);
    if (OwnerVar == nullptr || Instance->Prop == nullptr) return nullptr;
    Named = Instance->Prop;
    TPascalPropertyInstance* Own = nullptr;
    for (TPascalPropertyInstance* I : OwnerVar->PropertyInstances)
      if (I != nullptr && I->Prop == Chosen) Own = I;
    if (Own == nullptr && Instance->RefCount() == 1) {
      // Made for this very use: it stands for the chosen one instead.
      Own = Instance;
      Own->Prop = Chosen;
      Globals().Indexes.NoteFieldChanged(Own);
      Own->SetPasType(Chosen->PasType);
      Own->SetPasTypeKind(Chosen->PasTypeKind);
      Own->BaseType = Chosen->BaseType;
      Chosen->KeepWithGenericMember();
      // The name's property keeps no mark for an instance it no longer has.
      bool Kept = false;
      if (const TIdList* L = Globals().SymbolLists.Get(slPropertyInstances))
        for (const TAbsElement* E : L->Items)
          Kept = Kept || (E != nullptr && E->IsPropertyInstance() && static_cast<const TPascalPropertyInstance*>(E)->Prop == Named);
      if (!Kept) Named->SetMustKeep(false);
    }
    if (Own == nullptr) Own = Finder->CreatePropertyInstance(Chosen, OwnerVar);
    if (Own == nullptr) return nullptr;
    Target = Own;
    // The variable's reference names the member reached through it.
    if (HasRefs(OwnerVar))
      if (TRef V = OwnerVar->GetLastRef(); V.Tag2() == Named) {
        V.SetTag2(Chosen);
        OwnerVar->ReplaceLastRef(V);
      }
  } else {
    Named = static_cast<TPascalProperty*>(Found);
  }
  Holder->Refs->Delete(Holder->RefCount() - 1);
  // Its accessors took the reference from it.
  for (TAbsBaseElement* A : {Named->ReadObj, Named->WriteObj})
    if (A != nullptr && A != Chosen->ReadObj && A != Chosen->WriteObj && HasRefs(A) && A->GetLastRef().Loc == Loc) {
      A->Refs->Delete(A->RefCount() - 1);
      // Referenced nowhere else so far, the accessor was called only there.
      if (TAbsSubprog* Accessor = AsSubprog(A); Accessor != nullptr && !HasRefs(Accessor))
        if (TAbsSubprog* Caller = Context->SubprogStackCount() > 0 ? Context->InnermostSubprog() : nullptr)
          Caller->UnlinkCall(Accessor);
    }
  Target->AddReference(R.Loc, R.Flags, Context.get());
  if (HasRefs(Target) && Target->GetLastRef().Loc == Loc) Target->ReplaceLastRef(R);
  std::vector<TAbsElement*>& Met = Globals().Scratch().StatementElements;
  for (auto It = Met.rbegin(); It != Met.rend(); ++It)
    if (*It == Found) {
      *It = Target;
      break;
    }
  if (Context->TargetElement == Found) Context->SetTargetElement(Target);
  return Target;
}

TAbsElement* TCodeParser::ChooseDefaultIndexedProperty(TAbsPascalVariable& Owner, TPascalProperty* Default,
                                                       TToken IndexStart, size_t MetBefore, const TLoc& Loc) {
  // The instance under Owner that took the reference: the default
  // property's, or one of its name that an earlier index chose.
  TPascalPropertyInstance* Holder = nullptr;
  for (TPascalPropertyInstance* I : Owner.PropertyInstances)
    if (I != nullptr && I->NameId == Default->NameId && I->Prop != nullptr && HasRefs(I) && I->GetLastRef().Loc == Loc)
      Holder = I;
  if (Holder == nullptr) return nullptr;
  // An index that does not tell them apart keeps to the default property.
  TPascalProperty* Chosen = ChooseIndexedProperty(Default, IndexStart, MetBefore);
  if (Chosen == Holder->Prop) return Holder;
  return RebindIndexedProperty(Holder, Chosen, Loc);
}

void TCodeParser::ReadDefaultPropertyOfValue(TPascalProperty& Default, const TLoc& Loc) {
  // No variable holds the object (Self, what a function gives): the
  // property itself, and its accessor, take the reference. On the left of
  // ":=" it is written only when the element is what the store takes
  // (Self[0] := V); one whose member, element or pointee is written
  // (Self[0].Qty := 1, Make[0][1] := V) is read to reach it.
  const bool Written = Context->InAssignmentLeftSide() && Context->TokenAfterIndex() == toAssignment;
  TRefFlags Flags = MakeRefFlags({Written ? TRefFlag::Set : TRefFlag::Read});
  if (Context->InAssignmentRightSide()) Flags.Include(TRefFlag::AssignSource);
  Default.AddReference(Loc, Flags, Context.get());
}

TAbsElement* TCodeParser::ChooseDefaultPropertyOfValue(TPascalProperty& Default, TToken IndexStart, size_t MetBefore,
                                                       const TLoc& Loc) {
  // An index that does not tell them apart keeps to the default property.
  if (TPascalProperty* Chosen = ChooseIndexedProperty(&Default, IndexStart, MetBefore); Chosen != &Default)
    return RebindIndexedProperty(&Default, Chosen, Loc);
  return HasRefs(&Default) && Default.GetLastRef().Loc == Loc ? &Default : nullptr;
}

// Self names the type of the method it stands in, and is a value of it: an
// instance of the class, the record itself, a value of the type a helper
// helps; in a class method a reference to the class. Its address (@Self)
// is a pointer.
void TCodeParser::TypeSelfArg(TOverloadCallParam& Param, TAbsBaseElement* Owner) {
  TPascalType* Type = AsType(Owner);
  if (Type == nullptr) return;
  if (Type->IsHelper()) Type = Type->Helps;
  const TCurrentSubProg* Method = Context->OutermostSubprogEntry();
  Param.Designated = Type;
  Param.Address = Context->InStatementKind(skAtOperand);
  if (Param.Address)
    Param.ArgType = PredefinedTypeOfKind(Globals(), ktPointer);
  else if (Method != nullptr && Method->Subprog->IsClassMethod() && Type->PasTypeKind == ktClass)
    Param.ReferencedClass = Type;
  else
    Param.ArgType = Type;
}

void TCodeParser::AddDesignatorArg(TAbsElement* Element, int32_t ArgIndex, TAbsBaseElement* Type, bool CallResult,
                                   bool StartsDesignator) {
  TOverloadCall* Call = PendingCallOfOpenArgs();
  if (Call == nullptr || ArgIndex < 0 || ArgIndex >= kMaxRecordedArgs) return;
  if (ArgIndex == Call->ParamCount()) {
    auto Param = std::make_unique<TOverloadCallParam>(CurrentLoc());
    Param->ArgKind = oakDesignator;
    Call->Params.push_back(std::move(Param));
  }
  while (ArgIndex >= Call->ParamCount()) Call->Params.push_back(std::make_unique<TOverloadCallParam>(CurrentLoc()));
  TOverloadCallParam& Param = *Call->Params[static_cast<size_t>(ArgIndex)];
  // The type an "as" cast of the argument's value names (Source as
  // IValues): what is passed is of that type, not of the value cast.
  if (TAbsBaseElement* B = AsBase(Element); B != nullptr && B->IsType() && StartsDesignator && !Param.Operands &&
                                             !Param.Elements.empty() && Context->InStatementKind(skAsCast) &&
                                             !Context->InStatementKind(GenericArgsCodeKind)) {
    TAbsTypedElement* Cast = AsTyped(B);
    Param.Designated = B;
    Param.ArgType = TypedByStandIn(Cast) ? nullptr : Cast;
    Param.CallResult = true;
    return;
  }
  // What a constructor the run does not see builds (TSpool.Create(Text)
  // below a TStringStream): an object of the class named, no variable.
  if (Element == nullptr && Type != nullptr && Param.Elements.empty() && !Param.Operands) {
    Param.Designated = Type;
    Param.ArgType = AsTyped(Type);
    Param.CallResult = true;
    return;
  }
  // Another operand of an expression (A and (N > 0)): its elements are
  // passed as the argument is, but the first operand gave the type.
  if (Param.Operands || (StartsDesignator && !Param.Elements.empty())) {
    Param.Operands = true;
    if (TAbsBaseElement* B = AsBase(Element); B != nullptr && !B->IsType()) {
      TAbsBaseElement* const Typed = Param.Designated;
      Param.AddElement(B, B->RefCount());
      Param.Designated = Typed;
      // A real operand among integers (I * Ratio, I * Rec.Ratio) makes the
      // value a real, whether the operand is a name or a member reached
      // through one.
      if (!Context->InStatementKind(skAtOperand)) {
        const TAbsTypedElement* Value = DesignatedValue(B);
        if (Value != nullptr && IsRealKind(Value->PasTypeKind)) {
          TAbsTypedElement* Real = AsTyped(Value->PasType);
          WidenArgToReal(Param, Real != nullptr ? Real : PredefinedTypeOfKind(Globals(), Value->PasTypeKind));
        }
      }
    }
    return;
  }
  if (Element == nullptr && !Param.Elements.empty() && Param.Elements.back() != nullptr) {
    // A member that was not found: the argument's type is not its
    // qualifier's.
    Param.AddElement(nullptr, -1);
    Param.ArgType = nullptr;
    return;
  }
  // A type named alone as the argument: an interface's stands for its
  // GUID; a class's (Make(TCircle)) is a reference to the class.
  if (TAbsBaseElement* B = AsBase(Element); B != nullptr && B->IsType() && StartsDesignator &&
                                             Param.Elements.empty() &&
                                             (Context->TokenKind == toComma || Context->TokenKind == toRightPar)) {
    TAbsBaseElement* Named = BottomOf(B);
    if (TypeKindOf(Named) == ktInterface) Param.InterfaceTypeName = B;
    if (TypeKindOf(Named) == ktClass && Context->IsSelf == 0) {
      Param.Designated = Named;
      Param.ReferencedClass = Named;
    }
  }
  if (TAbsBaseElement* B = AsBase(Element); B != nullptr && B->IsType() && StartsDesignator && Context->IsSelf != 0)
    TypeSelfArg(Param, B);
  if (TAbsBaseElement* B = AsBase(Element); B != nullptr && !B->IsType()) {
    // A call's result comes back for the function its name gave, after
    // the dot before it is gone.
    if (Param.Designated != B) Param.ReachedThrough = Context->QualifierType();
    Param.AddElement(B, B->RefCount());
    Param.Address = Context->InStatementKind(skAtOperand);
    Param.CallResult = CallResult;
    // A function named there (a getter, or one called without parentheses)
    // gives its result.
    const TAbsTypedElement* Result = Param.Address ? nullptr : CalledFunctionResult(B);
    Param.ArgType = Param.Address ? PredefinedTypeOfKind(Globals(), ktPointer)
                                  : AsTyped(Context->TypeSeenThrough(B, Result != nullptr ? Result->PasType : B->PasType,
                                                                     Param.ReachedThrough));
    // A value of an enumeration has the enumeration's type, its owner.
    if (Param.ArgType == nullptr && B->IsConstant() && B->HasFlag(efEnumerated)) Param.ArgType = AsTyped(B->Owner);
    // An untyped constant that is a set of an enumeration's values
    // (Scalars = [kNumber, kDate]) begins the argument as a "[...]" of
    // them would: the set overload of that enumeration takes it as it is.
    else if (const TAbsTypedElement* Set = AsTyped(B); Param.ArgType == nullptr && StartsDesignator &&
             Param.Elements.size() == 1 && B->IsConstant() && !B->IsTypedConstant() && Set != nullptr &&
             Set->PasTypeKind == ktUnknown && TypeKindOf(Set->BaseType) == ktEnum) {
      Param.ArgKind = oakSetConstructor;
      Param.ArgType = AsTyped(Set->BaseType);
    }
  }
  // A type that stands in for one the tables declare later is none the
  // argument has; a cast around the argument gives it one.
  // A name read inside casts is of the type of the one the argument began
  // with, while that one is open (PPointer(PtrUInt(P) + 4)^ casts an
  // address to a PPointer), else of the innermost.
  const bool StandIn = TypedByStandIn(AsBase(Element));
  const TTypecastStack& Casts = Context->Typecasts;
  if (Type != nullptr)
    Param.ArgType = StandIn ? nullptr : AsTyped(Context->TypeSeenThrough(Element, Type, Param.ReachedThrough));
  else if (Param.CastDepth > 0 && Casts.Count() >= Param.CastDepth)
    Param.ArgType = AsTyped(Casts.Items()[static_cast<size_t>(Param.CastDepth - 1)].Type);
  else if (Casts.IsNotEmpty())
    Param.ArgType = AsTyped(Casts.Peek().Type);
  else if (StandIn)
    Param.ArgType = nullptr;
}

namespace {

// The overload of the routine a call names whose parameters are those of
// the procedural type Wanted signs: the routine named bare as a value of
// that type (Edit.OnChange := Changed, Listen(View.Shown)). Nil when none or
// several fit.
TAbsSubprog* OverloadTakenAsValue(const TOverloadCall& Call, const TAbsSubprog& Wanted, TCallCandidateCache& Cache) {
  TAbsSubprog* Named = AsSubprog(Call.Element);
  if (Named == nullptr) return nullptr;
  const int32_t Generic = Named->IsGenericInstance() ? Named->GenericArgCount() : Named->NumGenericParams;
  std::vector<TAbsSubprog*> Items = Cache.Collect(Named, Generic, Wanted.ParamCount(), Call.ModIdx);
  if (std::find(Items.begin(), Items.end(), Named) == Items.end()) Items.push_back(Named);
  TAbsSubprog* Fit = nullptr;
  for (TAbsSubprog* S : Items) {
    if (S == nullptr || S->ParamCount() != Wanted.ParamCount() || !SameParamLists(S, &Wanted, false)) continue;
    if (Fit != nullptr && Fit != S) return nullptr;
    Fit = S;
  }
  return Fit;
}

// Every overload of the routine a call names that the call sees, the one
// named first; none when the name is no routine's.
std::vector<TAbsSubprog*> OverloadsOfCall(const TOverloadCall& Call, TCallCandidateCache& Cache) {
  constexpr int32_t kMaxParams = 16;
  TAbsSubprog* Named = AsSubprog(Call.Element);
  if (Named == nullptr) return {};
  const int32_t Generic = Named->IsGenericInstance() ? Named->GenericArgCount() : Named->NumGenericParams;
  std::vector<TAbsSubprog*> Items{Named};
  for (int32_t Count = 0; Count <= kMaxParams; ++Count)
    for (TAbsSubprog* S : Cache.Collect(Named, Generic, Count, Call.ModIdx))
      if (S != nullptr && std::find(Items.begin(), Items.end(), S) == Items.end()) Items.push_back(S);
  return Items;
}

// Of overloads all declared in one place (one unit's routines, one type's
// methods), the one declared first; nil when they are spread over several,
// where the scope searched first would decide. The calling unit (From) is
// searched before the units it uses: where the first of Items, the one the
// name found, is a routine of that unit, only that unit's are weighed.
TAbsSubprog* FirstDeclaredOverload(const std::vector<TAbsSubprog*>& Items, TModIndex From) {
  const bool OwnUnit = !Items.empty() && Items.front()->Owner == nullptr && Items.front()->GetModIdx() == From;
  TAbsSubprog* First = nullptr;
  for (TAbsSubprog* S : Items) {
    if (OwnUnit && S->Owner == nullptr && S->GetModIdx() != From) continue;
    if (First != nullptr && (S->Owner != First->Owner || S->GetModIdx() != First->GetModIdx())) return nullptr;
    if (First == nullptr || LocBefore(S->GetDeclBegin(), First->GetDeclBegin())) First = S;
  }
  return First;
}

// The overloads of the routine a call names that its bare name may stand
// for as a value of a procedural type the run does not see: every one when
// all are procedures, each of which may be a handler of some signature;
// none when one is a function, whose bare name may be a call of it.
std::vector<TAbsSubprog*> OverloadsTakenAsUnseenValue(const TOverloadCall& Call, TCallCandidateCache& Cache) {
  std::vector<TAbsSubprog*> Items = OverloadsOfCall(Call, Cache);
  for (const TAbsSubprog* S : Items)
    if (S->IsFunctionOrDescendant()) return {};
  return Items;
}

}  // namespace

TAbsSubprog* TCodeParser::ResolveOverloadedCall(const TAbsSubprog* ValueOf, bool ValueNotSeen) {
  ResolvedCallType = nullptr;
  UndecidedCallFunction = nullptr;
  std::unique_ptr<TOverloadCall> Call = OverloadCalls ? OverloadCalls->Pop() : nullptr;
  if (!Call) return nullptr;
  // A bare name given to a target of a type the run does not see may stand
  // for any overload that may be a handler: each may be used, none is bound.
  if (ValueNotSeen && Call->ParamCount() == 0)
    if (std::vector<TAbsSubprog*> Handlers = OverloadsTakenAsUnseenValue(*Call, OverloadCalls->Candidates);
        Handlers.size() > 1) {
      BindUndecidedCall(*Call, Handlers);
      return nullptr;
    }
  // The bare name taken as a procedural value is the routine itself, the
  // overload of the value's signature, not a call of one that takes no
  // arguments (FOnPing := Pinged, TPing a procedure(Sender: TObject)).
  if (ValueOf != nullptr && Call->ParamCount() == 0)
    if (TAbsSubprog* Value = OverloadTakenAsValue(*Call, *ValueOf, OverloadCalls->Candidates)) {
      BindOverloadedCall(*Call, Value, Value);
      return Value;
    }
  bool Decided = false;
  std::vector<TAbsSubprog*> Undecided;
  TAbsSubprog* Chosen = ChooseOverload(*Call, Target(), Decided, &OverloadCalls->Candidates, &Undecided);
  if (Chosen == nullptr) {
    BindUndecidedCall(*Call, Undecided);
    if (!Undecided.empty() && std::all_of(Undecided.begin(), Undecided.end(), [](const TAbsSubprog* S) {
          return S->IsFunctionOrOperator() && AsFunction(S) != nullptr;
        }))
      UndecidedCallFunction = AsFunction(Undecided.front());
    return nullptr;
  }
  // The arguments go to the interface's method where a class's routine
  // stands for it: the interface's overload chosen, or the method behind
  // the overloads of the class found by its name.
  TAbsSubprog* Receiver = ArgumentReceiver(Chosen);
  if (TAbsSubprog* Implementor = Finder->SoleImplementorOverload(Chosen)) Chosen = Implementor;
  // Copy of a string gives a string of its first argument's type (an
  // AnsiString of an AnsiString), Copy of a dynamic array an array of its
  // type (Copy(Items, 1, 1)[0].Name is a member of an element).
  if (IsArgumentTypedIntrinsic(Chosen) && Call->ParamCount() > 0) {
    const TOverloadCallParam& First = *Call->Params.front();
    TAbsTypedElement* T = First.ArgType;
    if (First.ArgKind == oakDesignator && !First.Operands && !First.Address && T != nullptr &&
        (IsStringKind(T->PasTypeKind) || T->PasTypeKind == ktArrayDyn))
      ResolvedCallType = T;
  }
  if (!Decided && Chosen->IsFunctionOrDescendant()) {
    const TPascalFunction* F = static_cast<const TPascalFunction*>(Chosen);
    TAbsBaseElement* ResultType = nullptr;
    if (ResolvedCallType != nullptr) {
      ResultType = ResolvedCallType;
    } else if (const TAbsBaseElement* R = F->ResultType()) {
      ResultType = R->GetBottomType();
      if (ResultType == nullptr) ResultType = const_cast<TAbsBaseElement*>(R);
      // A result named with the type parameters of the generic the overload
      // belongs to is of their arguments where it is reached through an
      // instance (Box.Pick(1) of a TBox<TItem> gives an IWhen<TItem>).
      if (Call->ReachedThrough != nullptr) ResultType = Context->TypeSeenThrough(Chosen, ResultType, Call->ReachedThrough);
    } else {
      ResultType = StringResultType(*F);
    }
    Context->IdentifierResolved(Chosen, ResultType);
  }
  BindOverloadedCall(*Call, Chosen, Receiver);
  return Chosen;
}

TAbsSubprog* TCodeParser::ResolveAddressedOverload(bool FirstDeclared) {
  std::unique_ptr<TOverloadCall> Call = OverloadCalls ? OverloadCalls->Pop() : nullptr;
  if (!Call) return nullptr;
  const std::vector<TAbsSubprog*> Items = OverloadsOfCall(*Call, OverloadCalls->Candidates);
  if (FirstDeclared)
    if (TAbsSubprog* First = FirstDeclaredOverload(Items, Call->ModIdx)) {
      BindOverloadedCall(*Call, First, First);
      return First;
    }
  BindUndecidedCall(*Call, Items);
  return nullptr;
}

void TCodeParser::BindOverloadedCall(const TOverloadCall& Call, TAbsSubprog* Chosen, TAbsSubprog* Receiver) {
  TParserContext& C = *Context;
  TAnalysisGlobals& G = Globals();
  const TLoc Loc = CurrentLoc();
  if (Call.Element != nullptr) C.ReplaceRecordedElement(Call.Element, Chosen);
  if (Call.SubprogContext != nullptr) Call.SubprogContext->LinkCall(Chosen);

  Chosen->AddReference(Loc, MakeRefFlags({TRefFlag::Read}), &C);
  if (Registrator) Registrator->MarkUnitUsed(Chosen->GetModIdx());
  if (Chosen->IsFunctionOrOperator() &&
      ((C.TargetElement != nullptr && C.InAssignmentRightSide()) || C.InConditionalCode()))
    Chosen->SetCalledAsFunc(true);

  // The name as written is the routine found by name; the chosen overload
  // may be declared in another letter case.
  TBadCaseElements* BadCase = Registrator ? Registrator->Records().BadCaseElements : nullptr;
  if (C.Recording != 0 && Call.Element != nullptr && Chosen->NameId != 0 && Chosen->NameId == Call.Element->NameId &&
      BadCase != nullptr) {
    const std::string Written = Call.Element->GetDisplayName();
    const bool Suppressed = G.Settings.SuppressionEnabled && Module != nullptr && Loc.ModIdx == Module->ModIdx &&
                            Module->IsReportSuppressed(Loc.Position, 9, 1);
    if (Written != Chosen->GetDisplayName() && !Suppressed)
      BadCase->Add(Written, Loc, BadCaseIdOf(Chosen));
  }

  // Each further length of a SetLength of a dynamic array is passed to
  // its length parameter; each further argument of a routine with a
  // variable argument list is pushed after its parameters.
  const int32_t Args = TakesLengthPerDimension(Receiver) || Receiver->HasDirective(drVarargs)
                           ? Call.ParamCount()
                           : std::min(Call.ParamCount(), static_cast<int32_t>(Receiver->ParamCount()));
  for (int32_t I = 0; I < Args; ++I)
    PassOverloadArg(*Call.Params[static_cast<size_t>(I)], Receiver, ParamIndexOfArg(Receiver, I));
  NoteConvertedLiterals(Call, *Receiver, G.Collected.LiteralArguments);

  // A method reached through a qualifier: the qualifier's reference names it.
  // A qualifier cast to the method's own type (TRec(V).Init(...)) reaches it
  // on the variable, as a method that is no overload does; an argument's
  // reference names its parameter instead. The qualifier's reference is the
  // one the call kept: the arguments may have referenced it since
  // (R.Done(R.Init(4))), and those references come after it.
  if (Chosen->Owner != nullptr && Chosen->Owner->IsType()) {
    const std::vector<TAbsElement*>& Met = G.Scratch().StatementElements;
    for (auto It = Met.rbegin(); It != Met.rend(); ++It) {
      TAbsBaseElement* E = AsBase(*It);
      if (E == nullptr || !HasRefs(E)) continue;
      const int32_t At =
          E == Call.Qualifier && Call.QualifierRef < E->RefCount() ? Call.QualifierRef : E->RefCount() - 1;
      TRef R = (*E->Refs)[At];
      const bool CastToOwner = R.Has(TRefFlag::Typecasted) && IsSameTypeIdentity(AsBase(R.Tag1()), Chosen->Owner) &&
                               R.Tag3() == nullptr;
      if ((!R.Has(TRefFlag::AlsoMemberAccess) && !CastToOwner) || R.Tag2() != nullptr) continue;
      R.Flags.Include(TRefFlag::AlsoMemberAccess);
      R.SetTag2(Chosen);
      if (TAbsBaseElement* X = AsBase(R.Tag4()); X != nullptr && X != E && HasRefs(X)) {
        TRef XR = X->GetLastRef();
        if (XR.Tag4() == E) {
          XR.SetTag4(Chosen);
          X->ReplaceLastRef(XR);
        }
      }
      E->Refs->PutRef(At, R);
      break;
    }
  }

  // The target takes the chosen overload as its source, unless the call
  // stands among the arguments of another routine's call (SetAlpha(C,
  // Clamp(N))): its value goes to that routine, which the target stays
  // linked to. The call's own argument list may still be open.
  const bool OwnListOpen = C.CalleeStack.IsNotEmpty() && C.CalleeStack.Peek() == Call.Element;
  const bool InOtherCall = C.OpenSubprogCount() - (OwnListOpen ? 1 : 0) > C.TargetCallees;
  if (Chosen->IsFunctionOrDescendant() && C.InAssignmentRightSide() && !InOtherCall)
    if (TAbsBaseElement* T = AsBase(C.TargetElement); T != nullptr && HasRefs(T)) {
      TRef R = T->GetLastRef();
      R.SetTag4(Chosen);
      T->ReplaceLastRef(R);
    }
}

void TCodeParser::PassOverloadArg(const TOverloadCallParam& A, TAbsSubprog* Chosen, int32_t ArgIndex) {
  for (size_t K = 0; K < A.Elements.size(); ++K) {
    TAbsBaseElement* E = A.Elements[K];
    // The argument's reference is the first one made after it was recorded.
    // The first reference of a field instance brings the earlier writes of
    // its owner to the front of its list (FillChar(D, ...); Get(I, D.Name)):
    // they push the argument's reference back.
    int32_t RefIndex = K < A.RefCounts.size() ? A.RefCounts[K] : -1;
    if (E != nullptr && RefIndex >= 0)
      while (RefIndex < E->RefCount() - 1 && (*E->Refs)[RefIndex].Has(TRefFlag::Implicit) &&
             LocBefore((*E->Refs)[RefIndex].Loc, A.Loc))
        ++RefIndex;
    if (E != nullptr && RefIndex >= 0 && RefIndex < E->RefCount())
      ReregisterOverloadArg(E, RefIndex, Chosen, ArgIndex, A.ArgKind == oakDesignator && A.Elements.size() == 1,
                            A.Operands, A.NamedWithArguments && E == A.Elements.front());
  }
}

void TCodeParser::BindUndecidedCall(const TOverloadCall& Call, const std::vector<TAbsSubprog*>& Candidates) {
  if (Candidates.empty()) return;
  for (TAbsSubprog* S : Candidates) {
    S->SetPossiblyUsed(true);
    if (Call.SubprogContext != nullptr) Call.SubprogContext->LinkCall(S);
  }
  TAbsSubprog* First = Candidates.front();
  const auto KindAt = [](const TAbsSubprog* S, int32_t I) {
    const TPascalParameter* P = S->ParamOrNil(I);
    return P == nullptr ? -1 : static_cast<int>(P->ParamKind());
  };
  for (int32_t I = 0; I < Call.ParamCount(); ++I) {
    const int Kind = KindAt(First, I);
    if (Kind < 0) continue;
    if (std::all_of(Candidates.begin(), Candidates.end(), [&](const TAbsSubprog* S) { return KindAt(S, I) == Kind; }))
      PassOverloadArg(*Call.Params[static_cast<size_t>(I)], First, I);
  }
}

void TCodeParser::ReregisterOverloadArg(TAbsBaseElement* Element, int32_t RefIndex, TAbsSubprog* Chosen,
                                        int32_t ArgIndex, bool WholeName, bool Operand, bool NamedWithArguments) {
  TPascalParameter* P = Chosen->ParamOrNil(ArgIndex);
  if (!Element->Refs) return;
  TRef R = (*Element->Refs)[RefIndex];
  // An argument after the parameters of the chosen overload with a variable
  // argument list is a value, as for a routine without overloads.
  if (P == nullptr &&
      PassesAsExtraVararg(Chosen, ArgIndex, Element, R.Has(TRefFlag::AfterAt), R.Has(TRefFlag::ElementFollows))) {
    for (TRefFlag F : {TRefFlag::ConstP, TRefFlag::OutP, TRefFlag::UnkP, TRefFlag::ValP, TRefFlag::VarP})
      R.Flags.Exclude(F);
    R.Flags.Include(TRefFlag::Read);
    if (!Element->IsFunctionOrOperator()) R.Flags.Include(TRefFlag::ValP);
    Element->Refs->PutRef(RefIndex, R);
    return;
  }
  if (P == nullptr) return;
  // An argument that is one name reaches no member of its own: a member
  // access seen when it was read is the dot after the call's parenthesis
  // (Client.AddBody(Item).Post), which goes on into the call's result. The
  // argument was read before its passing kind was known.
  if (WholeName && R.Has(TRefFlag::AlsoMemberAccess) && R.Tag2() == nullptr)
    R.Flags.Exclude(TRefFlag::AlsoMemberAccess);
  // A local variable named inside a with of an object of a type not known
  // may be that object's member: what the argument reads vouches for no
  // value of the local, as for an argument of a routine without overloads.
  const bool MaybeWithMember = MayBeUnknownWithMember(Element);
  for (TRefFlag F : {TRefFlag::ConstP, TRefFlag::OutP, TRefFlag::UnkP, TRefFlag::ValP, TRefFlag::VarP})
    R.Flags.Exclude(F);
  // A function named there, other than the one whose body names its own
  // result, is called: what the parameter takes is its result, as in a call
  // of a routine without overloads. So is one named with its arguments,
  // whatever the parameter takes.
  if (Element->IsFunctionOrOperator() && !IsOpenRoutine(Element) && (PassesFunctionResult(*P) || NamedWithArguments)) {
    R.Flags.Include(TRefFlag::Read);
    Element->Refs->PutRef(RefIndex, R);
    return;
  }
  if (MaybeWithMember && R.Has(TRefFlag::Read)) R.Flags.Include(TRefFlag::SafeRead);
  bool WinApiInfo = false;
  const TBufferRoutineNames* Names = Registrator ? Registrator->BufferRoutineNames() : nullptr;
  TRefFlags Second;
  if (Names != nullptr && WritesBufferArgument(*Names, Chosen, ArgIndex, WinApiInfo)) {
    R.Flags.Include(TRefFlag::OutP);
  } else {
    const TRefFlag Kind = ParamKindToRefFlag(P->ParamKind());
    R.Flags.Include(Kind);
    // A member reached through the element is what is passed (X.F): the
    // element is read and written through it, as in a call of a routine
    // without overloads.
    if (Kind == TRefFlag::VarP && R.Has(TRefFlag::AlsoMemberAccess)) {
      R.Flags.Include(TRefFlag::InAssignLeftSide);
    } else if (Kind == TRefFlag::VarP) {
      // What a pointer points at is passed (Get(P^), Get(PBlock(P)^)): the
      // pointer is only read to reach it. So is an operand of the address
      // computed for the argument (Get(Pointer(PtrUInt(Obj) + Offset)^)).
      if (R.Has(TRefFlag::Read) && !R.Has(TRefFlag::Dereferenced) && !ReachesThroughPointerCast(R) && !Operand) {
        R.Flags.Exclude(TRefFlag::Read);
        R.Flags.Include(TRefFlag::Set);
      }
      // What the intrinsic reads and writes through a pointer (SetLength(P^))
      // is what it points at: the pointer stays read.
      uint16_t Access = 0;
      if (!R.Has(TRefFlag::Dereferenced) &&
          GetIntrinsicArgumentAccess(Chosen, ArgIndex, WholeName || R.Has(TRefFlag::ElementFollows) ? Element : nullptr,
                                     !WholeName && R.Has(TRefFlag::ElementFollows), Access)) {
        const bool Reads = (Access & 0x0400) != 0, Writes = (Access & 0x0040) != 0;
        if ((Access & 0x0800) != 0 && Writes) {
          for (TRefFlag F : {TRefFlag::Handled, TRefFlag::Read, TRefFlag::AssignSource}) R.Flags.Include(F);
          R.Flags.Exclude(TRefFlag::Set);
          Second = MakeRefFlags({TRefFlag::Set, TRefFlag::AssignTarget, TRefFlag::VarP, TRefFlag::Handled});
        } else if (Reads && !Writes) {
          R.Flags.Include(TRefFlag::Handled);
          R.Flags.Include(TRefFlag::Read);
          R.Flags.Exclude(TRefFlag::Set);
        } else if (Writes && !Reads) {
          R.Flags.Include(TRefFlag::Handled);
          R.Flags.Include(TRefFlag::Set);
          R.Flags.Exclude(TRefFlag::Read);
          R.Flags.Exclude(TRefFlag::SafeRead);
        }
      }
    }
  }
  if (WinApiInfo) R.Flags.Include(TRefFlag::ParamWinApiInfo);
  NormalizeArgRefFlags(R.Flags, R.Flags);
  R.SetTag3(P);
  Element->Refs->PutRef(RefIndex, R);
  if (!Second.Empty() && Registrator) Registrator->AddRef(R.Loc, Element, Second, Element->GetDisplayName());
}

TAbsBaseElement* TCodeParser::StringResultType(const TPascalFunction& F) const {
  if (F.ResultType() != nullptr || F.ResultVar == nullptr || F.ResultVar->PasTypeKind != ktUnicodeString) return nullptr;
  return PredefinedTypeOfKind(Globals(), ktUnicodeString);
}

}  // namespace kiv
