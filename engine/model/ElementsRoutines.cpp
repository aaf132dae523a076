// Routines: procedures, functions, methods, operators, constructors,
// destructors and module blocks.
#include <algorithm>
#include <stdexcept>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/GenericArguments.h"
#include "model/TypeKinds.h"

namespace kiv {

// =============================================================================
// TAbsSubprog
// =============================================================================

TModIndex TAbsSubprog::GetModIdx() const { return TAbsBaseElement::GetModIdx(); }
// With GetDeclEnd this gives the span from the start of the implementation to the end of the code,
// the same two ends that IsLocInDeclaration tests.
TLoc TAbsSubprog::GetDeclBegin() const { return ImplementationBeginsLoc; }
TLoc TAbsSubprog::GetDeclEnd() const { return CodeEndsLoc; }

bool TAbsSubprog::IsDeclaredAt(const TLoc& Loc) const {
  return TAbsBaseElement::IsDeclaredAt(Loc) || (IsImplemented() && ImplementationBeginsLoc == NoLoc);
}

// Returns the routine to its unlinked state. Only this routine's own lists are emptied: other
// routines that hold it in their Calls or CalledBy are not visited here.
void TAbsSubprog::Clear() {
  TAbsBaseElement::Clear();
  CodeBeginsLoc = NoLoc;
  CodeEndsLoc = NoLoc;
  ImplementationBeginsLoc = NoLoc;
  DllName = -1;
  DP = 0;
  NumCodePaths = 0;
  NumLocalSubprogs = 0;
  NilSelfAnswer = 0;
  Params.clear();
  Calls.clear();
  CalledBy.clear();
  Overloads = nullptr;
  OverloadedBy = nullptr;
}

void TAbsSubprog::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                         TParserContextBase* Context) {
  TAbsSubprog* Src = AsSubprog(Source);
  // A source that is no subprogram is refused before anything in the target has changed.
  if (Src == nullptr) throw EInvalidCast();
  TAbsBaseElement::Assign(Source, Handler, Loc, Context);
  // The base part has already run when self-assignment is caught. The stop has to come before the
  // Params insert below, which would otherwise insert a vector's own range into itself.
  if (Src == this) return;
  // Call links are replaced only by a list that holds something; an empty list in the source
  // leaves the target's links as they were. The copy is one-sided: the routines named in the lists
  // do not get this one added to theirs.
  if (!Src->CalledBy.empty()) CalledBy = Src->CalledBy;
  if (!Src->Calls.empty()) Calls = Src->Calls;
  CodeBeginsLoc = Src->CodeBeginsLoc;
  CodeEndsLoc = Src->CodeEndsLoc;
  DllName = Src->DllName;
  DP = Src->DP;
  ImplementationBeginsLoc = Src->ImplementationBeginsLoc;
  NumLocalSubprogs = Src->NumLocalSubprogs;
  // Parameters are appended, not replaced: a target that already has 2 and a source with 3 give 5.
  // The pointers are copied, so both routines then name the same parameter objects.
  Params.insert(Params.end(), Src->Params.begin(), Src->Params.end());
}

bool TAbsSubprog::IsLocInDeclaration(const TLoc& Loc) const {
  if (TAbsBaseElement::IsLocInDeclaration(Loc)) return true;
  // Both ends are inclusive. The module is compared separately because Position alone says nothing
  // about which module it lies in.
  return IsImplemented() && LocAtOrAfter(Loc, ImplementationBeginsLoc) && Loc.ModIdx == CodeEndsLoc.ModIdx &&
         Loc.Position <= CodeEndsLoc.Position;
}

bool TAbsSubprog::IsUsed() const {
  // A caller counts only when it is there: an empty caller list that a
  // reader created is no call.
  return TAbsBaseElement::IsUsed() || HasFlag(efFormRef) || !CalledBy.empty();
}

