#pragma once
// TCodeLines: the lines of one source module in reading order (its own file
// with the lines of its include files spliced in) with per-line facts, and
// the pre-scan that turns raw source into what the parser reads: comments
// and compiler directives are cut out, directives go to the directive
// handler and decide which code is active, inactive code is blanked,
// "string" becomes "ShortString" where the switch H+ is not in force, and
// everything after the final "end." is dropped. On the way every line is
// classified and the suppression comments are read.
//
// Texts are UTF-8; positions are 0-based line indexes. The lines are kept in
// one text buffer with a span (offset, length) per line, so a module costs
// no allocation per line; LineTextAt hands out a view, valid until the lines
// change (AddLine, the pre-scan, DeleteLine).
#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextEncoding.h"
#include "source/SourceFiles.h"

namespace kiv {

class TDirectiveHandler;
class TSourceModule;

enum TCodeLineStatus : uint8_t {
  stBlank = 0,                // no code character on the line
  stPartInvalid = 1,          // inactive code on a line that also had something else
  stInvalid = 2,              // inactive code only
  stCode = 3,                 // active code
  stCodeSuppressed = 4,       // suppressed for every report
  stPartCodeSuppressed = 5,   // suppressed for the reports its comment lists
  stCommentAsterisk = 6,      // whole line is (part of) a "(*" comment
  stCommentCurly = 7,         // whole line is (part of) a "{" comment
  stCommentSlash = 8,         // whole line is a "//" comment
  stPartCommentAsterisk = 9,  // code and a "(*" comment
  stPartCommentCurly = 10,    // code and a "{" comment
  stPartCommentSlash = 11,    // code and a "//" comment
};

// The printed name of a status ("stCode").
// Kept without a product caller: the developer tool prints line statuses with it.
const char* CodeLineStatusName(uint8_t Status);

// One report listed by a suppression comment: section number and check
// number (0: every check of the section).
// A place of the pre-scanned text: a line and a column on it, from 0.
struct TTextPoint {
  int32_t Line = -1;
  int32_t Column = 0;
  auto operator<=>(const TTextPoint&) const = default;
};

struct TSuppressedReportInfo {
  uint8_t Section = 0;
  uint8_t Check = 0;
};
using TSuppressedReportInfoArray = std::vector<TSuppressedReportInfo>;

struct TSuppressedLineInfo {
  int32_t Line = 0;
  TSuppressedReportInfoArray Reports;
};
using TSuppressedLineInfoArray = std::vector<TSuppressedLineInfo>;
using TCodeLineStatusArray = std::vector<uint8_t>;
using TScopedEnumsArray = std::vector<uint8_t>;

// The text bytes of a module's lines: a plain growable buffer whose grown
// bytes are left unset (the lines write them at once) and which gives back
// what it no longer needs in place, without a copy (realloc).
class TLineTextBuffer {
 public:
  TLineTextBuffer() = default;
  TLineTextBuffer(const TLineTextBuffer& Other);
  TLineTextBuffer(TLineTextBuffer&& Other) noexcept;
  TLineTextBuffer& operator=(TLineTextBuffer Other) noexcept;
  ~TLineTextBuffer();

  size_t size() const { return FSize; }
  size_t capacity() const { return FCapacity; }
  char* data() { return FData; }
  const char* data() const { return FData; }
  // Raises std::bad_alloc when the memory cannot be had.
  void reserve(size_t N);
  void resize(size_t N) {
    if (N > FCapacity) reserve(std::max(N, FCapacity + FCapacity / 2));
    FSize = N;
  }
  void append(std::string_view S) {
    const size_t At = FSize;
    resize(FSize + S.size());
    if (!S.empty()) std::memcpy(FData + At, S.data(), S.size());
  }
  // Capacity becomes the size.
  void shrink_to_fit() noexcept;

 private:
  char* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

class TCodeLines {
 public:
  // Module: the owning module (its names, file list, resource files and the
  // run's settings); DirectiveHandler: the run's handler, null for form lines.
  TCodeLines(TSourceModule* Module, TDirectiveHandler* DirectiveHandler);

