// Reference recording: the flags and tags derived from the parser context.
#include "model/ReferenceRecording.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Runs RecordReference with a fake parser context and checks which flags and tags land on the
// element's newest reference. Record builds the starting flags, makes the call and hands back
// LastRef, so the checks read what was stored on the element. The context fields stand for the
// parser's position: current and next token, enclosing statement kinds, assignment side, open
// calls, typecast and current parameter. Several tests reuse one context or element for a series
// of calls, and settings and references from earlier steps stay in force there, so the order of
// their steps matters.
TRef LastRef(const TAbsBaseElement* E) { return E->GetLastRef(); }

// Returns a copy of the last entry, taken right after the call. Links that a later call adds to
// the stored entry don't show in that copy, so LastRef must be asked again for them. Not suited to
// an element for which nothing is recorded, as there is then no new entry to return.
TRef Record(TAbsBaseElement* E, std::initializer_list<TRefFlag> Flags, TFakeContext* Ctx, TLoc Loc = {0, 10}) {
  RecordReference(E, Loc, MakeRefFlags(Flags), Ctx);
  return LastRef(E);
}

// Flags that one context setting derives on a plain read.
TEST(RecordReference, FlagsFromTheContext) {
  // One row is one context setting and the flag it must produce. The setups are lambdas without
  // captures, since only those convert to a plain function pointer.
  struct Case {
    const char* Name;
    void (*Setup)(TFakeContext&);
    TRefFlag Expected;
  } cases[] = {
      {"loop", [](TFakeContext& c) { c.Loop = true; }, TRefFlag::InLoop},
      {"anonymous method", [](TFakeContext& c) { c.StatementKinds = {skAnonMethod}; }, TRefFlag::InAnonMethod},
      {"if or case", [](TFakeContext& c) { c.Conditional = true; }, TRefFlag::InCondCode},
      {"if condition", [](TFakeContext& c) { c.StatementKinds = {skIfCondition}; }, TRefFlag::InIfCond},
      {"property", [](TFakeContext& c) { c.DeclarationKinds = {dkProperty9}; }, TRefFlag::PropDeclaration},
      {"until", [](TFakeContext& c) { c.StatementKinds = {skUntilCondition}; }, TRefFlag::RepeatCond},
      {"while", [](TFakeContext& c) { c.StatementKinds = {skWhileCondition}; }, TRefFlag::WhileCond},
      {"for start", [](TFakeContext& c) { c.StatementKinds = {skForStart, skForLimit}; }, TRefFlag::ForInit1},
      {"for limit", [](TFakeContext& c) { c.StatementKinds = {skForLimit}; }, TRefFlag::ForInit2},
      {"except", [](TFakeContext& c) { c.StatementKinds = {skExceptPart}; }, TRefFlag::InExcept},
      {"brackets", [](TFakeContext& c) { c.StatementKinds = {skBrackets}; }, TRefFlag::InBrackets},
      {"at ]", [](TFakeContext& c) { c.Current = TCtxToken::ctRightBrack; }, TRefFlag::InBrackets},
      {"[ follows", [](TFakeContext& c) { c.Current = TCtxToken::ctSymbol; c.Next = TCtxToken::ctLeftBrack; },
       TRefFlag::ElementFollows},
      {"boolean follows", [](TFakeContext& c) { c.NextBool = true; }, TRefFlag::Bool},
      {"then branch", [](TFakeContext& c) { c.ThenBranch = true; }, TRefFlag::InIfMain},
      {"else branch", [](TFakeContext& c) { c.ElseBranch = true; }, TRefFlag::InIfElse},
      {"dot", [](TFakeContext& c) { c.Current = TCtxToken::ctDot; }, TRefFlag::AlsoMemberAccess},
      {"SizeOf argument", [](TFakeContext& c) { c.StatementKinds = {skSafeReadArgs}; }, TRefFlag::SafeRead},
      {"with expression", [](TFakeContext& c) { c.StatementKinds = {skWithExpression}; }, TRefFlag::SafeRead},
      {"initial value", [](TFakeContext& c) { c.DeclarationKinds = {dkInitialValue}; }, TRefFlag::SafeRead},
  };
  for (const Case& c : cases) {
    // A new run and context for each row keep one row's settings and references from producing the
    // flag that the next row expects.
    TRefsRun R;
    TPascalVariable* v = R.Var("V");
    TFakeContext ctx;
    c.Setup(ctx);
    const TRef r = Record(v, {TRefFlag::Read}, &ctx);
    // Asks for the expected flag but tolerates others. The "for start" row, for instance, sets
    // both skForStart and skForLimit and requires just ForInit1.
    EXPECT_TRUE(r.Has(c.Expected)) << c.Name;
    EXPECT_TRUE(r.IsRead()) << c.Name;
  }
}