bool TAbsSubprog::IsUsedFromOtherModule() const {
  if (TAbsBaseElement::IsUsedFromOtherModule()) return true;
  // A method can be called from elsewhere through the interface it implements, and such a call is
  // recorded on the interface's method. Outside is still measured from this routine's module, not
  // from the interface's.
  const TAbsSubprog* Implemented = ImplementedInterfaceMethod();
  return Implemented != nullptr && Implemented->Refs != nullptr && Implemented->Refs->HasRefOutsideModule(GetModIdx());
}

void TAbsSubprog::SetOwner(TAbsBaseElement* NewOwner) { LinkOwner(NewOwner, false); }

void TAbsSubprog::AddSubprogReference(const TLoc& Loc, const TRefFlags& RefFlags, TParserContextBase* Context) {
  // Naming a routine as the target of an assignment is no call of it, so it leaves no reference.
  // Functions divert this case earlier, in AddFunctionReference, and keep the location in
  // ResultSet.
  if (RefFlags.Has(TRefFlag::Set)) return;
  // A routine not yet implemented, named outside any routine body (in a
  // declaration, say), is recorded only in parse phase 1.
  // A routine named after `stored` is: no use of the property calls it
  // (streaming does), so the property declaration is where it is used.
  // So is one named in the initial value of a constant or variable (a table
  // of handlers declared forward, or implemented in a unit not read that
  // far): the value holds it, and whoever reads the value calls it.
  if (Context == nullptr || IsImplemented() || Context->ParsePhase == 1 || Context->SubprogStackCount() > 0 ||
      Context->InDeclarationKind(dkProperty9) || Context->InDeclarationKind(dkInitialValue))
    TAbsBaseElement::AddReference(Loc, RefFlags, Context);
}

void TAbsSubprog::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddSubprogReference(Loc, RefFlags, Context);
}

void TAbsSubprog::CreateSubprog(std::string_view Name, const TLoc& Loc, int Scope) { CreateInScope(Name, Loc, Scope); }

namespace {

// One type, or two that denote the same type (TPascalType::IsSameTypeAs);
// B is seen from BSeenFrom: a type nested in a generic there is the copy
// in the instance its heritage arguments name (IsCopySeenFrom).
bool SameType(const TAbsBaseElement* A, const TAbsBaseElement* B, const TAbsBaseElement* BSeenFrom = nullptr) {
  // Also true when both are null, so two untyped parameters match.
  if (A == B) return true;
  const TPascalType* TA = AsType(A);
  if (TA != nullptr && TA->IsSameTypeAs(AsType(B))) return true;
  if (BSeenFrom == nullptr || TA == nullptr || AsType(B) == nullptr) return false;
  // An alias of the copy stands for it (TItems = TOuter<Integer>.TInner).
  const TPascalType* Copy = TA->IsNestedType() ? TA : AsType(TA->PasType);
  return Copy != nullptr && IsCopySeenFrom(*Copy, *AsType(B), BSeenFrom);
}

// Two parameters, or results, whose types the run cannot tell apart where
// the compiler finds them one: types of units the run does not read (of
// unknown kind; or one such type, of whose kind a declaration between the
// two, TEvent = class(Exception), told the later one).
bool BothOfUnseenTypes(const TAbsTypedElement& A, const TAbsTypedElement& B) {
  // Two unknown kinds match whatever the types are called. When just one is unknown, the checks
  // below also want the same name and want both types to stand for one that was not found.
  if (A.PasTypeKind == ktUnknown && B.PasTypeKind == ktUnknown) return true;
  const TPascalType* TA = AsType(A.PasType);
  const TPascalType* TB = AsType(B.PasType);
  if (TA == nullptr || TB == nullptr) return false;
  return (A.PasTypeKind == ktUnknown || B.PasTypeKind == ktUnknown) && TA->NameId == TB->NameId &&
         TA->StandsForTypeNotFound() && TB->StandsForTypeNotFound();
}

}  // namespace

