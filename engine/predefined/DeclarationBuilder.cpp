/*
 * Turns the rows of embedded declaration tables into predefined elements of a run. DecodeTable
 * resolves, once and independently of any target, which earlier rows a name can mean and where a
 * row's element is kept; RunPredefinedTable then walks the decoded rows for one target and calls
 * the matching Declare method of TPredefinedBuilder. The Declare methods take elements from the
 * run's pools and, depending on their kind, enter them in the symbol lists, in PredefinedElements
 * and in the type index. Row order matters: owners, base types and ancestors must be declared
 * above their use, while the type names of fields, variables, parameters and results may come
 * later, because they wait in FForwardTyped until ResolveForwardTypeNames runs.
 */
#include "predefined/DeclarationBuilder.h"

#include <array>

#include "model/AnalysisGlobals.h"
#include "model/FlowServices.h"
#include "model/ElementList.h"
#include "model/ElementPools.h"
#include "predefined/IntrinsicRoutines.h"

namespace kiv {
namespace {

// Every predefined element sits at the start of the System unit.
constexpr TLoc kPredefinedLoc{kSystemModule, 0};
// The context kind of a constant declaration's expression.
constexpr uint8_t kConstantDeclarationContext = 5;

// Shifts only A to Z, so 'Q' (81) becomes 'q' (113); digits, underscores and bytes above 127 pass
// unchanged, whatever the locale.
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

// Comparing the lengths first is what makes indexing B with A's positions valid in the loop.
bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
  return true;
}

// Overwrites whatever Out held. Text must not be a view of Out itself, since the resize could
// invalidate it.
void LowerAsciiInto(std::string_view Text, std::string& Out) {
  Out.resize(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) Out[i] = LowerAscii(Text[i]);
}

// Whether a type is generic or a generic instance in the model's sense; its
// display name then depends on more than the name it was made with.
bool HasGenericShape(const TPascalType* T) {
  // The count is tested on its own because DeclarePredefinedType sets it before it adds the first
  // parameter.
  return T->GenericParams != nullptr || T->GenericArgs != nullptr || T->NumGenericParams != 0;
}

std::string Quoted(std::string_view Text) {
  std::string S = "\"";
  S += Text;
  S += '"';
  return S;
}

// Both members view string literals, so a Name handed out by ResolveInternalTypeAlias stays valid
// for the whole program.
struct TAlias {
  std::string_view Internal;
  std::string_view Name;
};

// The spellings on the right go through the ordinary name resolution afterwards; "_PContext", for
// one, ends in the fixed "pointer" branch of ResolvePredefinedTypeName. The array size has to grow
// with each added entry.
constexpr std::array<TAlias, 9> kInternalAliases = {{
    {"_AnsiChr", "AnsiChar"},
    {"_AnsiStr", "AnsiString"},
    {"_PAnsiChr", "PAnsiChar"},
    {"_PAnsiStr", "PAnsiString"},
    {"_PContext", "Pointer"},
    {"_PShortStr", "PShortString"},
    {"_RawByteStr", "RawByteString"},
    {"_ShortStr", "ShortString"},
    {"_WideStr", "WideString"},
}};

}  // namespace

// Raised by ResolvePredefinedTypeName when the types list is still empty, as opposed to a single
// name that is merely not declared yet.
EPredefinedTypeMissing::EPredefinedTypeMissing(std::string_view Name)
    : EKivError("Predefined type " + Quoted(Name) + " missing") {}

// Returns either a view of a literal or Name itself, so the result may live no longer than the
// caller's text. An underscore name that is not in the list comes back unchanged, and the
// replacement is not looked up again.
std::string_view ResolveInternalTypeAlias(std::string_view Name) {
  if (Name.empty() || Name.front() != '_') return Name;
  for (const TAlias& A : kInternalAliases)
    if (SameAscii(Name, A.Internal)) return A.Name;
  return Name;
}

// Gives what was declared between two snapshots: 40 types now less 25 before is 15. A counter
// added to the struct needs a line here too, or its difference keeps the default value.
TBuilderCounts TBuilderCounts::operator-(const TBuilderCounts& B) const {
  TBuilderCounts D;
  D.Constants = Constants - B.Constants;
  D.IntrinsicConstants = IntrinsicConstants - B.IntrinsicConstants;
  D.Variables = Variables - B.Variables;
  D.Types = Types - B.Types;
  D.RootTypes = RootTypes - B.RootTypes;
  D.Fields = Fields - B.Fields;
  D.Methods = Methods - B.Methods;
  D.Functions = Functions - B.Functions;
  D.Procedures = Procedures - B.Procedures;
  D.Slots = Slots - B.Slots;
  return D;
}

// --- TPredefinedBuilder ----------------------------------------------------------

TPredefinedBuilder::TPredefinedBuilder(TAnalysisGlobals& Globals) : FGlobals(Globals) {
  // The Declare methods add through the cached list pointers, so these have to be in place before
  // the first declaration.
  TakeSymbolLists();
  FTypeIndex.reserve(512);
}

