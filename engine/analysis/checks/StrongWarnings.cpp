// The strong warnings about single elements: a property accessor that uses
// its own property, a routine that always calls itself, constant array
// indexes out of the declared bounds, objects and pointers used after they
// were released, suspicious typecasts, one variable passed to an out
// parameter and to another parameter of the same call, and the GUIDs of
// interface types.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/StrongWarnings.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionTokens.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FindingTexts.h"
#include "model/Descriptions.h"
#include "model/RoutineSlots.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "source/SourceModules.h"

namespace kiv {

TBaseExpression* RunExpression(const TAnalysisGlobals& Globals, int32_t Index) {
  if (Index <= 0 || Globals.Expressions == nullptr) return nullptr;
  const TRawExpressions& List = Globals.Expressions->Expressions();
  return Index < List.Count() ? List.Get(Index) : nullptr;
}

const TExpression* RunCompositeExpression(const TAnalysisGlobals& Globals, int32_t Index) {
  const TBaseExpression* Expression = RunExpression(Globals, Index);
  return Expression != nullptr ? Expression->AsExpression() : nullptr;
}

const TAbsElement* WholeCastTypeOf(const TAnalysisGlobals& Globals, const TRef& Ref) {
  if (Ref.IsElementFollows()) return nullptr;
  const TExpression* Expression = RunCompositeExpression(Globals, Ref.ExprIndex1());
  return Expression != nullptr ? Expression->WholeCastType() : nullptr;
}

namespace {

// The greatest value of an integer kind; 0 for any other kind.
uint64_t MaxOfIntegerKind(int Kind) {
  switch (Kind) {
    case ktInt8: return INT8_MAX;
    case ktUInt8: return UINT8_MAX;
    case ktInt16: return INT16_MAX;
    case ktUInt16: return UINT16_MAX;
    case ktInt32: return INT32_MAX;
    case ktUInt32: return UINT32_MAX;
    case ktInt64: return INT64_MAX;
    case ktUInt64: return UINT64_MAX;
    default: return 0;
  }
}

}  // namespace

bool BoundValueFitsKind(const TExpression& Expression, int Kind) {
  uint64_t Max = 0;
  return IsIntegerKind(Kind) && Expression.WholeValueBound(Max) && Max <= MaxOfIntegerKind(Kind);
}

bool AssignedValueFitsKind(const TAnalysisGlobals& Globals, const TRef& Ref, int Kind) {
  if (Ref.IsElementFollows()) return false;
  const TExpression* Expression = RunCompositeExpression(Globals, Ref.ExprIndex1());
  return Expression != nullptr && Expression->ContextKind == ecAss && BoundValueFitsKind(*Expression, Kind);
}

bool PassedValueFitsKind(const TAnalysisGlobals& Globals, const TRef& Ref, const TAbsElement& Element,
                         const TPascalParameter& Param, int Kind) {
  if (Ref.IsElementFollows() || !IsIntegerKind(Kind)) return false;
  const TExpression* Expression = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (Expression == nullptr) return false;
  uint64_t Max = 0;
  if (Expression->ContextKind != ecParam) {
    // An argument of a call within a larger expression (C := Chr(V shr 24)).
    return Expression->ArgumentValueBound(Param.SubprogOwner, Param.ParamIndex(), &Element, Max) &&
           Max <= MaxOfIntegerKind(Kind);
  }
  // Within a call of its own (F(G(X) and $FF)), the element is passed to
  // that call, whose parameter the bound of the whole says nothing of.
  for (size_t K = 0; K < Expression->RObjs.size(); ++K) {
    const TAbsElement* Named = Expression->RObjs[K];
    if ((Named != nullptr && Named->IsSubprog()) || Expression->RToks[K] == etSubCall ||
        Expression->RToks[K] == etKnownFuncLParen)
      return false;
  }
  return BoundValueFitsKind(*Expression, Kind);
}

bool IsArgumentRef(const TRef& Ref) {
  return Ref.IsValP() || Ref.IsVarP() || Ref.IsOutP() || Ref.Has(TRefFlag::ConstP) || Ref.IsUnkP();
}

TCheck LocationCheck(std::string_view Code, bool (*Gate)(const TAbsElement&, const TCheckContext&),
                     bool (*Locations)(const TAbsElement&, TCheckContext&), TDetailName Name, bool WithText) {
  TCheck Check = ElementCheck(Code, Gate, nullptr);
  Check.Locations = Locations;
  Check.Detail.Name = Name;
  Check.Detail.WithText = WithText;
  return Check;
}

namespace {

// STWA1: referenced properties.
bool AdmitsStwa1(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassProperty, DispProperty, IntfProperty, RecProperty}) && Has(Referenced);
}
// STWA3: referenced routines that are called and not overloaded.
bool AdmitsStwa3(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassFunction, ClassOperator, ClassProcedure, Function, Operator, Procedure, RecFunction,
                    RecOperator, RecProcedure}) &&
         Has(CalledIfRoutine) && Has(Referenced) && !Has(Overload);
}
// STWA4: referenced static arrays, not as nested field instances.
bool AdmitsStwa4(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(StaticArrayTyped) && !Has(NestedFieldInstance);
}
// STWA5: referenced locals holding an object or a pointer, not absolute.
bool AdmitsStwa5(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(InRoutine) && Has(ObjectOrPointerVariable) && Has(LocalScope) &&
         !Has(Absolute);
}
// STWA6: referenced value holders.
bool AdmitsStwa6(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced);
}
// STWA8: referenced long strings and dynamic arrays.
bool AdmitsStwa8(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(LongStringOrDynArray);
}

const TRefList* RefsOf(const TAbsElement& Element) {
  return Element.IsBaseElement() ? static_cast<const TAbsBaseElement&>(Element).Refs.get() : nullptr;
}

// --- property access in its own accessor ---

bool HasPropertyAccessInAccessMethod(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa1)) return false;
  const auto& Property = static_cast<const TPascalProperty&>(Element);
  const TRefList* Refs = Property.Refs.get();
  if (Refs == nullptr || Refs->Count() == 0) return false;
  const TModIndex Module = Property.GetModIdx();
  // An access through Self inside the accessor itself: the accessor calls
  // itself for ever.
  auto InOwnAccessor = [&](const TRef& Ref, const TAbsElement* Accessor) {
    return Ref.Loc.ModIdx == Module && !Ref.Has(TRefFlag::NotSelf) && FindSubprogAt(Context.Globals, Ref.Loc) == Accessor;
  };
  const TAbsElement* Getter = Property.ReadObj;
  if (Getter != nullptr && Getter->IsStrucFunction())
    for (int32_t I = 0; I < Refs->Count(); ++I) {
      const TRef& Ref = (*Refs)[I];
      if (Ref.IsRead() && !Ref.IsSafeRead() && InOwnAccessor(Ref, Getter)) return true;
    }
  const TAbsElement* Setter = Property.WriteObj;
  if (Setter != nullptr && Setter->IsStrucProcedure())
    for (int32_t I = 0; I < Refs->Count(); ++I) {
      const TRef& Ref = (*Refs)[I];
      if (Ref.IsSet() && InOwnAccessor(Ref, Setter)) return true;
    }
  return false;
}

// --- a routine that calls itself on every path ---