// Compares name, number of parameters and then each pair in order. Parameter names and default
// values play no part, and neither does a result, which TPascalFunction's override adds.
bool TAbsSubprog::HasSameSignature(const TAbsSubprog* Other, bool UnseenTypesMatch,
                                   const TAbsBaseElement* OtherSeenFrom) const {
  if (Other == nullptr || Other->NameId != NameId) return false;
  if (ParamCount() != Other->ParamCount()) return false;
  for (size_t i = 0; i < Params.size(); ++i) {
    const TPascalParameter* A = Params[i];
    const TPascalParameter* B = Other->Params[i];
    // Covers a shared parameter object and also two null entries; a null against a real parameter
    // fails on the next line.
    if (A == B) continue;
    if (A == nullptr || B == nullptr || A->ParamKind() != B->ParamKind()) return false;
    // UnseenTypesMatch relaxes the type comparison only. The parameter kind has been checked by
    // now, so a var and a value parameter stay different even if both types are unknown.
    if (UnseenTypesMatch && BothOfUnseenTypes(*A, *B)) continue;
    if (!SameType(A->PasType, B->PasType, OtherSeenFrom) || A->PasTypeKind != B->PasTypeKind ||
        !SameType(A->BaseType, B->BaseType, OtherSeenFrom) ||
        A->BaseTypeKind != B->BaseTypeKind)
      return false;
  }
  return true;
}

TPascalParameter* TAbsSubprog::GetParam(int Index) const {
  if (Index < 0 || Index >= ParamCount()) throw std::out_of_range("List index out of bounds");
  return Params[static_cast<size_t>(Index)];
}

// Counts the parameters a caller must supply. For (A; B; C = 1) this gives 2,
// FirstDefaultParamIndex gives 2 and TrailingDefaultParamCount gives 1. Null entries are not
// counted.
int TAbsSubprog::RequiredParamCount() const {
  return static_cast<int>(std::count_if(Params.begin(), Params.end(),
                                        [](const TPascalParameter* P) { return P != nullptr && !P->IsDefaultParam(); }));
}

int TAbsSubprog::FirstDefaultParamIndex() const {
  for (size_t i = 0; i < Params.size(); ++i)
    if (Params[i] != nullptr && Params[i]->IsDefaultParam()) return static_cast<int>(i);
  // With no default the answer is one past the last index, so callers must not use it as an index
  // unchecked.
  return ParamCount();
}

int TAbsSubprog::TrailingDefaultParamCount() const {
  int N = 0;
  // Walks back from the end and stops at the first parameter without a default or at a null entry.
  for (auto It = Params.rbegin(); It != Params.rend() && *It != nullptr && (*It)->IsDefaultParam(); ++It) ++N;
  return N;
}

// Looking at the last parameter is enough as long as defaults stand at the end of the list.
bool TAbsSubprog::HasDefaultParams() const {
  return !Params.empty() && Params.back() != nullptr && Params.back()->IsDefaultParam();
}

bool TAbsSubprog::IsCalledOnlyBySelf() const {
  // The test for an empty list is needed because all_of is true for an empty range, which would
  // make an uncalled routine look recursive. Two routines that call each other do not qualify,
  // since each has the other as a caller.
  return !CalledBy.empty() &&
         std::all_of(CalledBy.begin(), CalledBy.end(), [this](const TAbsSubprog* S) { return S == this; });
}

// Begin 10 and end 11 count as empty, 10 and 12 do not. After Clear both ends are equal, so a
// routine without a body counts as empty too.
bool TAbsSubprog::IsEmptySpan() const { return CodeEndsLoc.Position - CodeBeginsLoc.Position <= 1; }