// Takes the statement kind of the "brackets" row, but with the parser still at "[". In A[i] this
// is the moment A is recorded: A stands before the bracket, so it gets ElementFollows and not
// InBrackets.
TEST(RecordReference, InABracketTheOpeningTokenIsNotInside) {
  TRefsRun R;
  TPascalVariable* v = R.Var("V");
  TFakeContext ctx;
  ctx.StatementKinds = {skBrackets};
  ctx.Current = TCtxToken::ctLeftBrack;
  const TRef r = Record(v, {TRefFlag::Read}, &ctx);
  EXPECT_FALSE(r.Has(TRefFlag::InBrackets));
  EXPECT_TRUE(r.Has(TRefFlag::ElementFollows));
}

// Plays x := y as the parser meets it, the target first and the source second. The link between
// the two can be made only once the source is recorded.
TEST(RecordReference, AssignmentLinksSourceAndTarget) {
  TRefsRun R;
  TPascalVariable* x = R.Var("X");
  TPascalVariable* y = R.Var("Y");
  TFakeContext ctx;
  ctx.LeftSide = true;
  const TRef target = Record(x, {TRefFlag::Set}, &ctx);
  EXPECT_TRUE(target.IsAssignTarget());
  EXPECT_TRUE(target.IsInAssignLeftSide());

  ctx.LeftSide = false;
  ctx.RightSide = true;
  // The context carries the target over to the right side. From it the source gets x as Tag4, and
  // x's stored reference gets y.
  ctx.AssignTargetElement = x;
  const TRef source = Record(y, {TRefFlag::Read}, &ctx, TLoc{0, 11});
  EXPECT_TRUE(source.IsAssignSource());
  EXPECT_EQ(source.Tag4(), x);
  // Fetched again because target is a copy made before y was recorded.
  EXPECT_EQ(LastRef(x).Tag4(), y);
  EXPECT_EQ(ctx.AssignSourceElement, y);

  // A second read keeps the target's first link.
  TPascalVariable* z = R.Var("Z");
  Record(z, {TRefFlag::Read}, &ctx, TLoc{0, 11});
  EXPECT_EQ(LastRef(x).Tag4(), y);

  // x := Foo(y): an argument of an open call is no assignment source.
  ctx.OpenCalls = 1;
  // The right side and the target element x are still set from above, so the open call is what
  // keeps y from becoming a source.
  const TRef argument = Record(y, {TRefFlag::Read}, &ctx, TLoc{0, 12});
  EXPECT_FALSE(argument.IsAssignSource());
  EXPECT_EQ(argument.Tag4(), nullptr);
}

TEST(RecordReference, DereferenceAndTypecasts) {
  TRefsRun R;
  TPascalVariable* p = R.Var("P");
  TPascalType* foo = R.Type("TFoo", ktRecord);
  TFakeContext ctx;
  // p^ := 1: a pointer passed as written is read.
  ctx.Current = TCtxToken::ctSymbol;
  ctx.Next = TCtxToken::ctCaret;
  // Recorded as Set, yet stored as a read: p^ := 1 changes the memory p points to, while p itself
  // keeps its value.
  TRef r = Record(p, {TRefFlag::Set}, &ctx);
  EXPECT_TRUE(r.IsRead());
  EXPECT_FALSE(r.IsSet());
  EXPECT_TRUE(r.IsDereferenced());
  // TFoo(x)^ recorded at ")": read, not dereferenced itself.
  ctx.Current = TCtxToken::ctRightPar;
  ctx.Typecast = foo;
  // Next is still the caret from the step before. With the parser at ")" that caret applies to the
  // result of the cast, so p must not count as dereferenced.
  r = Record(p, {TRefFlag::Read, TRefFlag::Typecasted}, &ctx);
  EXPECT_TRUE(r.IsRead());
  EXPECT_FALSE(r.IsDereferenced());
  EXPECT_EQ(r.Tag1(), foo);
  // TFoo(x) := 1: a typecast on the left side writes the element.
  TFakeContext left;
  // A new context, so that the caret and the ")" of the earlier steps don't affect the left-side
  // cases.
  left.LeftSide = true;
  left.Typecast = foo;
  left.Next = TCtxToken::ctAssignment;
  // The mirror image of p^: Read goes in and Set comes out, because ":=" directly after the cast
  // makes the cast element itself the target.
  r = Record(p, {TRefFlag::Read, TRefFlag::Typecasted}, &left);
  EXPECT_TRUE(r.IsSet());
  EXPECT_FALSE(r.IsRead());
  EXPECT_TRUE(r.IsInAssignLeftSide());
  EXPECT_TRUE(r.IsAssignTarget());
  // PInteger(PAnsiChar(x) - 4)^ := 1: the cast's value is an operand; the
  // element is read, the memory reached through it written.
  left.Next = TCtxToken::ctOther;
  // Only the next token differs from the previous step, and it decides between write and read. The
  // reference still lies on the left side in both cases.
  r = Record(p, {TRefFlag::Read, TRefFlag::Typecasted}, &left);
  EXPECT_TRUE(r.IsRead());
  EXPECT_FALSE(r.IsSet());
  EXPECT_TRUE(r.IsInAssignLeftSide());
}