// Caches the run's list pointers and throws if one is missing. The type index describes the
// contents of the list cached before, so it is emptied here; the next name search rebuilds it from
// entry 0.
void TPredefinedBuilder::TakeSymbolLists() {
  for (int i = 0; i < kSymbolListCount; ++i) {
    TIdList* L = FGlobals.SymbolLists.Get(i);
    if (L == nullptr) throw EKivError("The symbol lists of the run are missing");
    FLists[static_cast<size_t>(i)] = L;
  }
  FTypeIndex.clear();
  FIndexedTypes = 0;
}

// Assignment makes the latest declaration of a name id win, whereas the type index keeps the
// first. TSymbolTable answers from this map, so the element entered here is what a module sees
// under the name.
void TPredefinedBuilder::Index(TAbsElement* Element) { FGlobals.PredefinedElements[Element->NameId] = Element; }

// Makes exactly one of the two calls; callers rely on it to tell compiler intrinsics from ordinary
// predefined declarations.
void TPredefinedBuilder::MarkPredefined(TAbsElement* Element, bool Intrinsic) {
  if (Intrinsic)
    Element->MarkIntrinsic(true);
  else
    Element->SetPredefined(true);
}

// The tables write a few System types under internal alias names (_AnsiStr,
// _ShortStr ...) wherever they appear: fields, parameters, results and
// variables all mean the type the alias stands for.
void TPredefinedBuilder::SetTypeOf(TAbsTypedElement* Element, std::string_view WrittenName) {
  // Aliases are replaced before anything is stored, so the names in FForwardTyped are already the
  // real ones. ResolveForwardTypeNames depends on that, as it does no alias lookup of its own.
  const std::string_view TypeName = ResolveInternalTypeAlias(WrittenName);
  TPascalType* Type = nullptr;
  uint8_t Kind = ktUnknown;
  if (!ResolvePredefinedTypeName(TypeName, Type, Kind)) {
    Element->SetStandInType();
    // The name is copied into a string because the entry outlives this call.
    FForwardTyped.emplace_back(Element, std::string(TypeName));
  }
  // Also reached after a failed lookup, which leaves Type null and Kind ktUnknown until the
  // forward name is resolved.
  Element->SetPasType(Type);
  Element->SetPasTypeKind(Kind);
}

// Retries every waiting name. Names that still have no type are queued again, so a later table run
// through the same builder can supply them.
void TPredefinedBuilder::ResolveForwardTypeNames() {
  // The loop works on a local copy because it appends to FForwardTyped itself, which would
  // invalidate iterators into that vector. The clear gives the moved-from vector a definite empty
  // state.
  std::vector<std::pair<TAbsTypedElement*, std::string>> Pending = std::move(FForwardTyped);
  FForwardTyped.clear();
  for (auto& [Element, TypeName] : Pending) {
    TPascalType* Type = nullptr;
    uint8_t Kind = ktUnknown;
    if (!ResolvePredefinedTypeName(TypeName, Type, Kind)) {
      FForwardTyped.emplace_back(Element, std::move(TypeName));
      continue;
    }
    Element->SetFlag(efStandInType, false);
    Element->SetPasType(Type);
    Element->SetPasTypeKind(Kind);
  }
}

// HasValue is separate from ValueText so that a constant whose value is an empty text differs from
// one without a value. The constant is entered in PredefinedElements even when it has an owner.
TPascalConstant* TPredefinedBuilder::DeclarePredefinedConstant(std::string_view Name, uint8_t Kind, bool Intrinsic,
                                                               TAbsBaseElement* Owner, bool HasValue,
                                                               std::string_view ValueText) {
  TPascalConstant* C = FGlobals.Pools.TakePascalConstant(Name, kPredefinedLoc, efSystem_Scope, Kind);
  MarkPredefined(C, Intrinsic);
  if (Owner != nullptr) C->SetOwner(Owner);
  if (HasValue) {
    C->ValueKey = FGlobals.Values->Add(ValueText);
    IExprManager* Manager = FGlobals.ExprManager;
    // The value always gets its key, but an expression is built only when a manager is present and
    // has some option on.
    if (Manager != nullptr && Manager->Options() != 0) {
      // AddExpression is not handed the text, so the token has to be recorded before it is called.
      Manager->RecordToken(ValueText);
      if (TBaseExpression* E = Manager->AddExpression(kPredefinedLoc, kConstantDeclarationContext, -1, nullptr, false))
        C->EditExpressions().Expressions.assign(1, E);
    }
  }
  List(slConstants).Add(C);
  Index(C);
  ++FCounts.Constants;
  return C;
}

// Counts twice on purpose of the two counters: once in IntrinsicConstants here and once in
// Constants in the call below. Adding the two together would therefore count these constants
// double.
TPascalConstant* TPredefinedBuilder::DeclareIntrinsicConstant(std::string_view Name, uint8_t Kind) {
  ++FCounts.IntrinsicConstants;
  return DeclarePredefinedConstant(Name, Kind, true, nullptr, false, std::string_view());
}

