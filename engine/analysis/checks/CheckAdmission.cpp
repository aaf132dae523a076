/*
 * Decides whether a check may report an element. ElementQualifiesForCheck turns away null and
 * suppressed elements, then gives the check's predicate a TElementTraits, and each question the
 * predicate asks comes back to HasTrait. That switch answers from the element's own tests or
 * through the helpers in the unnamed namespace, which cast down only after the matching kind test.
 * An element of the wrong kind therefore yields null or false instead of a bad cast. Nothing is
 * remembered between calls: the answers come from the element and the Globals it points to.
 */
#include "analysis/checks/CheckAdmission.h"

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "model/ElementLookups.h"
#include "model/ReferenceList.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The kind test must come before the static_cast, which checks nothing at run time. Typed and
// Variable follow the same pattern, so callers only have to test for null.
const TAbsBaseElement* Base(const TAbsElement* E) {
  return E->IsBaseElement() ? static_cast<const TAbsBaseElement*>(E) : nullptr;
}
const TAbsTypedElement* Typed(const TAbsElement* E) {
  return E->IsTypedElement() ? static_cast<const TAbsTypedElement*>(E) : nullptr;
}
const TAbsPascalVariable* Variable(const TAbsElement* E) {
  return E->IsPascalVariable() ? static_cast<const TAbsPascalVariable*>(E) : nullptr;
}
// Null means either that E is no base element or that no routine owns it. The traits built on this
// treat both as a plain no.
const TAbsSubprog* OwnerRoutine(const TAbsElement* E) {
  const TAbsBaseElement* B = Base(E);
  return B != nullptr ? B->SubprogOwner : nullptr;
}
// The list stays owned by the element; callers only borrow the pointer.
const TRefList* Refs(const TAbsElement* E) {
  const TAbsBaseElement* B = Base(E);
  return B != nullptr ? B->Refs.get() : nullptr;
}
bool IsClassMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsClassMember(); }
bool IsDispMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsDispInterfaceMember(); }
bool IsIntfMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsInterfaceMember(); }
bool IsRecMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsRecordMember(); }

// Managed and Unmanaged are not opposites: an element without a type answers false to both. A
// predicate that demands "not Managed" therefore still lets untyped elements through.
bool Managed(const TAbsElement* E) { return Typed(E) != nullptr && Typed(E)->IsManaged(); }
bool Unmanaged(const TAbsElement* E) { return Typed(E) != nullptr && Typed(E)->IsUnmanaged(); }
bool TypeKindIs(const TAbsElement* E, uint8_t Kind) { return Typed(E) != nullptr && Typed(E)->PasTypeKind == Kind; }
bool ForLoopVariable(const TAbsElement* E) { return Variable(E) != nullptr && E->IsForLoopVar(); }
bool ProcVariable(const TAbsElement* E) { return Variable(E) != nullptr && Variable(E)->IsProceduralTyped(); }
bool InAbstractRoutine(const TAbsElement* E) { return OwnerRoutine(E) != nullptr && OwnerRoutine(E)->IsAbstract(); }
bool InEventHandler(const TAbsElement* E) { return OwnerRoutine(E) != nullptr && IsEventHandler(OwnerRoutine(E)); }
// A value of E's type runs an Initialize operator as it comes into being:
// E's record declares one, or one of its fields holds a record that does,
// directly, in a fixed array or in a further record.
bool RunsInitializeOperator(const TAbsTypedElement* E, int Depth) {
  // Depth grows by one for each record entered through a field. Depths 0 to 16 are examined and
  // anything deeper counts as having no operator, which also ends the recursion if the records in
  // the model form a cycle.
  if (E == nullptr || Depth > 16) return false;
  if (E->HasInitializeOperator()) return true;
  // A field or variable declared of an array written in place has no type
  // of its own: it is the array, whose elements are of its base type.
  const TAbsTypedElement* T = E->IsType() || E->PasType == nullptr ? E : AsTyped(BottomOrSelf(E->PasType));
  // Each round strips one array level: for an array of arrays of a record, two rounds leave T at
  // the record. If T is still an array after 16 rounds, the record test below answers false.
  for (int Level = 0; T != nullptr && T->IsStaticArrayType() && Level < 16; ++Level)
    T = AsTyped(BottomOrSelf(ArrayElementType(T)));
  // The cast to TPascalType below relies on this test, because T can still be E itself, a field or
  // variable and not a type.
  if (T == nullptr || !T->IsType() || !T->IsRecordType()) return false;
  // When T is E the question was already answered at the top; only a type reached through E has to
  // be asked here.
  if (T != E && T->HasInitializeOperator()) return true;
  // Only fields count, so methods and other members are passed over. Example: a variable of record
  // R has a field that is a fixed array of record S, and S declares the operator. Depth 0 arrives
  // at R, the field is entered at depth 1, its array is stripped to S, and S answers true.
  for (const TAbsBaseElement* M : static_cast<const TPascalType*>(T)->Members.Items)
    if (M != nullptr && M->IsField() && RunsInitializeOperator(AsTyped(M), Depth + 1)) return true;
  return false;
}
bool InitOperator(const TAbsElement* E) { return Typed(E) != nullptr && RunsInitializeOperator(Typed(E), 0); }

}  // namespace

