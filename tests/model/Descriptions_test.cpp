// Names, vocabulary printers, one-line descriptions and dump lines.
#include "model/Descriptions.h"

#include <gtest/gtest.h>

#include "support/ModelDoubles.h"

using namespace kiv;
using namespace kivtest;

TEST(Printers, FlagNamesAndTheirGaps) {
  // The cases sit on both sides of gaps in the numbering, such as 88 and 89. The number 138 prints
  // like 10, because 138 - 128 = 10: the bit worth 128 does not affect the name.
  const std::pair<int, const char*> Cases[] = {
      {0, "???"},           {1, "Flag1"},          {4, "???"},        {10, "Declared"},      {36, "Public/Published"},
      {50, "UntypedVarParam"}, {56, "???"},         {72, "???"},       {83, "???"},           {84, "RecordWithManagedField"},
      {88, "PossiblyUsed"}, {89, "???"},           {95, "???"},       {128 + 10, "Declared"}, {127, "???"},
  };
  for (const auto& [Flag, Name] : Cases) EXPECT_EQ(ElementFlagName(Flag), Name) << Flag;
}

TEST(Printers, KindNames) {
  EXPECT_EQ(PascalIdKindName(0), "ikUnknown");
  // Here an unnamed number is printed after the question marks, unlike the flag names, which give
  // the marks alone. 18 is a gap inside the range and 35 lies just past its end.
  EXPECT_EQ(PascalIdKindName(18), "??? 18");
  EXPECT_EQ(PascalIdKindName(19), "ikLabel");
  EXPECT_EQ(PascalIdKindName(34), "ikVar");
  EXPECT_EQ(PascalIdKindName(35), "??? 35");
  EXPECT_EQ(PasTypeKindName(0), "ktUnknown");
  EXPECT_EQ(PasTypeKindName(25), "ktInterfaceUndefined");
  EXPECT_EQ(PasTypeKindName(49), "ktWordBool");
  EXPECT_EQ(PasTypeKindName(50), "??? 50");
  // Numbers without a parameter name give an empty text instead of question marks. As with the
  // flags, 128 is ignored: 175 reads as 47 and prints efConst_Param.
  const std::pair<int, const char*> Params[] = {{0, "efNone"},         {46, "efValue_Param"},
                                                {48, "efUntypedConst_Param"}, {50, "efUntypedVar_Param"},
                                                {52, "efUntypedOut_Param"}, {53, ""},
                                                {45, ""},                {128 + 47, "efConst_Param"}};
  for (const auto& [Kind, Name] : Params) EXPECT_EQ(ParamFlagName(Kind), Name) << Kind;
}

TEST(Printers, DirectiveAndFlagListsInTheirPrintedOrder) {
  TTestModel R;
  TPascalStrucProcedure* M = R.Method("M", nullptr);
  // Starting from an empty set keeps anything the helper may have set out of the expected text.
  M->Directives = TDirectives();
  M->SetDirective(drVirtual);
  M->SetDirective(drOverload);
  // Virtual was set first but prints second, so the order is fixed by the printer and not by the
  // calls. A space stands before each name, including the first.
  EXPECT_EQ(PrintDirectives(M), " overload virtual");
  M->SetDirective(drDefaultProp);
  M->SetDirective(drDefaultValue);
  M->SetDirective(drDelayed);  // no display text
  EXPECT_EQ(PrintDirectives(M), " default (value) default (prop) overload virtual");

  TPascalVariable* V = R.Var("v");
  // A variable from the helper already carries its declared and scope flags, which would show up
  // in the lists below.
  V->Flags = TElementFlags();
  EXPECT_EQ(PrintElementFlags(V), "");
  V->SetFlag(efTypedConstant, true);
  V->SetFlag(efVariantField, true);
  V->SetFlag(efDeclared, true);
  V->SetFlag(efManagedType, true);  // no name: left out
  // The three named flags print in the reverse of the order in which they were set here. They are
  // joined by commas, with none at the front.
  EXPECT_EQ(PrintElementFlags(V), "Declared,VariantField,TypedConstant");
}