TPascalVariable* TPredefinedBuilder::DeclarePredefinedVariable(std::string_view Name, std::string_view TypeName,
                                                               const TDirectives& Directives, bool Intrinsic) {
  TPascalVariable* V = FGlobals.Pools.TakePascalVariable(Name, kPredefinedLoc, efSystem_Scope);
  SetTypeOf(V, TypeName);
  MarkPredefined(V, Intrinsic);
  V->Directives = Directives;
  List(slVariables).Add(V);
  Index(V);
  ++FCounts.Variables;
  return V;
}

TPascalVariable* TPredefinedBuilder::DeclareIntrinsicVariable(std::string_view Name, std::string_view TypeName) {
  return DeclarePredefinedVariable(Name, TypeName, TDirectives(), true);
}

// Builds the type completely before filing it: FileType looks at its generic shape and Index at
// its name id, and both depend on the generic parameter count set earlier. Ancestor is stored as
// the type's owner, while the enclosing type goes to SetNestedOuter.
TPascalType* TPredefinedBuilder::DeclarePredefinedType(std::string_view Name, uint8_t Kind, bool Intrinsic,
                                                       int GenericParamCount, TAbsBaseElement* NestedOuter,
                                                       TAbsBaseElement* BaseType, uint8_t BaseKind,
                                                       TAbsBaseElement* Ancestor) {
  TPascalType* T = FGlobals.Pools.TakePascalType(Name, kPredefinedLoc, efSystem_Scope, Kind, 0);
  MarkPredefined(T, Intrinsic);
  // IEnumerator<T> = interface(IEnumerator): its plain form's methods are
  // its own too. A class reference whose row names no class (TClass) is
  // one of the root class, which every class it holds descends from.
  if (Ancestor == nullptr && Kind == ktClassRef) Ancestor = FGlobals.PredefinedTypeRegister.RootClass;
  if (Ancestor != nullptr) T->SetOwner(Ancestor);
  if (GenericParamCount > 0) {
    // The count comes before the parameters: the type takes the name id
    // "<name><count>" (so that PredefinedElements keeps it apart from a plain
    // type of the same name) while it still has no parameters, and so keeps
    // its declared name as its display name. The type-name search compares
    // display names: "IEnumerator" finds the first IEnumerator declared,
    // plain or generic, and "IEnumerator<1>" or "TArray<Byte>" find none.
    T->SetNumGenericParams(GenericParamCount);
    // Every parameter is the same shared placeholder, so DeclareGenericPlaceholderType has to run
    // before the first generic type; a type with two parameters holds that placeholder twice.
    for (int i = 0; i < GenericParamCount; ++i) T->AddGenericParam(FGlobals.PredefinedTypeRegister.GenericParamT);
  }
  if (NestedOuter != nullptr) T->SetNestedOuter(NestedOuter);
  if (BaseType != nullptr) T->BaseType = BaseType;
  T->BaseTypeKind = BaseKind;
  ++FCounts.Types;
  // The placeholder is counted but not filed: it enters neither the types list nor
  // PredefinedElements, so a name search does not meet it through this call. The test ignores
  // case, so a type named "t" is treated alike.
  if (SameAscii(Name, "T")) return T;
  FileType(T);
  Index(T);
  return T;
}

TPascalType* TPredefinedBuilder::DeclarePredefinedBasicType(std::string_view Name, uint8_t Kind,
                                                            TAbsBaseElement* BaseType, uint8_t BaseKind) {
  return DeclarePredefinedType(Name, Kind, true, 0, nullptr, BaseType, BaseKind);
}

// Counts in RootTypes, not in Types, and is marked predefined without an intrinsic choice. It is
// filed like other types, so names resolve to it in the same way.
TPascalType* TPredefinedBuilder::DeclarePredefinedRootType(std::string_view Name, uint8_t Kind) {
  TPascalType* T = FGlobals.Pools.TakeRootType(Name, kPredefinedLoc, efSystem_Scope, Kind);
  T->SetPredefined(true);
  FileType(T);
  Index(T);
  ++FCounts.RootTypes;
  return T;
}

// A field enters no symbol list and no name map; it is tied to the program model through its
// owner, whose field mark is set here.
TPascalField* TPredefinedBuilder::DeclarePredefinedField(std::string_view Name, std::string_view TypeName,
                                                         TAbsBaseElement* Owner, int Visibility,
                                                         const TDirectives& Directives) {
  TPascalField* F = FGlobals.Pools.TakePascalField(Name, kPredefinedLoc, efSystem_Scope, Visibility, false);
  F->SetPredefined(true);
  SetTypeOf(F, TypeName);
  F->Directives = Directives;
  F->SetOwner(Owner);
  if (Owner != nullptr) Owner->SetHasField(true);
  ++FCounts.Fields;
  return F;
}