// Exit is called in the routine's code before Loc.
bool HasExitBefore(const TAnalysisGlobals& Globals, const TAbsSubprog& Routine, const TLoc& Loc) {
  const TAbsElement* Exit = RoutineSlot(Globals, rsExit);
  const TRefList* Exits = Exit != nullptr ? RefsOf(*Exit) : nullptr;
  if (Exits == nullptr) return false;
  for (int32_t I = 0; I < Exits->Count(); ++I) {
    const TLoc& At = (*Exits)[I].Loc;
    if (At.ModIdx == Loc.ModIdx && At.Position >= Routine.CodeBeginsLoc.Position && At.Position < Loc.Position)
      return true;
  }
  return false;
}

bool CallsItselfUnconditionally(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa3)) return false;
  const auto& Routine = static_cast<const TAbsSubprog&>(Element);
  if (Routine.IsOverload() || Routine.Calls.empty()) return false;
  if (std::find(Routine.Calls.begin(), Routine.Calls.end(), &Routine) == Routine.Calls.end()) return false;
  // A virtual or dynamic method that names itself calls the method of the
  // object's class: the override of a descendant (TCert.Save handing the
  // binary form to the descendant's Save) is no recursion.
  if (IsDispatchedToOverride(Routine)) return false;
  const TRefList* Refs = Routine.Refs.get();
  if (Refs == nullptr) return false;
  // A function's own name on the right of an assignment is a call too.
  const bool SourceIsCall = Routine.IsFunction() || Routine.IsStrucFunction() || Routine.IsOperator();
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& Ref = (*Refs)[I];
    if (Ref.Has(TRefFlag::NotSelf) || !Routine.IsLocInDeclaration(Ref.Loc)) continue;
    // A routine nested in this one runs only when it is called: its call is
    // none of this body's.
    if (FindSubprogAt(Context.Globals, Ref.Loc) != &Routine) continue;
    if (Ref.IsInCondCode() || Ref.IsInIfCond() || Ref.IsInLoop() || IsArgumentRef(Ref) || Ref.IsAfterAt()) continue;
    // The right operand of "and" or "or" runs only when the left one leaves
    // the value open.
    if (Ref.Has(TRefFlag::ShortCircuited)) continue;
    if (!SourceIsCall && Ref.IsAssignSource()) continue;
    if (!HasExitBefore(Context.Globals, Routine, Ref.Loc)) return true;
  }
  return false;
}

// --- array indexes out of bounds ---

class TIndexScan {
 public:
  TIndexScan(TCheckContext& Context, const TAbsTypedElement& Array)
      : FContext(Context), FArray(Array), FUsage(UsageAnalysisOf(Context)) {}

  void CheckExpression(TBaseExpression* Expression, size_t Dimension, const TLoc& Loc);
  bool Found() const { return FFound; }

 private:
  void CollectBracketRanges(const TExpression& Expression);
  bool CheckValue(size_t Dimension, const TExprValue& Value, const TLoc& Loc);
  static const TExpressionArray* Bounds(const TAbsTypedElement& Array, bool High);

  TCheckContext& FContext;
  const TAbsTypedElement& FArray;
  IUsageAnalysis* FUsage;
  // Token intervals of the brackets that follow the array in the
  // outermost expression.
  TFirstLastArray FBrackets;
  bool FFound = false;
};

void TIndexScan::CollectBracketRanges(const TExpression& Expression) {
  FBrackets.clear();
  const std::span<const TExprToken> Tokens = Expression.RToks.View();
  for (size_t K = 0; K < Expression.RObjs.size(); ++K) {
    if (Expression.RObjs[K] != &FArray) continue;
    int32_t Left = -1, Right = -1;
    if (FindLeftBracketToken(Tokens, static_cast<int32_t>(K) + 1, Left) &&
        FindClosingBracketToken(Tokens, Left + 1, Right))
      FBrackets.push_back({Left, Right});
  }
}

const TExpressionArray* TIndexScan::Bounds(const TAbsTypedElement& Array, bool High) {
  const TExpressionArray& Own = High ? Array.HighArray() : Array.LowArray();
  if (!Own.empty()) return &Own;
  const TAbsTypedElement* Type = AsTyped(Array.PasType);
  if (Type == nullptr) return nullptr;
  const TExpressionArray& OfType = High ? Type->HighArray() : Type->LowArray();
  return OfType.empty() ? nullptr : &OfType;
}

bool TIndexScan::CheckValue(size_t Dimension, const TExprValue& Value, const TLoc& Loc) {
  const TExpressionArray* Lows = Bounds(FArray, false);
  const TExpressionArray* Highs = Bounds(FArray, true);
  if (Lows == nullptr || Highs == nullptr || Value.ValueKind != vkInt64) return false;
  if (Dimension >= Lows->size() || Dimension >= Highs->size()) return false;
  const TBaseExpression* Low = (*Lows)[Dimension];
  const TBaseExpression* High = (*Highs)[Dimension];
  if (Low == nullptr || High == nullptr || Low->ValueKind() != vkInt64 || High->ValueKind() != vkInt64) return false;
  const int64_t Index = Value.Value.AsInt64;
  if (Index >= Low->AsInt64() && Index <= High->AsInt64()) return false;
  FContext.Findings.Add(Loc, const_cast<TAbsTypedElement*>(&FArray), "When evaluated for: " + std::to_string(Index));
  FFound = true;
  return true;
}

void TIndexScan::CheckExpression(TBaseExpression* Expression, size_t Dimension, const TLoc& Loc) {
  if (Expression == nullptr) return;
  if (!IsCompositeExpression(Expression)) {
    // Of the literals only an integer has the integer kind.
    if (Expression->ValueKind() == vkInt64) {
      TExprValue Value;
      Value.ValueKind = vkInt64;
      Value.Value.AsInt64 = Expression->AsInt64();
      CheckValue(Dimension, Value, Loc);
    }
    return;
  }
  TExpression& Composite = *Expression->AsExpression();
  if (!Composite.HasParent()) CollectBracketRanges(Composite);
  // Without the usage analysis nothing is known of the values.
  if (FUsage == nullptr) return;
  TExprValueArray Values;
  Composite.EvaluatePossibleValues(*FUsage, &FBrackets, Values);
  bool OutOfBounds = false;
  for (const TExprValue& Value : Values) OutOfBounds = CheckValue(Dimension, Value, Loc) || OutOfBounds;
  if (OutOfBounds || Composite.SubExpressions.size() != 1) return;
  TBaseExpression* Sub = Composite.SubExpressions.front().get();
  if (Sub == nullptr) return;
  const int32_t First = Composite.IndexInOutermost(Sub->FirstIndexInParent);
  const int32_t Last = Composite.IndexInOutermost(Sub->LastIndexInParent);
  if (FirstLastArrayHoldsWhole(FBrackets, First, Last)) CheckExpression(Sub, Dimension, Loc);
}

// The reference stores through a cast, its first expression the value
// stored and its second the cast's argument.
bool IsStoreThroughCast(const TAnalysisGlobals& Globals, const TRef& Ref) {
  if (!Ref.IsSet() || !Ref.IsTypecasted() || Ref.ExprIndex2() == 0) return false;
  const TBaseExpression* Stored = RunExpression(Globals, Ref.ExprIndex1());
  return Stored != nullptr && Stored->ContextKind == ecAss;
}

