#pragma once
// TStatementBuf: the parser's window over its tokenizer. It reads the tokens
// of one statement at a time (up to a ";" outside parentheses, the end of
// the input, one of the keywords asm, begin, do, else, end, of, then, or
// 4096 tokens), so that the parser can look ahead to the statement's end
// (call arguments, generic argument lists, the target of an assignment and
// the names on its right side) before it takes the tokens one by one. While
// recording a module it also finds statements that repeat the statement just
// before them, for the duplicate-lines check.
//
// Window indexes run from 0 to Count - 1; Current is the index of the token
// last delivered (-1 right after a fill). Lines are the tokenizer's lines
// (from 0) on which the tokens end.
//
// The buffer reads either from a tokenizer or from a TTokenStream, the
// tokens of a whole text recorded once: a module is tokenised once and each
// of its passes replays the stream. Token texts are handed out as views:
// into the window's own text arena (filled from a tokenizer, one copy per
// token into reused storage) or into the stream's; a view stays valid until
// the window after next is filled.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DynamicArrays.h"
#include "foundation/StringTable.h"
#include "source/Tokenizers.h"

namespace kiv {

struct TDuplicateLine;

// What the buffer needs of the module whose statements it compares: the
// source module being parsed implements it for its run.
class IRecordedModule {
 public:
  virtual ~IRecordedModule() = default;
  // The module's index in the run's module list.
  virtual int32_t RecordedModuleIndex() const = 0;
  // The stored text of a line position of the module (a view valid while the
  // module's lines stay as they are).
  virtual std::string_view RecordedLineText(int32_t Line) const = 0;
  // Suppression comments are honoured in this run.
  virtual bool SuppressionEnabled() const = 0;
  // Reporting of the check (Section, Check) is suppressed at a line of the
  // module (the location (module index, Line)).
  virtual bool IsReportSuppressedAt(int32_t Line, uint8_t Section, uint8_t Check) const = 0;
  // Appends a duplicated statement to the run's list.
  virtual void AddDuplicateLine(const TDuplicateLine& Duplicate) = 0;
};

// The report section and check number of the duplicate-lines check.
inline constexpr uint8_t kDuplicateLinesSection = 4;
inline constexpr uint8_t kDuplicateLinesCheck = 47;

// Where a token's text lies in a text arena.
struct TTextSpan {
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

// The tokens of one text in order, up to and including the end of the
// input: kind, keyword id, line, column and text (kept in one arena). The
// passes over a module see the same tokens (directives are resolved by the
// pre-scan before any pass), so one recording serves them all.
class TTokenStream {
 public:
  // Reads the tokenizer's source to its end. A tokenizer error (a line too
  // long) ends the recording; the replay raises it where the tokenizer did.
  // Cancel, when given, is looked at every so many tokens: raised, the
  // recording ends with ECancelled.
  void Record(TAnsiTokenizer& Tokenizer, const std::atomic<bool>* Cancel = nullptr);
  void Clear();

  // Tokens recorded, with the end of the input (or the error) last.
  int32_t Count() const { return static_cast<int32_t>(FKinds.size()); }
  TToken KindAt(int32_t I) const { return FKinds[static_cast<size_t>(I)]; }
  uint8_t KeywordIdAt(int32_t I) const { return FKeywordIds[static_cast<size_t>(I)]; }
  int32_t LineAt(int32_t I) const { return FLines[static_cast<size_t>(I)]; }
  int32_t ColumnAt(int32_t I) const { return FColumns[static_cast<size_t>(I)]; }
  TTextSpan SpanAt(int32_t I) const { return FSpans[static_cast<size_t>(I)]; }
  std::string_view TextAt(int32_t I) const {
    const TTextSpan S = SpanAt(I);
    return std::string_view(FTexts.data() + S.Offset, S.Length);
  }
  const char* TextBase() const { return FTexts.data(); }
  // Recording stopped at a tokenizer error: its message, raised by a replay
  // before the token at ErrorAt() (-1: no error), the end of the input.
  int32_t ErrorAt() const { return FErrorAt; }
  const std::string& Error() const { return FError; }

 private:
  std::vector<TToken> FKinds;
  std::vector<uint8_t> FKeywordIds;
  std::vector<int32_t> FLines;
  std::vector<int32_t> FColumns;
  std::vector<TTextSpan> FSpans;
  std::string FTexts;
  std::string FError;
  int32_t FErrorAt = -1;
};

class TStatementBuf {
 public:
  static constexpr int32_t kWindowSize = 4096;

  // Neither is owned. Names is the run's name table, into which PeekNameId
  // interns (without its lock: the parser is its only writer then).
  TStatementBuf(TAnsiTokenizer& Tokenizer, TStringTable& Names);
  // Reading from a token stream (Attach).
  explicit TStatementBuf(TStringTable& Names);
  TStatementBuf(const TStatementBuf&) = delete;
  TStatementBuf& operator=(const TStatementBuf&) = delete;