// The result type is set on the function's own result variable. The function is listed and indexed
// before its parameters are made, and the parameters take the same intrinsic or predefined mark as
// the function.
TPascalFunction* TPredefinedBuilder::DeclarePredefinedFunction(std::string_view Name,
                                                               std::span<const TPredefinedParam> Params,
                                                               std::string_view ResultType,
                                                               const TDirectives& Directives, bool Intrinsic) {
  TPascalFunction* F = FGlobals.Pools.TakePascalFunction(Name, kPredefinedLoc, efSystem_Scope, 0);
  SetTypeOf(F->ResultVar.get(), ResultType);
  F->Directives = Directives;
  MarkPredefined(F, Intrinsic);
  List(slFunctions).Add(F);
  Index(F);
  ++FCounts.Functions;
  DeclarePredefinedParameters(F, Params, Intrinsic);
  return F;
}

TPascalFunction* TPredefinedBuilder::DeclareIntrinsicFunction(std::string_view Name,
                                                              std::span<const TPredefinedParam> Params,
                                                              std::string_view ResultType,
                                                              const TDirectives& Directives) {
  return DeclarePredefinedFunction(Name, Params, ResultType, Directives, true);
}

TPascalProcedure* TPredefinedBuilder::DeclarePredefinedProcedure(std::string_view Name,
                                                                 std::span<const TPredefinedParam> Params,
                                                                 const TDirectives& Directives, bool Intrinsic) {
  TPascalProcedure* P = FGlobals.Pools.TakePascalProcedure(Name, kPredefinedLoc, efSystem_Scope, 0);
  P->Directives = Directives;
  MarkPredefined(P, Intrinsic);
  List(slProcedures).Add(P);
  Index(P);
  ++FCounts.Procedures;
  DeclarePredefinedParameters(P, Params, Intrinsic);
  return P;
}

TPascalProcedure* TPredefinedBuilder::DeclareIntrinsicProcedure(std::string_view Name,
                                                                std::span<const TPredefinedParam> Params,
                                                                const TDirectives& Directives) {
  return DeclarePredefinedProcedure(Name, Params, Directives, true);
}

// Chooses the pool and the symbol list from the method's kind, then finishes all kinds alike.
// Methods go into their list but not into PredefinedElements, so a bare name does not resolve to a
// method through that map.
TAbsSubprog* TPredefinedBuilder::DeclarePredefinedMethod(uint8_t IdKind, std::string_view Name,
                                                         TAbsBaseElement* Owner,
                                                         std::span<const TPredefinedParam> Params, int Visibility,
                                                         bool ClassMethod, const TDirectives& Directives,
                                                         std::string_view ResultType) {
  TObjectPools& Pools = FGlobals.Pools;
  TAbsSubprog* M = nullptr;
  TPascalFunction* WithResult = nullptr;  // a method function or operator
  int ListIndex = 0;
  // The top bit is masked off, so a kind with 0x80 added selects the same case as without it.
  switch (IdKind & 0x7F) {
    case ikClassConstructor:
    case ikConstructor:
    case ikRecordConstructor:
      M = Pools.TakePascalConstructor(Name, kPredefinedLoc, efSystem_Scope, ClassMethod, Visibility);
      ListIndex = slConstructors;
      break;
    case ikClassDestructor:
    case ikDestructor:
    case ikRecordDestructor:
      M = Pools.TakePascalDestructor(Name, kPredefinedLoc, efSystem_Scope, ClassMethod, Visibility);
      ListIndex = slDestructors;
      break;
    case ikClassFunction:
    case ikRecordFunction:
    case ikInterfaceFunc: {
      // Interface methods are made as instance methods even if the row says ClassMethod; the
      // procedure case below does the same.
      const bool Class = (IdKind & 0x7F) != ikInterfaceFunc && ClassMethod;
      M = WithResult = Pools.TakePascalStrucFunction(Name, kPredefinedLoc, efSystem_Scope, Class, Visibility, 0, false);
      ListIndex = slMethodFunctions;
      break;
    }
    case ikClassProcedure:
    case ikRecordProcedure:
    case ikInterfaceProc: {
      const bool Class = (IdKind & 0x7F) != ikInterfaceProc && ClassMethod;
      M = Pools.TakePascalStrucProcedure(Name, kPredefinedLoc, efSystem_Scope, Class, Visibility, 0);
      ListIndex = slMethodProcedures;
      break;
    }
    case ikClassOperator:
    case ikOperator:
    case ikRecordOperator:
      M = WithResult = Pools.TakePascalOperator(Name, kPredefinedLoc, efSystem_Scope, Visibility, 0);
      ListIndex = slOperators;
      break;
    default:
      // An unknown kind leaves before anything is taken from a pool, listed or counted.
      return nullptr;
  }
  List(ListIndex).Add(M);
  DeclarePredefinedParameters(M, Params, false);
  M->SetPredefined(true);
  M->Directives = Directives;
  // Constructors, destructors and procedures leave WithResult null, so a result type written for
  // them has no effect. An empty text keeps the result variable as the pool made it.
  if (WithResult != nullptr && !ResultType.empty()) SetTypeOf(WithResult->ResultVar.get(), ResultType);
  M->SetOwner(Owner);
  ++FCounts.Methods;
  return M;
}

