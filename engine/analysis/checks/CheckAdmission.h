#pragma once
// The admission of the checks that report declarations: before its own test
// such a check takes only the elements its admission predicate accepts, and
// none that a suppression comment for the check covers.
//
// A predicate is written over the traits of an element (TTrait), each one
// named test of the element; a trait source answers them, TElementTraits for
// an element of the run. Each predicate stands beside the check it admits
// for, in that check's family file: one kind of element it must be, the
// traits it must have, those it must not. Here are the traits, the test
// every such check makes, and the groups of kinds several predicates share.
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

// --- groups of kinds that the predicates of several checks share ---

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

}  // namespace kiv