  // Raises EOwnHandledError when the module's text would reach 4 GiB.
  void AddLine(std::string_view Text, int32_t FileIndex, int32_t FileLine) {
    if (Text.size() >= UINT32_MAX - FText.size()) CheckRoom(Text.size());
    const auto Offset = static_cast<uint32_t>(FText.size());
    FText.append(Text);
    FLines.push_back(TLineSpan{Offset, static_cast<uint32_t>(Text.size())});
    FFileIndexes.push_back(FileIndex);
    FFileLines.push_back(FileLine);
  }
  // Room for Bytes more bytes of text and Lines more lines.
  void Reserve(size_t Bytes, size_t Lines);
  // Appends the lines of a byte stream (byte-order mark honoured, else the
  // run's ANSI code page), each with file index 0 and its 0-based number.
  void LoadFromStream(std::string_view Bytes);
  // All texts, each followed by CR LF. The text is UTF-8 whatever Encoding
  // says: files are decoded when they are read.
  void SaveToStream(std::string& Out) const;
  // Every line gets the file index and file line = its position.
  void ResetFileInfo(int32_t FileIndex);
  void MarkAsUtf8() { Encoding = TTextEncoding::Utf8; }
  void DeleteLine(int32_t Index);
  // Sizes the status arrays to Count + 5 (zeroed) and runs the pre-scan.
  // Errors reach the caller as EOwnHandledError.
  void ScanLines();
  // After ScanLines: a condition of the text (a Declared(...) test, a
  // constant compared) named what nothing declared so far; the text as
  // loaded is kept for RescanLines.
  bool RescanWanted() const { return FLoaded != nullptr; }
  // Runs the pre-scan again on the text as loaded, now that the units the
  // module uses have been read. The loaded text stays for one more rescan
  // while a condition still names what nothing declares, unless Last. The
  // conditions that start at or before KeptThrough hold as the scan before
  // found them.
  void RescanLines(bool Last, TTextPoint KeptThrough);

  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  std::string_view LineTextAt(int32_t Pos) const {
    const TLineSpan& S = FLines[static_cast<size_t>(Pos)];
    return std::string_view(FText.data() + S.Offset, S.Length);
  }
  // 0 for a position at or beyond Count.
  int32_t FileIndexAt(int32_t Pos) const;
  int32_t FileLineAt(int32_t Pos) const;
  bool ScopedEnumsAt(int32_t Pos) const;
  // The least size of an enumerated type declared at a position, as the
  // $Z / $MINENUMSIZE switch sets it: 1, 2 or 4 (1 where none was met).
  uint8_t MinEnumSizeAt(int32_t Pos) const;
  // The field alignment of a record declared at a position, as the $A /
  // $ALIGN switch sets it: 1, 2, 4, 8 or 16 (the run's own switch, else 8,
  // where none was met).
  uint8_t RecordAlignAt(int32_t Pos) const;
  // The run-time checks of code at a position, as the $R / $RANGECHECKS and
  // $Q / $OVERFLOWCHECKS switches set them: kRangeChecks and
  // kOverflowChecks (the run's own switches where no directive was met).
  static constexpr uint8_t kRangeChecks = 1, kOverflowChecks = 2;
  uint8_t RuntimeChecksAt(int32_t Pos) const;
  // Typed constants declared at a position can be written, as the $J /
  // $WRITEABLECONST switch sets it (the run's own switch, else off, where
  // no directive was met).
  bool WritableConstsAt(int32_t Pos) const;
  // Boolean expressions at a position are evaluated completely, as the $B /
  // $BOOLEVAL switch sets it (the run's own switch, else off, where no
  // directive was met): both operands of "and" and "or" run.
  bool CompleteBoolEvalAt(int32_t Pos) const;
  // The status of a position; stBlank outside the scanned lines.
  uint8_t StatusAt(int32_t Pos) const;
  int32_t PosOfFileLine(int32_t FileIndex, int32_t FileLine) const;
  // Positions First..Last with a code status (3, 4, 5, 9, 10, 11).
  int32_t CountCodeLines(int32_t First, int32_t Last) const;
  // A conditional directive ($IFDEF, $IF, $ELSE, $ENDIF ...) begins on a
  // position after First and up to Last.
  bool HasConditionalDirectiveAfter(int32_t First, int32_t Last) const;
  // Inactive code (not a comment, not a blank) stands on a position from
  // First up to Last: code of a conditional branch left out of this target.
  bool HasInactiveCodeIn(int32_t First, int32_t Last) const;
  bool IsBlankOrCommentLine(int32_t Pos) const;
  bool IsLineSuppressed(int32_t Pos) const;
  bool IsReportSuppressed(int32_t Pos, uint8_t Section, uint8_t Check) const;
  const TSuppressedLineInfoArray& SuppressedLines() const { return FSuppressedLines; }
  // The "(" at this position and column (of the scanned text) follows a
  // word of inactive code, with nothing active between them: in the other
  // branch its group is the argument of a cast or a call
  // ({$ifdef FPC}Double{$endif}(X)) or the operand of an operator.
  bool HasParenAfterInactiveName(int32_t Pos, int32_t Column) const;