// Appends after parameters the routine already has, keeping the order of Params, which is the
// order of the declaration. A null owner or an empty span changes nothing.
void TPredefinedBuilder::DeclarePredefinedParameters(TAbsSubprog* Owner, std::span<const TPredefinedParam> Params,
                                                     bool Intrinsic) {
  if (Owner == nullptr || Params.empty()) return;
  // This local name hides the member function List inside the method.
  std::vector<TPascalParameter*>& List = Owner->GetParams().Vector();
  List.reserve(List.size() + Params.size());
  for (const TPredefinedParam& P : Params) {
    TPascalParameter* E = FGlobals.Pools.TakePascalParameter(P.name, kPredefinedLoc, efSystem_Scope, P.mode);
    MarkPredefined(E, Intrinsic);
    E->SubprogOwner = Owner;
    SetTypeOf(E, P.typeName);
    E->SetDefaultParam(P.hasDefault);
    List.push_back(E);
  }
}

// Stores the new type in the register, where DeclarePredefinedType picks it up for each generic
// parameter.
TPascalType* TPredefinedBuilder::DeclareGenericPlaceholderType() {
  TPascalType* T = DeclarePredefinedType("T", ktUnknown, false, 0, nullptr, nullptr, ktUnknown);
  FGlobals.PredefinedTypeRegister.GenericParamT = T;
  return T;
}

// Patches a type that is already declared, which allows a base declared after it. Nothing happens
// when the name finds no type.
void TPredefinedBuilder::SetPredefinedBaseType(std::string_view Name, TAbsBaseElement* BaseType, uint8_t BaseKind) {
  if (TPascalType* T = AsType(List(slTypes).FindByName(Name))) {
    T->BaseType = BaseType;
    T->BaseTypeKind = BaseKind;
  }
}

// The kind comes from the caller and is not read from the base that was found.
void TPredefinedBuilder::SetPredefinedBaseTypeByName(std::string_view Name, std::string_view BaseName,
                                                     uint8_t BaseKind) {
  SetPredefinedBaseType(Name, AsBase(List(slTypes).FindByName(BaseName)), BaseKind);
}

// Takes the kind from the pointed type itself, so the two cannot disagree. If that type is absent,
// the pointer keeps its earlier base.
void TPredefinedBuilder::SetPredefinedPointedType(std::string_view Name, std::string_view PointedName) {
  if (TPascalType* Pointed = FindPredefinedType(PointedName))
    SetPredefinedBaseType(Name, Pointed, Pointed->PasTypeKind);
}

void TPredefinedBuilder::SetPredefinedAlias(std::string_view Name, std::string_view AliasedName) {
  TPascalType* T = FindPredefinedType(Name);
  TPascalType* Aliased = FindPredefinedType(AliasedName);
  // An alias is set once: a type that already stands for another keeps it. The T != Aliased test
  // prevents a type that refers to itself.
  if (T != nullptr && Aliased != nullptr && T != Aliased && T->PasType == nullptr) T->SetPasType(Aliased);
}

void TPredefinedBuilder::SetPredefinedGuid(std::string_view Name) {
  // Only interfaces get the mark; for any other kind of type the call does nothing.
  if (TPascalType* T = FindPredefinedType(Name); T != nullptr && T->PasTypeKind == ktInterface) T->SetHasGUID(true);
}

// Searches the types list directly, so it does not depend on whether the type index is up to date.
TPascalType* TPredefinedBuilder::FindPredefinedType(std::string_view Name) const {
  return AsType(List(slTypes).FindByName(Name));
}

// A type made by these builders displays the name it was made with (letter
// case aside) unless it is generic; such a type goes into the index at once,
// without asking for its display name, when the index is up to date. Any
// other type is indexed by the next search.
void TPredefinedBuilder::FileType(TPascalType* Type) {
  TIdList& Types = List(slTypes);
  // Must be read before Add, which raises the count. With 30 entries and 30 indexed, the new type
  // goes straight in and both become 31; with 28 indexed it waits, because entries 28 and 29 come
  // first.
  const bool UpToDate = FIndexedTypes == Types.Count();
  Types.Add(Type);
  if (UpToDate && !HasGenericShape(Type)) {
    // try_emplace leaves an existing entry alone, which keeps the first type declared under a name
    // as the one found.
    FTypeIndex.try_emplace(Type->NameId, Type);
    ++FIndexedTypes;
  }
}