int TAbsSubprog::CodeLineCount() const {
  // -1 means the count is not known, as opposed to a count of zero; callers that compare it with a
  // limit must allow for that.
  if (CodeBeginsLoc == NoLoc || CodeEndsLoc == NoLoc) return -1;
  if (Globals == nullptr || !Globals->Modules) return -1;
  return Globals->Modules->CountCodeLines(CodeBeginsLoc.ModIdx, CodeBeginsLoc.Position, CodeEndsLoc.Position);
}

int TAbsSubprog::DecisionPoints() const {
  if (CodeEndsLoc.Position == -1) return 0;
  // One point is added for the routine itself, but only if it spans more than two lines and is not
  // external. With DP 3, ten lines give 4 and two lines give 3. An unknown line count, -1, adds
  // nothing.
  return DP + ((CodeLineCount() > 2 && !IsExternal()) ? 1 : 0);
}

// Final takes precedence: an override marked final can be called only as itself, so its body can
// be relied on.
bool TAbsSubprog::MayRunOverride() const {
  return (IsVirtualOrDynamic() || HasDirective(drOverride)) && !HasDirective(drFinal);
}

bool TAbsSubprog::IsNoReturn(const ICodeStructures* Structures) const {
  // The directive is a promise in the declaration, so it is honoured before the body is
  // considered, even for overridable methods and without Structures.
  if (HasDirective(drNoReturn)) return true;
  // A method that descendants may override can be reached by a call that
  // runs an override instead: its own body proves nothing.
  if (Structures == nullptr || MayRunOverride()) return false;
  return Structures->BodyNeverReturns(*this);
}

bool ICodeStructures::BodyNeverReturns(const TAbsSubprog& Routine) const {
  // The place asked about is one position past the start of the code: a body that begins at 120 is
  // looked up at 121. The NoLoc test comes first so that no place is derived from a missing body.
  return Routine.CodeBeginsLoc != NoLoc && HasRaiseAt(TLoc{Routine.ModIdx, Routine.CodeBeginsLoc.Position + 1});
}

// The link lives in a different field for procedures and for functions, so the kind test must come
// before the cast. Routines of other kinds have no such link and yield null.
const TAbsSubprog* TAbsSubprog::ImplementedInterfaceMethod() const {
  if (IsStrucProcedure()) return static_cast<const TPascalStrucProcedure*>(this)->ImplInterfaceProcedure;
  if (IsStrucFunction()) return static_cast<const TPascalStrucFunction*>(this)->ImplInterfaceFunction;
  return nullptr;
}

// Does nothing for a routine that is neither kind.
void TAbsSubprog::SetImplementedInterfaceMethod(TAbsSubprog* Implemented) {
  if (IsStrucProcedure())
    static_cast<TPascalStrucProcedure*>(this)->ImplInterfaceProcedure = Implemented;
  else if (IsStrucFunction())
    static_cast<TPascalStrucFunction*>(this)->ImplInterfaceFunction = Implemented;
}

// Keeps both directions in step: the callee goes into Calls and this routine into the callee's
// CalledBy. Each list takes an entry once, so ten calls of one routine leave a single link, and a
// routine calling itself appears in its own two lists.
void TAbsSubprog::LinkCall(TAbsSubprog* Callee) {
  if (Callee == nullptr) return;
  // A call of a generic instance's member calls the generic's member: the
  // copy has no body of its own.
  if (Callee->BaseGenericType != nullptr && Callee->BaseGenericType->IsSubprog())
    Callee = static_cast<TAbsSubprog*>(Callee->BaseGenericType);
  if (std::find(Calls.begin(), Calls.end(), Callee) == Calls.end()) Calls.push_back(Callee);
  if (std::find(Callee->CalledBy.begin(), Callee->CalledBy.end(), this) == Callee->CalledBy.end())
    Callee->CalledBy.push_back(this);
}