  // The encoding the module's files were read in (None: nothing read yet).
  TTextEncoding Encoding = TTextEncoding::None;

 private:
  // A line of the buffer edited in place by the pre-scan, with the string
  // operations it needs. Shortening keeps the line where it is; growing
  // moves it to the end of the buffer (or extends it there when it is the
  // last). Pointers into the line are not kept across a growth.
  class TLineRef {
   public:
    TLineRef(TCodeLines& Owner, size_t Index) : FOwner(&Owner), FIndex(Index) {}
    size_t size() const { return Span().Length; }
    char* data() { return FOwner->FText.data() + Span().Offset; }
    char& operator[](size_t I) { return data()[I]; }
    std::string_view View() const {
      return std::string_view(FOwner->FText.data() + Span().Offset, Span().Length);
    }
    size_t find(std::string_view S, size_t From = 0) const { return View().find(S, From); }
    size_t find(char C, size_t From = 0) const { return View().find(C, From); }
    // N <= size().
    void resize(size_t N) { Span().Length = static_cast<uint32_t>(N); }
    void clear() { Span().Length = 0; }
    void erase(size_t Pos, size_t N);
    void insert(size_t Pos, size_t N, char C);
    void replace(size_t Pos, size_t N, std::string_view S);
    // S may be a part of the line itself.
    void assign(std::string_view S);

   private:
    TLineSpan& Span() const { return FOwner->FLines[FIndex]; }
    // Length becomes N (N > size()); the bytes beyond the old length are unset.
    void Grow(size_t N);
    TCodeLines* FOwner;
    size_t FIndex;
  };
  TLineRef LineRef(int32_t Pos) { return TLineRef(*this, static_cast<size_t>(Pos)); }
  // Copies the lines' texts into a buffer of their size, in order.
  void Pack();
  // Raises EOwnHandledError when the text would reach 4 GiB with Extra more bytes.
  void CheckRoom(size_t Extra) const;

