#pragma once
// What the expression checks read besides the expressions themselves: the
// facts the flow layer finds about an evaluated expression and its place
// (its possible values along the code paths, calls between two places, the
// structure around it, the run's expressions by routine, whether two equal
// texts name the same values) and the suppression comments. The checks that
// decide from them are those of the checks layer (Expressions.h);
// none of these queries changes anything.
//
// Threads: the queries read the expressions, the element model and the
// structures, none of which change once the pass has evaluated every
// expression, so the checks of several workers may ask them at once.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flow/ExpressionValues.h"
#include "model/FlowServices.h"
#include "model/Locations.h"

namespace kiv {

class TExpression;
class TExprManager;
class TStructure;

// The possible values of an expression as the evaluation finds them along
// the code paths (without intervals); the constant-condition check asks for
// them only once its cheap tests have passed.
using TPossibleValuesFn = std::function<TExprValueArray(TExpression&)>;

// The run honours suppression comments and the check (catalogue section and
// number: 3 STWA, 4 WARN, 7 REDU) is suppressed at Loc.
bool IsExprCheckSuppressed(const TAnalysisGlobals* Globals, const TLoc& Loc, uint8_t Section, uint8_t Number);

// The possible values along the code paths that Usage gives, for the
// constant-condition check. Usage belongs to the calling worker.
TPossibleValuesFn PossibleValuesAlongPaths(IUsageAnalysis& Usage);

// A statement between From and To calls something: a routine of the run, a
// method reached through an object, a member the run does not know, or any
// routine given an argument. The call may change what is not the calling
// routine's own, a unit's variable or a field.
bool CallsBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To);

// A statement between From and To may raise: it calls something (as for
// CallsBetween), dereferences a pointer, divides (/, div, mod) or
// casts with as.
bool MayRaiseBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To);

// --- facts of the common-subexpression analysis ---
// Equal texts need not mean equal values: the two name other elements (a
// with statement around one of them) ...
bool NamesOtherElements(const TExpression& Earlier, const TExpression& Later);
// The place up to which what Earlier names must stay unchanged for its value
// to serve Later: Later's own place, or, when Later lies in a loop that
// Earlier lies outside of, the end of the outermost such loop: after the
// first pass the loop comes back to Later past everything its body writes.
// The same or a later place for every place before Earlier.
TLoc AvailableUntil(const TExpression& Earlier, const TExpression& Later);
// ... or one of the elements Earlier names is assigned from Earlier's place
// to To (and so from any earlier place to To too).
bool NamedValueWrittenBetween(const TExpression& Earlier, const TLoc& To);
// ... or a with statement between the two places opens another object whose
// members Earlier names bare: a field or property of a with object that
// is no variable of its own (with F(X)^ do, with Items[I] do) is no
// instance, so a name of it stands for the member of whichever object the
// with around it gives. Made once per analysis from the run's with headers.
class TWithObjectsOpened {
 public:
  explicit TWithObjectsOpened(const TAnalysisGlobals& G);
  bool Between(const TExpression& Earlier, const TLoc& To) const;

 private:
  struct THeader {
    TLoc Loc;
    const TAbsBaseElement* Type = nullptr;
  };
  std::vector<THeader> FHeaders;  // in location order
};
// ... or a call from Earlier's place to To may write an element Earlier
// names: a routine of the run whose body writes it, or the body of a routine
// it calls in turn, of an override of a virtual method among them, of a
// routine local to the caller; and, for what is not the calling routine's
// own (a unit's variable, a field, what a local reaches through), a call
// whose effects the run does not know (a routine it did not find, a method
// of an interface, a call through a procedural variable). A routine the
// run knows without a body (an intrinsic, an external one) writes only what
// it is handed, and that is a write of the argument. Made once per analysis
// from the run's references; it remembers what each routine reaches, so
// one analysis uses it on one thread.
class TCallsThatWrite {
 public:
  TCallsThatWrite(const TAnalysisGlobals& G, const TExprManager& Manager);
  // To: where Earlier's value must last (AvailableUntil) for Later.
  bool Between(const TExpression& Earlier, const TLoc& To, const TLoc& Later);

