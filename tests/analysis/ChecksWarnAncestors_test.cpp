// Members that hide an ancestor's or a helped type's member, and
// non-objects passed to FreeAndNil.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/CheckedUnits.h"
#include "analysis/PendingRunStubs.h"

using kivtest::CheckUnits;
using kivtest::TParsedUnits;
using testing::ElementsAre;

namespace {

// A member is reported when it repeats an inherited or helped name without saying so. The fixture
// puts the accepted ways of repeating a name next to the reported ones in the same classes, so a
// wrong exemption changes the list.
TEST(AncestorWarnings, MembersRedeclaringAncestorMembers) {
  // Silent cases: Run is an override, Walk says reintroduce, and a constructor may reuse the name
  // Create. Fly has no counterpart in TParent, and IChild.Run repeats IRoot.Run between
  // interfaces, which is not reported either. That leaves the field FName and the method Jump, the
  // latter repeated once in the child class and once in the helper.
  const auto Found = CheckUnits(TParsedUnits::Unit("type\r\n"
                                                   "  TParent = class\r\n"
                                                   "    FName: string;\r\n"
                                                   "    procedure Run; virtual;\r\n"
                                                   "    procedure Walk; virtual;\r\n"
                                                   "    procedure Jump;\r\n"
                                                   "    constructor Create;\r\n"
                                                   "  end;\r\n"
                                                   "  TChild = class(TParent)\r\n"
                                                   "    FName: string;\r\n"
                                                   "    procedure Run; override;\r\n"
                                                   "    procedure Walk; reintroduce;\r\n"
                                                   "    procedure Jump;\r\n"
                                                   "    constructor Create;\r\n"
                                                   "  end;\r\n"
                                                   "  TParentHelper = class helper for TParent\r\n"
                                                   "    procedure Jump;\r\n"
                                                   "    procedure Fly;\r\n"
                                                   "  end;\r\n"
                                                   "  IRoot = interface\r\n"
                                                   "    procedure Run;\r\n"
                                                   "  end;\r\n"
                                                   "  IChild = interface(IRoot)\r\n"
                                                   "    procedure Run;\r\n"
                                                   "  end;",
                                                   "procedure TParent.Run; begin end;\r\n"
                                                   "procedure TParent.Walk; begin end;\r\n"
                                                   "procedure TParent.Jump; begin end;\r\n"
                                                   "constructor TParent.Create; begin end;\r\n"
                                                   "procedure TChild.Run; begin end;\r\n"
                                                   "procedure TChild.Walk; begin end;\r\n"
                                                   "procedure TChild.Jump; begin end;\r\n"
                                                   "constructor TChild.Create; begin end;\r\n"
                                                   "procedure TParentHelper.Jump; begin end;\r\n"
                                                   "procedure TParentHelper.Fly; begin end;"),
                                {"WARN55"});
  // The same text serves an inherited member and a helped type's member, so the line number is
  // what tells the two Jump findings apart.
  const std::string T = "Redeclares ancestor member, or method in helped class/record";
  EXPECT_THAT(Found, ElementsAre("WARN55;35;Jump;" + T, "WARN55;37;Jump;" + T, "WARN55;12;FName : UnicodeString;" + T));
}

// FreeAndNil sets the variable it is given to nil, so the argument must be an object reference
// held in a variable or field. An interface reference is not an object, and a property read
// through a getter has no storage to clear.
TEST(AncestorWarnings, NonObjectsPassedToFreeAndNil) {
  // FreeAndNil is declared with a const [ref] TObject parameter, so its signature does not limit
  // what the calls in Main may pass. Obj is a plain object variable, and Stored reads the field
  // FItem directly, so both are silent. Item has the same type as Stored but goes through GetItem,
  // and that difference alone makes it a finding.
  const auto Found = CheckUnits(
      {{"Main", "unit Main;\r\ninterface\r\nuses System.SysUtils;\r\n"
                "type\r\n"
                "  TOwner = class\r\n"
                "    FItem: TObject;\r\n"
                "    function GetItem: TObject;\r\n"
                "    property Item: TObject read GetItem;\r\n"
                "    property Stored: TObject read FItem;\r\n"
                "  end;\r\n"
                "var\r\n  Intf: IInterface;\r\n  Obj: TObject;\r\n  Owner: TOwner;\r\n"
                "implementation\r\n"
                "function TOwner.GetItem: TObject;\r\nbegin\r\n  Result := FItem;\r\nend;\r\n"
                "procedure Use;\r\nbegin\r\n"
                "  FreeAndNil(Intf);\r\n  FreeAndNil(Intf);\r\n  FreeAndNil(Obj);\r\n"
                "  FreeAndNil(Owner.Item);\r\n  FreeAndNil(Owner.Stored);\r\nend;\r\nend.\r\n"},
       {"System.SysUtils", "unit System.SysUtils;\r\ninterface\r\nprocedure FreeAndNil(const [ref] Obj: TObject);\r\n"
                           "implementation\r\nprocedure FreeAndNil(const [ref] Obj: TObject);\r\nbegin\r\nend;\r\n"
                           "end.\r\n"}},
      {"WARN56"});
  const std::string T = "Parameter to FreeAndNil is not an object";
  EXPECT_THAT(Found, ElementsAre("WARN56;12;Intf : IInterface;" + T, "WARN56;14;Item : TObject;" + T));
}

}  // namespace
