#pragma once
// The admission of the checks that report declarations: before its own test
// such a check takes only the elements its admission predicate accepts, and
// none that a suppression comment for the check covers.
//
// A predicate is written over the traits of an element (TTrait), each one
// named test of the element; a trait source answers them, TElementTraits for
// an element of the run. Each predicate stands with the check it admits for:
// one kind of element it must be, the traits it must have, those it must not.
#include <cstdint>
#include <initializer_list>

#include "analysis/checks/CheckTable.h"

namespace kiv {

class TAbsElement;

enum class TTrait : uint8_t {
  // Kinds. A member kind names the type that declares it: Class, Disp
  // (dispinterface), Intf (interface) or Rec (record).
  ClassConstructor,
  ClassDestructor,
  ClassField,
  ClassFunction,
  ClassOperator,
  ClassProcedure,
  ClassProperty,
  Constant,
  Constructor,
  DispFunction,
  DispProcedure,
  DispProperty,
  FieldInstance,
  Function,
  IntfFunction,
  IntfProcedure,
  IntfProperty,
  JumpLabel,
  ModuleBlock,
  Operator,
  Parameter,
  Procedure,
  PropertyInstance,
  RecConstructor,
  RecDestructor,
  RecFunction,
  RecOperator,
  RecProcedure,
  RecProperty,
  Type,
  Variable,
  // Usage and place.
  CalledIfRoutine,  // not a routine, or a routine that is called
  Referenced,
  InRoutine,  // declared inside a routine
  InAbstractRoutine,
  InEventHandler,
  InRoutineWithJumpLabels,
  InterfacedScope,
  LocalScope,
  MemberKind,
  HasParameterOwner,
  AllRefsImplicit,
  // The type.
  Managed,
  Unmanaged,
  ObjectOrPointerVariable,
  ProcVariable,
  ExceptionVariable,
  ForLoopVariable,
  InitializeOperator,  // a type with an Initialize operator
  LongStringOrDynArray,
  ClassTyped,
  RecordTyped,
  OldObjectTyped,
  StaticArrayTyped,
  VariantTyped,
  FormatSettingsTyped,
  // Declaration.
  OutParameter,
  ProcTypeRoutine,  // the routine of a procedural type
  VirtualOrDynamic,
  Absolute,
  AsmCode,
  AsmMacro,
  Assembler,
  EmptyRoutine,
  External,
  NestedFieldInstance,
  FormReference,
  Overload,
};
inline constexpr int kTraitCount = static_cast<int>(TTrait::Overload) + 1;

// What an admission predicate asks about its element.
class TTraits {
 public:
  virtual ~TTraits() = default;
  virtual bool operator()(TTrait Trait) const = 0;
  bool AnyOf(std::initializer_list<TTrait> Traits) const {
    for (TTrait T : Traits)
      if ((*this)(T)) return true;
    return false;
  }
};

bool HasTrait(const TAbsElement& Element, TTrait Trait);

class TElementTraits final : public TTraits {
 public:
  explicit TElementTraits(const TAbsElement& AElement) : FElement(AElement) {}
  bool operator()(TTrait Trait) const override { return HasTrait(FElement, Trait); }

 private:
  const TAbsElement& FElement;
};

using TAdmission = bool (*)(const TTraits& Has);

// The element is not suppressed for the check Id (the predefined Self never
// is) and Admits accepts it; a check without a predicate (nil) accepts
// every element that is not suppressed.
bool ElementQualifiesForCheck(const TAbsElement* Element, const TCheckIdent& Id, TAdmission Admits);

// --- the predicates, by check ---

// The kinds of element that hold a value of their own or give one: variables,
// parameters, fields and their instances, properties of classes and records.
inline bool IsValueHolder(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassField, ClassProperty, FieldInstance, Parameter, PropertyInstance, RecProperty, Variable});
}
// The routines with a result: functions and operators, free or of a class or record.
inline bool IsRoutineWithResult(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassFunction, ClassOperator, Function, Operator, RecFunction, RecOperator});
}
// Variables, fields of classes and field instances.
inline bool IsVariableOrField(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassField, FieldInstance, Variable});
}