  // The scan of a line keeps a gap: line I's [0, P) is the scanned text,
  // its [Gap, end) the text still to scan (Gap >= P), and what lies
  // between is dropped when the line ends. A comment or directive is cut out by
  // moving G past it, so that many of them on one long line never move the
  // rest of the line.
  void PreScan();
  // The pre-scan's state, and what a step of it did with the text at Gap:
  // took it (the scan goes on at the new Gap), left one character to be kept
  // as it is (blanked when inactive), or ended the scan (the final end).
  struct TPreScan;
  enum class TScanStep : uint8_t { Consumed, Plain, Finished };
  void AddSuppressedLine(const TPreScan& Scan, int32_t Line);
  void NoteCodeChar(TPreScan& Scan, char Ch, size_t Column);
  bool KeepPlainRun(TPreScan& Scan, TLineRef& T);
  TScanStep ScanBrace(TPreScan& Scan, TLineRef& T);
  TScanStep ScanParenStar(TPreScan& Scan, TLineRef& T);
  TScanStep ScanLineComment(TPreScan& Scan, TLineRef& T);
  TScanStep ScanQuotes(TPreScan& Scan, TLineRef& T);
  TScanStep ScanFinalEnd(TPreScan& Scan, TLineRef& T);
  TScanStep ScanStringWord(TPreScan& Scan, TLineRef& T);
  TScanStep ScanPendingString(TPreScan& Scan, TLineRef& T);
  bool OpensStringLength(const TPreScan& Scan, TLineRef& T);
  void ScanComment(int32_t& I, size_t& P, size_t& Gap, bool Active, bool Curly);
  void ScanDirective(bool& Active, int32_t& I, bool Curly, size_t& P, size_t& Gap);
  // Reads a suppression comment: 0 when the text holds no marker, else
  // stCodeSuppressed or stPartCodeSuppressed with the items in Reports.
  uint8_t ReadSuppressionComment(std::string_view Text, TSuppressedReportInfoArray& Reports) const;
  [[noreturn]] void RaiseSyntaxError(int32_t Pos) const;
  std::string SourceNameAt(int32_t Pos) const;
  // "row <n> in <file>" of a position, placed as findings are: the file its
  // line comes from (an include file by its own name) and the line's number
  // there. A position past the text is a row after its last line.
  std::string RowAndFileAt(int32_t Pos) const;

  TDirectiveHandler* FDirectiveHandler;
  // How far the handler has read the module's scanned code for Declared(...).
  int32_t FDeclaredLine = 0;
  size_t FDeclaredColumn = 0;
  TSourceModule* FModule;
  TLineTextBuffer FText;
  TLineSpans FLines;
  std::vector<int32_t> FFileIndexes;
  std::vector<int32_t> FFileLines;
  // The lines as loaded, before the pre-scan shortened them.
  struct TLoadedLines {
    TLineTextBuffer Text;
    TLineSpans Lines;
    std::vector<int32_t> FileIndexes;
    std::vector<int32_t> FileLines;
    // Whether each condition the last scan read held, and where it starts.
    std::vector<bool> Outcomes;
    std::vector<TTextPoint> OutcomePoints;
  };
  std::unique_ptr<TLoadedLines> FLoaded;
  std::vector<TTextPoint> FOutcomePoints;  // where each condition the scan has read starts
  void ScanLoadedLines();
  void KeepOutcomes();
  TCodeLineStatusArray FStatuses;
  std::vector<int32_t> FConditionalLines;  // where conditional directives begin, ascending
  std::vector<int32_t> FInactiveCodeLines; // where inactive code stands, ascending
  std::vector<int32_t> FOpenBlockLines;    // where the open blocks began, innermost last
  TScopedEnumsArray FScopedEnums;
  std::vector<uint8_t> FMinEnumSizes;  // the least enumeration size at the end of each line
  std::vector<uint8_t> FRecordAligns;  // the record field alignment at the end of each line
  std::vector<uint8_t> FRuntimeChecks;  // the run-time checks at the end of each line
  std::vector<uint8_t> FWritableConsts;  // 1 where typed constants can be written at the end of a line
  std::vector<uint8_t> FCompleteBoolEval;  // 1 where Boolean expressions are evaluated completely at the end of a line
  TSuppressedLineInfoArray FSuppressedLines;
  std::vector<std::pair<int32_t, int32_t>> FParenAfterInactiveName;  // position and column, ascending
  std::string FDirectiveText;  // the directive being read
  bool FScopedEnumsNow = false;
  uint8_t FMinEnumSizeNow = 1;
  uint8_t FRecordAlignNow = 8;
  uint8_t FRuntimeChecksNow = 0;
  bool FWritableConstsNow = false;
  bool FCompleteBoolEvalNow = false;
};

}  // namespace kiv