// The expression of a further index of a reference, or nil: a for loop's
// final value on the reference's line is linked to it as well (G of
// Low(G[I]) in for J := Low(G[I]) to High(G[I])) and indexes nothing.
TBaseExpression* InnerIndexExpression(const TAnalysisGlobals& Globals, int32_t Index) {
  TBaseExpression* X = RunExpression(Globals, Index);
  return X != nullptr && X->ContextKind == ecIdx ? X : nullptr;
}

bool CollectIndexErrors(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa4)) return false;
  const auto& Array = static_cast<const TAbsTypedElement&>(Element);
  const TRefList* Refs = Array.Refs.get();
  if (Refs == nullptr) return false;
  TIndexScan Scan(Context, Array);
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& Ref = (*Refs)[I];
    if (!Ref.IsElementFollows() || Ref.ExprIndex1() == 0) continue;
    // A store through a cast of the element (PCardinal(@Buf[0])^ := V)
    // names the value stored first and the cast's argument, which holds
    // the index, after it.
    if (IsStoreThroughCast(Context.Globals, Ref)) {
      Scan.CheckExpression(RunExpression(Context.Globals, Ref.ExprIndex2()), 0, Ref.Loc);
      continue;
    }
    Scan.CheckExpression(RunExpression(Context.Globals, Ref.ExprIndex1()), 0, Ref.Loc);
    if (Ref.ExprIndex2() == 0) continue;
    Scan.CheckExpression(InnerIndexExpression(Context.Globals, Ref.ExprIndex2()), 1, Ref.Loc);
    if (Ref.ExprIndex3() != 0)
      Scan.CheckExpression(InnerIndexExpression(Context.Globals, Ref.ExprIndex3()), 2, Ref.Loc);
  }
  return Scan.Found();
}

// --- typecasts ---

bool IsPointerOrProceduralKind(int Kind) {
  return Kind == ktPAnsiChar || Kind == ktPointer || Kind == ktPWideChar || Kind == ktProceduralType;
}

// The element holds a reference rather than a value: a pointer or a
// procedural variable, an object or a dynamic array.
bool IsPointerLike(const TAbsTypedElement& Element) {
  if (Element.IsPascalVariable() && IsPointerOrProceduralKind(Element.PasTypeKind)) return true;
  return Element.PasTypeKind == ktClass || Element.PasTypeKind == ktArrayDyn;
}

// What the cast of Ref converts: for P^ the value P points at, which holds
// a reference only when it is itself a pointer, an object or a dynamic
// array; otherwise the element itself.
bool IsCastValuePointerLike(const TAbsTypedElement& Element, const TRef& Ref, bool PointerLike) {
  if (!Ref.IsDereferenced()) return PointerLike;
  const int Kind = Element.BaseTypeKind;
  return IsPointerOrProceduralKind(Kind) || Kind == ktClass || Kind == ktArrayDyn;
}

const TAbsElement* BottomTypeOf(const TAbsElement* Element) {
  const TAbsBaseElement* Base = Element != nullptr ? AsBase(Element) : nullptr;
  return Base != nullptr ? Base->GetBottomType() : nullptr;
}

// The letters of Text in lower case without blanks.
std::string Squeezed(std::string_view Text) {
  std::string R;
  for (const char C : Text)
    if (C != ' ' && C != '\t' && C != '\r' && C != '\n')
      R += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  return R;
}

// The if statement's line reads "if not (X is T) then", the test alone or
// first of an "or": when the condition is false, X is a T.
bool IsNegatedIsTest(const TCheckContext& Context, const TCondStructure& If, const TAbsTypedElement& Element,
                     const TAbsElement& Type) {
  const std::string Line = Squeezed(LineTextOfLoc(SourceModulesOf(Context.Globals), If.StartLoc));
  const std::string Test = "not(" + Squeezed(Element.GetName()) + "is" + Squeezed(Type.GetDisplayName()) + ")";
  const size_t At = Line.find(Test);
  if (At == std::string::npos) return false;
  size_t Before = At;
  while (Before > 0 && Line[Before - 1] == '(') --Before;
  if (Before < 2 || Line.compare(Before - 2, 2, "if") != 0) return false;
  size_t After = At + Test.size();
  while (After < Line.size() && Line[After] == ')') ++After;
  return Line.compare(After, 4, "then") == 0 || Line.compare(After, 2, "or") == 0;
}

// Positions First..Last of E without the grouping parentheses around them.
void StripGroups(const TExpression& E, int32_t& First, int32_t& Last) {
  while (First < Last && E.RToks[static_cast<size_t>(First)] == etLeftParen &&
         E.RToks[static_cast<size_t>(Last)] == etRightParen) {
    int32_t Depth = 0;
    for (int32_t K = First; K < Last; ++K) {
      const TExprToken T = E.RToks[static_cast<size_t>(K)];
      if (T == etLeftParen) ++Depth;
      if (T == etRightParen && --Depth == 0) return;  // the first group closes before the end
    }
    ++First;
    --Last;
  }
}

// The outermost expression that holds the "is" test of Ref; nil when the
// run keeps no expression for the test.
const TExpression* OutermostExpressionOf(const TCheckContext& Context, const TRef& Test) {
  const TExprManager* Manager = RunExprManager(Context.Globals);
  const int32_t Index = Test.ExprIndex1();
  if (Manager == nullptr || Index <= 0 || Index >= Manager->ExpressionCount()) return nullptr;
  const TBaseExpression* Base = Manager->Expression(Index);
  const TExpression* E = Base != nullptr ? Base->AsExpression() : nullptr;
  while (E != nullptr && E->Parent != nullptr) E = E->Parent;
  return E;
}

// The raw positions (first, last) of the parts Joiner joins at the top
// level of E; the whole of E when it joins none.
std::vector<std::pair<int32_t, int32_t>> TopLevelParts(const TExpression& E, TExprToken Joiner) {
  std::vector<std::pair<int32_t, int32_t>> Parts;
  int32_t From = 0;
  for (const int32_t I : FindTopLevelTokens(E.RToks.View())) {
    if (E.RToks[static_cast<size_t>(I)] != Joiner) continue;
    Parts.emplace_back(From, I - 1);
    From = I + 1;
  }
  Parts.emplace_back(From, E.RawCount() - 1);
  return Parts;
}

// Positions First..Last of E read "Element is Type".
bool ReadsIsTest(const TExpression& E, int32_t First, int32_t Last, const TAbsTypedElement& Element,
                 const TAbsElement& Type) {
  if (Last != First + 2 || E.RToks[static_cast<size_t>(First + 1)] != etIs ||
      E.RObjs[static_cast<size_t>(First)] != &Element)
    return false;
  const TAbsElement* Named = E.RObjs[static_cast<size_t>(Last)];
  return Named == &Type ||
         (Named == nullptr && SameText(E.ValueText(E.RStrs[static_cast<size_t>(Last)]), Type.GetDisplayName()));
}

