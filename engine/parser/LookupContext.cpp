// The parser's context seen by the symbol finder and the reference
// registrator (ILookupContext), and their construction from a code parser.
#include <memory>

#include "flow/BufferRoutines.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "source/SourceModules.h"

namespace kiv {

// The context's view for the symbol finder and the registrator; it reads the
// context's state as the parsers do.
class TParserLookupContext final : public ILookupContext {
 public:
  // Only a reference is kept, so the context must outlive this view. Nothing is cached either:
  // each query reads the context's state at that moment.
  explicit TParserLookupContext(TParserContext& AContext) : C(AContext) {}

  TParserContextBase* RefContext() override { return &C; }
  TToken TokenKind() const override { return C.TokenKind; }
  TToken PrevTokenKind() const override { return C.PrevKind; }
  TToken PrevPrevTokenKind() const override { return C.PrevPrevKind; }
  TToken PeekKind() const override { return C.PeekTokenKind(); }
  uint8_t PeekKeywordId() const override { return C.PeekKeywordId(); }
  TLoc CurrentLoc() const override { return C.GetCurrentLoc(); }
  bool FollowsCloseParen() const override { return C.FollowsCloseParen(); }
  bool IsGenericArgListAhead(int32_t& Arity) const override { return C.IsGenericArgListAhead(Arity); }
  int32_t CountCallArguments() const override { return C.CountCallArguments(); }
  bool NamesInheritedCallee() const override { return C.NamesInheritedCallee(); }
  bool InAssignmentLeftSide() const override { return C.InAssignmentLeftSide(); }
  bool InAssignmentRightSide() const override { return C.InAssignmentRightSide(); }
  bool InStatementKind(uint8_t Kind) const override { return C.InStatementKind(Kind); }
  bool InDeclarationKind(uint8_t Kind) const override { return C.InDeclarationKind(Kind); }
  bool InPropertyDeclaration() const override { return C.InPropertyDeclaration(); }
  bool HasSteeringType() const override { return C.HasSteeringType(); }
  TAbsBaseElement* SteeringType() const override { return C.SteeringType(); }
  uint8_t SteeringKindOrZero() const override { return C.SteeringKindOrZero(); }
  // Hands out the context's own stack, so a change made through it is seen by the parsers as well.
  TTypecastStack& Typecasts() override { return C.Typecasts; }
  TAbsBaseElement* DeclaringType() const override { return AsBase(C.DeclaringType); }
  TAbsSubprog* OutermostSubprog() const override {
    // The entry is null when no routine is open, and the null is passed on as a null routine.
    const TCurrentSubProg* E = C.OutermostSubprogEntry();
    return E != nullptr ? E->Subprog : nullptr;
  }
  TAbsSubprog* InnermostSubprog() const override {
    const TCurrentSubProg* E = C.InnermostSubprogEntry();
    return E != nullptr ? E->Subprog : nullptr;
  }
  // Gives the whole entry in changeable form, where InnermostSubprog gives only its routine.
  TCurrentSubProg* InnermostSubprogEntry() override { return C.InnermostSubprogEntry(); }
  uint8_t Scope() const override { return C.Scope; }
  uint8_t ModulePart() const override { return C.ModulePart; }
  bool InAttribute() const override { return C.InAttribute(); }
  bool Recording() const override { return C.Recording != 0; }
  int32_t ExpectedArgCount() const override { return C.ExpectedArgCount(); }
  std::string_view IdentText() const override { return C.IdentText; }
  TAbsElement* LastElement() const override { return C.LastElement; }
  // Goes through the context's setter, although LastElement reads the field directly; writing the
  // field here would bypass what the setter does.
  void SetLastElement(TAbsElement* Element) override { C.SetLastElement(Element); }
  TAbsElement* TargetElement() const override { return C.TargetElement; }
  bool IsSelf() const override { return C.IsSelf != 0; }
  void SetCurrentParameter(TAbsElement* Parameter) override {
    // Anything that is not a parameter, null included, clears the current parameter, so the
    // previous one never lingers. The IsParameter test is also what makes the static_cast valid.
    C.CurrentParameter =
        Parameter != nullptr && Parameter->IsParameter() ? static_cast<TPascalParameter*>(Parameter) : nullptr;
  }

 private:
  TParserContext& C;
};

namespace {

// The side lists of the run's control-structure record; none while the
// run keeps no record.
TLookupRecords RecordsOf(const TCodeParser& CodeParser) {
  // The result only borrows from the structure record, which must outlive its users. The two lists
  // taken with get() may be null even when a record exists; WithShadowElements is taken by address
  // and is not.
  TCodeStructures* S = CodeParser.RunStructures();
  if (S == nullptr) return TLookupRecords{};
  return TLookupRecords{S->WithShadowLocs.get(), &S->WithShadowElements, S->BadCaseElements.get()};
}

TModuleUses UsesOf(TCodeParser& CodeParser) {
  // Without a module all four pointers keep their defaults. Otherwise they point at the module's
  // own lists, so uses added to the lists later are seen without calling this again.
  TSourceModule* M = CodeParser.Module;
  if (M == nullptr) return TModuleUses{};
  return TModuleUses{&M->InterfaceUses, &M->ImplementationUses, &M->InterfaceUseMarks, &M->ImplementationUseMarks};
}

// Returns a reference so that the registrator can store the address of the code parser's own stack
// rather than that of a copy.
TOverloadCallsStack& OverloadCallsOf(TCodeParser& CodeParser) { return CodeParser.OverloadCallStack(); }

}  // namespace

std::unique_ptr<ILookupContext> MakeLookupContext(TParserContext& Context) {
  // Each call makes a separate view, but views of one context share all its state: a last element
  // set through one is what the other reads.
  return std::make_unique<TParserLookupContext>(Context);
}

// The code parser's Context must exist already, since it is dereferenced here. Members are
// initialised in the order the class declares them, whatever this list says, so FOwnedContext has
// to be declared before FContext, which takes its pointer. FRecords is what RecordsOf finds now;
// FRecordsOf and FCodeParser together allow it to be asked again.
TSymbolFinder::TSymbolFinder(TCodeParser& CodeParser)
    : FOwnedContext(MakeLookupContext(*CodeParser.Context)),
      FContext(FOwnedContext.get()),
      FGlobals(&CodeParser.Globals()),
      FRegistrator(CodeParser.RefRegistrator()),
      FRecords(RecordsOf(CodeParser)),
      FCodeParser(&CodeParser),
      FRecordsOf(&RecordsOf),
      FSymbolTable(std::make_unique<TSymbolTable>(CodeParser.Globals())) {}

// Builds its own view instead of sharing the finder's, and the same order rule holds for
// FOwnedContext and FContext. UsesOf runs at this moment, so a code parser whose Module is still
// null gives FUses no lists.
TRefRegistrator::TRefRegistrator(TCodeParser& CodeParser)
    : FOwnedContext(MakeLookupContext(*CodeParser.Context)),
      FContext(FOwnedContext.get()),
      FGlobals(&CodeParser.Globals()),
      FUses(UsesOf(CodeParser)),
      FRecords(RecordsOf(CodeParser)),
      FCodeParser(&CodeParser),
      FRecordsOf(&RecordsOf),
      FModIdx(CodeParser.ModIdx),
      FOverloadCalls(&OverloadCallsOf(CodeParser)) {}

}  // namespace kiv