// The index holds, for each display name (letter case ignored), the first
// entry of the types list that has it: exactly what a search of the list
// from its first entry finds. The list only grows while the builders run;
// the index takes in the entries appended since the last search, and starts
// over when the list shrank or the generic-text switch (which can change how
// generic types display) flipped.
void TPredefinedBuilder::CatchUpTypeIndex(const TIdList& Types) {
  const bool ShowsParams = FGlobals.ShowGenericParamNames.load(std::memory_order_relaxed);
  // More indexed entries than list entries can only mean the list shrank, so old index entries may
  // refer to types no longer in it.
  if (ShowsParams != FIndexShowsParams || FIndexedTypes > Types.Count()) {
    FTypeIndex.clear();
    FIndexedTypes = 0;
    FIndexShowsParams = ShowsParams;
  }
  for (; FIndexedTypes < Types.Count(); ++FIndexedTypes) {
    TAbsElement* E = Types[FIndexedTypes];
    // The loop's increment still runs, so an empty entry counts as indexed and is not visited
    // again.
    if (E == nullptr) continue;
    // A plain name displays as its atom reads; a generic one may display its
    // parameters, and that text is what a search by name meets.
    const TPascalType* T = AsType(E);
    int32_t Atom = E->NameId;
    if (T != nullptr && HasGenericShape(T)) {
      std::string Lower = E->GetName();
      for (char& C : Lower) C = LowerAscii(C);
      // The display text is interned rather than looked up, because it may have no atom yet, and
      // the index can only be keyed by atoms.
      Atom = FGlobals.InternName(Lower);
    }
    // An entry that is not a type is stored as null; it still occupies its name, and
    // ResolvePredefinedTypeName then reports ktUnknown for it.
    FTypeIndex.try_emplace(Atom, AsType(E));
  }
}

// Returns true when the answer is final, even if it is "no type", and false only for a name that
// may still be declared. SetTypeOf queues the element on false, so the difference decides whether
// it is retried.
bool TPredefinedBuilder::ResolvePredefinedTypeName(std::string_view Name, TPascalType*& TypeElement, uint8_t& Kind) {
  TypeElement = nullptr;
  Kind = ktUnknown;
  // No written type is a final answer, so such an element is not queued as a forward reference.
  if (Name.empty()) return true;
  // These fixed words are tested before the types list, so they work while the list is empty. All
  // but "pointer" give only a kind and no element. "string" depends on the target: short without
  // long strings, ANSI with long but no Unicode strings, otherwise Unicode.
  if (SameAscii(Name, "string")) {
    const TCompilerTarget Target = FGlobals.Settings.Target;
    Kind = !HasLongStrings(Target) ? ktShortString : !HasUnicodeStrings(Target) ? ktAnsiString : ktUnicodeString;
    return true;
  }
  if (SameAscii(Name, "file")) {
    Kind = ktFileUntyped;
    return true;
  }
  if (SameAscii(Name, "array")) {
    Kind = ktArrayDyn;
    return true;
  }
  if (SameAscii(Name, "set")) {
    Kind = ktSet;
    return true;
  }
  if (SameAscii(Name, "pointer")) {
    Kind = ktPointer;
    // The register is keyed by lower-case names, as RunPredefinedTable fills it from LowerNames,
    // hence the lower-case text here.
    TypeElement = FGlobals.PredefinedTypeRegister.Find(FGlobals.LookupName("pointer"));
    return true;
  }
  if (SameAscii(Name, "object")) {
    Kind = ktOldObject;
    return true;
  }
  const TIdList& Types = List(slTypes);
  if (Types.Count() == 0) throw EPredefinedTypeMissing(Name);
  CatchUpTypeIndex(Types);
  // Looks the name up without interning it, so asking for an undeclared type adds no name to the
  // run. A negative atom means no type can bear it.
  const int32_t Atom = FGlobals.LookupName(Name);
  const auto It = Atom >= 0 ? FTypeIndex.find(Atom) : FTypeIndex.end();
  // A name no type bears yet gets no type: the caller keeps it as a forward
  // reference, resolved once its type is declared, and untyped otherwise.
  if (It == FTypeIndex.end()) return false;
  TypeElement = It->second;
  Kind = TypeElement != nullptr ? TypeElement->PasTypeKind : static_cast<uint8_t>(ktUnknown);
  return true;
}

// --- Tables ------------------------------------------------------------------------

namespace {

// Being noreturn lets the TypeRef lambda in RunPredefinedTable end with this call and no return
// statement.
[[noreturn]] void TableFail(std::string_view Table, uint32_t Line, const std::string& Message) {
  throw ETableError("Table " + Quoted(Table) + ", line " + std::to_string(Line) + ": " + Message);
}

// Used both when decoding, to collect the rows a name may refer to, and when running, to fill
// RowTypes. The two must agree, or a reference would lead to a row whose type was not recorded.
bool DeclaresType(TTableOp Op) {
  return Op == TTableOp::Type || Op == TTableOp::BasicType || Op == TTableOp::RootType;
}

}  // namespace