// The condition that holds the "is" test of Ref is the if statement's own,
// and one of the parts an "or" joins at its top level (or the whole) reads
// "not (X is T)": when the condition is false, X is a T. Unknown (nullopt)
// when the run keeps no expression for the test.
std::optional<bool> IsNegatedIsTestPart(const TCheckContext& Context, const TRef& Test,
                                        const TAbsTypedElement& Element, const TAbsElement& Type) {
  const TExpression* E = OutermostExpressionOf(Context, Test);
  if (E == nullptr) return std::nullopt;
  if (E->ContextKind != ecIfCond) return false;
  for (auto [First, Last] : TopLevelParts(*E, etOr)) {
    StripGroups(*E, First, Last);
    if (First >= Last || E->RToks[static_cast<size_t>(First)] != etNot) continue;
    ++First;
    StripGroups(*E, First, Last);
    if (ReadsIsTest(*E, First, Last, Element, Type)) return true;
  }
  return false;
}

// Positions First..Last of E read "Element = nil", "nil = Element" or
// "not Assigned(Element)".
bool ReadsNilTest(const TExpression& E, int32_t First, int32_t Last, const TAbsTypedElement& Element) {
  const auto Tok = [&](int32_t K) { return E.RToks[static_cast<size_t>(K)]; };
  const auto Named = [&](int32_t K) { return E.RObjs[static_cast<size_t>(K)] == &Element; };
  if (Last == First + 2 && Tok(First + 1) == etEqual)
    return (Named(First) && Tok(Last) == etNil) || (Tok(First) == etNil && Named(Last));
  return Last == First + 4 && Tok(First) == etNot && Tok(First + 1) == et_Assigned && OpensGroup(Tok(First + 2)) &&
         Named(First + 3) && ClosesGroup(Tok(Last));
}

// Positions First..Last of E, true, leave Element nil or a Type: they read
// the test; or they join parts by "and" alone at their top level and one
// of the parts does so; or they join parts by "or" alone and each part
// does so or reads that Element is nil (a cast of nil is nil). A "xor",
// or a comparison (which both bind tighter than), lets them be true
// without the test.
bool HoldsIsTest(const TExpression& E, int32_t First, int32_t Last, const TAbsTypedElement& Element,
                 const TAbsElement& Type, int Depth = 0) {
  StripGroups(E, First, Last);
  if (First >= Last || Depth > 32) return false;
  if (ReadsIsTest(E, First, Last, Element, Type)) return true;
  const std::span<const TExprToken> Range =
      E.RToks.View().subspan(static_cast<size_t>(First), static_cast<size_t>(Last - First + 1));
  std::vector<int32_t> Ands, Ors;
  for (const int32_t I : FindTopLevelTokens(Range)) {
    const TExprToken T = Range[static_cast<size_t>(I)];
    if (T == etOr) Ors.push_back(First + I);
    else if (IsAdditiveExprToken(T) || IsRelationalExprToken(T)) return false;
    else if (T == etAnd) Ands.push_back(First + I);
  }
  // "or" joins the parts "and" joins: its parts are split first.
  const bool Either = !Ors.empty();
  std::vector<int32_t>& Joins = Either ? Ors : Ands;
  if (Joins.empty()) return false;
  Joins.push_back(Last + 1);
  int32_t From = First;
  for (const int32_t Join : Joins) {
    int32_t PartFirst = From, PartLast = Join - 1;
    From = Join + 1;
    const bool Holds = HoldsIsTest(E, PartFirst, PartLast, Element, Type, Depth + 1);
    if (!Either && Holds) return true;
    if (!Either || Holds) continue;
    StripGroups(E, PartFirst, PartLast);
    if (!ReadsNilTest(E, PartFirst, PartLast, Element)) return false;
  }
  return Either;
}

// The "is" test of Ref is the argument of an assertion (Assert(X is T)),
// the whole of it or a part of an "and" that holds wherever the argument
// does: past the assertion, X is a T.
bool IsAssertedIsTest(const TCheckContext& Context, const TRef& Test, const TAbsTypedElement& Element,
                      const TAbsElement& Type) {
  const TExpression* E = OutermostExpressionOf(Context, Test);
  if (E == nullptr || E->ContextKind != ecParam || E->ParamIndex > 0 || E->ObjBefore == nullptr ||
      !SameText(E->ObjBefore->GetName(), "Assert"))
    return false;
  return HoldsIsTest(*E, 0, E->RawCount() - 1, Element, Type);
}

// The "is" test of Ref holds wherever the if statement's condition that
// holds it is true: in the then part, and in the condition past the test
// (which "and" evaluates only when the test held). Unknown (nullopt) when
// the run keeps no expression for the test, or the test is no part of an
// if statement's condition.
std::optional<bool> IsTestOfWholeCondition(const TCheckContext& Context, const TRef& Test,
                                           const TAbsTypedElement& Element, const TAbsElement& Type) {
  const TExpression* E = OutermostExpressionOf(Context, Test);
  if (E == nullptr || E->ContextKind != ecIfCond) return std::nullopt;
  return HoldsIsTest(*E, 0, E->RawCount() - 1, Element, Type);
}

// Every way to the cast passes the statement at Test: the innermost
// structure that holds Test holds the cast as well, in the same branch.
bool CastFollowsStatement(const TCodeStructures& Structures, const TLoc& Test, const TLoc& Cast) {
  const TStructure* AtTest = FindInnermostStructureAt(Test, Structures);
  if (AtTest == nullptr) return true;
  const TStructure* S = FindInnermostStructureAt(Cast, Structures);
  while (S != nullptr && S != AtTest) S = S->Parent;
  if (S == nullptr) return false;
  const auto* Cond = dynamic_cast<const TCondStructure*>(AtTest);
  return Cond == nullptr || Cond->InMainBlock(Test) == Cond->InMainBlock(Cast);
}

// Loc lies in a statement nested in the then part of If (an if, a loop or a
// try there), which runs only where If's condition held.
bool NestedInThenPart(const TCodeStructures& Structures, const TCondStructure& If, const TLoc& Loc) {
  if (!If.InMainBlock(Loc)) return false;
  const TStructure* S = FindInnermostStructureAt(Loc, Structures);
  if (S == &If) return false;
  while (S != nullptr && S != &If) S = S->Parent;
  return S != nullptr;
}

// Code in the then branch of the if statement leaves the routine: a raise,
// an Exit, or a call of a routine that never returns, in a statement of
// the branch (not in one beside the if on a line it shares).
bool ThenBranchLeaves(const TCheckContext& Context, const TCodeStructures& Structures, const TCondStructure& If,
                      const TAbsTypedElement& Element) {
  const TStrucBlock& Then = *If.MainBlock;
  for (const TRaise& R : Structures.Raises)
    if (Then.HoldsStatement(R.StartLoc, R.Statement)) return true;
  if (const TAbsElement* Exit = RoutineSlot(Context.Globals, rsExit))
    if (const TRefList* Exits = RefsOf(*Exit))
      for (int32_t I = 0; I < Exits->Count(); ++I)
        if (Then.HoldsStatement((*Exits)[I].Loc, (*Exits)[I].StatSeqNo)) return true;
  if (const TAbsSubprog* Routine = Element.SubprogOwner)
    for (const TAbsSubprog* Called : Routine->Calls) {
      if (Called == nullptr || Called->Refs == nullptr || !Called->IsNoReturn(&Structures)) continue;
      for (int32_t I = 0; I < Called->Refs->Count(); ++I)
        if (Then.HoldsStatement((*Called->Refs)[I].Loc, (*Called->Refs)[I].StatSeqNo)) return true;
    }
  return false;
}