TEST(Names, PlaceholdersAndOwnerQualifiedNames) {
  TTestModel R;
  EXPECT_EQ(ElementDisplayName(nullptr), "nil");
  // A null element has a display name, nil, but its module name is empty.
  EXPECT_EQ(ElementModuleName(nullptr), "");
  // An element that exists without a name gets a placeholder of its own, so it can be told apart
  // from a null one.
  EXPECT_EQ(ElementDisplayName(R.G.Pools.TakePascalVariable("", TLoc{0, 1}, efLocal_Scope)), "<empty_name>");
  TPascalType* Obj = R.G.Pools.TakeRootType("TObject", TLoc{1, 0}, efSystem_Scope, ktClass);
  TPascalStrucProcedure* Free = R.Method("Free", Obj);
  TPascalType* C = R.Type("TFoo", ktClass);
  TPascalStrucProcedure* Run = R.Method("Run", C);
  // TObject as owner is left out of the qualified name, while an ordinary class such as TFoo is
  // printed in front of its method.
  EXPECT_EQ(ElementOwnerQualifiedName(Free), "Free");
  EXPECT_EQ(ElementOwnerQualifiedName(Run), "TFoo.Run");
  EXPECT_EQ(ElementNameWithClass(Run), "Run [TPascalStrucProcedure] Typ=nil");
  EXPECT_EQ(ElementQualifiedDebugName(Run), "Unit1.Run [TPascalStrucProcedure]");
  TPascalVariable* Nowhere = R.G.Pools.TakePascalVariable("x", NoLoc, efLocal_Scope);
  // An element without a location counts as belonging to System here. The longer debug line tested
  // below leaves the module empty for such an element instead.
  EXPECT_EQ(ElementModuleName(Nowhere), "System");
  EXPECT_EQ(Run->GetDeclModuleName(), "Unit1");
}

TEST(DebugForElem, DeclaredPredefinedAndModuleless) {
  TTestModel R;
  TPascalType* Int = R.Type("Integer", ktInt32, TLoc{1, 0}, efSystem_Scope);
  Int->SetPredefined(true);
  TPascalType* C = R.Type("TFoo", ktClass);
  TPascalField* F = R.Field("FCount", C, Int);
  F->SetVisibility(efPrivate);
  // PT and PTK come from the field's type, Integer, and MI is the module index from the location,
  // 0 here. The visibility appears as ClassScope, which stays empty for the type printed next.
  EXPECT_EQ(DebugForElem(F),
            "FCount (TPascalField  Unit1 Owner=TFoo PT=Integer PTK=ktInt32 BT=nil Scope=Interfaced "
            "ClassScope=Private MI=0)");
  // The type was placed in module 1, so the line names System and MI=1. Being predefined, it also
  // ends in NotDeclared, which the field above does not.
  EXPECT_EQ(DebugForElem(Int),
            "Integer (TPascalType  System Owner=nil PT=nil PTK=ktInt32 BT=nil Scope=System ClassScope= MI=1 "
            "NotDeclared)");
  TPascalFunction* Fn = R.G.Pools.TakePascalFunction("Orphan", NoLoc, 0, 0);
  Fn->ResultVar->SetPasType(Int);
  // Without a location the module name is empty, which leaves three spaces in a row in the
  // expected text. A function shows its result type and result variable in place of the owner and
  // type parts.
  EXPECT_EQ(DebugForElem(Fn),
            "Orphan (TPascalFunction   ResultType=Integer ResultVar=Result [TPascalVariable] Typ=Integer "
            "NotDeclared)");
  TPascalParameter* P = R.Param("a", nullptr, efVarParam, Int);
  // A parameter without an owner adds a Local note after the nil, and its parameter kind closes
  // the line.
  EXPECT_EQ(DebugForElem(P),
            "a (TPascalParameter  Unit1 Owner=nil (Local)  PT=Integer PTK=ktInt32 BT=nil Scope=Local ClassScope= "
            "MI=0 ParamType=efVar_Param)");
  EXPECT_EQ(DebugForElem(nullptr), "nil");
}

