// Generic parameter lists of declarations (TList<T> = class, function
// Find<T>) and generic argument lists of type references (TList<Integer>),
// with the generic instances the argument lists find or make.
//
// An instance is a copy of the generic in which the members' parameter types
// are replaced by the argument types. It is made once per generic and list
// of argument elements and found again by later references; two argument
// lists that only print alike (TItem of one unit and TItem of another) give
// two instances.
#include <algorithm>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/Overloads.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "parser/SymbolFinder.h"

namespace kiv {

namespace {

// Generics exist from Delphi 2007 for .NET on.
const TTargetBits& GenericTargets() {
  static const TTargetBits Set = TargetSetOf({}, {{14, 127}});
  return Set;
}

bool HoldsElementType(int Kind) {
  return Kind == ktArrayDyn || Kind == ktArrayStat || Kind == ktSet || Kind == ktPointer || Kind == ktFileTyped;
}

// The name without its generic part ("TList<1>" gives "TList").
std::string_view BeforeLt(std::string_view Name) { return Name.substr(0, Name.find('<')); }

// The instance was made of Generic with exactly these argument elements.
bool IsInstanceOf(const TAbsBaseElement* Instance, const TAbsBaseElement* Generic,
                  const std::vector<TPascalType*>& Args) {
  if (Instance == nullptr || Instance->GenericArgs == nullptr) return false;
  if (Instance->BaseGenericType != Generic) return false;
  return *Instance->GenericArgs == Args;
}

}  // namespace

// GenericParams = "<" Param { "," Param } [ ":" Constraint { "," Constraint } ]
//                 { ";" ... } ">"
int TCodeParser::ParseGenericParams(TAbsBaseElement* Element) {
  Context->PushStatementKind(GenericParamsCodeKind);
  RequireTargetIn(GenericTargets());
  // The full declaration of a type declared forward lists its parameters
  // again: they replace the forward list's.
  if (Element != nullptr && Element->GenericParams) Element->GenericParams->clear();
  int Count = 0;
  bool ConstraintMode = false;
  TAbsBaseElement* LastType = nullptr;
  Context->AdvanceAfterHandler = true;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seGenericParamEof);
    if (Context->AdvanceAfterHandler)
      NextToken();
    else
      Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toEndOfFile:
        SyntaxError(seGenericParamEof);
        break;
      case toSymbol:
        if (Context->KeywordId == kwNone) {
          // The list holds the parameters themselves; a constraint is kept
          // beside its parameter (T: TBase is a T that descends from TBase,
          // not TBase).
          const int32_t NameId = Context->NameId;
          TPascalType* T = AsType(ParseDesignator(TypesOnlyFilter, nullptr, false, -1, nullptr));
          // A name met for the first time gets a placeholder type, which
          // the designator binds without answering it.
          if (T == nullptr) T = Finder->FindTypeByNameId(NameId);
          if (T != nullptr) {
            if (Element != nullptr) {
              if (ConstraintMode)
                NoteGenericConstraint(*Element, T);
              else
                Element->AddGenericParam(T);
            }
            // The headings of generic routine implementations add their
            // names too, and nothing empties the list between them.
            if (!ConstraintMode && !IsGenericParamName(T->GetDisplayName()))
              GenericParamNames.push_back(T->GetDisplayName());
            LastType = T;
          }
          Context->AdvanceAfterHandler = false;
        } else if (TPascalType* Root = Globals().PredefinedTypeRegister.RootClass;
                   ConstraintMode && Context->KeywordId == kwClass && Element != nullptr && Root != nullptr) {
          // "class" asks for a class type: all that is known of the
          // parameter is that it descends from TObject.
          NoteGenericConstraint(*Element, Root);
        }
        if (!ConstraintMode) ++Count;
        break;
      case toColon:
        ConstraintMode = true;
        break;
      case toSemicolon:
        ConstraintMode = false;
        break;
      case toComma:
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
        break;
      case toLeftChevron:
        ParseGenericArgs(LastType);
        Context->AdvanceAfterHandler = true;
        break;
      case toRightChevron:
        if (Element != nullptr) Element->SetNumGenericParams(Count);
        Context->AdvanceAfterHandler = true;
        Context->PopStatementKind(GenericParamsCodeKind);
        Context->PopSteeringType();
        return Count;
      default:
        SyntaxError(seGenericParamToken);
    }
  }
}