void TAbsSubprog::UnlinkCall(TAbsSubprog* Callee) {
  if (Callee == nullptr) return;
  // The same redirection as in LinkCall is needed here, since the link was stored on the generic's
  // member and would not be found on the copy.
  if (Callee->BaseGenericType != nullptr && Callee->BaseGenericType->IsSubprog())
    Callee = static_cast<TAbsSubprog*>(Callee->BaseGenericType);
  // The link does not count calls, so one removal ends it however many calls had been linked.
  if (const auto It = std::find(Calls.begin(), Calls.end(), Callee); It != Calls.end()) Calls.erase(It);
  if (const auto It = std::find(Callee->CalledBy.begin(), Callee->CalledBy.end(), this); It != Callee->CalledBy.end())
    Callee->CalledBy.erase(It);
}

// =============================================================================
// TModuleBlock
// =============================================================================

std::string TModuleBlock::GetQualifiedName() const {
  switch (BlockKind()) {
    case efMain_Block: return "main block";
    case efInit_Block: return "initialization";
    case efFinal_Block: return "finalization";
    default: return std::string();
  }
}

// Tries the flags from main to final and returns the first one set, or 0 if there is none, for
// which GetQualifiedName gives an empty string. The loop needs the flag values to be consecutive,
// with efFinal_Block last.
int TModuleBlock::BlockKind() const {
  for (int F = efMain_Block; F <= efFinal_Block; ++F)
    if (HasFlag(F)) return F;
  return 0;
}

// =============================================================================
// TPascalStrucProcedure
// =============================================================================

void TPascalStrucProcedure::Clear() {
  TPascalProcedure::Clear();
  ImplInterfaceProcedure = nullptr;
}

void TPascalStrucProcedure::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                                   TParserContextBase* Context) {
  TPascalProcedure::Assign(Source, Handler, Loc, Context);
  // A source that is no such procedure leaves the present link untouched. Otherwise both routines
  // point to the same interface method.
  if (Source->IsStrucProcedure())
    ImplInterfaceProcedure = static_cast<TPascalStrucProcedure*>(Source)->ImplInterfaceProcedure;
}

void TPascalStrucProcedure::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddSubprogReference(Loc, RefFlags, Context);
}

// =============================================================================
// TPascalFunction
// =============================================================================

TPascalFunction::TPascalFunction(TAnalysisGlobals* AGlobals) : TPascalFunction(AGlobals, TElemClass::PascalFunction) {}

// The result variable is made with the function and owned by it, so its type can be set before the
// function has a name.
TPascalFunction::TPascalFunction(TAnalysisGlobals* AGlobals, TElemClass Class)
    : TAbsSubprog(AGlobals, Class), ResultVar(std::make_unique<TPascalVariable>(AGlobals)) {
  ResultVar->SetFlag(efResultVar, true);
}

TPascalFunction::~TPascalFunction() {
  CalledAsProc.reset();
  ResultVar.reset();
}

void TPascalFunction::CreateSubprog(std::string_view Name, const TLoc& Loc, int Scope) {
  TAbsSubprog::CreateSubprog(Name, Loc, Scope);
  ResultVar->CreateInScope("Result", Loc, efLocal_Scope);
  // The flag is set again after each step that sets the variable up anew, here and in Clear, so
  // that it holds whatever that step does to the flags.
  ResultVar->SetFlag(efResultVar, true);
}

void TPascalFunction::Clear() {
  TAbsSubprog::Clear();
  CalledAsProc.reset();
  ResultSet.clear();
  // The variable is cleared in place, not replaced, so pointers to it stay valid.
  ResultVar->Clear();
  ResultVar->SetFlag(efResultVar, true);
}

void TPascalFunction::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                             TParserContextBase* Context) {
  TPascalFunction* Src = AsFunction(Source);
  if (Src == nullptr) throw EInvalidCast();
  TAbsSubprog::Assign(Source, Handler, Loc, Context);
  // The source's entries are not copied: the target gets a new list of its own, and only if the
  // source had recorded something.
  if (Src->CalledAsProc && Src->CalledAsProc->Count() > 0) CalledAsProc = std::make_unique<TRefList>(4, 0);
  // Of the result variable only the type is carried over. The places in ResultSet belong to the
  // source's body and are not taken along.
  if (ResultVar && Src->ResultVar) ResultVar->SetPasType(Src->ResultVar->PasType);
}