TEST(Dumps, VariableWithReferences) {
  TTestModel R;
  TPascalType* Int = R.Type("Integer", ktInt32, TLoc{1, 0}, efSystem_Scope);
  Int->SetPredefined(true);
  TPascalVariable* V = R.Var("Count", Int, TLoc{0, 4});
  // The tag gets a line of its own in the dump. The full dumps of the type and the function below
  // leave it untouched and show no such line.
  V->Tag = 7;
  V->AddReference(TLoc{0, 9}, MakeRefFlags({TRefFlag::Read}), nullptr);
  V->SetExceptionVar(true);
  EXPECT_EQ(Dump(V), (std::vector<std::string>{
                         "Name=Count TPascalVariable",
                         "PascalIdKind=ikUnknown",
                         "Flags: Declared,Interfaced_Scope",
                         "DeclBegins=Unit1.pas(5) ModIdx=0",
                         "Tag: 7",
                         "PasType=Integer",
                         "SteeringType=Integer",
                         "R[0]={0} Unit1.pas(10) Read StatSeqNo=0",
                         "PasTypeKind=ktInt32",
                         "BottomType=Integer",
                         "ExceptionVar=1",
                     }));
}

TEST(Dumps, TypeFieldPropertyAndConstant) {
  TTestModel R;
  TPascalType* C = R.Type("TFoo", ktClass, TLoc{0, 2});
  TPascalField* F = R.Field("FItems", C, nullptr, TLoc{0, 3});
  F->SetVariantField(true);
  F->CaseBranchIndex = 2;
  TPascalProperty* P = R.G.Pools.TakePascalProperty("Items", TLoc{0, 5}, efInterfaced_Scope, efPublished, false);
  P->SetOwner(C);
  P->ReadObj = F;
  // Besides being owned by the class, the property must be set as its default to get the
  // DefaultProperty line.
  C->DefaultProperty = P;
  // The class owns a field and a property, but the dump only notes that members are omitted. The
  // default property is still named.
  EXPECT_EQ(Dump(C), (std::vector<std::string>{
                         "Name=TFoo TPascalType",
                         "PascalIdKind=ikUnknown",
                         "Flags: Declared,Interfaced_Scope",
                         "DeclBegins=Unit1.pas(3) ModIdx=0",
                         "PasTypeKind=ktClass",
                         "BottomType=TFoo",
                         "Members, classmembers omitted (D309 not activated)",
                         "DefaultProperty=Items",
                         "ClassInstantiated=0",
                     }));
  const std::vector<std::string> PropLines = Dump(P);
  // Only the last four lines are compared, so the shared lines at the front do not matter here.
  // The property was given no type, hence ktUnknown.
  EXPECT_EQ(std::vector<std::string>(PropLines.end() - 4, PropLines.end()),
            (std::vector<std::string>{"Owner=TFoo", "PasTypeKind=ktUnknown", "ReadObj=FItems", "UsedFromOtherUnit=0"}));
  const std::vector<std::string> FieldLines = Dump(F);
  // The two lines about the variant part close the field's dump, so they are read from the end.
  EXPECT_EQ(FieldLines[FieldLines.size() - 2], "IsVariantField=1");
  EXPECT_EQ(FieldLines.back(), "CaseBranchIndex=2");

  TPascalConstant* K = R.G.Pools.TakePascalConstant("Max", TLoc{0, 7}, efInterfaced_Scope, ktInt32);
  // The constant holds a key and not the text. The dump prints both the key and the text it stands
  // for, here 1 and 100.
  K->ValueKey = R.G.Values->Add("100");
  const std::vector<std::string> KLines = Dump(K);
  EXPECT_EQ(std::vector<std::string>(KLines.end() - 3, KLines.end()),
            (std::vector<std::string>{"EnumOrdinal=0", "ValueKey=1", "Value=100"}));
}