// The constraint of the parameter last added to Element's list.
void TCodeParser::NoteGenericConstraint(TAbsBaseElement& Element, TPascalType* Constraint) {
  if (!Element.GenericParams || Element.GenericParams->empty() || Constraint == nullptr) return;
  const size_t Index = Element.GenericParams->size() - 1;
  std::vector<TAnalysisGlobals::TConstrainedParam>& Params = Globals().GenericConstraints[&Element];
  for (TAnalysisGlobals::TConstrainedParam& P : Params)
    if (P.Index == Index) {
      // A second constraint of the same parameter, or the list read again
      // for a full declaration or a method heading.
      if (Element.GenericParams->back() == P.Param) P.Constraint = Constraint;
      return;
    }
  Params.push_back({Index, Element.GenericParams->back(), Constraint});
}

// The run's string type as a generic argument.
TPascalType* TCodeParser::StringTypeArgument() const {
  return PredefinedType(Globals(), Target() < 15 ? "ansistring" : "unicodestring");
}

// GenericArgs = "<" Type { "," Type } ">"; Element is the generic and gets
// the instance.
void TCodeParser::ParseGenericArgs(TAbsBaseElement*& Element) {
  TNestingGuard Guard(*this);
  RequireTargetIn(GenericTargets());
  // Local to this list: a nested list (TList<TList<Integer>>) has its own.
  std::vector<TPascalType*> Args;
  std::vector<TAnalysisGlobals::TNamedGeneric> Written;
  // The last argument is a generic that the list just read (OpenGeneric)
  // named with parameters: how it was written is kept.
  const auto KeepWritten = [&]() {
    if (Args.empty() || Args.back() == nullptr || OpenGeneric.Generic != Args.back()) return;
    Written.resize(Args.size());
    Written.back() = std::move(OpenGeneric);
    OpenGeneric = {};
  };
  int LastArg = -1;
  Context->PushStatementKind(GenericArgsCodeKind);
  Context->AdvanceAfterHandler = true;
  bool Closed = false;
  while (!Closed) {
    if (Context->AdvanceAfterHandler) NextToken();
    if (Context->TokenKind == toEndOfFile) {
      Context->PopStatementKind(GenericArgsCodeKind);
      return;
    }
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (Context->KeywordId == kwNone) {
          OpenGeneric = {};
          TAbsElement* Arg = ParseDesignator(TypesOnlyFilter, nullptr, false, -1, nullptr);
          Args.push_back(AsType(Arg));
          KeepWritten();
          LastArg = static_cast<int>(Args.size()) - 1;
          if (Context->KeywordId == kwString) {
            // A qualified System.string names the string type.
            Args.back() = StringTypeArgument();
            Context->AdvanceAfterHandler = true;
            break;
          }
          switch (Context->TokenKind) {
            case toColon:
            case toLeftPar:
            case toRightPar:
            case toComma:
              Context->AdvanceAfterHandler = false;
              break;
            default:
              Context->AdvanceAfterHandler = false;
              if (IsOperatorSymbolToken(Context->TokenKind)) break;
              Context->PopStatementKind(GenericArgsCodeKind);
              Closed = true;
          }
        } else if (Context->KeywordId == kwString) {
          Args.push_back(StringTypeArgument());
          LastArg = static_cast<int>(Args.size()) - 1;
        }
        break;
      case toSemicolon:
        Context->PopStatementKind(GenericArgsCodeKind);
        return;
      case toLeftChevron:
        if (LastArg >= 0) {
          // The nested instance stands for the argument in this list.
          TAbsBaseElement* Nested = Args[static_cast<size_t>(LastArg)];
          OpenGeneric = {};
          ParseGenericArgs(Nested);
          if (TPascalType* T = AsType(Nested)) Args[static_cast<size_t>(LastArg)] = T;
          KeepWritten();
        } else {
          ParseGenericArgs();
        }
        Context->AdvanceAfterHandler = true;
        break;
      case toRightChevron:
        Context->AdvanceAfterHandler = true;
        Context->PopStatementKind(GenericArgsCodeKind);
        Closed = true;
        break;
      default:
        break;
    }
  }

  // Ancestors and interfaces in a heritage list stay the generic types; the
  // heritage list keeps the arguments of its ancestor.
  if (Context->InDeclarationKind(HeritageDeclKind)) {
    // The arguments may be parameters of the type being declared
    // (TBox<T> = class(TBase<T>)): its instances' arguments stand for them.
    const bool Known = Element != nullptr && !Args.empty() &&
                       std::none_of(Args.begin(), Args.end(), [](const TPascalType* A) { return A == nullptr; });
    HeritageGeneric = Known ? Element : nullptr;
    HeritageGenericArgs = Known ? Args : std::vector<TPascalType*>{};
    // An ancestor the run does not see (class(TObjectList<TItem>)) keeps
    // the arguments of its known types for the type declared.
    if (Element == nullptr) {
      UnseenGenericArgs.clear();
      for (TPascalType* Arg : Args)
        if (Arg != nullptr) UnseenGenericArgs.push_back(Arg);
    }
    return;
  }
  // The generic is not seen: the arguments of its known types are kept
  // for the element declared with it.
  if (Element == nullptr) {
    UnseenGenericArgs.clear();
    for (TPascalType* Arg : Args)
      if (Arg != nullptr) UnseenGenericArgs.push_back(Arg);
  }
  if (Element == nullptr || Args.empty()) return;
  // A generic routine stays the routine; what its call gives depends on the
  // arguments (CallResultType).
  if (Element->IsSubprog()) {
    if (Element->NumGenericParams > 0 && Context->InRoutineBody()) CalledTypeArgs.push_back({Element, Args, {}});
    return;
  }
  OpenGeneric = {};
  TAbsBaseElement* Instance = FindOrMakeGenericInstance(Element, Args);
  // A list nested here that named parameters leaves its generic as the
  // argument: the element declared with this list keeps how it was written,
  // whether it names an instance or stays the generic.
  if (!Written.empty()) {
    if (Instance != nullptr) OpenGeneric = {Instance, Args, {}};
    if (OpenGeneric.Generic != nullptr) OpenGeneric.Written = std::move(Written);
  }
  if (Instance != nullptr) Element = Instance;
}

