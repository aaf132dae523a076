// The rules of the checks about declarations wider than their use (WARN1,
// WARN2) and about members that hide an ancestor's (WARN55), over model
// doubles.
#include <gtest/gtest.h>

#include "analysis/checks/AncestorWarnings.h"
#include "analysis/checks/VariableWarnings.h"
#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(WarnVisibility, UsedOnlyInUnitAndRedeclarations) {
  TRefsRun R;
  TPascalType* foo = R.Type("TFoo", ktClass);
  TPascalStrucProcedure* run = R.Method("Run", foo);
  run->SetVisibility(efPublic);
  AddRef(run, TLoc{0, 30}, {TRefFlag::Read});
  EXPECT_TRUE(IsPublicButUsedOnlyInUnit(run));
  run->SetDirective(drVirtual);
  EXPECT_FALSE(IsPublicButUsedOnlyInUnit(run));
  TPascalStrucProcedure* remote = R.Method("Remote", foo);
  remote->SetVisibility(efPublished);
  AddRef(remote, TLoc{2, 30}, {TRefFlag::Read});
  EXPECT_FALSE(IsPublicButUsedOnlyInUnit(remote));

  TPascalType* child = R.Type("TChild", ktClass);
  child->SetOwner(foo);
  TPascalStrucProcedure* again = R.Method("Run", child);
  EXPECT_TRUE(RedeclaresAncestorMember(again));
  again->SetDirective(drReintroduce);
  EXPECT_FALSE(RedeclaresAncestorMember(again));
  TPascalStrucProcedure* fresh = R.Method("Fresh", child);
  EXPECT_FALSE(RedeclaresAncestorMember(fresh));
  // The first ancestor's members are searched with its own ancestors, also
  // beyond a generic instance, where the walk itself stops.
  TPascalType* instance = R.Type("TList<Integer>", ktClass);
  instance->SetOwner(foo);
  instance->AddGenericArg(R.Type("Integer", ktInt32));
  TPascalType* middle = R.Type("TMiddle", ktClass);
  middle->SetOwner(instance);
  TPascalType* leaf = R.Type("TLeaf", ktClass);
  leaf->SetOwner(middle);
  EXPECT_TRUE(RedeclaresAncestorMember(R.Method("Run", leaf)));
  EXPECT_FALSE(RedeclaresAncestorMember(R.Method("Walk", leaf)));

  // A class that is its own ancestor through another (malformed source).
  foo->Owner = child;
  EXPECT_FALSE(RedeclaresAncestorMember(fresh));
}

TEST(WarnVisibility, InterfacedButUsedOnlyInUnit) {
  TRefsRun R;
  R.Lined->ImplBegins[0] = 50;
  TPascalVariable* v = R.Var("Counter");
  EXPECT_FALSE(IsInterfacedButUsedOnlyInUnit(v));  // never used
  AddRef(v, TLoc{0, 60}, {TRefFlag::Read});
  EXPECT_TRUE(IsInterfacedButUsedOnlyInUnit(v));
  TPascalVariable* w = R.Var("Shared");
  AddRef(w, TLoc{0, 60}, {TRefFlag::Read});
  AddRef(w, TLoc{2, 5}, {TRefFlag::Read});
  EXPECT_FALSE(IsInterfacedButUsedOnlyInUnit(w));
  TPascalType* rec = R.Type("TPoint", ktRecord);
  AddRef(rec, TLoc{0, 61}, {TRefFlag::Read});
  EXPECT_TRUE(IsInterfacedButUsedOnlyInUnit(rec));
  AddRef(R.Field("X", rec), TLoc{2, 9}, {TRefFlag::Read});  // a member used elsewhere
  EXPECT_FALSE(IsInterfacedButUsedOnlyInUnit(rec));
  // Class types are class-level declarations and never qualify.
  TPascalType* cls = R.Type("TThing", ktClass);
  AddRef(cls, TLoc{0, 61}, {TRefFlag::Read});
  EXPECT_FALSE(IsInterfacedButUsedOnlyInUnit(cls));
}

}  // namespace