// The cast is guarded by an "is" test of the same type before it: in the
// condition of the if statement that holds it, or of one before it that
// leaves the routine unless the test holds (if not (X is T) then raise ...).
bool IsGuardedByIsTest(const TCheckContext& Context, const TAbsTypedElement& Element, const TRefList& Refs,
                       int32_t Index) {
  const TRef& Cast = Refs[Index];
  int32_t Test = Index - 1;
  while (Test >= 0 && !Refs[Test].IsIsTest()) --Test;
  if (Test < 0 || Refs[Test].Tag1() != Cast.Tag1()) return false;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Structures == nullptr) return false;
  // An assertion before the cast, with no store into the variable between.
  if (Cast.Tag1() != nullptr && Element.SubprogOwner != nullptr &&
      IsAssertedIsTest(Context, Refs[Test], Element, *Cast.Tag1()) &&
      CastFollowsStatement(*Structures, Refs[Test].Loc, Cast.Loc)) {
    bool Stored = false;
    for (int32_t K = Test + 1; K < Index && !Stored; ++K) Stored = Refs[K].IsSet();
    if (!Stored) return true;
  }
  TCondStructure* AtCast = nullptr;
  TCondStructure* AtTest = nullptr;
  // The test in an earlier line of the condition of the if statement that
  // holds the cast (if (X is T) and<newline> F(T(X)) then): the statement
  // starts on the line of its then. That is the innermost if around the
  // cast, also where it ends on the line of the one around it (an else if,
  // an if that is the whole then branch of another).
  if (const TIfStructure* HoldsCast = FindIfStructureAt(Cast.Loc, *Structures);
      HoldsCast != nullptr && HoldsCast->InConditionAbove(Refs[Test].Loc))
    return Cast.Tag1() == nullptr ||
           IsTestOfWholeCondition(Context, Refs[Test], Element, *Cast.Tag1()).value_or(true);
  // The test on an earlier line of an if's condition over several lines
  // belongs to that if, which starts on the line of its then.
  for (TIfStructure* If : Structures->IfStructures)
    if (If != nullptr && If->InConditionAbove(Refs[Test].Loc)) AtTest = If;
  if (AtTest == nullptr &&
      (!FindConditionalStructureAt(*Structures, Refs[Test].Loc, AtTest) || AtTest == nullptr || !AtTest->IsIfStructure()))
    return false;
  // The cast in the same if statement: in its then part past a test that
  // holds wherever the condition does, or in its else part past
  // "not (X is T)" in the condition. A test on the line of the else or
  // below it is one of an if in the else part (else if X is T then), which
  // holds the cast.
  if ((FindConditionalStructureAt(*Structures, Cast.Loc, AtCast) && AtCast == AtTest) ||
      NestedInThenPart(*Structures, *AtTest, Cast.Loc)) {
    if (Cast.Tag1() == nullptr) return true;
    const TStrucBlock* Else = AtTest->ElseBlock.get();
    if (Else == nullptr || AtTest->InMainBlock(Cast.Loc) || !IsLocDefined(Else->StartLoc) ||
        Refs[Test].Loc.ModIdx != Else->StartLoc.ModIdx || Refs[Test].Loc.Position >= Else->StartLoc.Position)
      return IsTestOfWholeCondition(Context, Refs[Test], Element, *Cast.Tag1()).value_or(true);
    return IsNegatedIsTestPart(Context, Refs[Test], Element, *Cast.Tag1()).value_or(true);
  }
  // The cast after the if statement of the test.
  if (!IsLocDefined(AtTest->StopLoc) || Cast.Loc.ModIdx != AtTest->StopLoc.ModIdx ||
      Cast.Loc.Position <= AtTest->StopLoc.Position || AtTest->HasElse())
    return false;
  if (Cast.Tag1() == nullptr) return false;
  const std::optional<bool> Negated = IsNegatedIsTestPart(Context, Refs[Test], Element, *Cast.Tag1());
  return Negated.value_or(IsNegatedIsTest(Context, *AtTest, Element, *Cast.Tag1())) &&
         ThenBranchLeaves(Context, *Structures, *AtTest, Element);
}

// The class of the object the element holds where Ref names it: Self
// holds one of the class of the method it is named in.
const TAbsElement* HeldClassAt(const TCheckContext& Context, const TAbsTypedElement& Element, const TRef& Ref) {
  if (&Element == Context.Globals.PredefinedTypeRegister.Self)
    if (const TPascalType* Class = SelfClassAt(Context.Globals, Ref.Loc)) return Class;
  return BottomTypeOf(&Element);
}

// The name of the type whose value the cast converts: a pointer where an
// address is taken inside the cast (Integer(@Rect), Byte(@P^[1])), whatever
// the element under the "@" is; the pointed-to type for a typed pointer
// dereferenced inside the cast (PWideChar(P^) converts a WideChar);
// otherwise the element's own, or its kind where it has no type element (an
// untyped File).
std::string CastValueTypeName(const TCheckContext& Context, const TAbsTypedElement& Element, const TRef& Ref) {
  if (Ref.IsAfterAt()) return TypeKindText(ktPointer);
  if (!Ref.IsDereferenced() || IsUntypedPointerVariable(&Element)) {
    const TAbsElement* Held = HeldClassAt(Context, Element, Ref);
    return Held != nullptr ? ElementDisplayName(Held) : TypeKindText(Element.PasTypeKind);
  }
  if (Element.BaseType != nullptr) return ElementDisplayName(BottomTypeOf(Element.BaseType));
  return TypeKindText(Element.BaseTypeKind);
}

// A record that declares a conversion operator (Implicit, Explicit) is
// converted by a cast, not read as another type: Integer(Nullable) calls
// the record's operator.
bool ConvertsByOperator(const TAnalysisGlobals& Globals, const TAbsElement* Type) {
  const TPascalType* Record = AsType(BottomTypeOf(Type));
  if (Record == nullptr || !Record->IsRecordType()) return false;
  for (const std::string_view Name : {"implicit", "explicit"})
    if (const int32_t Atom = Globals.LookupName(Name); Atom >= 0 && Record->HasClassOperator(Atom)) return true;
  return false;
}

// The run knows a record's size only where it knows every part of it, and
// sizes a set by its members and an array only by bounds written as
// numbers. A record cast to a type sized no better (a record, a set, an
// array of bounds not written as numbers) gives no ground for judging.
bool IsSizedOnlyInPart(const TAbsElement* Type) {
  const TAbsTypedElement* T = AsTyped(BottomTypeOf(Type));
  if (T == nullptr) return false;
  if (T->IsRecordType() || T->PasTypeKind == ktSet) return true;
  return T->IsStaticArrayType() && StaticArraySize(*T, TargetOf(T)) <= 0;
}