TAbsBaseElement* TPascalFunction::GetSteeringType() const {
  return ResultVar ? ResultVar->GetBottomType() : nullptr;
}

void TPascalFunction::AddResultSet(const TLoc& Loc) { ResultSet.push_back(Loc); }

// Handles the Set case before AddSubprogReference, which would drop it. In a function Foo, Foo :=
// 1 therefore adds to ResultSet and leaves no reference.
void TPascalFunction::AddFunctionReference(const TLoc& Loc, const TRefFlags& RefFlags, TParserContextBase* Context) {
  if (RefFlags.Has(TRefFlag::Set)) {
    AddResultSet(Loc);  // the function's name assigned as its result
    return;
  }
  AddSubprogReference(Loc, RefFlags, Context);
}

void TPascalFunction::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddFunctionReference(Loc, RefFlags, Context);
}

bool TPascalFunction::HasSameSignature(const TAbsSubprog* Other, bool UnseenTypesMatch,
                                       const TAbsBaseElement* OtherSeenFrom) const {
  if (!TAbsSubprog::HasSameSignature(Other, UnseenTypesMatch, OtherSeenFrom)) return false;
  const TPascalFunction* F = AsFunction(Other);
  // A routine that is no function never matches one, even with equal name and parameters.
  if (F == nullptr || !F->ResultVar || !ResultVar) return false;
  if (UnseenTypesMatch && BothOfUnseenTypes(*F->ResultVar, *ResultVar)) return true;
  return F->ResultVar->PasTypeKind == ResultVar->PasTypeKind &&
         SameType(ResultVar->PasType, F->ResultVar->PasType, OtherSeenFrom);
}

void TPascalFunction::AddCalledAsProc(const TLoc& Loc, TParserContextBase* Context) {
  // The list is created with the first such call, so a null list means that none has been
  // recorded.
  if (!CalledAsProc) CalledAsProc = std::make_unique<TRefList>(4, 0);
  TRefFlags F;
  // Without a context the call is still recorded, only without the branch information.
  if (Context != nullptr) Context->IncludeIfBranch(F);
  CalledAsProc->Add(this, Context, Loc, F, 0, nullptr, nullptr, nullptr, nullptr);
}

TAbsBaseElement* TPascalFunction::ResultType() const { return ResultVar ? ResultVar->PasType : nullptr; }

// =============================================================================
// TPascalStrucFunction, TPascalConstructor
// =============================================================================

void TPascalStrucFunction::Clear() {
  TPascalFunction::Clear();
  ImplInterfaceFunction = nullptr;
}

void TPascalStrucFunction::Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc,
                                  TParserContextBase* Context) {
  TPascalFunction::Assign(Source, Handler, Loc, Context);
  // Operators are tested as well because they too are handled as TPascalStrucFunction here.
  if (Source->IsStrucFunction() || Source->IsOperator())
    ImplInterfaceFunction = static_cast<TPascalStrucFunction*>(Source)->ImplInterfaceFunction;
}

void TPascalStrucFunction::AddReference(const TLoc& Loc, TRefFlags RefFlags, TParserContextBase* Context) {
  AddFunctionReference(Loc, RefFlags, Context);
  // Set for an inherited call even if the line above recorded no reference.
  if (Context != nullptr && Context->InStatementKind(skInheritedCall)) SetCalledAsFunc(true);
}

void TPascalConstructor::CreateWithFlag(std::string_view Name, const TLoc& Loc, int Scope, int Flag) {
  // The routine and its Result variable are set up first, and the extra flag is then added to
  // whatever flags that left.
  CreateSubprog(Name, Loc, Scope);
  Flags.Include(Flag);
}

}  // namespace kiv
