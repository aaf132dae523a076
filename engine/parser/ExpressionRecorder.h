#pragma once
// The expression recorder: turns the parser's token stream into recorded
// expressions.
//
// Each parser context owns one recorder. The context decides from the tokens
// when an expression of which context kind starts and ends (Start, Stop) and,
// while the recorder is active, hands every token text to the run's
// expression store. At Stop the recorder has the store make the expression,
// files it where its kind says (a declared constant's value, the bounds of a
// declared array type, a parameter's default value) and links the references
// of the elements involved to it by writing its index into their
// ExprIndex1..3: an assignment target's reference carries the assigned
// expression, a for-loop variable's the initial and the final value, an
// indexed element's its index expressions in order.
//
// The recorder owns nothing: expressions belong to the store. It raises
// nothing, and is used by the parser's thread only.
#include <cstdint>
#include <memory>

#include "model/Locations.h"

namespace kiv {

class TAbsBaseElement;
class TAbsElement;
class TAbsSubprog;
class TBaseExpression;
class TExprManager;
class TParserContext;
class TStructure;

// What the recorder reads of its parser context.
class TExprRecorderHost {
 public:
  virtual ~TExprRecorderHost() = default;
  // The run's expression store; nil when the run has none.
  virtual TExprManager* ExprStore() const = 0;
  // The parser's current location.
  virtual TLoc CurrentLoc() const = 0;
  // The module is one the run reports on.
  virtual bool IsRecording() const = 0;
  // The index of the argument being parsed in the innermost open call; -1
  // when none.
  virtual int CurrentArgIndex() const = 0;
  // The innermost routine of the open calls; nil when none.
  virtual TAbsSubprog* InnermostCallee() const = 0;
  // The elements of the constant declaration being read, in order.
  virtual int DeclaredConstantCount() const = 0;
  virtual TAbsElement* DeclaredConstant(int Index) const = 0;
  // The innermost open control structure; nil when none.
  virtual TStructure* CurrentStructure() const = 0;
  // The element resolved last, and the one before it.
  virtual TAbsElement* LastElement() const = 0;
  virtual TAbsElement* PrevElement() const = 0;
  // The current token is a comma; the next token is "[".
  virtual bool AtComma() const = 0;
  virtual bool NextIsLeftBracket() const = 0;
};

class TExprRecorder {
 public:
  // Bound to a parser context.
  explicit TExprRecorder(TParserContext& AContext);
  // Bound to any host (tests).
  explicit TExprRecorder(TExprRecorderHost& AHost);
  ~TExprRecorder();
  TExprRecorder(const TExprRecorder&) = delete;
  TExprRecorder& operator=(const TExprRecorder&) = delete;

  // Begins recording an expression of a context kind (TExprContext), unless
  // recording is on or suspended, or the run records no expressions. The
  // pairs Idx-Idx, ArrHiDec-ArrLoDec and AssFor-ToCond continue the previous
  // expression's holder.
  void Start(uint8_t NewKind);
  // Ends recording (the last token, which ended the expression, is dropped)
  // and has the store make the expression, files it and links references.
  void Stop();
  // Stop, then refuse Start until Resume.
  void Suspend();
  void Resume() { Suspended = false; }
  // The context has resolved an identifier to Element; AsSelf when the
  // identifier was Self, found as the method's type.
  void NoteElement(TAbsElement* Element, bool AsSelf = false);

  // --- state, read by the context and by tests ---
  TAbsElement* FirstElement = nullptr;  // element resolved before the first token
  TAbsElement* Holder = nullptr;        // element the following expressions belong to
  int32_t FirstRefIndex = -1;           // FirstElement's reference to link; -1 none
  // The element an assignment stores into an element of (Table[I] := V) or
  // into as the member a chain reaches (Obj.Prop := V), and the reference
  // that writes it, which takes the right side as its value expression; nil
  // and -1 for any other assignment.
  TAbsElement* StoredElement = nullptr;
  int32_t StoredRefIndex = -1;
  TLoc StartLoc = NoLoc;                // becomes the expression's location
  uint8_t Kind = 0;                     // context kind being recorded
  bool Active = false;
  // The expression made last (nil when none), kept for the statement that
  // files it under its structure also once a late name has completed it.
  TBaseExpression* LastExpr = nullptr;
  int32_t LastExprIndex = 0;            // its index in the store's list; 0 when none or completed
  bool Suspended = false;

 private:
  // Makes the expression; false when none was made.
  bool MakeExpression(int16_t ParamIndex, TAbsElement* ObjBefore);
  void LinkAtLocation(TAbsElement* Element);
  void LinkRef(TAbsElement* Element, int32_t RefIndex);
  void LinkNewestRef(TAbsElement* Element);
  // StoredElement's reference takes the expression made last as its value.
  void LinkStoredValue();
  // FirstElement stays for the next index or assignment of the statement.
  bool KeepFirstElement() const;
  TExprManager* Store() const;

  std::unique_ptr<TExprRecorderHost> FOwnedHost;
  TExprRecorderHost& FHost;
  // LastExpr has had its late name: it takes no further one.
  bool FLastCompleted = false;
  // The type whose methods' Self the predefined variable Self last stood
  // for in an expression: the references of Self are that type's.
  TAbsElement* FSelfType = nullptr;
  // Links the references at the expression's location of Element, and for
  // the predefined Self those of the type it stands for.
  void LinkNamedAtLocation(TAbsElement* Element);
};

}  // namespace kiv