TEST(RecordReference, SafeReads) {
  TRefsRun R;
  TPascalType* cls = R.Type("TThing", ktClass);
  TPascalVariable* obj = R.Var("Obj", cls);
  TPascalVariable* v = R.Var("V");
  TFakeContext ctx;
  // @x: safe read and AfterAt, even without Read.
  ctx.StatementKinds = {skAtOperand};
  // Passes no flags at all, so both results must come from the skAtOperand statement kind.
  TRef r = Record(v, {}, &ctx);
  EXPECT_TRUE(r.IsSafeRead());
  EXPECT_TRUE(r.IsAfterAt());
  // if Obj = nil then: a compared object is read safely, inside the condition.
  TFakeContext cond;
  cond.StatementKinds = {skIfCondition};
  cond.Current = TCtxToken::ctEquals;
  // Here "=" is the current token and Obj has a class type. The condition must also not be
  // mistaken for the branch that follows it, hence the check on IsInIfMain.
  r = Record(obj, {TRefFlag::Read}, &cond);
  EXPECT_TRUE(r.IsSafeRead());
  EXPECT_TRUE(r.IsInIfCond());
  EXPECT_FALSE(r.IsInIfMain());
  // The same comparison of a variable that is not an object is a plain read.
  r = Record(v, {TRefFlag::Read}, &cond);
  EXPECT_FALSE(r.IsSafeRead());
  // A member access through a class variable is no safe read; through any
  // other element it is.
  TFakeContext member;
  r = Record(obj, {TRefFlag::Read, TRefFlag::AlsoMemberAccess}, &member);
  EXPECT_FALSE(r.IsSafeRead());
  r = Record(v, {TRefFlag::Read, TRefFlag::AlsoMemberAccess}, &member);
  EXPECT_TRUE(r.IsSafeRead());
  // A record is read safely through a member only once it was written.
  TPascalVariable* rec = R.Var("Rec", R.Type("TRec", ktRecord));
  // The same call is made before and after a Set is recorded. The answer changes from false to
  // true, so it depends on the references the element already holds.
  r = Record(rec, {TRefFlag::Read, TRefFlag::AlsoMemberAccess}, &member);
  EXPECT_FALSE(r.IsSafeRead());
  Record(rec, {TRefFlag::Set}, &member);
  r = Record(rec, {TRefFlag::Read, TRefFlag::AlsoMemberAccess}, &member);
  EXPECT_TRUE(r.IsSafeRead());
}

TEST(RecordReference, UndeclaredElementsRecordNothingButKeepTheirOwner) {
  TRefsRun R;
  TPascalType* cls = R.Type("TObjectLike", ktClass, TLoc{1, 0}, efSystem_Scope);
  // Taken straight from the pool to place the field in module 1 with system scope, like its class.
  // The owner has to be set before recording, since the keep flag is expected on the owner.
  TPascalField* field = R.G.Pools.TakePascalField("FField", TLoc{1, 0}, efSystem_Scope, efPublic, false);
  field->SetOwner(cls);
  TFakeContext ctx;
  // Calls RecordReference directly because no entry is expected, so there is no last reference to
  // look at.
  RecordReference(field, TLoc{0, 3}, MakeRefFlags({TRefFlag::Read}), &ctx);
  EXPECT_EQ(field->RefCount(), 0);
  EXPECT_TRUE(cls->HasFlag(efMustKeep));
}