// The type a call of F gives: its result type, where that names one of F's
// own type parameters (function First<T>: T, function Merge<T>: IList<T>)
// the argument the call read last gives it, or the instance of the generic
// for them.
TAbsBaseElement* TCodeParser::CallResultType(const TPascalFunction& F) {
  TAbsBaseElement* Result = F.ResultType();
  const auto Called = std::find_if(CalledTypeArgs.rbegin(), CalledTypeArgs.rend(),
                                   [&F](const TAnalysisGlobals::TNamedGeneric& N) { return N.Generic == &F; });
  TPascalType* ResultType = AsType(Result);
  if (Called == CalledTypeArgs.rend() || !F.GenericParams || ResultType == nullptr) return Result;
  // The argument given for Type where it is a parameter of F; nil for one
  // not resolved.
  const TTypeList& Params = *F.GenericParams;
  const auto Given = [&](TPascalType* Type) -> TPascalType* {
    const auto It = std::find(Params.begin(), Params.end(), Type);
    const auto Index = static_cast<size_t>(It - Params.begin());
    return It != Params.end() && Index < Called->Args.size() ? Called->Args[Index] : Type;
  };
  if (TPascalType* Argument = Given(ResultType); Argument != ResultType) return Argument != nullptr ? Argument : Result;
  const auto Open = Globals().OpenGenericTypes.find(&F);
  if (Open == Globals().OpenGenericTypes.end() || Open->second.Generic != Result) return Result;
  std::vector<TPascalType*> Named;
  for (TPascalType* A : Open->second.Args) {
    TPascalType* Argument = Given(A);
    if (Argument == nullptr) return Result;
    Named.push_back(Argument);
  }
  TAbsBaseElement* Instance = GenericInstance(Result, Named);
  return Instance != nullptr ? Instance : Result;
}