TEST(Dumps, FunctionWithParametersCallsAndResults) {
  TTestModel R;
  TPascalType* Int = R.Type("Integer", ktInt32, TLoc{1, 0}, efSystem_Scope);
  Int->SetPredefined(true);
  TPascalType* C = R.Type("TFoo", ktClass, TLoc{0, 2});
  TPascalStrucFunction* F =
      R.G.Pools.TakePascalStrucFunction("Sum", TLoc{0, 3}, efInterfaced_Scope, false, efPublic, 0, false);
  // The owner goes in front of the name in call lines, as in TFoo.Sum below.
  F->SetOwner(C);
  F->ResultVar->SetPasType(Int);
  R.Param("A", F, efConstParam, Int);
  F->ImplementationBeginsLoc = TLoc{0, 20};
  F->CodeBeginsLoc = TLoc{0, 21};
  F->CodeEndsLoc = TLoc{0, 25};
  // This value is also stored from 0 and printed one higher, so 2 becomes DP=3.
  F->DP = 2;
  TPascalStrucProcedure* Helper = R.Method("Helper", C, TLoc{0, 4});
  Helper->ImplementationBeginsLoc = TLoc{0, 30};
  // One call links both sides: Helper enters the calls of Sum, and Sum enters the CalledBy list of
  // Helper, which is checked further down.
  F->LinkCall(Helper);
  F->AddResultSet(TLoc{0, 22});
  // Each stored line prints one higher, so the result set at 22 shows as 23. The call line carries
  // both places of Helper, declaration 4 as 5 and implementation 30 as 31.
  EXPECT_EQ(Dump(F), (std::vector<std::string>{
                         "Name=Sum TPascalStrucFunction",
                         "PascalIdKind=ikFunction",
                         "Flags: Declared,Interfaced_Scope,Public",
                         "DeclBegins=Unit1.pas(4) ModIdx=0",
                         "Owner=TFoo",
                         "SteeringType=Integer",
                         "ImplementationBeginsLoc=Unit1.pas(21)",
                         "CodeBeginsLoc=Unit1.pas(22)",
                         "CodeEndsLoc=Unit1.pas(26)",
                         "Calls[0]=TFoo.Helper decl: Unit1.pas(5) impl: Unit1.pas(31)",
                         "DP=3",
                         "Param[0]=A ConstParam",
                         "ResultVar=Result",
                         "ResultVarType=Integer",
                         "ResultVarPasTypeKind=ktInt32",
                         "ResultSet[0]=Unit1.pas(23)",
                     }));
  const std::vector<std::string> HelperLines = Dump(Helper);
  // The line is looked for anywhere in the dump, so lines added around it do not break the check.
  EXPECT_NE(std::find(HelperLines.begin(), HelperLines.end(), "CalledBy[0]=TFoo.Sum"), HelperLines.end());
  // The display name of a parameter includes its mode and its type, while the dump above lists the
  // name and kind only.
  EXPECT_EQ(R.Param("B", nullptr, efVarParam, Int)->GetDisplayName(), "var B : Integer");
}

TEST(Dumps, GenericBlockModuleAndLabel) {
  TTestModel R;
  TPascalType* T = R.Type("T", ktUnknown);
  TPascalType* List = R.Type("TList", ktClass);
  List->AddGenericParam(T);
  // The count is set apart from the list of parameters: adding T does not stand in for this step
  // in the test.
  List->SetNumGenericParams(1);
  const std::vector<std::string> Lines = Dump(List);
  // The first four lines are the name, kind, flags and place of declaration. The block fills the
  // next five, indexes 4 to 8, with the count printed twice.
  const std::vector<std::string> Block(Lines.begin() + 4, Lines.begin() + 9);
  EXPECT_EQ(Block, (std::vector<std::string>{"=========", "NumGenericParams=1", "GenericParams[0]=T",
                                             "NumGenericParams=1", "========="}));
  // The number of generic parameters is added to the printed name.
  EXPECT_EQ(Lines[0], "Name=TList<1> TPascalType");

  TModule* M = R.G.Pools.TakeModule("Unit1", TLoc{0, 0}, efUnit);
  // The entry -1 names no module and is skipped, but the others keep their positions. The third
  // entry therefore prints as UsedIntf[2] and not as UsedIntf[1].
  R.Modules->UsedIntf[0] = {1, -1, 2};
  R.Modules->UsedImpl[0] = {2};
  // Only module 2 is listed as loaded, which gives Loaded=1 on both of its lines and Loaded=0 for
  // module 1.
  R.Modules->Loaded = {2};
  const std::vector<std::string> ML = Dump(M);
  EXPECT_EQ(std::vector<std::string>(ML.end() - 3, ML.end()),
            (std::vector<std::string>{"UsedIntf[0]=System ModIdx=1 Loaded=0", "UsedIntf[2]=Unit2 ModIdx=2 Loaded=1",
                                      "UsedImpl[0]=Unit2 ModIdx=2 Loaded=1"}));

  TJumpLabel* L = R.G.Pools.TakeJumpLabel("Again", TLoc{0, 3}, efLocal_Scope);
  L->LabelLine = 8;
  EXPECT_EQ(Dump(L).back(), "LabelLine=9");
  std::vector<std::string> Indented;
  // The second argument is the number of spaces put in front of the line.
  L->DebugDump(Indented, 2);
  EXPECT_EQ(Indented[0], "  Name=Again TJumpLabel");
}
