// The rule of the never-used identifiers (REDU1, REDU24) over model doubles:
// what counts as a use besides a reference.
#include <gtest/gtest.h>

#include "analysis/checks/Reductions.h"
#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(NeverUsed, ParametersOfHandlersAndPlainRoutines) {
  TRefsRun R;
  TPascalType* tobject = R.Type("TObject", ktClass, TLoc{1, 0}, efSystem_Scope);
  TPascalType* tform = R.Type("TForm", ktClass, TLoc{2, 1});
  TPascalType* form1 = R.Type("TForm1", ktClass);
  form1->SetOwner(tform);
  TPascalStrucProcedure* click = R.Method("Button1Click", form1);
  TPascalParameter* sender = R.Param("Sender", click, efValParam, tobject);
  EXPECT_FALSE(IsNeverUsed(sender));

  TPascalType* plainClass = R.Type("TWorker", ktClass);
  TPascalStrucProcedure* work = R.Method("Work", plainClass);
  TPascalParameter* data = R.Param("Data", work, efValParam);
  EXPECT_TRUE(IsNeverUsed(data));
  AddRef(work, TLoc{0, 40}, {TRefFlag::Read, TRefFlag::AssignSource});  // assigned as a method pointer
  EXPECT_FALSE(IsNeverUsed(data));

  TPascalProcedure* proc = R.Procedure("Proc");
  TPascalParameter* unused = R.Param("Unused", proc, efValParam);
  EXPECT_TRUE(IsNeverUsed(unused));
  AddRef(proc, TLoc{0, 41}, {TRefFlag::Read, TRefFlag::UnkP});  // passed as a procedural value
  EXPECT_FALSE(IsNeverUsed(unused));
  AddRef(unused, TLoc{0, 42}, {TRefFlag::Read});
  EXPECT_FALSE(IsNeverUsed(unused));

  // A routine called only by itself is never used.
  TPascalProcedure* self = R.Procedure("Recursive");
  self->LinkCall(self);
  EXPECT_TRUE(IsNeverUsed(self));
  R.G.PredefinedTypeRegister.Self = R.Var("Self");
  EXPECT_FALSE(IsNeverUsed(R.G.PredefinedTypeRegister.Self));
}

TEST(NeverUsed, MembersOfGenericInstancesFollowTheirGeneric) {
  TRefsRun R;
  TPascalType* base = R.Type("TBase", ktClass);
  AddRef(R.Field("Inherited", base), TLoc{0, 30}, {TRefFlag::Read});
  TPascalType* generic = R.Type("TGen", ktClass);
  generic->SetOwner(base);
  AddRef(R.Field("Used", generic), TLoc{0, 31}, {TRefFlag::Read});
  R.Field("Unused", generic);

  TPascalType* instance = R.Type("TGen<Integer>", ktClass);
  instance->SetOwner(base);
  instance->BaseGenericType = generic;
  instance->AddGenericArg(R.Type("Integer", ktInt32));
  EXPECT_FALSE(IsNeverUsed(R.Field("Used", instance)));
  EXPECT_TRUE(IsNeverUsed(R.Field("Unused", instance)));
  // The generic's ancestors count as well.
  EXPECT_FALSE(IsNeverUsed(R.Field("Inherited", instance)));
  // A type whose ancestor is the instance is no member of it.
  TPascalType* derived = R.Type("Used", ktClass);
  derived->SetOwner(instance);
  EXPECT_TRUE(IsNeverUsed(derived));
}

}  // namespace