// Traits may overlap: a constructor of a class answers true to both ClassConstructor and
// Constructor. A new trait needs its own case here, or it falls through to the final false.
bool HasTrait(const TAbsElement& Element, TTrait Trait) {
  const TAbsElement* E = &Element;
  switch (Trait) {
    case TTrait::ClassConstructor: return E->IsConstructor() && IsClassMember(E);
    case TTrait::ClassDestructor: return E->IsDestructor() && IsClassMember(E);
    case TTrait::ClassField: return E->IsClassField();
    case TTrait::ClassFunction: return E->IsStrucFunction() && IsClassMember(E);
    case TTrait::ClassOperator: return E->IsOperator() && IsClassMember(E);
    case TTrait::ClassProcedure: return E->IsStrucProcedure() && IsClassMember(E);
    case TTrait::ClassProperty: return E->IsProperty() && IsClassMember(E);
    case TTrait::Constant: return E->IsConstant();
    case TTrait::Constructor: return E->IsConstructor();
    case TTrait::DispFunction: return E->IsStrucFunction() && IsDispMember(E);
    case TTrait::DispProcedure: return E->IsStrucProcedure() && IsDispMember(E);
    case TTrait::DispProperty: return E->IsProperty() && IsDispMember(E);
    case TTrait::FieldInstance: return E->IsFieldInstance();
    case TTrait::Function: return E->IsFunction();
    case TTrait::IntfFunction: return E->IsStrucFunction() && IsIntfMember(E);
    case TTrait::IntfProcedure: return E->IsStrucProcedure() && IsIntfMember(E);
    case TTrait::IntfProperty: return E->IsProperty() && IsIntfMember(E);
    case TTrait::JumpLabel: return E->IsJumpLabel();
    case TTrait::ModuleBlock: return E->IsModuleBlock();
    case TTrait::Operator: return E->IsOperator();
    case TTrait::Parameter: return E->IsParameter();
    case TTrait::Procedure: return E->IsProcedure();
    case TTrait::PropertyInstance: return E->IsPropertyInstance();
    case TTrait::RecConstructor: return E->IsConstructor() && IsRecMember(E);
    case TTrait::RecDestructor: return E->IsDestructor() && IsRecMember(E);
    case TTrait::RecFunction: return E->IsStrucFunction() && IsRecMember(E);
    case TTrait::RecOperator: return E->IsOperator() && IsRecMember(E);
    case TTrait::RecProcedure: return E->IsStrucProcedure() && IsRecMember(E);
    case TTrait::RecProperty: return E->IsProperty() && IsRecMember(E);
    case TTrait::Type: return E->IsType();
    case TTrait::Variable: return E->IsVariable();
    // Being true for whatever is not a routine lets one predicate ask this of mixed kinds. The
    // cast is reached only once IsSubprog has held.
    case TTrait::CalledIfRoutine: return !E->IsSubprog() || static_cast<const TAbsSubprog*>(E)->CallsCount() > 0;
    case TTrait::Referenced: return HasRefs(E);
    case TTrait::InRoutine: return HasSubprogOwner(E);
    case TTrait::InAbstractRoutine: return InAbstractRoutine(E);
    case TTrait::InEventHandler: return InEventHandler(E);
    case TTrait::InRoutineWithJumpLabels: return OwnerRoutine(E) != nullptr && HasJumpLabels(OwnerRoutine(E));
    case TTrait::InterfacedScope: return E->IsInterfacedScope();
    case TTrait::LocalScope: return E->IsLocalScope();
    case TTrait::MemberKind: return E->IsMemberKind();
    case TTrait::HasParameterOwner: return Base(E) != nullptr && Base(E)->HasParameterOwner();
    // An element without a reference list answers false, so "all implicit" is not granted merely
    // because there is nothing to look at.
    case TTrait::AllRefsImplicit: return Refs(E) != nullptr && Refs(E)->AllImplicit();
    case TTrait::Managed: return Managed(E);
    case TTrait::Unmanaged: return Unmanaged(E);
    case TTrait::ObjectOrPointerVariable: return Variable(E) != nullptr && (Variable(E)->IsObjectTyped() || Variable(E)->IsPointerTyped());
    case TTrait::ProcVariable: return ProcVariable(E);
    case TTrait::ExceptionVariable: return E->IsExceptionTypedVariable();
    case TTrait::ForLoopVariable: return ForLoopVariable(E);
    case TTrait::InitializeOperator: return InitOperator(E);
    case TTrait::LongStringOrDynArray: return Typed(E) != nullptr && (Typed(E)->IsLongStringType() || Typed(E)->IsDynArrayType());
    case TTrait::ClassTyped: return TypeKindIs(E, ktClass);
    case TTrait::RecordTyped: return TypeKindIs(E, ktRecord);
    case TTrait::OldObjectTyped: return TypeKindIs(E, ktOldObject);
    case TTrait::StaticArrayTyped: return TypeKindIs(E, ktArrayStat);
    case TTrait::VariantTyped: return TypeKindIs(E, ktVariant);
    case TTrait::FormatSettingsTyped: {
      // The type is recognised by its name alone, compared as an index in the run's name table,
      // which is asked for the lower-case spelling. Without a bottom type, Globals or a name table
      // the answer is false.
      const TAbsBaseElement* B = Base(E);
      const TAbsBaseElement* Bottom = B != nullptr ? B->GetBottomType() : nullptr;
      return Bottom != nullptr && E->Globals != nullptr && E->Globals->Names != nullptr &&
             Bottom->NameId == E->Globals->Names->IndexOf("tformatsettings");
    }
    case TTrait::OutParameter: return E->IsOutParameter();
    case TTrait::ProcTypeRoutine: return E->IsProcTypeSub();
    case TTrait::VirtualOrDynamic: return E->IsVirtualOrDynamic();
    case TTrait::Absolute: return E->IsAbsolute();
    case TTrait::AsmCode: return E->IsAsmCode();
    case TTrait::AsmMacro: return E->IsAsmMacro();
    case TTrait::Assembler: return E->IsAssembler();
    case TTrait::EmptyRoutine: return E->IsEmptySubprog();
    case TTrait::External: return E->IsExternal();
    case TTrait::NestedFieldInstance: return E->IsNestedFieldInstance();
    case TTrait::FormReference: return E->IsFormRef();
    case TTrait::Overload: return E->IsOverload();
  }
  return false;
}

// The order matters: null is turned away before any access, and the predicate runs only for
// elements that are not suppressed.
bool ElementQualifiesForCheck(const TAbsElement* Element, const TCheckIdent& Id, TAdmission Admits) {
  if (Element == nullptr) return false;
  const TAnalysisGlobals* G = Element->Globals;
  // Self is recognised by identity with the run's registered element, not by name. Without Globals
  // there are no settings to read, so suppression is not consulted and the predicate alone
  // decides.
  const bool IsSelf = G != nullptr && Element == G->PredefinedTypeRegister.Self;
  if (!IsSelf && G != nullptr && G->Settings.SuppressionEnabled && IsElementReportSuppressed(Element, Id.Section, Id.Number))
    return false;
  // The traits object is a temporary holding a reference to the element, so a predicate must not
  // keep it after returning.
  return Admits == nullptr || Admits(TElementTraits(*Element));
}

}  // namespace kiv
