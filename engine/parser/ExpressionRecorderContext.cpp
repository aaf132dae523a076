// The expression recorder bound to a parser context (kept apart from the
// recorder itself, which a test can drive through any host).
#include "flow/ExpressionStore.h"
#include "parser/AbstractParser.h"
#include "parser/ParserContext.h"
#include "parser/ExpressionRecorder.h"

namespace kiv {

// The recorder's view of a parser context.
class TRecorderContextHost final : public TExprRecorderHost {
 public:
  explicit TRecorderContextHost(TParserContext& AContext) : FContext(AContext) {}
  // The store is looked up through the parser's globals on every call, and a context with no
  // parser attached gives nullptr, so callers have to allow for that.
  TExprManager* ExprStore() const override {
    return FContext.Parser != nullptr ? RunExprManager(FContext.Parser->Globals()) : nullptr;
  }
  TLoc CurrentLoc() const override { return FContext.GetCurrentLoc(); }
  bool IsRecording() const override { return FContext.Recording != 0; }
  int CurrentArgIndex() const override { return FContext.CurrentArgIndex(); }
  // The stack is peeked only when it holds something; outside any call the answer is nullptr.
  TAbsSubprog* InnermostCallee() const override {
    return FContext.CalleeStack.Count() > 0 ? FContext.CalleeStack.Peek() : nullptr;
  }
  int DeclaredConstantCount() const override { return static_cast<int>(FContext.DeclaredConstants.size()); }
  // Index runs from 0 to DeclaredConstantCount() - 1 and is not checked here; a negative one would
  // turn into a huge size_t.
  TAbsElement* DeclaredConstant(int Index) const override {
    return FContext.DeclaredConstants[static_cast<size_t>(Index)];
  }
  TStructure* CurrentStructure() const override { return FContext.CurrentStructure(); }
  TAbsElement* LastElement() const override { return FContext.LastElement; }
  TAbsElement* PrevElement() const override { return FContext.PrevElement; }
  bool AtComma() const override { return FContext.TokenKind == toComma; }
  bool NextIsLeftBracket() const override { return FContext.LookAheadKind(0) == toLeftBrack; }

 private:
  // Held by reference and read afresh by each query, so the context must outlive this host.
  TParserContext& FContext;
};

// FHost binds to the object FOwnedHost owns, so FOwnedHost must be declared before FHost in the
// class: members initialize in declaration order, whatever order is written here.
TExprRecorder::TExprRecorder(TParserContext& AContext)
    : FOwnedHost(std::make_unique<TRecorderContextHost>(AContext)), FHost(*FOwnedHost) {}

}  // namespace kiv