// A call of F without type arguments: the compiler infers them from the
// types of the arguments (Merge(A, B) is Merge<TItem> for A and B of TItem),
// and the call gives the result for them as if they were written. A
// parameter of a type parameter (const A: T) takes the argument's type (a
// literal's own: Integer, Extended, string), an open array of one (array of
// T) its element type or the type of the values an open array constructor
// lists ([A, B]), one of a generic named with them (TArray<T>, TList<T>)
// the arguments of the argument's instance.
// Where one stays open the compiler refuses the call: nothing is noted.
void TCodeParser::NoteInferredTypeArgs(const TPascalFunction& F, const std::vector<TExpressionValue>& Values) {
  if (!F.GenericParams || F.GenericParams->empty()) return;
  const TTypeList& Params = *F.GenericParams;
  std::vector<TPascalType*> Inferred(Params.size(), nullptr);
  const auto Bind = [&](const TAbsBaseElement* Param, TAbsBaseElement* Given) {
    const auto It = std::find(Params.begin(), Params.end(), Param);
    TPascalType* Type = AsType(Given);
    if (It == Params.end() || Type == nullptr) return;
    TPascalType*& Slot = Inferred[static_cast<size_t>(It - Params.begin())];
    if (Slot == nullptr) Slot = Type;
  };
  for (size_t I = 0; I < Values.size(); ++I) {
    const TPascalParameter* P = F.ParamOrNil(static_cast<int>(I));
    const TAbsTypedElement* Value = DesignatedValue(AsBase(Values[I].Named));
    TAbsBaseElement* Type = Value != nullptr ? Value->PasType : Values[I].LiteralType;
    if (P == nullptr || Type == nullptr) continue;
    if (Values[I].Listed) {
      if (P->BaseType != nullptr) Bind(P->BaseType, Type);
      continue;
    }
    Bind(P->PasType, Type);
    if (P->BaseType != nullptr && Value != nullptr) Bind(P->BaseType, Value->BaseType);
    const auto Open = Globals().OpenGenericTypes.find(P);
    if (Open == Globals().OpenGenericTypes.end() || !Type->GenericArgs || Type->BaseGenericType != Open->second.Generic)
      continue;
    for (size_t K = 0; K < Open->second.Args.size() && K < Type->GenericArgs->size(); ++K)
      Bind(Open->second.Args[K], (*Type->GenericArgs)[K]);
  }
  if (std::find(Inferred.begin(), Inferred.end(), nullptr) != Inferred.end()) return;
  CalledTypeArgs.push_back({&F, std::move(Inferred), {}});
}

// What a member after the call is looked up in: the type the call gives,
// as for a variable of that type.
TAbsBaseElement* TCodeParser::CallSteeringType(const TPascalFunction& F) {
  TAbsBaseElement* Given = CallResultType(F);
  if (Given == F.ResultType()) return F.GetSteeringType();
  TAbsBaseElement* Bottom = Given->GetBottomType();
  return Bottom != nullptr ? Bottom : Given;
}

// Element is declared with the generic type Generic that the list just read
// named with parameters of the declaration around (IWhen<T>, TBox<T>).
void TCodeParser::NoteOpenGenericType(const TAbsElement* Element, const TAbsBaseElement* Generic) {
  if (Element != nullptr && Generic != nullptr && OpenGeneric.Generic == Generic)
    Globals().OpenGenericTypes[Element] = OpenGeneric;
}

void TCodeParser::NoteUnseenGenericType(const TAbsElement* Element) {
  if (Element != nullptr && !UnseenGenericArgs.empty())
    Globals().UnseenGenerics[Element] = TAnalysisGlobals::TUnseenGeneric{UnseenGenericArgs, false};
}

