/*
 * Answers the parser queries of a lookup from plain public fields, so a test fills in the fields,
 * runs the code under test, and reads back what it wrote. Most queries just return a field; the
 * steering, routine and statement or declaration kind queries are worked out from vectors that act
 * as stacks or sets. Nothing advances by itself: tokens, location and scopes stay as they are
 * until the test or a setter changes them.
 */
#pragma once
// A lookup context whose parse state the test sets directly, for the symbol
// finder's and the reference registrator's tests: they link without the
// rest of the parser.
#include <memory>
#include <string>
#include <vector>

#include "model/CaseMismatches.h"
#include "model/LocationList.h"
#include "parser/Stacks.h"
#include "parser/SymbolFinder.h"
#include "support/ModelDoubles.h"

namespace kivtest {

class TFakeLookup : public ILookupContext {
 public:
  TFakeContext Base;
  TToken Token = toSemicolon, Prev = toSymbol, PrevPrev = toNone, Next = toSemicolon;
  uint8_t NextKeyword = 0;
  bool InheritedCallee = false;
  TLoc Loc{0, 10};
  bool CloseParenBefore = false;
  int32_t GenericArity = 0;  // 0: no generic argument list ahead
  int32_t CallArgs = 0;
  std::vector<uint8_t> StatementKinds, DeclarationKinds;
  std::vector<TSteerTypeItem> Steering;
  TTypecastStack Casts;
  TAbsBaseElement* Declaring = nullptr;
  // Held by pointer so that an entry keeps its address when a later Open makes the vector grow; a
  // pointer from InnermostSubprogEntry stays valid.
  std::vector<std::unique_ptr<TCurrentSubProg>> Subprogs;  // outermost first
  uint8_t ScopeFlag = efModuleGlobal_Scope;
  uint8_t Part = 3;
  bool Attribute = false, Recorded = true;
  int32_t ArgCount = -1;
  std::string Ident;
  TAbsElement* Last = nullptr;
  TAbsElement* Target = nullptr;
  bool Self = false;
  TAbsElement* Parameter = nullptr;

  // Base gets a fresh copy of the two side flags and the kind lists on each call. A change made to
  // these fields afterwards reaches Base only with the next call.
  TParserContextBase* RefContext() override {
    Base.LeftSide = InAssignmentLeftSide();
    Base.RightSide = InAssignmentRightSide();
    Base.StatementKinds = StatementKinds;
    Base.DeclarationKinds = DeclarationKinds;
    return &Base;
  }
  TToken TokenKind() const override { return Token; }
  TToken PrevTokenKind() const override { return Prev; }
  TToken PrevPrevTokenKind() const override { return PrevPrev; }
  TToken PeekKind() const override { return Next; }
  uint8_t PeekKeywordId() const override { return NextKeyword; }
  TLoc CurrentLoc() const override { return Loc; }
  bool FollowsCloseParen() const override { return CloseParenBefore; }
  // Arity is written even when the answer is false, so a caller's earlier value does not survive.
  bool IsGenericArgListAhead(int32_t& Arity) const override {
    Arity = GenericArity;
    return GenericArity > 0;
  }
  int32_t CountCallArguments() const override { return CallArgs; }
  bool NamesInheritedCallee() const override { return InheritedCallee; }
  bool LeftSide = false, RightSide = false;
  bool InAssignmentLeftSide() const override { return LeftSide; }
  bool InAssignmentRightSide() const override { return RightSide; }
  bool InStatementKind(uint8_t Kind) const override { return Has(StatementKinds, Kind); }
  bool InDeclarationKind(uint8_t Kind) const override { return Has(DeclarationKinds, Kind); }
  // One of the kinds 7 to 10 anywhere in the list is enough, not just at its end: {8, 2} answers
  // true, {2} false.
  bool InPropertyDeclaration() const override {
    return Has(DeclarationKinds, 7) || Has(DeclarationKinds, 8) || Has(DeclarationKinds, 9) ||
           Has(DeclarationKinds, 10);
  }
  bool HasSteeringType() const override { return !Steering.empty(); }
  // The last type steered wins. After Steer(nullptr) this returns null although HasSteeringType is
  // true, so the two answers can differ.
  TAbsBaseElement* SteeringType() const override { return Steering.empty() ? nullptr : Steering.back().Type; }
  uint8_t SteeringKindOrZero() const override { return Steering.empty() ? 0 : Steering.back().Kind; }
  TTypecastStack& Typecasts() override { return Casts; }
  TAbsBaseElement* DeclaringType() const override { return Declaring; }
  // With a single open routine the outermost and the innermost are the same; with none, both are
  // null.
  TAbsSubprog* OutermostSubprog() const override { return Subprogs.empty() ? nullptr : Subprogs.front()->Subprog; }
  TAbsSubprog* InnermostSubprog() const override { return Subprogs.empty() ? nullptr : Subprogs.back()->Subprog; }
  TCurrentSubProg* InnermostSubprogEntry() override { return Subprogs.empty() ? nullptr : Subprogs.back().get(); }
  uint8_t Scope() const override { return ScopeFlag; }
  uint8_t ModulePart() const override { return Part; }
  bool InAttribute() const override { return Attribute; }
  bool Recording() const override { return Recorded; }
  int32_t ExpectedArgCount() const override { return ArgCount; }
  // The view points into Ident, so assigning to Ident can leave an earlier result dangling.
  std::string_view IdentText() const override { return Ident; }
  TAbsElement* LastElement() const override { return Last; }
  void SetLastElement(TAbsElement* Element) override { Last = Element; }
  TAbsElement* TargetElement() const override { return Target; }
  bool IsSelf() const override { return Self; }
  // No query returns this value; a test reads Parameter directly.
  void SetCurrentParameter(TAbsElement* P) override { Parameter = P; }

  // Opens a routine scope.
  void Open(TAbsSubprog* Subprog) { Subprogs.push_back(std::make_unique<TCurrentSubProg>(Subprog)); }
  void Steer(TAbsBaseElement* Type, uint8_t Kind = stkIdentifier) { Steering.push_back({Type, Kind}); }

 private:
  static bool Has(const std::vector<uint8_t>& V, uint8_t K) {
    for (uint8_t X : V)
      if (X == K) return true;
    return false;
  }
};

// The side lists a finder and a registrator write.
struct TFakeRecords {
  TLocList WithShadowLocs{8, 8};
  TQbxList WithShadowElements{8};
  TBadCaseElements BadCase;
  // The pointers lead to this object's own lists: it must outlive their use, and repeated calls
  // share the same lists, so entries add up.
  TLookupRecords Records() { return {&WithShadowLocs, &WithShadowElements, &BadCase}; }
};

}  // namespace kivtest