// The size of the value seen through the cast fits the cast's type.
bool IsCastCompatible(const TCheckContext& Context, const TAbsTypedElement& Element, const TRef& Ref,
                      const TAbsElement* Actual) {
  // An address taken inside the cast is the value it converts: a pointer,
  // sized by the target, whatever the element's type, its size or its
  // conversion operators. A cast type sized only in part gives no ground.
  if (Ref.IsAfterAt())
    return ConvertsByOperator(Context.Globals, Ref.Tag1()) || IsSizedOnlyInPart(Ref.Tag1()) ||
           IsValueSizeCompatible(&Element, Ref.Tag1(), true, Actual);
  const TAbsElement* Value = Ref.IsDereferenced() ? Element.BaseType : BottomTypeOf(&Element);
  if (ConvertsByOperator(Context.Globals, Value) || ConvertsByOperator(Context.Globals, Ref.Tag1())) return true;
  const TAbsTypedElement* ValueType = AsTyped(BottomTypeOf(Value));
  if (ValueType != nullptr && ValueType->IsRecordType() && IsSizedOnlyInPart(Ref.Tag1())) return true;
  if (!Ref.IsDereferenced()) {
    // An object variable holds an object of its own class or of a class
    // below it, whatever the value assigned to it was cast from: a cast to
    // that class or an ancestor of it converts nothing.
    if (Element.PasTypeKind == ktClass &&
        MayBeSameOrAncestor(BottomTypeOf(Ref.Tag1()), HeldClassAt(Context, Element, Ref)))
      return true;
    return IsValueSizeCompatible(&Element, Ref.Tag1(), false, Actual);
  }
  // What an untyped pointer points at is memory of no type, which the cast
  // reads as its own type (TProc(Context^) of a callback's context, TObject
  // (Slot^)): there is no value of another size to cut.
  if (IsUntypedPointerVariable(&Element)) return true;
  // The value a typed pointer points at: a variable of the pointer's base
  // type.
  TPascalVariable Target(&Context.Globals);
  Target.LinkPasType(Element.BaseType);
  Target.PasTypeKind = Element.BaseTypeKind;
  return IsValueSizeCompatible(&Target, Ref.Tag1(), false, Actual);
}

// A value whose type the run cannot see (declared in a unit without
// source, as TBytes of SysUtils) gives no ground for judging a cast of it:
// PByte(Bytes) is how one reaches a byte array's elements.
bool IsOfUnseenType(const TAbsTypedElement& Element) {
  const TAbsTypedElement* Bottom = AsTyped(BottomTypeOf(&Element));
  return (Bottom != nullptr ? Bottom->PasTypeKind : Element.PasTypeKind) == ktUnknown;
}

// A type parameter of the routine the element belongs to or of a type
// around it (T in TBox<T>.Pick): one of their parameter lists holds it, or
// T is a name the run knows nothing of within a generic.
bool IsTypeParameterAround(const TAbsElement* Type, const TAbsTypedElement& Element) {
  const TAbsTypedElement* T = AsTyped(Type);
  if (T == nullptr) return false;
  TChainGuard Guard;
  for (const TAbsBaseElement* S = Element.SubprogOwner; S != nullptr && Guard.Next(S); S = AsBase(S->Owner)) {
    if (S->GenericParams != nullptr && std::ranges::find(*S->GenericParams, Type) != S->GenericParams->end())
      return true;
    if (S->NumGenericParams > 0 && T->PasTypeKind == ktUnknown && T->PasType == nullptr) return true;
  }
  return false;
}

// What the cast converts is an object: the element's own value, or for P^
// the one P points at; an address never is.
bool IsCastOfObject(const TAbsTypedElement& Element, const TRef& Ref) {
  if (Ref.IsAfterAt()) return false;
  return (Ref.IsDereferenced() ? Element.BaseTypeKind : Element.PasTypeKind) == ktClass;
}

// Nor does a cast of a value that is no object to a type of a unit without
// source whose kind nothing the module shows tells (PSockAddr(Buffer),
// LPARAM(@Info), TRect(Bounds)): the type may be a pointer, a class, a
// record or an integer of the value's size or of another, and the run
// cannot say which. Nor one of an object (or of a value of unseen type) to a
// type parameter (T(Obj)): the parameter takes a class there, the cast is no
// pointer cast. Nor one of the value a pointer points to when the run does
// not know its base type (the predefined PRawByteString of RawUtf8(P^)), an
// untyped Pointer excepted. A value of an unseen type cast to a pointer
// type reaches its data; in the pointer check (Mode not 0) every cast of
// such a value goes unjudged. So does, there, a cast of an object to a type
// the run cannot see (TImage32(Sender) where the unit of TImage32 was not
// found): nothing tells that it is no class as well. In the typecast check
// a hard cast of an object to such a type stays judged: to a class it
// narrows without "as", to a type of any other kind it is a bad typecast.
// Nor, in either check, does a method or routine pointer cast to such a type
// (TNotifyEvent(Handler) where the unit of TNotifyEvent was not found): it
// is read as a routine type of the same size.
bool IsCastOfUnseenTypes(const TAbsTypedElement& Element, const TRef& Ref, int Mode) {
  if (!IsCastOfObject(Element, Ref) && IsUnseenTypeOfUnknownKind(BottomTypeOf(Ref.Tag1()))) return true;
  // An address is a pointer the run knows, whatever the type of what it
  // points at.
  if (Ref.IsAfterAt()) return false;
  if (Ref.IsDereferenced()) {
    // An untyped Pointer points to nothing in particular, no type the run
    // fails to see (IsCastCompatible takes its target).
    if (IsUntypedPointerVariable(&Element)) return false;
    if (Element.BaseType == nullptr) return Element.BaseTypeKind == ktUnknown;
    const TAbsTypedElement* Base = AsTyped(Element.BaseType);
    return Base == nullptr || IsOfUnseenType(*Base);
  }
  const bool Unseen = IsOfUnseenType(Element);
  if ((Unseen || Element.PasTypeKind == ktClass) && IsTypeParameterAround(Ref.Tag1(), Element)) return true;
  const TAbsTypedElement* Cast = AsTyped(BottomTypeOf(Ref.Tag1()));
  if ((Cast == nullptr || Cast->PasTypeKind == ktUnknown) &&
      (Element.PasTypeKind == ktProceduralType || (Mode != 0 && Element.PasTypeKind == ktClass)))
    return true;
  if (!Unseen) return false;
  return Mode != 0 || (Cast != nullptr && Cast->IsPointerType());
}

bool ScanTypecastRefs(TCheckContext& Context, const TAbsTypedElement& Element, int Mode, const TRefList& Refs) {
  const TPascalType* Method = Context.Globals.PredefinedTypeRegister.Method;
  if (Method != nullptr && Element.PasType == Method) return false;
  if (Element.PasType == nullptr && Element.PasTypeKind == ktUnknown) return false;
  // Nor one whose array type is written out in its declaration (Tail:
  // array[0..1] of TBlock): there is no type to size the cast against,
  // unless the cast is of its address.
  const bool Unsized = Element.PasType == nullptr && Element.PasTypeKind == ktArrayStat;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  const bool PointerLike = IsPointerLike(Element);
  bool Found = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& Ref = Refs[I];
    if (IsLocNotReported(Modules, Ref.Loc)) continue;
    if (Ref.Has(TRefFlag::InBrackets) || Ref.IsElementFollows() || Ref.IsAlsoMemberAccess() || !Ref.IsTypecasted())
      continue;
    if (Unsized && !Ref.IsAfterAt()) continue;
    TAbsElement* CastType = Ref.Tag1();
    if (CastType == nullptr || !CastType->IsType() || CastType == Method) continue;
    const TAbsTypedElement* CastBottom = AsTyped(BottomTypeOf(CastType));
    const bool CastPointerLike =
        CastBottom != nullptr && (IsPointerOrProceduralKind(CastBottom->PasTypeKind) ||
                                  CastBottom->PasTypeKind == ktClass || CastBottom->PasTypeKind == ktArrayDyn);
    const bool ValuePointerLike = IsCastValuePointerLike(Element, Ref, PointerLike);
    if (Mode != 0 && !ValuePointerLike && !CastPointerLike && !Ref.IsAfterAt()) continue;
    if (IsCastOfUnseenTypes(Element, Ref, Mode)) continue;
    // For an object: the type of the value last assigned to it before the
    // cast.
    const TAbsElement* Actual = nullptr;
    if (Element.PasTypeKind == ktClass) {
      const int32_t Set = Refs.FindSetWithTag4(I, Element.IsLocalScope());
      if (Set >= 0 && Refs[Set].Tag4() != nullptr) Actual = BottomTypeOf(Refs[Set].Tag4());
    }
    if (IsCastCompatible(Context, Element, Ref, Actual)) continue;
    if (!Ref.IsDereferenced() && IsGuardedByIsTest(Context, Element, Refs, I)) continue;
    if (Mode != 0 && Element.PasTypeKind == ktClass && TypeKindOf(CastType) == ktClass) continue;
    const std::string Text = "[" + Element.GetName() + " : " + CastValueTypeName(Context, Element, Ref) + " cast to " +
                             ElementDisplayName(BottomTypeOf(CastType)) + "]";
    TAbsElement* Named = Mode != 0 && !PointerLike ? CastType : const_cast<TAbsTypedElement*>(&Element);
    Context.Findings.Add(Ref.Loc, Named, Text);
    Found = true;
  }
  return Found;
}

