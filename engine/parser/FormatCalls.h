#pragma once
// TFormatCallCollector: records what each call of the run-time library's
// Format routine passes while the parser reads it: the format text as far as
// the source shows it and, for every element of the argument array, the
// tokens and elements it is made of and a guess of the value's type. The
// finished calls stay in the collector, which the run owns
// (TAnalysisGlobals::FormatCalls), until the run ends.
//
// Feeding: the argument-list parser asks IsFormatCallToCollect and opens the
// call with BeginCall; the expression and designator parsers feed argument 0
// through AddFormatText and the array argument through AddArg and AddToken;
// after the closing ")" the argument-list parser calls EndCall. A Format call
// met inside an argument of another is opened above it and closed before the
// outer one goes on.
//
// Invariants:
// - Every operation acts on the innermost open call (the top of the stack).
// - Memory is bounded on any input: at most kMaxOpenFormatCalls calls are
//   open at once (deeper calls are counted, not recorded, and their
//   operations are ignored), a call keeps at most kMaxFormatArgs arguments
//   and an argument at most kMaxSegmentTokens tokens. Tokens beyond that are
//   folded into the segment's summary (FoldedFlags) while the last token met
//   always stays in the last slot, so the classification is the one of the
//   whole argument.
// - A parse that stops inside an open call (a syntax error) must call
//   AbandonOpenCalls before the next module: the open calls are dropped, the
//   finished ones stay.
// - Used by the run's parsing thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Elements.h"
#include "model/Locations.h"
#include "source/Tokenizers.h"

namespace kiv {

class TAnalysisGlobals;

enum TFormatArgType : uint8_t {
  atNone = 0,
  atSymbol = 1,  // never produced by the classification
  atString = 2,
  atInteger = 3,
  atFloat = 4,
  atPointer = 5,
  atPointerToString = 6,
};

inline constexpr int32_t kMaxOpenFormatCalls = 256;
inline constexpr int32_t kMaxFormatArgs = 1024;
inline constexpr int32_t kMaxSegmentTokens = 256;

// The tokens of one element of the argument array. Elements runs parallel to
// Tokens (nil where a token names no element).
struct TFormatSegment {
  // Summary of the tokens that were not kept (between the first
  // kMaxSegmentTokens - 1 and the last one).
  enum : uint8_t {
    sfFloat = 1,       // one of them classifies as a float
    sfArithmetic = 2,  // one of them is "*", "+" or "-"
    sfDiv = 4,         // one of them is "/"
  };
  std::vector<TToken> Tokens;
  std::vector<TAbsElement*> Elements;
  int32_t TokenCount = 0;  // every token met, kept or folded
  uint8_t FoldedFlags = 0;
  uint32_t Reserved = 0;  // never written by the parser
};

struct TFormatArg {
  TFormatArgType ArgType = atNone;
  TFormatSegment Segment;
};

struct TRawFormatCall {
  TAbsElement* Routine = nullptr;  // the Format routine called
  // "?" while not known yet; the text of the first argument when it is made
  // of string literals and constants of known value; empty otherwise.
  std::string FormatText = "?";
  bool FormatTextSet = false;  // FormatText holds what the source shows (a literal "?" too)
  TLoc Loc;
  std::vector<TFormatArg> Args;
  int32_t ArgCount = 0;  // every argument met, kept or not
};

// The guessed value type of an element, of a token kind without element.
TFormatArgType ClassifyFormatElement(const TAbsElement* E);
TFormatArgType ClassifyFormatToken(TToken Kind);
// Sets ArgType of every argument of the call.
void ClassifyArgs(TRawFormatCall& Call);

class TFormatCallCollector {
 public:
  explicit TFormatCallCollector(TAnalysisGlobals& AGlobals) : FGlobals(&AGlobals) {}

  // --- the two Format routines of the run ---
  // Called for every function declaration: remembers the first two functions
  // named "format" declared in a module whose name contains "SysUtils".
  void NoteFunctionDeclared(TAbsElement* Routine, std::string_view ModuleName);
  bool IsFormatRoutine(const TAbsElement* Routine) const;

  // The routine is a remembered Format routine and the location is reported
  // and not suppressed for the misformed-Format check.
  bool IsFormatCallToCollect(const TAbsElement* Routine, const TLoc& Loc) const;

  // --- feeding ---
  void BeginCall(TAbsElement* Routine, const TLoc& Loc);
  // The first argument: string literals and the elements of its designators.
  void AddFormatText(TToken Kind, const TAbsElement* Element, std::string_view Text);
  // A new element of the argument array.
  void AddArg();
  // A token of the last array element. With Insert it is placed at index
  // InsertAt (the ArgTokenCount before the designator it stands for was
  // read), ahead of the tokens the designator added; else it is appended.
  void AddToken(TToken Kind, TAbsElement* Element, bool Insert = false, int32_t InsertAt = 0);
  // Tokens met in the last array element of the innermost call.
  int32_t ArgTokenCount() const;
  // Closes the innermost call, classifies its arguments and files it.
  void EndCall();

  // Drops the calls left open by a parse that ended with an error.
  void AbandonOpenCalls();

  int32_t OpenCallCount() const { return static_cast<int32_t>(FStack.size()) + FOverflow; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool HasOpenCalls() const { return OpenCallCount() > 0; }
  // The innermost open call that is recorded; nil when none.
  const TRawFormatCall* Current() const;
  // The finished calls, in the order they were closed.
  const std::vector<TRawFormatCall>& Calls() const { return FCalls; }

 private:
  TRawFormatCall* Top();

  TAnalysisGlobals* FGlobals;
  std::vector<TRawFormatCall> FStack;
  int32_t FOverflow = 0;  // calls opened above kMaxOpenFormatCalls
  std::vector<TRawFormatCall> FCalls;
  TAbsElement* FFormatRoutines[2] = {nullptr, nullptr};
};

// The run's collector, made on first use.
TFormatCallCollector& FormatCallsOf(TAnalysisGlobals& Globals);

}  // namespace kiv