// STWA1: referenced properties.
inline bool AdmitsStwa1(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassProperty, DispProperty, IntfProperty, RecProperty}) && Has(Referenced);
}
// STWA3: referenced routines that are called and not overloaded.
inline bool AdmitsStwa3(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassFunction, ClassOperator, ClassProcedure, Function, Operator, Procedure, RecFunction,
                    RecOperator, RecProcedure}) &&
         Has(CalledIfRoutine) && Has(Referenced) && !Has(Overload);
}
// STWA4: referenced static arrays, not as nested field instances.
inline bool AdmitsStwa4(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(StaticArrayTyped) && !Has(NestedFieldInstance);
}
// STWA5: referenced locals holding an object or a pointer, not absolute.
inline bool AdmitsStwa5(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(InRoutine) && Has(ObjectOrPointerVariable) && Has(LocalScope) &&
         !Has(Absolute);
}
// STWA6: referenced value holders.
inline bool AdmitsStwa6(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced);
}
// STWA8: referenced long strings and dynamic arrays.
inline bool AdmitsStwa8(const TTraits& Has) {
  using enum TTrait;
  return IsValueHolder(Has) && Has(Referenced) && Has(LongStringOrDynArray);
}
// WARN1: interfaced declarations, not external, no form reference, no
// routine of a procedural type.
inline bool AdmitsWarn1(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassConstructor, ClassDestructor, ClassField, ClassFunction, ClassOperator, ClassProcedure,
                    ClassProperty, Constant, Constructor, DispFunction, DispProcedure, DispProperty, Function,
                    IntfFunction, IntfProcedure, IntfProperty, JumpLabel, ModuleBlock, Operator, Procedure,
                    RecConstructor, RecDestructor, FieldInstance, RecFunction, RecOperator, RecProcedure, RecProperty,
                    Type, Variable}) &&
         Has(InterfacedScope) && !Has(External) && !Has(FormReference) && !Has(ProcTypeRoutine);
}
// WARN2: interfaced class members, no form reference.
inline bool AdmitsWarn2(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassField, ClassFunction, ClassOperator, ClassProcedure, ClassProperty}) &&
         Has(InterfacedScope) && !Has(FormReference);
}
// WARN3 and WARN4: referenced unmanaged locals whose paths tell their reads.
inline bool AdmitsWarn3And4(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({FieldInstance, Variable}) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) &&
         Has(Unmanaged) && !Has(Absolute) && !Has(NestedFieldInstance) && !Has(FormReference) &&
         !Has(OldObjectTyped) && !Has(AllRefsImplicit) && !Has(FormatSettingsTyped) && !Has(HasParameterOwner) &&
         !Has(InRoutineWithJumpLabels);
}
// WARN7 and WARN8: referenced locals that start without a value.
inline bool AdmitsWarn7And8(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({FieldInstance, Variable}) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) &&
         !Has(Absolute) && !Has(Managed) && !Has(NestedFieldInstance) && !Has(InitializeOperator) &&
         !Has(AllRefsImplicit) && !Has(FormatSettingsTyped) && !Has(HasParameterOwner);
}
// WARN18: routines with a result and a body of their own.
inline bool AdmitsWarn18(const TTraits& Has) {
  using enum TTrait;
  return IsRoutineWithResult(Has) && !Has(InAbstractRoutine) && !Has(AsmCode) && !Has(AsmMacro) &&
         !Has(Assembler) && !Has(EmptyRoutine) && !Has(External) && !Has(InRoutineWithJumpLabels);
}
// WARN44: routines with a result.
inline bool AdmitsWarn44(const TTraits& Has) { return IsRoutineWithResult(Has); }
// WARN46: referenced local variables (no field instances), no exception or
// for-loop variables.
inline bool AdmitsWarn46(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && Has(InRoutine) && Has(LocalScope) && !Has(Absolute) &&
         !Has(ExceptionVariable) && !Has(FieldInstance) && !Has(ForLoopVariable) && !Has(InRoutineWithJumpLabels);
}
// WARN49: constants, routines, types and variables.
inline bool AdmitsWarn49(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({Constant, Function, Procedure, Type, Variable});
}
// WARN51: out parameters not of a record, of routines with a body that are
// no event handlers.
inline bool AdmitsWarn51(const TTraits& Has) {
  using enum TTrait;
  return Has(Parameter) && Has(OutParameter) && !Has(InAbstractRoutine) && !Has(RecordTyped) &&
         !Has(InEventHandler);
}
// WARN52: referenced variables and fields, no procedural or variant ones.
inline bool AdmitsWarn52(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && !Has(ProcVariable) && !Has(VariantTyped);
}
// WARN54: referenced variables and fields declared in a routine.
inline bool AdmitsWarn54(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && Has(InRoutine);
}
// WARN55: members, no procedural or variant ones.
inline bool AdmitsWarn55(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassDestructor, ClassField, ClassFunction, ClassOperator, ClassProcedure, DispFunction,
                    DispProcedure, IntfFunction, IntfProcedure, Operator}) &&
         Has(MemberKind) && !Has(ProcVariable) && !Has(VariantTyped);
}
// OPTI5: virtual or dynamic class methods.
inline bool AdmitsOpti5(const TTraits& Has) {
  using enum TTrait;
  return Has.AnyOf({ClassFunction, ClassProcedure}) && Has(VirtualOrDynamic);
}
// MEMO6: referenced local class-typed variables, not absolute.
inline bool AdmitsMemo6(const TTraits& Has) {
  using enum TTrait;
  return Has(Variable) && Has(Referenced) && Has(LocalScope) && Has(ClassTyped) && !Has(Absolute);
}

}  // namespace kiv
