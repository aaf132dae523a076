// Elements the "never used" findings leave alone.
#include "model/UnusedExemptions.h"

#include <gtest/gtest.h>

#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks which elements are exempt from being reported as unused. Each answer is taken before and
// after a single change, so the change alone accounts for the difference: a directive, or a mark
// on a related element.
TEST(UnusedExemptions, ExemptFromUnused) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* cls = R.Type("TThing", ktClass);
  TPascalStrucProcedure* inIntf = R.Method("Run", intf);
  TPascalStrucProcedure* plain = R.Method("Plain", cls);
  EXPECT_FALSE(IsExemptFromUnused(plain));
  plain->SetDirective(drMessage);
  EXPECT_TRUE(IsExemptFromUnused(plain));
  EXPECT_FALSE(IsExemptFromUnused(inIntf));
  intf->SetMustKeep(true);  // the interface is used
  EXPECT_TRUE(IsExemptFromUnused(inIntf));

  TPascalProcedure* ext = R.Procedure("Ext");
  TPascalParameter* p = R.Param("X", ext, efValParam);
  EXPECT_FALSE(IsExemptFromUnused(p));
  // The parameter itself is untouched; the directive on its procedure exempts it.
  ext->SetDirective(drExternal);
  EXPECT_TRUE(IsExemptFromUnused(p));

  TPascalType* en = R.Type("TColor", ktEnum);
  TPascalConstant* red = R.G.Pools.TakePascalConstant("Red", TLoc{0, 2}, efInterfaced_Scope, ktEnum);
  red->SetOwner(en);
  EXPECT_FALSE(IsExemptFromUnused(en));
  // One possibly used value is enough to exempt the whole enumeration.
  red->SetPossiblyUsed(true);
  EXPECT_TRUE(IsExemptFromUnused(en));
}

}  // namespace
