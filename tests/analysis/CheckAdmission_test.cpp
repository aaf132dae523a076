// The admission of the checks that report declarations: the traits of an
// element, the predicates of named checks and suppression.
#include "analysis/checks/CheckAdmission.h"

#include <gtest/gtest.h>

#include <functional>

#include "analysis/checks/Optimizations.h"
#include "analysis/checks/OutParameterWarnings.h"
#include "analysis/checks/VariableWarnings.h"
#include "model/ElementKinds.h"
#include "support/ModelDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Each row builds one element in a model of its own, then asks ElementQualifiesForCheck whether
// the named check may judge it. Rows come in near pairs that differ in one property, so a failure
// points to the property a predicate misreads: the WARN1 constants differ in scope, the WARN51
// parameters in how they are passed.
TEST(ElementFilter, ChecksSelectTheirElements) {
  struct TCase {
    const char* Name;
    const char* Code;
    // Null in the last row, where a check without a predicate admits the element it is given.
    TAdmission Admits;
    std::function<TAbsElement*(TTestModel&)> Make;
    bool Qualifies;
  };
  const TCase Cases[] = {
      {"interfaced constant for WARN1", "WARN1", AdmitsWarn1,
       [](TTestModel& R) { return R.G.Pools.TakePascalConstant("C", TLoc{0, 2}, efInterfaced_Scope, ktInt32); }, true},
      {"local constant for WARN1", "WARN1", AdmitsWarn1,
       [](TTestModel& R) { return R.G.Pools.TakePascalConstant("C", TLoc{0, 2}, efLocal_Scope, ktInt32); }, false},
      {"external routine for WARN1", "WARN1", AdmitsWarn1,
       [](TTestModel& R) {
         TPascalFunction* F = R.Function("F");
         F->SetDirective(drExternal);
         return F;
       },
       false},
      {"form reference for WARN1", "WARN1", AdmitsWarn1,
       [](TTestModel& R) {
         // The form reference is a flag on an ordinary variable, so the predicate has to read the
         // flag and not just the kind of element.
         TPascalVariable* V = R.Var("Form1");
         V->SetFormRef(true);
         return V;
       },
       false},
      {"virtual class method for OPTI5", "OPTI5", AdmitsOpti5,
       [](TTestModel& R) {
         TPascalStrucProcedure* M = R.Method("Paint", R.Type("TShape", ktClass));
         // The next row builds the same method without a directive and is refused, so the
         // directive decides here.
         M->SetDirective(drVirtual);
         return M;
       },
       true},
      {"static class method for OPTI5", "OPTI5", AdmitsOpti5,
       [](TTestModel& R) { return R.Method("Paint", R.Type("TShape", ktClass)); }, false},
      {"plain procedure for OPTI5", "OPTI5", AdmitsOpti5,
       [](TTestModel& R) {
         TPascalProcedure* P = R.G.Pools.TakePascalProcedure("P", TLoc{0, 4}, efInterfaced_Scope, 0);
         // Virtual like the method above, yet refused: for OPTI5 the directive alone is not
         // enough, the element must also be a method.
         P->SetDirective(drVirtual);
         return P;
       },
       false},
      {"out parameter for WARN51", "WARN51", AdmitsWarn51,
       [](TTestModel& R) { return R.Param("A", R.Function("F"), efOutParam); }, true},
      {"var parameter for WARN51", "WARN51", AdmitsWarn51,
       [](TTestModel& R) { return R.Param("A", R.Function("F"), efVarParam); }, false},
      {"record out parameter for WARN51", "WARN51", AdmitsWarn51,
       [](TTestModel& R) {
         TPascalParameter* P = R.Param("A", R.Function("F"), efOutParam);
         // Overrides the kind the model gave the parameter. Passing mode and scope stay as in the
         // admitted out parameter, which leaves the record kind as the ground for refusal.
         P->PasTypeKind = ktRecord;
         return P;
       },
       false},
      {"out parameter of an abstract routine for WARN51", "WARN51", AdmitsWarn51,
       [](TTestModel& R) {
         TPascalFunction* F = R.Function("F");
         // The directive sits on the routine while the parameter is what gets judged, so
         // AdmitsWarn51 has to look from the parameter to its routine.
         F->SetDirective(drAbstract);
         return R.Param("A", F, efOutParam);
       },
       false},
      {"any element for a check without a filter", "WARN5", nullptr,
       [](TTestModel& R) { return R.Type("T", ktInt32); }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh model for each row keeps directives and flags set by one Make out of the next, and
    // it lives until the element has been judged.
    TTestModel R;
    EXPECT_EQ(ElementQualifiesForCheck(C.Make(R), TCheckIdent::Of(C.Code, 0), C.Admits), C.Qualifies);
  }
}

TEST(ElementFilter, TraitsAreTheElementsOwn) {
  TTestModel R;
  TPascalVariable* V = R.Var("V");
  EXPECT_TRUE(HasTrait(*V, TTrait::Variable));
  EXPECT_FALSE(HasTrait(*V, TTrait::Parameter));
  EXPECT_TRUE(HasTrait(*V, TTrait::InterfacedScope));
  EXPECT_FALSE(HasTrait(*V, TTrait::LocalScope));
  // A null element is refused even with no predicate to refuse it, so the null test cannot be left
  // to the predicates.
  EXPECT_FALSE(ElementQualifiesForCheck(nullptr, TCheckIdent::Of("WARN5", 0), nullptr));
}

}  // namespace