TEST(RecordReference, OtherQualifierOfOwnMember) {
  TRefsRun R;
  TPascalType* cls = R.Type("TFoo", ktClass);
  TPascalField* field = R.Field("Field", cls);
  TPascalStrucProcedure* method = R.Method("Run", cls);
  TPascalVariable* other = R.Var("Other", cls);
  TFakeContext ctx;
  // The code being parsed is a method of the same class that owns the field. An unqualified Field
  // therefore means Self.Field, and a qualifier such as Other.Field means another instance.
  ctx.Body = method;
  ctx.SteeringType = true;
  ctx.PrevElement = other;
  EXPECT_TRUE(Record(field, {TRefFlag::Read}, &ctx).Has(TRefFlag::NotSelf));
  ctx.PrevElement = nullptr;
  EXPECT_FALSE(Record(field, {TRefFlag::Read}, &ctx).Has(TRefFlag::NotSelf));
  ctx.PrevElement = cls;  // TFoo.Field names the class, not another instance
  EXPECT_FALSE(Record(field, {TRefFlag::Read}, &ctx).Has(TRefFlag::NotSelf));
  ctx.PrevElement = nullptr;
  // A dot before the field is enough to count as a foreign qualifier, even when no previous
  // element is known.
  ctx.Prev = TCtxToken::ctDot;
  EXPECT_TRUE(Record(field, {TRefFlag::Read}, &ctx).Has(TRefFlag::NotSelf));
}

TEST(RecordReference, ArgumentsAndMemoryRoutines) {
  TRefsRun R;
  // FreeMem and GetMem are registered in routine slots, whereas FreeAndNil is an ordinary
  // procedure located in module 2. That module gets its unit name before anything is recorded.
  R.Lined->Names[2] = "SysUtils";
  TPascalProcedure* freeMem = R.SlotRoutine("FreeMem", rsFreeMem);
  TPascalProcedure* getMem = R.SlotRoutine("GetMem", rsGetMem);
  TPascalProcedure* freeAndNil = R.Procedure("FreeAndNil", TLoc{2, 4});
  TPascalProcedure* plain = R.Procedure("Plain");
  // Pairs a parameter and its passing mode with the expected effect on the argument. The Size row
  // shows that an argument of FreeMem isn't freed merely because the routine releases memory; it
  // depends on the parameter.
  struct Case {
    TPascalParameter* Param;
    TRefFlag Passing;
    bool Freed, Created;
  } cases[] = {
      {R.Param("P", freeMem, efVarParam), TRefFlag::VarP, true, false},
      {R.Param("Size", freeMem, efValParam), TRefFlag::ValP, false, false},
      {R.Param("P", getMem, efVarParam), TRefFlag::VarP, false, true},
      {R.Param("Obj", freeAndNil, efUntypedConstParam), TRefFlag::ConstP, true, false},
      {R.Param("X", plain, efValParam), TRefFlag::ValP, false, false},
  };
  for (const Case& c : cases) {
    TPascalVariable* v = R.Var("V");
    TFakeContext ctx;
    ctx.CurrentParam = c.Param;
    // Each row starts from Set, so the value and const rows prove that the write is turned into a
    // read.
    const TRef r = Record(v, {TRefFlag::Set, c.Passing}, &ctx);
    EXPECT_EQ(r.Tag3(), c.Param);
    EXPECT_EQ(r.IsFreed(), c.Freed);
    EXPECT_EQ(r.IsCreated(), c.Created);
    // Value and const arguments are reads; a var argument keeps its write.
    EXPECT_EQ(r.IsSet(), c.Passing == TRefFlag::VarP);
    EXPECT_EQ(r.IsRead(), c.Passing != TRefFlag::VarP);
  }
}

TEST(RecordReference, WithoutContextOnlyTheCoreRulesRun) {
  TRefsRun R;
  TPascalVariable* v = R.Var("V");
  TPascalProcedure* p = R.Procedure("P");
  // Set and Read arrive together with OutP, and the write wins: the stored entry is Set without
  // Read.
  RecordReference(v, TLoc{0, 44}, MakeRefFlags({TRefFlag::Set, TRefFlag::OutP, TRefFlag::Read}), nullptr);
  const TRef r = LastRef(v);
  EXPECT_EQ(r.Loc, (TLoc{0, 44}));
  EXPECT_TRUE(r.IsSet());
  EXPECT_FALSE(r.IsRead());
  EXPECT_FALSE(r.IsAssignTarget());  // marking an assignment target needs a parser context
  EXPECT_EQ(r.Tag3(), nullptr);
  // A routine never keeps AssignTarget.
  RecordReference(p, TLoc{0, 45}, MakeRefFlags({TRefFlag::Set, TRefFlag::AssignTarget}), nullptr);
  const TRef pr = LastRef(p);
  EXPECT_TRUE(pr.IsSet());
  EXPECT_FALSE(pr.IsAssignTarget());
  // Two calls at one place give two entries, in call order.
  RecordReference(v, TLoc{0, 44}, MakeRefFlags({TRefFlag::Read}), nullptr);
  // The location equals that of the first entry, so entries are not merged by place.
  EXPECT_EQ(v->RefCount(), 2);
}

}  // namespace
