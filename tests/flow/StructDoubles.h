#pragma once
// A run for the structure tests: the model's run with line texts and an
// expression list, its code-structures record, and helpers that give
// elements references and expressions integer values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "flow/ControlStructures.h"
#include "model/RefsDoubles.h"

namespace kivtest {

using namespace kiv;

// An expression whose value is an integer, evaluated or not yet.
class TIntExpression : public TFakeExpression {
 public:
  int64_t Value = 0;
  int64_t AsInt64() const override { return Value; }
  bool EvaluatedInt64(int64_t& AValue) const override {
    if (!HasFlag(efEvaluated) || ValueKind() != vkInt64) return false;
    AValue = Value;
    return true;
  }
};

struct TStructRun : TRefsRun {
  TCodeStructures& Rec = InstallCodeStructures(G);
  TStructureContext& Ctx = Rec.Context();

  // Appends an integer expression to the run's list; gives its index.
  int32_t IntExpr(int64_t Value, bool Evaluated = true, uint8_t Kind = vkInt64) {
    auto E = std::make_unique<TIntExpression>();
    E->Kind = Kind;
    E->Value = Value;
    E->SetFlag(efEvaluated, Evaluated);
    Exprs->List.push_back(std::move(E));
    return static_cast<int32_t>(Exprs->List.size() - 1);
  }
  // Gives the element a reference at Loc with the flags and expression indexes.
  static void Ref(TAbsBaseElement* Element, TLoc Loc, std::initializer_list<TRefFlag> Flags, int32_t Expr1 = 0,
                  int32_t Expr2 = 0) {
    TRef R;
    R.Loc = Loc;
    R.Flags = MakeRefFlags(Flags);
    R.SetExprIndex1(Expr1);
    if (Expr2 != 0) R.SetExprIndex2(Expr2);
    Element->GetRefs().Append(R);
  }
  // The source lines of module 0.
  void Source(std::vector<std::string> Lines) { Lined->Lines[0] = std::move(Lines); }
};

inline std::vector<std::string> DumpOf(const TStructure& S) {
  std::vector<std::string> Lines;
  S.Dump(Lines, 0);
  return Lines;
}

}  // namespace kivtest