// Mode 0: the typecast check itself; otherwise on behalf of the pointer
// check, which reports only casts from or to pointer-like types.
bool CollectBadTypecasts(TCheckContext& Context, const TAbsTypedElement& Element, int Mode) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa6)) return false;
  if (Element.SubprogOwner == nullptr) {
    const TRefList* Refs = Element.Refs.get();
    return Refs != nullptr && ScanTypecastRefs(Context, Element, Mode, *Refs);
  }
  TUsageListsPtr Paths;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Paths)) || Paths == nullptr) return false;
  bool Found = false;
  for (int P = 0; P < Paths->Count(); ++P)
    if (const TRefList* Path = Paths->Items(P)) Found = ScanTypecastRefs(Context, Element, Mode, *Path) || Found;
  return Found;
}

bool CollectBadTypecastsOfVariable(const TAbsElement& Element, TCheckContext& Context) {
  return CollectBadTypecasts(Context, static_cast<const TAbsTypedElement&>(Element), 0);
}

// --- use after release ---

// The reference tests the element for nil: Assigned, a comparison with nil,
// or an "is" test (which holds for no nil).
bool IsNilTestOf(const TRef& Ref, const TAbsElement& Element) {
  return Ref.Has(TRefFlag::Is) || Ref.IsAssignedArgument() || Ref.IsNilCompareOperand(&Element) ||
         Ref.IsNilCompareOperand2(&Element);
}

// The path tests the element for nil between Start and Stop.
bool TestsForNilBetween(const TRefList& Path, int32_t Start, int32_t Stop, const TAbsElement& Element) {
  for (int32_t I = std::max(Start + 1, 0); I < std::min(Stop, Path.Count()); ++I)
    if (IsNilTestOf(Path[I], Element)) return true;
  return false;
}

// The address of the element itself (@P), not of a member reached through it.
bool IsWholeAddress(const TRef& Ref) {
  return Ref.IsAfterAt() && !Ref.IsAlsoMemberAccess() && !Ref.IsElementFollows();
}

// The path takes the element's address between Start and Stop (@P handed
// to a routine that fills it in): it may hold anything after.
bool AddressTakenBetween(const TRefList& Path, int32_t Start, int32_t Stop) {
  for (int32_t I = std::max(Start + 1, 0); I < std::min(Stop, Path.Count()); ++I)
    if (IsWholeAddress(Path[I])) return true;
  return false;
}

// A member instance (Tab.History) is reached through the object that holds
// it: a test of that object, or of one that holds it in turn, between the
// release and the use guards the use (if Tab <> nil then Tab.History...), as
// does the holder's address taken there (GetInfo(@Info); Info^.Addr).
bool HolderTestedBetween(TCheckContext& Context, const TAbsElement& Element, const TLoc& From, const TLoc& To) {
  int Guard = 0;
  for (const TAbsElement* E = &Element; (E->IsFieldInstance() || E->IsPropertyInstance()) && Guard < 16; ++Guard) {
    const TAbsPascalVariable* Holder = AsVariable(AsBase(E)->Owner);
    if (Holder == nullptr) return false;
    TUsageListsPtr Paths;
    if (IsUsageDecided(AnalyzeUsage(Context, *Holder, Paths)) && Paths != nullptr)
      for (int P = 0; P < Paths->Count(); ++P) {
        const TRefList* Path = Paths->Items(P);
        if (Path == nullptr) continue;
        int32_t Start = -1;
        for (int32_t I = 0; I < Path->Count(); ++I) {
          if (Start < 0 && (*Path)[I].Loc == From) Start = I;
          if (Start >= 0 && I > Start && (*Path)[I].Loc == To &&
              (TestsForNilBetween(*Path, Start, I, *Holder) || AddressTakenBetween(*Path, Start, I)))
            return true;
        }
      }
    E = Holder;
  }
  return false;
}

// A test of the element at Test guards a use of it in an anonymous method
// written after the test only while nothing writes the element after the
// test in its routine: the method may run later, after such a write.
bool GuardReachesUse(const TCodeStructures* Structures, const TAbsTypedElement& Element, const TRef& Test,
                     const TRef& Use) {
  if (Structures == nullptr || Element.Refs == nullptr) return true;
  // On the lines the method shares with the statement it is written in,
  // its own statements are those numbered after that statement.
  const auto InMethod = [](const TRef& Ref, const TCodeStructures::TAnonymousMethodBody& Method) {
    return LocInRange(Ref.Loc, Method.First, Method.Last) &&
           ((Ref.Loc.Position > Method.First.Position && Ref.Loc.Position < Method.Last.Position) ||
            StatementOrder(Ref.StatSeqNo, Method.Statement) > 0);
  };
  for (const auto& Method : Structures->AnonymousMethodBodies) {
    if (!InMethod(Use, Method) || InMethod(Test, Method)) continue;
    const TRefList& Refs = *Element.Refs;
    for (int32_t R = 0; R < Refs.Count(); ++R) {
      const TRef& Ref = Refs[R];
      if (Ref.Loc.ModIdx != Test.Loc.ModIdx) continue;
      const bool After = Ref.Loc.Position > Test.Loc.Position ||
                         (Ref.Loc.Position == Test.Loc.Position && StatementOrder(Ref.StatSeqNo, Test.StatSeqNo) > 0);
      if (After && (Ref.IsSet() || Ref.IsVarP() || Ref.IsOutP() || Ref.IsUnkP() || Ref.IsAddressTaken()))
        return false;
    }
  }
  return true;
}

// The path tests the element for nil between Start and Stop in a way that
// guards the use at Use.
bool NilTestGuards(const TCodeStructures* Structures, const TRefList& Path, int32_t Start, int32_t Stop,
                   const TAbsTypedElement& Element, const TRef& Use) {
  for (int32_t I = std::max(Start + 1, 0); I < std::min(Stop, Path.Count()); ++I)
    if (IsNilTestOf(Path[I], Element) && GuardReachesUse(Structures, Element, Path[I], Use)) return true;
  return false;
}