  // Duplicate-statement detection; set, with Module, by the parser when it
  // starts recording a module.
  bool CheckDuplicates = false;
  IRecordedModule* Module = nullptr;

  // Empties the window (when a new source is attached to the tokenizer) and
  // starts an attached stream over.
  void Reset();
  // Reads from Stream (not owned; it must outlive its use) from its start,
  // or from Tokenizer.
  void Attach(const TTokenStream& Stream);
  void Attach(TAnsiTokenizer& Tokenizer);
  // Reads the next statement into the window. The reading operations below
  // call it first when no token remains.
  void Fill();

  // Delivers the next token (Current + 1).
  void NextToken(TToken& Kind, uint8_t& KeywordId, std::string_view& Text, int32_t& Line) {
    if (FRemaining == 0) Fill();
    ++FCurrent;
    --FRemaining;
    const size_t I = Idx(FCurrent);
    Kind = FW->Kinds[I];
    KeywordId = FW->KeywordIds[I];
    Text = FW->Text(I);
    Line = FW->Lines[I];
    FPreviousLine = FCurrentLine;
    FCurrentLine = Line;
  }
  // The token at Current again, without moving or filling.
  void CurrentToken(TToken& Kind, uint8_t& KeywordId, std::string_view& Text, int32_t& Line) const;
  // Of the token after Current, without moving.
  void PeekToken(TToken& Kind, std::string_view& Text);
  void PeekKind(TToken& Kind, uint8_t& KeywordId);
  int32_t PeekLine();
  // 0 when no token remains (no fill).
  // Kept without a product caller: its tests check the class's behaviour through it.
  uint8_t PeekSubkind() const;
  // Interns the lower-cased text of the token after Current in the name
  // table; returns its id, and the token's kind.
  int32_t PeekNameId(TToken& Kind);
  // The token N places after the next one (index Current + N + 1) when the
  // window holds it and it is not the end of the input; else toNone and the
  // empty text. Never fills.
  void LookAhead(int32_t N, TToken& Kind, std::string_view& Text) const;
  // Delivers and drops tokens until Current reaches Index (within the window).
  void SkipTo(int32_t Index);
  // Delivers tokens, filling as needed, up to the keyword implementation
  // (true; it is then the current token) or the end of the input (false).
  bool SkipToImplementation();
  bool IsExhausted() const { return FRemaining == 0; }

  // 1 when the statement contains ":=", 2 when not.
  uint8_t AssignmentMarker() const { return FAssignmentMarker; }
  // The statement has ":=" and the current token is on its left side (or is it).
  bool IsBeforeAssignment() const { return FAssignmentMarker == 1 && FAssignPos >= FCurrent; }
  // The statement has ":=" and the current token is on its right side.
  bool IsAfterAssignment() const { return FAssignmentMarker == 1 && FAssignPos < FCurrent; }
  // The nearest word at or before Current is the assignment's target and is
  // not dereferenced with "^".
  bool IsAssignmentTarget() const;
  // The nearest word at or before Current is the assignment's target or a
  // name the target is reached through (R of R.F := X, A of A[I].F := X),
  // not one inside an index or an argument list on the way.
  bool ReachesAssignmentTarget() const;
  // Looking back from the token before Current, a ")" comes before any word.
  bool FollowsCloseParen() const;
  // A name or a dotted name alone in parentheses, as many as wrap it ((A),
  // ((A)), (A.B), (P^), (A^.B)), whose first "(" is at window index Open:
  // Name is the index of its last name, Closes the number of ")" that close
  // it, After the index of the token after them. Closes is 0 where the
  // tokens are no such group, or the window ends inside it.
  struct TBareGroup {
    int32_t Name = -1;
    int32_t Closes = 0;
    int32_t After = -1;
  };
  TBareGroup BareGroupAt(int32_t Open) const;
  // The window index of the object's last word in an "as" cast whose ")"
  // stands just before the "." in front of window index At ((Sender as
  // TButton).Tag, ((Self.FView as Vcl.Grids.TStringGrid)).Row); -1 where the
  // tokens before At are no such group.
  int32_t AsCastObjectBefore(int32_t At) const;
  // The number of arguments of the call that begins at Current (set to 0
  // first when it is -1).
  int32_t CountCallArguments();
  // The number of entries of the list in angle brackets that begins at the
  // token after Current, or at Current.
  int32_t CountGenericParams() const;
  // The tokens after Current (after the next one with SkipOne) are a list of
  // names closed by ">"; Arity is its number of entries.
  bool IsGenericArgList(int32_t& Arity, bool SkipOne) const;
  // Index of the ">" that closes the "<" list opened after Current when a "."
  // directly follows it.
  bool FindGenericCloseBeforeDot(int32_t& Index) const;

