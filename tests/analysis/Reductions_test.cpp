// The reductions over parsed units, in a module run and in a whole-project
// run: what each check reports and where it stays silent.
#include "analysis/checks/Reductions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/CheckRun.h"
#include "analysis/CheckedProject.h"
#include "analysis/checks/AssignmentWarnings.h"
#include "analysis/checks/VariableWarnings.h"
#include "flow/CodeStructures.h"
#include "model/ElementKinds.h"

using namespace kiv;
using kivtest::TCheckRun;
using Found = std::vector<std::string>;

namespace {

void AllReductions(TCheckRegistry& Checks) {
  AddReductionChecks(Checks);
  AddRedundantAssignmentChecks(Checks);
  AddReductionCallChecks(Checks);
}

const std::filesystem::path kFixture = std::filesystem::path(KIV_FIXTURES) / "checks" / "reductions";

// One unit of the fixture project alone, as a module run sees it.
TCheckRun ModuleRun(const char* Unit) {
  return TCheckRun(kFixture / Unit, AllReductions);
}

TEST(Reductions, FixtureProject) {
  TCheckRun R(kFixture / "Reductions.dpr", AllReductions, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Lines(), kivtest::ReadExpectedFindings(kFixture / "expected.txt"));
}

// With the implementation's line asked for, a parameter is reported at its
// routine's implementation, and a field of it (Slot.Data.Raw, ParamFields)
// goes with it: a function's and a method's, both declared in the interface.
// A field of a local stays where the local is declared.
TEST(Reductions, FieldsOfParametersAreReportedWhereTheirParameterIs) {
  const kivtest::TFixtureFindings R =
      kivtest::CheckFixture("reductions", "Reductions.dpr", {"REDU23"},
                            [](TEngineOptions& Options) { Options.ShowImplLineNumber = 1; });
  // (The silent rows of expected.txt name declaration lines: R.Error, which
  // holds their hits too, is not asked here.)
  Found Casts;
  for (const std::string& Line : R.Found)
    if (Line.starts_with("REDU23;ParamFields.pas;")) Casts.push_back(Line.substr(0, Line.find(';', 23)));
  EXPECT_EQ(Casts, (Found{"REDU23;ParamFields.pas;29", "REDU23;ParamFields.pas;34", "REDU23;ParamFields.pas;41"}));
}

// A run's conditional branches do not hang on the checks it selects: REDU1
// alone, a run that records no expressions, takes each $IF SizeOf branch of
// LaidBranches (short strings and static arrays of LaidRecords) as the run
// of every check does.
TEST(Reductions, SizeConditionsTakeTheSameBranchWhateverChecksRun) {
  const kivtest::TFixtureFindings R = kivtest::CheckFixture("reductions", "Reductions.dpr", {"REDU1"});
  Found Expected, Laid;
  for (const std::string& Line : R.Expected)
    if (Line.starts_with("REDU1;LaidBranches.pas;")) Expected.push_back(Line);
  for (const std::string& Line : R.Found)
    if (Line.starts_with("REDU1;LaidBranches.pas;")) Laid.push_back(Line);
  EXPECT_FALSE(Expected.empty());
  EXPECT_EQ(Laid, Expected);
}

// Routines of one name that units declare in their implementations: a call
// binds an overload of its own unit or an interfaced one of a unit it uses,
// never one private to another unit.
TEST(Reductions, OverloadsPrivateToAUnitAreNotSeenFromOthers) {
  const std::filesystem::path Project = kFixture / "private-overloads";
  TCheckRun R(Project / "Privates.dpr", AllReductions, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Lines(), kivtest::ReadExpectedFindings(Project / "expected.txt"));
}

void PossiblyChecks(TCheckRegistry& Checks) {
  AddRedundantAssignmentChecks(Checks);
  AddWarnVariableChecks(Checks);
}

// A class method hides a member of its name that an ancestor declares, an
// instance method or a constructor alike: TDerived.Describe and
// CoThing.Create(...) call the class functions, as a type library's
// CoClass.Create does, not TBase.Describe or TObject's Create.
TEST(Reductions, ClassMethodsHideAncestorMembersOfTheirName) {
  TCheckRun R({{"Hidden.pas", R"(unit Hidden;
interface
procedure Run;
implementation
type
  TBase = class
    function Describe: string;
    function Spare: string;
  end;
  TDerived = class(TBase)
    class function Describe: string;
  end;
  CoThing = class
    class function Create: TBase;
  end;
  TMaker = class(TBase)
    class function Create(Count: Integer): TBase;
  end;
function TBase.Describe: string;
begin
  Result := 'base';
end;
function TBase.Spare: string;
begin
  Result := '';
end;
class function TDerived.Describe: string;
begin
  Result := 'derived';
end;
class function CoThing.Create: TBase;
begin
  Result := TDerived.Create;
end;
class function TMaker.Create(Count: Integer): TBase;
begin
  if Count > 0 then
    Result := TBase.Create
  else
    Result := nil;
end;
procedure Run;
var
  B: TBase;
begin
  Writeln(TDerived.Describe);
  B := CoThing.Create;
  Writeln(B.Describe);
  B.Free;
  B := TMaker.Create(2);
  B.Free;
end;
end.
)"}},
              "Hidden.pas", AllReductions, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Of("REDU1"), (Found{"Run@3", "Spare@8"}));
}

// A class constructor is never called by name: TConsoleSink.Create(Shape)
// makes an object through the constructor TSink declares, whose interface
// parameter takes the object.
// A generic method named with its type arguments and then its arguments is
// called there, and the arguments choose among its overloads: in a class
// the run reads whole and below an ancestor it does not see alike.
TEST(Reductions, GenericMethodsNamedWithTypeArgumentsAreCalled) {
  TCheckRun R({{"Shelves.pas", R"(unit Shelves;
interface
procedure Run;
implementation
uses Classes;
type
  TShelf = class(TCollection)
    function Get<T>(const Key: string): T; overload;
    function Get<T>(Index: Integer): T; overload;
    procedure Show;
  end;
  TRack = class
    function Get<T>(const Key: string): T; overload;
    function Get<T>(Index: Integer): T; overload;
    procedure Show;
  end;
function TShelf.Get<T>(const Key: string): T;
begin
  Writeln(Key);
  Result := Default(T);
end;
function TShelf.Get<T>(Index: Integer): T;
begin
  Writeln(Index);
  Result := Default(T);
end;
procedure TShelf.Show;
begin
  Writeln(Get<Integer>('a'));
end;
function TRack.Get<T>(const Key: string): T;
begin
  Writeln(Key);
  Result := Default(T);
end;
function TRack.Get<T>(Index: Integer): T;
begin
  Writeln(Index);
  Result := Default(T);
end;
procedure TRack.Show;
begin
  Writeln(Get<string>(2));
end;
procedure Run;
var
  S: TShelf;
  K: TRack;
begin
  S := TShelf.Create(nil);
  S.Show;
  S.Free;
  K := TRack.Create;
  K.Show;
  K.Free;
end;
end.
)"}},
              "Shelves.pas", AllReductions, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Of("REDU1"), (Found{"Run@3", "Get<1>@9", "Get<1>@13"}));
}

TEST(Reductions, ClassConstructorsAreNotCalledByName) {
  TCheckRun R({{"Sinks.pas", R"(unit Sinks;
interface
procedure Run;
implementation
type
  IShape = interface
    ['{6B0D2C12-8F4B-4E43-9C0A-1B2C3D4E5F60}']
    function Name: string;
  end;
  TShape = class(TInterfacedObject, IShape)
    function Name: string;
  end;
  TSink = class(TInterfacedObject)
    FShape: IShape;
    constructor Create(const Shape: IShape); overload; virtual;
    constructor Create; overload; virtual;
  end;
  TConsoleSink = class(TSink)
    class constructor Create;
  end;
function TShape.Name: string;
begin
  Result := 'shape';
end;
constructor TSink.Create(const Shape: IShape);
begin
  inherited Create;
  FShape := Shape;
end;
constructor TSink.Create;
begin
  Create(nil);
end;
class constructor TConsoleSink.Create;
begin
end;
procedure Run;
var
  Shape: TShape;
  Sink: TSink;
begin
  Shape := TShape.Create;
  Sink := TConsoleSink.Create(Shape);
  Writeln(Sink.FShape.Name);
end;
end.
)"}},
              "Sinks.pas", AddWarnAssignmentChecks, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Of("WARN53"), Found{"@43"});
}

// A pass to a routine whose parameters are unknown counts as a read of
// unknown kind: the "possibly" checks judge exactly such locals.
TEST(Reductions, PassesOfUnknownKindArePossibleUses) {
  TCheckRun R({{"Possibly.pas", R"(unit Possibly;
interface
procedure Run;
implementation
uses Absent;
type
  TUnknown = class(TAbsentClass)
  end;
procedure Run(U: TUnknown);
var
  Sent, Kept, Twice, Between, Found: Integer;
  Quick, Taken, Watched: Integer;
  Item: TObject;
begin
  for Item in U do
    if U.Find(Item, Found) then
      U.Add(Found);
  Sent := 1;
  U.Store(Sent);
  Kept := 2;
  U.Store(Kept);
  Writeln(Kept);
  Twice := 3;
  U.Fill(Twice);
  U.Fill(Twice);
  Between := 4;
  U.Fill(Between);
  Writeln(Between);
  U.Fill(Between);
  Quick := AbsentClock;
  U.Store(Quick);
  Taken := AbsentClock;
  Watched := AbsentWatch.Elapsed;
  U.Work;
  U.Store(Taken);
  U.Store(Watched);
end;
end.
)"}},
              "Possibly.pas", PossiblyChecks, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  // Set once, then passed once and nothing else; Kept is read as well, and
  // Taken and Watched hold a name of the absent unit (a clock, maybe) read
  // before the work done ahead of their pass.
  EXPECT_EQ(R.Of("REDU5"), (Found{"Sent : Integer@11", "Quick : Integer@12"}));
  // Passed twice in a row; Between is read between its passes, and Found
  // is passed on only when the call that takes it first succeeds.
  EXPECT_EQ(R.Of("REDU7"), Found{"Twice : Integer@11"});
  // Set and never read but by routines of unknown parameters.
  EXPECT_EQ(R.Of("WARN6"), (Found{"Sent : Integer@11", "Twice : Integer@11", "Quick : Integer@12",
                                  "Taken : Integer@12", "Watched : Integer@12"}));
}

// A cast between two pointer or procedural types is needed wherever it
// changes what the operation means: arithmetic and indexing on an untyped
// Pointer, a field reached through a record pointer, a write through a cast
// on the left side. Only the cast of an untyped Pointer assigned or passed as
// it stands where the cast's type is expected, and a cast to the own type,
// can go.
TEST(Reductions, CastsThatChangeTheOperationAreNeeded) {
  TCheckRun R({{"Casts.pas", R"(unit Casts;
interface
implementation
type
  PRec = ^TRec;
  TRec = record
    Size: NativeUInt;
  end;
  TFunc<T> = reference to function: T;
  TMaker = reference to function: Integer;
  TBox = record
  end;
  TThing = class
  end;
function Load(P: PNativeUInt): NativeUInt;
begin
  Result := P^;
end;
function Run(Fn: TFunc<Integer>;
  Passed,
  Assigned,
  Arith,
  ArithDeref,
  Field,
  FieldDeref,
  Indexed,
  Deref: Pointer;
  Same: Integer;
  Boxed: TBox;
  Obj: TThing;
  Other: TObject): NativeUInt;
var
  B, Written: PByte;
  Next: Pointer;
  Maker: TMaker;
  Count: Integer;
begin
  B := PByte(Assigned);
  Next := Pointer(PByte(Arith) + 4);
  Result := PNativeUInt(PByte(ArithDeref) - 4)^ + Load(PNativeUInt(Passed));
  Result := Result + PRec(Field).Size + PRec(FieldDeref)^.Size;
  Result := Result + PByte(Indexed)[2] + PByte(Deref)^ + B^;
  Pointer(Written) := Fn;
  TFunc<Integer>(Maker) := Fn;
  Count := Integer(Same) + TBox.Make<Integer>(Boxed);
  Result := Result + Written^ + NativeUInt(Maker()) + NativeUInt(Next) + NativeUInt(Count);
  if TThing(Obj) = TThing(Other) then
    Result := 0;
end;
type
  PText = type PAnsiChar;
function Show(Text: PText): Boolean;
begin
  Result := Text <> nil;
end;
function Pass(Chars: PAnsiChar; Own: PText): Boolean;
begin
  Result := Show(PText(Chars)) and Show(PText(Own));
end;
end.
)"}},
              "Casts.pas", AllReductions);
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  // A generic method named on a type (TBox.Make<Integer>(Boxed)) is no cast;
  // an object cast to its own class is, one cast to a descendant is not. A
  // distinct type (type PAnsiChar) is a type of its own: casting to it is
  // needed but for a variable of that very type.
  EXPECT_EQ(R.Of("REDU23"), (Found{"Passed : Pointer@20", "Assigned : Pointer@21", "Same : Integer@28",
                                   "Obj : TThing@30", "Own : PText@56"}));
}

// A for-in loop calls its collection's GetEnumerator, then the enumerator's
// MoveNext and Current, and so Current's getter: none of them is unused,
// whether the collection is a variable or a function's result.
TEST(Reductions, EnumeratorOfAForInLoopIsUsed) {
  TCheckRun R({{"Loops.pas", R"(unit Loops;
interface
procedure Run;
implementation
type
  TCursor = class
  private
    FIndex: Integer;
    function GetCurrent: Integer;
  public
    function MoveNext: Boolean;
    property Current: Integer read GetCurrent;
  end;
  TBag = class
  public
    function GetEnumerator: TCursor;
    procedure Spare;
  end;
  TPile = class
  public
    function GetEnumerator: TCursor;
  end;
function TCursor.GetCurrent: Integer; begin Result := FIndex; end;
function TCursor.MoveNext: Boolean; begin Inc(FIndex); Result := FIndex < 3; end;
function TBag.GetEnumerator: TCursor; begin Result := TCursor.Create; end;
procedure TBag.Spare; begin end;
function TPile.GetEnumerator: TCursor; begin Result := TCursor.Create; end;
function MakePile: TPile; begin Result := TPile.Create; end;
procedure Run;
var
  Bag: TBag;
  I: Integer;
begin
  Bag := TBag.Create;
  for I in Bag do
    Writeln(I);
  for var J in MakePile do
    Writeln(J);
end;
end.
)"}},
              "Loops.pas", AllReductions);
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Of("REDU1"), (Found{"Spare@17"}));
  // The loop reads what GetEnumerator and MoveNext return.
  EXPECT_EQ(R.Of("REDU12"), Found{});
}

TEST(Reductions, NeverUsedInAModuleRun) {
  TCheckRun Module = ModuleRun("UnusedIds.pas");
  ASSERT_TRUE(Module.Result.Ok()) << Module.Result.Modules[0].Error;
  Module.Check();
  // Interface declarations wait for a whole-project run (the fixture
  // project); a routine that only calls itself is unused; an unused local
  // gets both checks; a generic's unused method is reported once, not once
  // more per instance. Never: class constructors and destructors, overrides,
  // parameters of virtual, overriding and external routines and of routines
  // kept as procedural values, a Sender of a class type.
  // An unused value of an enumeration turned into numbers stays where
  // values after it depend on its position (kOne, counted by Ord), as does
  // one of a set whose bytes the program fills whole (bfSpare), not one of a
  // set Include fills (seSpare).
  EXPECT_EQ(Module.Of("REDU1"), (Found{"Hidden : Integer@34", "Spare : Integer@66", "lvSpare@320", "tnMid@323",
                                       "cdMoved@324", "bfLast@439", "pmLast@441", "seSpare@442", "seLast@443",
                                       "SelfOnly@57", "External1@62", "Unused@107", "Unused : Integer@29",
                                       "const V : T@108", "Info : Pointer@278"}));
  EXPECT_EQ(Module.Of("REDU24"), (Found{"Spare : Integer@66"}));
  // A stack buffer whose address a writer of the routine keeps stays in it,
  // as does a value a local routine reads before setting it (Cached).
  EXPECT_EQ(Module.Of("REDU2"), (Found{"OnlyFirst : Integer@86", "Cleared : TStack@238", "Fresh : Integer@406"}));
  EXPECT_EQ(Module.Of("REDU3"), (Found{"InBoth : Integer@86"}));
}

TEST(Reductions, AssignmentsCallsFieldsAndCasts) {
  TCheckRun Module = ModuleRun("Statements.pas");
  ASSERT_TRUE(Module.Result.Ok()) << Module.Result.Modules[0].Error;
  Module.Check();
  // Set once and read once: not when read in a loop, also passed by
  // reference, restored after protected code, a function's answer used
  // after other work, or read from what changes before the use.
  EXPECT_EQ(Module.Of("REDU4"), (Found{"Once : Integer@113", "W : WideString@115", "Sh : ShortString@116",
                                       "O : TOne@118", "T : TTwo@119", "Wider : TWide@190", "C : TCalc@345",
                                       "S : TStep@347", "Stamp : Integer@592", "Me : TTally@692",
                                       "Same : TTally@713", "Base : Integer@714", "First : Pointer@716",
                                       "Kept : TSnapshot@800"}));
  // Set twice in a row: only in a whole-project run (the fixture project).
  EXPECT_EQ(Module.Of("REDU6"), Found{});
  // A record's fields and non-zero values are no zero initialization.
  EXPECT_EQ(Module.Of("REDU8"), (Found{"FCount : Integer@27"}));
  // WideString and ShortString are no long strings.
  EXPECT_EQ(Module.Of("REDU10"), (Found{"S : UnicodeString@114"}));
  // The function passed by address is not called as a procedure only.
  EXPECT_EQ(Module.Of("REDU12"), (Found{"Twice@97"}));
  // Countdown's one call is recursive: nothing to inline. PickStep and
  // PickCalc are called once, for a result that an argument compares.
  EXPECT_EQ(Module.Of("REDU13"), (Found{"PickStep@296", "PickCalc@301", "Change@92", "Apply@107", "Assign@111",
                                         "Later@170", "Widen@188", "Step@487"}));
  // Second is called once too, but from another class; the accessors of
  // TTitled's property are called through it.
  EXPECT_EQ(Module.Of("REDU14"), (Found{"Helper@33"}));
  // One finding at the then branch; the if with two statements in a branch
  // is silent.
  EXPECT_EQ(Module.Of("REDU16"), (Found{"@150"}));
  for (const kivtest::TFinding& F : Module.Sink.Findings) {
    if (F.Code == "REDU16") {
      EXPECT_EQ(F.Text, "Boolean assignment can be shortened (Flag)");
      EXPECT_EQ(F.HelpContext, 2190);
    }
  }
  // Read first, read first on one path (kept from an earlier call), used by
  // two methods, a strict private field and a property accessor are silent.
  EXPECT_EQ(Module.Of("REDU17"), (Found{"FSetRead : Integer@29", "FLast : Integer@500"}));
  // A class with two interfaces, a variable that uses a member the
  // interface lacks, and one handed on in an array of const are silent;
  // one handed on in an array of the interface is not.
  EXPECT_EQ(Module.Of("REDU18"), (Found{"O : TOne@118", "Listed : TOne@617"}));
  EXPECT_EQ(Module.Of("REDU23"), (Found{"Cast : Integer@113"}));
}

TEST(Reductions, ZeroInitializationFlagsTakeTheSurestFirst) {
  TCheckRun R = ModuleRun("Statements.pas");
  TAbsBaseElement* Count = R.Find(slFields, "FCount");
  ASSERT_NE(Count, nullptr);
  EXPECT_TRUE(IsZeroInitialized(*Count, false));
  EXPECT_FALSE(IsZeroInitialized(*Count, true));
  Count->SetFlag(efProbably_ZeroInitField, true);
  EXPECT_TRUE(IsZeroInitialized(*Count, false));
  EXPECT_FALSE(IsZeroInitialized(*Count, true));
  Count->SetFlag(efZeroInitField, false);
  EXPECT_TRUE(IsZeroInitialized(*Count, true));
  // A field's string flag is not the field's.
  Count->SetFlag(efProbably_ZeroInitField, false);
  Count->SetFlag(efZeroInitString, true);
  EXPECT_FALSE(IsZeroInitialized(*Count, false));
  EXPECT_FALSE(IsInitializedToEmptyString(*Count, false));
}

// The code of TLink's constructor is in an include file the run does not
// find: called before the clearings, bare or with arguments, it may have set
// the fields of its class, not those its descendants declare.
TEST(Reductions, AnUnreadInheritedConstructorMaySetTheFieldsOfItsClass) {
  TCheckRun R({{"Links.pas", R"(unit Links;
interface
type
  TLink = class
  protected
    FHost: string;
    FPort: Integer;
  public
    constructor Create(Owner: TObject); virtual;
  end;
implementation
{$I LinksCode.inc}
end.
)"},
               {"Pipes.dpr", R"(program Pipes;
uses
  Links in 'Links.pas';
type
  TPipeLink = class(TLink)
  private
    FBuffers: Integer;
  public
    constructor Create(Owner: TObject); override;
  end;
  TWireLink = class(TLink)
  public
    constructor Create(Owner: TObject); override;
  end;
constructor TPipeLink.Create(Owner: TObject);
begin
  inherited;
  FHost := '';
  FBuffers := 0;
end;
constructor TWireLink.Create(Owner: TObject);
begin
  inherited Create(Owner);
  FPort := 0;
end;
begin
  Writeln(TPipeLink.Create(nil).FBuffers + TWireLink.Create(nil).FPort);
end.
)"}},
              "Pipes.dpr", AllReductions, {.WholeProject = true});
  ASSERT_TRUE(R.Result.Ok());
  R.Check();
  EXPECT_EQ(R.Of("REDU8"), (Found{"FBuffers : Integer@7"}));
}

// An argument of unknown passing kind stands for the one read; where it
// stands matters as a read's place does.
TEST(Reductions, PossiblySetAndReadOnce) {
  const char* const Unit = R"(unit Possibly;

interface

implementation

uses Other;

type
  TUnknown = class(TOtherClass)
  end;

procedure Run(Cond: Boolean);
var
  Straight, Looped, Restored: Integer;
  U: TUnknown;
begin
  Straight := 1;
  U.Missing(Straight);
  Looped := 2;
  while Cond do
    U.Missing(Looped);
  Restored := U.Take;
  try
    U.Work;
  finally
    U.Missing(Restored);
  end;
end;

end.
)";
  TCheckRun R({{"Possibly.pas", Unit}}, "Possibly.pas", AllReductions);
  const TCodeStructures* Structures = RunCodeStructures(R.Globals());
  for (const char* Name : {"Straight", "Looped", "Restored"}) {
    TAbsBaseElement* E = R.Find(slVariables, Name);
    ASSERT_NE(E, nullptr);
    ASSERT_EQ(E->RefCount(), 2);
    // The parse marks such an argument as read too; the pass is the one
    // use all the same, and one in a loop, or after the protected part of
    // a try statement that follows the write, is no single use.
    EXPECT_EQ(IsPossiblySetAndReadOnce(*E, Structures), std::string(Name) == "Straight") << Name;
    TRefFlags Flags = (*E->Refs)[1].Flags;
    ASSERT_TRUE(Flags.Has(TRefFlag::UnkP)) << Name;
    Flags.Exclude(TRefFlag::Read);
    E->Refs->PutRefFlags(1, Flags);
    EXPECT_EQ(IsPossiblySetAndReadOnce(*E, Structures), std::string(Name) == "Straight") << Name;
  }
}

}  // namespace