// The first member access through the element after its release at
// Release on the path, unless something in between makes it valid again.
void CheckUseAfterRelease(TCheckContext& Context, const TAbsTypedElement& Element, const TRefList& Path,
                          int32_t Release, bool& Found) {
  // The references that follow the release in its own statement are read
  // before it takes effect: the arguments of the call that frees
  // (FreeMem(P, P^.Size)) are evaluated before the call.
  bool InReleaseStatement = true;
  for (int32_t I = Release + 1; I < Path.Count(); ++I) {
    const TRef& Ref = Path[I];
    InReleaseStatement = InReleaseStatement && Ref.Loc.ModIdx == Path[Release].Loc.ModIdx &&
                         Ref.Loc.Position >= Path[Release].Loc.Position &&
                         StatementOrder(Ref.StatSeqNo, Path[Release].StatSeqNo) == 0;
    if (Ref.IsSet() && !Ref.IsSetWithExprKind5(Context.Globals)) return;
    if (Ref.IsCreated()) return;
    if (InReleaseStatement) continue;
    // Its address taken (GetInfo(Name, @P)): whatever holds the address may
    // write a new value into it. The address of a member (@P^.Next) is no use
    // of the pointer either.
    if (Ref.IsAfterAt()) {
      if (IsWholeAddress(Ref)) return;
      continue;
    }
    // "X is T" holds for no nil: the test guards what follows as a test
    // for nil does.
    if (Ref.Has(TRefFlag::Is)) return;
    if (Ref.IsSafeRead() || Ref.IsUnkP() || Ref.IsFreed() || !Ref.IsAlsoMemberAccess()) continue;
    // A method that answers for a nil Self first (as Free does) is no use
    // of the pointer it is called through. What a function of that kind
    // gives for nil (a Count of 0, a nil) is what the code after it goes by:
    // like a test for nil, it guards what follows.
    if (const TAbsSubprog* Method = AsSubprog(Ref.Tag2()); Method != nullptr && AnswersForNilSelf(*Method)) {
      if (Method->IsFunctionOrOperator()) return;
      continue;
    }
    if (NilTestGuards(CodeStructuresOf(Context), Path, Release, I, Element, Ref) ||
        HolderTestedBetween(Context, Element, Path[Release].Loc, Ref.Loc))
      return;
    Context.Findings.Add(Ref.Loc, const_cast<TAbsTypedElement*>(&Element), "[possibly invalid pointer]");
    Found = true;
    return;
  }
}

bool CollectBadPointerUsages(const TAbsElement& Element, TCheckContext& Context) {
  const auto& Typed = static_cast<const TAbsTypedElement&>(Element);
  bool Found = false;
  IUsageAnalysis* Usage = UsageAnalysisOf(Context);
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Usage != nullptr && Structures != nullptr && ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa5)) {
    TUsageListsPtr Paths;
    if (IsUsageDecided(AnalyzeUsage(Context, Element, Paths)) && Paths != nullptr)
      for (int P = 0; P < Paths->Count(); ++P) {
        const TRefList* Path = Paths->Items(P);
        if (Path == nullptr) continue;
        // Only the first release of a path is followed.
        for (int32_t K = 0; K + 1 < Path->Count(); ++K)
          if (IsReleasingRef((*Path)[K], Context.Globals, *Usage, *Structures)) {
            CheckUseAfterRelease(Context, Typed, *Path, K, Found);
            break;
          }
      }
  }
  return Found || CollectBadTypecasts(Context, Typed, 1);
}

// --- same variable for an out parameter and another parameter ---

bool CollectSameArgumentForOutParam(const TAbsElement& Element, TCheckContext& Context) {
  if (!ElementQualifiesForCheck(&Element, Context.Id(), AdmitsStwa8)) return false;
  const TRefList* Refs = RefsOf(Element);
  if (Refs == nullptr) return false;
  bool Found = false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& Out = (*Refs)[I];
    if (!Out.IsOutP() || Out.IsImplicit()) continue;
    const TPascalParameter* OutParam = Out.Tag3();
    if (OutParam == nullptr) continue;
    for (int32_t J = 1; J < Refs->Count(); ++J) {
      const TRef& Other = (*Refs)[J];
      const bool OtherArgument =
          Other.IsValP() || Other.IsVarP() || Other.Has(TRefFlag::ConstP) || Other.IsUnkP();
      if (Other.IsImplicit() || !OtherArgument || Other.Loc != Out.Loc) continue;
      const TPascalParameter* OtherParam = Other.Tag3();
      if (OtherParam == nullptr || OtherParam->SubprogOwner != OutParam->SubprogOwner) continue;
      Context.Findings.Add(Out.Loc, const_cast<TAbsElement*>(&Element));
      Found = true;
    }
  }
  return Found;
}

// --- GUIDs of interface types ---

// The interface type an alias stands for, or the type itself.
const TAbsTypedElement* InterfaceBottom(const TAbsElement& Type) {
  const TAbsTypedElement* Bottom = AsTyped(BottomTypeOf(&Type));
  return Bottom != nullptr && Bottom->PasTypeKind == ktInterface ? Bottom : nullptr;
}

bool HasGenericParams(const TAbsBaseElement& Type) {
  return (Type.GenericParams != nullptr && !Type.GenericParams->empty()) || Type.NumGenericParams > 0;
}

// Judged once, at the generic's declaration: an instance such as
// IStack<Integer> at a use site is the same declaration again.
bool IsGenericInterfaceWithGuid(const TAbsElement& Element, TCheckContext&) {
  if (Element.IsGenericInstance() || static_cast<const TAbsBaseElement&>(Element).BaseGenericType != nullptr)
    return false;
  const TAbsTypedElement* Interface = InterfaceBottom(Element);
  return Interface != nullptr && !Interface->IsGenericInstance() && HasGenericParams(*Interface) &&
         Interface->HasFlag(efHasGUID);
}

bool IsInterfaceWithoutGuid(const TAbsElement& Element, TCheckContext&) {
  const TAbsTypedElement* Interface = InterfaceBottom(Element);
  return Interface != nullptr && !Interface->HasFlag(efHasGUID) && !HasGenericParams(*Interface) &&
         Interface->GenericArgCount() == 0;
}

}  // namespace

void AddStrongWarningChecks(TCheckRegistry& Registry) {
  Registry.Add(ElementCheck("STWA1", nullptr, HasPropertyAccessInAccessMethod));
  Registry.Add(ElementCheck("STWA3", nullptr, CallsItselfUnconditionally));
  Registry.Add(LocationCheck("STWA4", nullptr, CollectIndexErrors, TDetailName::Checked, true));
  Registry.Add(LocationCheck("STWA5", nullptr, CollectBadPointerUsages, TDetailName::Found, true));
  Registry.Add(LocationCheck("STWA6", nullptr, CollectBadTypecastsOfVariable, TDetailName::Checked, true));
  Registry.Add(LocationCheck("STWA8", nullptr, CollectSameArgumentForOutParam, TDetailName::Checked, false));
  Registry.Add(ElementCheck("STWA9", nullptr, IsGenericInterfaceWithGuid));
  Registry.Add(ElementCheck("STWA10", nullptr, IsInterfaceWithoutGuid));
}

}  // namespace kiv