 private:
  struct TCall {
    TLoc Loc;
    const TAbsSubprog* Callee = nullptr;  // nil: a call the run does not know
  };
  // The routines a call of one may run, with their bodies.
  struct TReach {
    std::vector<const TAbsSubprog*> Bodies;
    bool Unknown = false;  // it may run code the run does not know
  };
  const TReach& Reach(const TAbsSubprog* Callee);
  bool MayWrite(const TCall& Call, const TAbsBaseElement* Element, bool Shared);
  const TAnalysisGlobals& FGlobals;
  std::vector<TCall> FCalls;  // in location order
  std::unordered_map<const TAbsSubprog*, TReach> FReach;
  // Whether the code a call of the routine may run writes the element.
  struct TPairHash {
    size_t operator()(const std::pair<const void*, const void*>& P) const {
      return std::hash<const void*>()(P.first) * 31 + std::hash<const void*>()(P.second);
    }
  };
  std::unordered_map<std::pair<const void*, const void*>, bool, TPairHash> FWrites;
};
// The element, or the field a property of it reads, is assigned between
// From and To.
bool IsWrittenBetweenOrThroughField(const TAbsElement* Element, const TLoc& From, const TLoc& To);
// What E reads through the element at raw token K changes between From and
// To: the element is written (IsWrittenBetweenOrThroughField), or, read
// through (P[I], P^), what it points at or holds is (IsTargetWrittenBetween).
bool IsReadWrittenBetween(const TExpression& E, size_t K, const TLoc& From, const TLoc& To);
// The innermost control structure around an expression: a sub-expression
// stands where its outermost expression stands.
const TStructure* StructureAround(const TBaseExpression& Expression);
// The earlier place lies in a branch of an if or case statement (its then or
// else part, a case branch) that does not hold the later place: the paths
// through the other branches reach the later place without the earlier value.
// A place on the statement's first line stands with its condition.
bool InBranchNotHolding(const TStructure* Innermost, const TLoc& Earlier, const TLoc& Later);
// Earlier stands in an operand of the condition of an if statement that
// "and", "or" and "not" evaluate only on some paths, and no path evaluates
// both it and Later: Later lies in a branch or behind a guard that the
// values which let Earlier run exclude (if (X = 1) and E then ... else if
// (X = 2) and E then ...). Operands of one text have one value; two tests
// of one value against different constants are not both true. False when
// the conditions are too large to tell.
bool NeverEvaluatedTogether(const TExpression& Earlier, const TExpression& Later);
// Every evaluation of Condition (an outermost expression) that gives
// Outcome (1 true, 0 false, -1 either) evaluates its operand that holds the
// raw position At, as "and", "or" and "not" short-circuit: 1 when each
// does, 0 when one skips it, -1 when the condition is too large to tell or
// no Boolean skeleton over operands. With Given at a raw position, only the
// evaluations that evaluate Given's operand count: 1 then tells that Given's
// operand runs only where At's does.
int EvaluatedForOutcome(const TExpression& Condition, int32_t At, int Outcome, int32_t Given = -1);
// The value of the operand of a condition over its raw positions First..Last
// (without the parentheses around it): 1 true, 0 false, -1 not known.
using TOperandValueFn = std::function<int(int32_t First, int32_t Last)>;
// No evaluation of Condition (an outermost expression) whose operands take
// the values Known tells reaches its operand that holds the raw position At,
// as "and", "or" and "not" short-circuit, also inside groups ((Ready) and
// ((Top < 0) or (Stack[Top] <> C)) with Top < 0 true). False when Condition
// has no Boolean skeleton over operands or is too large to tell.
bool SkippedGiven(const TExpression& Condition, int32_t At, const TOperandValueFn& Known);
// The run's reported composite expressions inside routines, in list order,
// handed to Judge one routine's at a time. Runs on one thread.
using TRoutineBatchFn = std::function<void(const std::vector<const TExpression*>& Expressions)>;
void ForEachRoutineBatch(TExprManager& Manager, const TRoutineBatchFn& Judge);

}  // namespace kiv
