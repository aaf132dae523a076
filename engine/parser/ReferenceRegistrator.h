#pragma once
// TRefRegistrator: turns each resolved identifier into a reference on its
// element with the reference flags of its use (a read, a write, an argument
// passed to a formal parameter of some passing mode), and keeps the side
// records that go with references: the link between an element and the
// member reached through it, the typecast flags, the names written in a
// letter case other than their declaration's, the pending overloaded calls,
// and the marks that tell which used units are really used.
//
// Invariants:
// - One registrator per code parser, used by its thread only; the mark
//   arrays and uses lists are the module's and outlive it.
// - Predefined elements get no reference, except the variable Self.
// - A mark only grows from 0: 1 (used from the interface or a project body)
//   is never lowered to 2 (used from implementation code only).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/Locations.h"
#include "parser/SymbolFinder.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsSubprog;
class TAnalysisGlobals;
class TPascalFunction;
class TPascalVariable;
class TCodeParser;
class TOverloadCallsStack;
class TBufferRoutineNames;
struct TNamedModule;

// A reference of an element: the element and the index of the reference in
// its list.
struct TElementRef {
  TAbsBaseElement* Element = nullptr;
  int32_t RefIndex = -1;
};

// The marks of a uses list, one per entry (the module's TUseMarks).
using TUseMarkArray = std::vector<uint8_t>;

// The module's uses lists and their marks, as the registrator reads them.
struct TModuleUses {
  std::vector<TNamedModule>* InterfaceUses = nullptr;
  std::vector<TNamedModule>* ImplementationUses = nullptr;
  TUseMarkArray* InterfaceUsesMarks = nullptr;
  TUseMarkArray* ImplementationUsesMarks = nullptr;
};

class TRefRegistrator {
 public:
  // The parser's registrator: its context, its module's uses lists and
  // marks, its records and its stack of pending overloaded calls (made
  // here when the parser has none yet).
  explicit TRefRegistrator(TCodeParser& CodeParser);
  TRefRegistrator(ILookupContext& AContext, TAnalysisGlobals& AGlobals, TModuleUses AUses, TLookupRecords ARecords,
                  TModIndex AModIdx, TOverloadCallsStack& AOverloadCalls);
  ~TRefRegistrator();
  TRefRegistrator(const TRefRegistrator&) = delete;
  TRefRegistrator& operator=(const TRefRegistrator&) = delete;

  void SetModIdx(TModIndex AModIdx) { FModIdx = AModIdx; }
  TModIndex ModIdx() const { return FModIdx; }
  // The element's declaration location (marks it Declared unless the
  // location is in System or undefined).
  void RegisterDeclaration(const TLoc& Loc, TAbsElement* Element);
  // The routine is implemented from Loc on.
  void MarkImplemented(const TLoc& Loc, TAbsSubprog* Subprog);
  // A read of Element; Qualifier is the element before "." (nil when none),
  // Text the identifier as written.
  void RegisterRead(const TLoc& Loc, TAbsElement* Element, TRefFlags Flags, TAbsElement* Qualifier,
                    std::string_view Text);
  // A write of Element: the flags always get Set.
  void AddRef(const TLoc& Loc, TAbsElement* Element, TRefFlags Flags, std::string_view Text);
  // The function's name written inside its body stands for its result
  // there: the function is marked as using its name so where Result would
  // name that result too. Its result variable.
  TPascalVariable* NameAsResult(TPascalFunction& F);
  // An argument of a call passed to FormalParameter (nil with ArgIndex -1
  // when unknown). With ThroughAddress, Element is an operand of the
  // expression an address is computed from ((P + I)^): it is read, and what
  // the address points at is handed on.
  void RegisterArgument(const TLoc& Loc, TAbsElement* Element, int32_t ArgIndex, std::string_view Text,
                        TAbsElement* FormalParameter, bool ThroughAddress = false);
  // The designator goes on past Element inside a cast around it (a member
  // or an element of what it points at follows: PByte(P^.Next),
  // PByte(L^[I])): the cast is of what the designator names at its end, so
  // the references Element took at this place are not cast.
  void UncastReachedThrough(TAbsBaseElement& Element);
  // A plain read from a type declaration or an asm block.
  void RegisterPlainRead(const TLoc& Loc, TAbsElement* Element, bool SafeRead, bool InAsm);
  // The common tail of every registration: the reference, the owner link,
  // the letter-case record, the implicit read of a with object.
  void RecordReference(const TLoc& Loc, TAbsElement* Element, std::string_view Text, const TRefFlags& Flags);
  // Marks the uses entry of module ModIdx as used from the current part.
  void MarkUnitUsed(TModIndex ModIdx);

