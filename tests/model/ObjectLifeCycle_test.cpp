// Where an object's life ends, and locations outside every try statement.
#include "model/ObjectLifeCycle.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Three cases give false: FormDestroy, a location in no routine body, and a routine called from a
// finalization block. The structures object stays unchanged, so the answers depend on the
// enclosing routine alone.
TEST(ObjectLifeCycle, OutsideTryInRoutinesThatEndNoLife) {
  TRefsRun R;
  TPascalType* form = R.Type("TForm1", ktClass);
  TPascalStrucProcedure* destroy = R.Method("FormDestroy", form, TLoc{0, 10});
  TPascalStrucProcedure* work = R.Method("Work", form, TLoc{0, 20});
  R.Lined->Bodies[0] = {{10, 15, destroy}, {20, 25, work}};
  TFakeStructures structures;
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 12}, structures));
  EXPECT_TRUE(IsOutsideTryInSubprog(R.G, TLoc{0, 22}, structures));
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 30}, structures));  // in no routine
  TModuleBlock* final = R.Block(TLoc{0, 40}, efFinal_Block);
  // This single caller turns the answer for the same location in Work from true to false.
  work->CalledBy.push_back(final);
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 22}, structures));
}

}  // namespace