// Resolves names to candidate rows without choosing a target, so one decoded table serves each
// target it covers. An unknown slot name throws here, before any row has been run.
std::unique_ptr<TDecodedTable> DecodeTable(const TEmbeddedTable& Embedded) {
  auto D = std::make_unique<TDecodedTable>();
  D->Name = Embedded.name;
  D->Reader = std::make_unique<TTableReader>(Embedded.name, Embedded.text);
  D->Header = D->Reader->Header();
  TTableRow Row;
  while (D->Reader->Next(Row)) D->Rows.push_back(Row);
  const size_t N = D->Rows.size();
  // Sized once, before the loop: Declaring is keyed by views into these strings, and growing the
  // vector later would move them and leave the keys dangling.
  D->DeclaredKeys.resize(N);
  D->Slots.resize(N);
  D->LowerNames.resize(N);
  D->Refs.resize(N);
  // The type-declaring rows so far, by declared key, in table order.
  std::unordered_map<std::string_view, std::vector<uint32_t>> Declaring;
  // Appends all earlier rows that declare Name to one shared array, nearest first, and returns
  // their range. If rows 3 and 7 declare a name, a reference in row 9 gets 7, 3. The match is
  // exact, including letter case; an empty or unknown name gets a range of length 0.
  auto Candidates = [&](std::string_view Name) {
    TDecodedTable::TTypeRef Ref;
    Ref.Begin = static_cast<uint32_t>(D->Candidates.size());
    if (Name.empty()) return Ref;
    if (const auto It = Declaring.find(Name); It != Declaring.end())
      D->Candidates.insert(D->Candidates.end(), It->second.rbegin(), It->second.rend());
    Ref.Count = static_cast<uint32_t>(D->Candidates.size()) - Ref.Begin;
    return Ref;
  };
  for (size_t i = 0; i < N; ++i) {
    const TTableRow& R = D->Rows[i];
    // Done before the row enters its own key, so a row that names its own name refers to an
    // earlier declaration and not to itself.
    D->Refs[i] = {Candidates(R.owner), Candidates(R.outer), Candidates(R.baseType), Candidates(R.ancestor)};
    if (DeclaresType(R.op)) {
      std::string& Key = D->DeclaredKeys[i];
      Key = R.name;
      // A row "TArray" with one generic parameter gets the key "TArray<1>", and other rows must
      // write it that way. A plain "TArray" is a different key.
      if (R.genericParamCount > 0) Key += "<" + std::to_string(R.genericParamCount) + ">";
      Declaring[Key].push_back(static_cast<uint32_t>(i));
    }
    if (R.slot.empty()) continue;
    TDecodedTable::TSlotRef& Ref = D->Slots[i];
    TRoutineSlot Slot;
    // Routine slots are tried first and for every op; the remaining slot names count only for the
    // ops tested beside them.
    if (FindRoutineSlot(R.slot, Slot)) {
      Ref = {TDecodedTable::TKeep::RoutineSlot, static_cast<uint16_t>(Slot)};
    } else if (R.slot == "PredefTMethod" && R.op == TTableOp::Type) {
      Ref.Keep = TDecodedTable::TKeep::TMethod;
    } else if (R.slot == "PredefTInterfacedObject" && R.op == TTableOp::Type) {
      Ref.Keep = TDecodedTable::TKeep::InterfacedObject;
    } else if (R.op == TTableOp::BasicType && R.slot.size() == 6 + R.name.size() && R.slot.starts_with("Predef") &&
               R.slot.substr(6) == R.name) {
      // A basic type is kept in the register under its own name.
      Ref.Keep = TDecodedTable::TKeep::BasicType;
      // Lowered once at decode time, so that each run can intern the text as it stands. For a row
      // "Byte" the slot must read "PredefByte", 6 + 4 characters, and the text kept is "byte".
      LowerAsciiInto(R.name, D->LowerNames[i]);
    } else {
      TableFail(D->Name, R.line, "unknown slot " + Quoted(R.slot) + " for op " + Quoted(TableOpWord(R.op)));
    }
  }
  return D;
}

namespace {

// Holding each table by pointer keeps its address fixed while the vector grows.
struct TDecodedTables {
  std::vector<std::unique_ptr<TDecodedTable>> Tables;
};

// Decoded once, on first use, and never changed afterwards.
const TDecodedTables& AllDecodedTables() {
  // The language makes concurrent first callers wait for this initialisation. If DecodeTable
  // throws, the variable stays uninitialised and the next call decodes again.
  static const TDecodedTables kAll = [] {
    TDecodedTables All;
    for (const TEmbeddedTable& T : EmbeddedTables()) All.Tables.push_back(DecodeTable(T));
    return All;
  }();
  return kAll;
}

}  // namespace

// The first table in embedded order that covers the target wins. Null means the target has none,
// which DeclareBasicTypesOfTarget reports as false. The pointer stays valid for as long as the
// static tables live.
const TDecodedTable* FindDecodedTable(TTableFamily Family, int Target) {
  for (const auto& T : AllDecodedTables().Tables)
    if (T->Header.family == Family && T->Header.targets.Has(Target)) return T.get();
  return nullptr;
}