  // The references a call of Method stands for on the receiver it was
  // named on last (R in R.Done, R and R.Inner in R.Inner.Done): those of
  // the storage the method runs on, whose value it uses when it runs, after
  // its arguments. Empty when Method was not the member named last, or its
  // receiver is a value that refers to the storage (an object, an interface,
  // a pointer). Taken once: a second call gets none.
  std::vector<TElementRef> TakeReceiverOf(const TAbsElement* Method);

  ILookupContext& Context() const { return *FContext; }
  TOverloadCallsStack& OverloadCalls() const { return *FOverloadCalls; }
  TLookupRecords Records() const { return CurrentRecords(); }
  const TBufferRoutineNames* BufferRoutineNames();

 private:
  // The typecast flags of an element read or written inside a typecast;
  // Element may become the predefined Self.
  void ApplyTypecastFlags(TAbsElement*& Element, TRefFlags& Flags);
  // A field named after a dot on what the innermost cast took whole
  // (Byte(Self.FCodes[I]), Word(Rec.Values[I]), PWideChar(@Obj.FLine[I])):
  // the cast is the field's, the designator's last member, and the head's
  // reference is no cast any more. True when the field takes the cast.
  bool PassCastToMember(const TAbsElement* Element);
  // The element reached through the context's last element (Q.M). Pending:
  // the member is an overloaded method whose call is still to choose one.
  // Returns the element whose last reference reaches the member, or nil.
  TAbsBaseElement* LinkMemberAccess(TAbsElement* Element, bool Pending = false);
  // The context's last element when Element is a member reached through it
  // (Q.M, P^.M, TRec(V).M); nil otherwise. OnElement: the member is a method
  // run on an element of an array of records held in it (Items[I].Clear).
  TAbsBaseElement* MemberQualifier(TAbsElement* Element, bool& OnElement) const;
  // A record's method called on a record field (W.Temp.Init) writes the
  // holders of the field in part.
  void MarkMethodCallOnField(TAbsBaseElement& Field, const TAbsElement& Method);
  // Notes the receiver references of a method reached through Receiver
  // (TakeReceiverOf).
  void NoteReceiver(TAbsBaseElement& Receiver, const TAbsElement& Method);
  // The assignment target, when it is another variable, gets CRef on its last Set.
  void MarkClassRefTarget(const TAbsElement* Element);
  // Owner link, letter case and with object after a reference was added.
  void RecordSideEffects(const TLoc& Loc, TAbsBaseElement* Element, std::string_view Text, const TRefFlags& Flags);
  // A member of a with object that lies in a variable's own storage, a cast
  // of it to a record, an element of its static array of records, or what a
  // function given it by reference points back at (with TColorEntry(Color)
  // do R := 0, with Items[I] do Size := 0, with Safe(Items[I])^ do Size :=
  // 0): the variable is read, and written in part by a write of the member,
  // as TRec(V).Field := 1 and Items[I].Size := 0 write it.
  // A member the run keeps no references of (a field of the predefined
  // TMethod) reaches its holder all the same.
  void NoteWithHolderAccess(const TLoc& Loc, const TAbsBaseElement& Element, const TRefFlags& Flags);

  std::unique_ptr<ILookupContext> FOwnedContext;
  ILookupContext* FContext;
  TAnalysisGlobals* FGlobals;
  TModuleUses FUses;
  TLookupRecords FRecords;
  // A parser's finder or registrator reads the records from the parser
  // each time, so that the parser may attach its record after making them.
  const TCodeParser* FCodeParser = nullptr;
  TLookupRecords (*FRecordsOf)(const TCodeParser&) = nullptr;
  TLookupRecords CurrentRecords() const { return FRecordsOf != nullptr ? FRecordsOf(*FCodeParser) : FRecords; }
  TModIndex FModIdx;
  TOverloadCallsStack* FOverloadCalls;
  // The method named last on a receiver, and its receiver references.
  const TAbsElement* FReceiverMethod = nullptr;
  std::vector<TElementRef> FReceiverRefs;
  // The names of the routines that write into buffer arguments, interned on
  // first use.
  std::unique_ptr<TBufferRoutineNames> FOwnedBufferNames;
};

}  // namespace kiv