  // --- the window ---
  int32_t GetCount() const { return FCount; }
  int32_t GetCurrent() const { return FCurrent; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t GetRemaining() const { return FRemaining; }
  // Line of the token last delivered and of the one before it (-1 at first).
  int32_t GetCurrentLine() const { return FCurrentLine; }
  int32_t GetPreviousLine() const { return FPreviousLine; }
  // Window index of the ":=" token and of the assignment's target name; -1 when none.
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  int32_t GetAssignPos() const { return FAssignPos; }
  int32_t GetTargetPos() const { return FTargetPos; }
  // Window indexes of the names on the right side of ":=", last first.
  // Kept without a product caller: its tests check the class's behaviour through it.
  const TDynIntegerArray& GetRightSideNames() const { return FRightSideNames; }
  TToken KindAt(int32_t Index) const { return FW->Kinds[Idx(Index)]; }
  std::string_view TextAt(int32_t Index) const { return FW->Text(Idx(Index)); }
  int32_t LineAt(int32_t Index) const { return FW->Lines[Idx(Index)]; }
  int32_t ColumnAt(int32_t Index) const { return FW->Columns[Idx(Index)]; }

 private:
  // Index of the ">" that closes a list of names whose first token is at
  // Start (after its "<"), -1 when the tokens are no such list; Arity is its
  // number of entries.
  int32_t GenericArgListEnd(int32_t Start, int32_t& Arity) const;
  // The index (as KindBeyond counts) of the ">" that closes the list of
  // type arguments from Start on, or -1 where the tokens form none: names,
  // dots and commas up to a ">" that an operand does not follow.
  int32_t TypeArgListEndBeyond(int32_t Start) const;
  // The kind (and keyword id) of the token at window index Index, which may
  // lie past the window's end: the stream replayed holds the tokens after
  // it, up to kLookBeyondWindow of them. toNone past what can be seen.
  TToken KindBeyond(int32_t Index, uint8_t& KeywordId) const;
  static constexpr int32_t kLookBeyondWindow = 16 * kWindowSize;
  // The index (as KindBeyond counts) of the "end" that closes the anonymous
  // method whose "function" or "procedure" is at Heading; -1 when it cannot
  // be seen.
  int32_t AnonymousMethodEnd(int32_t Heading) const;

  // A window's room grows with the longest statement it has held (up to
  // kWindowSize tokens), so that a buffer costs little while its module
  // waits on the units it uses.
  struct TWindow {
    std::vector<uint8_t> KeywordIds;
    std::vector<int32_t> Columns;
    std::vector<int32_t> Lines;
    std::vector<TTextSpan> Spans;
    std::vector<TToken> Kinds;
    size_t Room = 0;
    int32_t Count = 0;
    // Room for the token at index I (below kWindowSize).
    void Reserve(size_t I) {
      if (I < Room) return;
      Room = std::min<size_t>(kWindowSize, std::max<size_t>({I + 1, Room * 2, 32}));
      KeywordIds.resize(Room);
      Columns.resize(Room);
      Lines.resize(Room);
      Spans.resize(Room);
      Kinds.resize(Room);
    }
    // The texts: spans of Arena (filled from a tokenizer; its size is its
    // room, not the bytes in use) or of a stream's texts; Base is where they
    // lie once the fill is done.
    std::string Arena;
    const char* Base = nullptr;
    std::string_view Text(size_t I) const { return std::string_view(Base + Spans[I].Offset, Spans[I].Length); }
  };

  static size_t Idx(int32_t Index) { return static_cast<size_t>(Index); }
  void FillFromTokenizer(TWindow& W);
  void FillFromStream(TWindow& W);
  void FindAssignment();
  void DropNamedArguments(bool Continues);
  void RecordDuplicate();
  bool RepeatsPrevious() const;
  // Window index of the nearest word at or before Current; -1 when none.
  int32_t NearestWord() const;

  TAnsiTokenizer* FTokenizer = nullptr;
  const TTokenStream* FStream = nullptr;
  int32_t FStreamPos = 0;  // the stream's next token
  // Of each "(" open at a token of the window, whether it opens a call's
  // arguments (kept between fills for its room).
  std::vector<uint8_t> FCallParens;
  // The fill ended at the window's size inside a statement, whose last token
  // was of these kinds.
  bool FSplit = false;
  TToken FLastKind = toNone;
  uint8_t FLastKeywordId = 0;
  bool FErrorRaised = false;  // the stream's error was raised
  TStringTable& FNames;
  // The window and the previous statement's window (for duplicate detection);
  // a fill swaps them, so the arenas keep their storage.
  std::unique_ptr<TWindow> FWindows[2];
  TWindow* FW;
  TWindow* FPrevious;
  int32_t FAssignPos = -1;
  int32_t FTargetPos = -1;
  TDynIntegerArray FRightSideNames{32, 32};
  int32_t FCurrent = -1;
  int32_t FCurrentLine = -1;
  int32_t FCount = 0;
  int32_t FRemaining = 0;
  int32_t FPreviousLine = -1;
  uint8_t FAssignmentMarker = 2;
  std::string FLowerText;  // PeekNameId's lower-cased text, reused
};

}  // namespace kiv