void RunPredefinedTable(TPredefinedBuilder& Builder, const TDecodedTable& Table, int Target,
                        const TPredefinedTrace* Trace) {
  TAnalysisGlobals& G = Builder.Globals();
  const std::string_view Step = TableFamilyWord(Table.Header.family);
  // The type each row declared in this run; a name declared again is found
  // at its nearest declaration above that this target took.
  std::vector<TPascalType*> RowTypes(Table.Rows.size(), nullptr);
  // Picks the nearest candidate row that applies to Target. With candidates 7, 3 and a target only
  // row 3 has, row 7 is passed over and the type declared by row 3 is returned; its entry is
  // filled, as it lies above the current row. An empty name gives null, and a name without a
  // fitting row throws.
  auto TypeRef = [&](const TDecodedTable::TTypeRef& Ref, std::string_view Name, const TTableRow& Row,
                     const char* What) -> TPascalType* {
    if (Name.empty()) return nullptr;
    for (uint32_t k = Ref.Begin; k < Ref.Begin + Ref.Count; ++k) {
      const uint32_t Declaring = Table.Candidates[k];
      if (Table.Rows[Declaring].targets.Has(Target)) return RowTypes[Declaring];
    }
    TableFail(Table.Name, Row.line,
              std::string(What) + " " + Quoted(Name) + " is declared by no earlier row of target " +
                  std::to_string(Target));
  };

  for (size_t i = 0; i < Table.Rows.size(); ++i) {
    const TTableRow& R = Table.Rows[i];
    // A skipped row leaves its RowTypes entry null, which is why TypeRef tests a row's targets
    // before reading it.
    if (!R.targets.Has(Target)) continue;
    const TDecodedTable::TRowRefs& Refs = Table.Refs[i];
    const TDirectives Dirs{R.directives};
    TAbsElement* E = nullptr;
    switch (R.op) {
      case TTableOp::Const:
        E = Builder.DeclarePredefinedConstant(R.name, R.kind, R.intrinsic, TypeRef(Refs.Owner, R.owner, R, "owner"),
                                              R.hasValue, R.valueText);
        break;
      case TTableOp::IntrinsicConst:
        E = Builder.DeclareIntrinsicConstant(R.name, R.kind);
        break;
      case TTableOp::Var:
        E = Builder.DeclarePredefinedVariable(R.name, R.typeName, Dirs, R.intrinsic);
        break;
      case TTableOp::IntrinsicVar:
        E = Builder.DeclareIntrinsicVariable(R.name, R.typeName);
        break;
      case TTableOp::Type:
        E = Builder.DeclarePredefinedType(R.name, R.kind, R.intrinsic, R.genericParamCount,
                                          TypeRef(Refs.Outer, R.outer, R, "outer type"),
                                          TypeRef(Refs.Base, R.baseType, R, "base type"), R.baseKind,
                                          TypeRef(Refs.Ancestor, R.ancestor, R, "ancestor"));
        break;
      case TTableOp::BasicType:
        E = Builder.DeclarePredefinedBasicType(R.name, R.kind, TypeRef(Refs.Base, R.baseType, R, "base type"),
                                               R.baseKind);
        break;
      case TTableOp::RootType:
        E = Builder.DeclarePredefinedRootType(R.name, R.kind);
        break;
      case TTableOp::Field:
        E = Builder.DeclarePredefinedField(R.name, R.typeName, TypeRef(Refs.Owner, R.owner, R, "owner"), R.visibility,
                                           Dirs);
        break;
      case TTableOp::Function:
        E = Builder.DeclarePredefinedFunction(R.name, R.params, R.typeName, Dirs, R.intrinsic);
        break;
      case TTableOp::IntrinsicFunction:
        E = Builder.DeclareIntrinsicFunction(R.name, R.params, R.typeName, Dirs);
        break;
      case TTableOp::Procedure:
        E = Builder.DeclarePredefinedProcedure(R.name, R.params, Dirs, R.intrinsic);
        break;
      case TTableOp::IntrinsicProcedure:
        E = Builder.DeclareIntrinsicProcedure(R.name, R.params, Dirs);
        break;
      case TTableOp::Method:
        // For a method the kind column holds the method kind that selects the pool, and the type
        // name is the result type.
        E = Builder.DeclarePredefinedMethod(R.kind, R.name, TypeRef(Refs.Owner, R.owner, R, "owner"), R.params,
                                            R.visibility, R.classMethod, Dirs, R.typeName);
        break;
    }
    // Recorded straight away, so that the next row can already use this type as owner, base or
    // ancestor.
    if (DeclaresType(R.op)) RowTypes[i] = AsType(E);

    const TDecodedTable::TSlotRef& Slot = Table.Slots[i];
    switch (Slot.Keep) {
      case TDecodedTable::TKeep::None:
        break;
      case TDecodedTable::TKeep::RoutineSlot:
        // A plain assignment: if several rows of one target name the same slot, the last one
        // stays.
        G.RoutineSlots[Slot.Index] = E;
        break;
      case TDecodedTable::TKeep::TMethod:
        G.PredefinedTypeRegister.Method = AsType(E);
        break;
      case TDecodedTable::TKeep::InterfacedObject:
        G.PredefinedTypeRegister.InterfacedObject = AsType(E);
        break;
      case TDecodedTable::TKeep::BasicType:
        G.PredefinedTypeRegister.Add(G.InternName(Table.LowerNames[i]), Table.LowerNames[i], AsType(E));
        break;
    }
    if (Slot.Keep != TDecodedTable::TKeep::None) Builder.CountSlot();
    if (Trace != nullptr && *Trace) (*Trace)({Step, &R, TableOpWord(R.op), R.name, R.typeName, E});
  }
  // Runs after the last row, when all types of this table are filed. A field whose type is
  // declared ten rows further down gets it here.
  Builder.ResolveForwardTypeNames();
}

}  // namespace kiv