void TCodeParser::ParseGenericArgs() {
  TAbsBaseElement* None = nullptr;
  ParseGenericArgs(None);
}

void TCodeParser::ParseGenericArgs(TAbsElement*& Element) {
  TAbsBaseElement* Base = AsBase(Element);
  ParseGenericArgs(Base);
  if (Base != nullptr) Element = Base;
}

// A parameter of the generic declaration being read (names ignore case).
bool TCodeParser::IsGenericParamName(std::string_view Name) const {
  return std::any_of(GenericParamNames.begin(), GenericParamNames.end(),
                     [Name](const std::string& P) { return SameText(P, Name); });
}

// The instance of Generic for Args: the one made before, or a new one; nil
// when the list names the generic itself (TList<T> inside its own
// declaration) or passes on a parameter of the declaration being read.
// Instances are made of generic types only: a generic routine named with
// arguments (Max<Integer>) stays the routine, and a plain class before a
// generic method it inherits (Assert.AreEqual<Integer>) stays the class.
TAbsBaseElement* TCodeParser::FindOrMakeGenericInstance(TAbsBaseElement* Generic,
                                                        const std::vector<TPascalType*>& Args) {
  TPascalType* GenericType = AsType(Generic);
  if (GenericType == nullptr || !GenericType->IsGeneric()) return nullptr;
  TAbsBaseElement* Found = AsBase(Finder->FindGenericInstance(Generic, Args));
  if (IsInstanceOf(Found, Generic, Args)) return Found;

  // A list that names parameters of the declaration being read is kept for
  // the element declared with it: the instances of that declaration give
  // the parameters their arguments.
  const auto Open = [&]() -> TAbsBaseElement* {
    OpenGeneric = TAnalysisGlobals::TNamedGeneric{Generic, Args, {}};
    return nullptr;
  };
  const std::string Name = GenericInstanceName(Generic, Args);
  if (SameText(Name, std::string(BeforeLt(Generic->GetDisplayName())) + Generic->GetGenericParamsText()))
    return Open();
  for (const TPascalType* Arg : Args)
    if (Arg != nullptr && IsGenericParamName(Arg->GetDisplayName())) return Open();

  const TLoc Loc = CurrentLoc();
  TPascalType* Instance = AsType(Handler->AddObject(TElemClass::PascalType, Name, Loc, Generic->GetScope(),
                                                    GenericType->PasTypeKind == ktInterface));
  if (Instance == nullptr) return nullptr;
  Instance->Assign(Generic, Handler.get(), Loc, Context.get());
  Instance->SetName(Name);
  Instance->BaseGenericType = Generic;
  for (TPascalType* Arg : Args) Instance->AddGenericArg(Arg);
  const size_t ParamCount = Instance->GenericParams ? Instance->GenericParams->size() : 0;
  for (size_t i = 0; i < Args.size() && i < ParamCount; ++i)
    if (Args[i] != nullptr) Instance->SubstituteMemberType((*Instance->GenericParams)[i], Args[i]);
  Instance->GenericParams.reset();
  // An instance that holds values of its one argument (TArray<Byte>) has it
  // as element type. Records, interfaces and classes keep none: their
  // variables are steered by the instance's own members.
  if (Args.size() == 1 && Args[0] != nullptr && HoldsElementType(Instance->PasTypeKind)) {
    Instance->BaseType = Args[0];
    Instance->BaseTypeKind = Args[0]->PasTypeKind;
  }
  Finder->AddSymbol(Instance);
  return Instance;
}

// Asked while a statement is read (what a member of an instance gives): a
// list it refuses leaves the one a declaration has just read alone.
TAbsBaseElement* TCodeParser::GenericInstance(TAbsBaseElement* Generic, const std::vector<TPascalType*>& Args) {
  const TAnalysisGlobals::TNamedGeneric Kept = OpenGeneric;
  TAbsBaseElement* Instance = FindOrMakeGenericInstance(Generic, Args);
  OpenGeneric = Kept;
  return Instance;
}

}  // namespace kiv
