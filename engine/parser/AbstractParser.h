#pragma once
// TAbstractParser: the base of every parser of the engine. It owns the
// tokenizer, the statement token buffer over it and the parser context, and
// offers the token-stepping operations all grammar code uses: advance one
// token (with the bookkeeping every token needs), advance and check, read a
// dotted name or a bracketed group as text, the location of the current
// token, gates on the compiler target, and the numbered syntax error.
//
// The parser does not recover from errors: SyntaxError raises an
// EParserError (an expected stop) that ends the parse of the module.
//
// Token state lives in the context (Text, PrevText, TokenKind, KeywordId,
// NameId, CurrentLine, LastIdentLoc, AdvanceAfterHandler), which every
// grammar routine reads.
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CompilerTargets.h"
#include "model/Locations.h"
#include "parser/SyntaxErrors.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/StatementBuffer.h"

namespace kiv {

class TAbsBaseElement;
class TAnalysisGlobals;
class TPascalFunction;
class TPascalType;
class TParserContext;
class TSymbolFinder;
class TSourceModuleList;

// A set of compiler targets: target n is bit n; a target of 128 or more is in
// no set.
using TTargetBits = std::bitset<128>;

// The targets of the listed single targets and inclusive ranges {First, Last}.
TTargetBits TargetSetOf(std::initializer_list<int> Singles, std::initializer_list<std::pair<int, int>> Ranges = {});

// The numbered syntax error's message: an engine message line
// ("@0;;<file>;;Syntax error type #<code> (<token>);<line>;0 for <target>"),
// FileName in native form.
std::string SyntaxErrorMessage(std::string_view FileName, int Code, std::string_view TokenText, int32_t Line,
                               TCompilerTarget Target);

class TAbstractParser {
 public:
  // Keywords are the run's tables for its target; they must outlive the
  // parser. Creates the context bound to this parser; SetInput makes the
  // statement buffer (and, for a text, the tokenizer of the run's target).
  TAbstractParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords);
  virtual ~TAbstractParser();
  TAbstractParser(const TAbstractParser&) = delete;
  TAbstractParser& operator=(const TAbstractParser&) = delete;

  // Raises the numbered syntax error at the current token; never returns.
  [[noreturn]] void SyntaxError(TSyntaxError Code);
  // The raise itself: a message line of the engine at the current token
  // (other parsers word their own).
  [[noreturn]] virtual void RaiseSyntaxError(TSyntaxError Code);
  // An attribute is being parsed (a code parser's switch).
  virtual bool InAttribute() const { return false; }
  // The instance of a generic type for these arguments, found or made; nil
  // from a parser that makes none.
  virtual TAbsBaseElement* GenericInstance(TAbsBaseElement* /*Generic*/, const std::vector<TPascalType*>& /*Args*/) {
    return nullptr;
  }
  // The type a call of F read here steers the name after it to (Make<TItem>.Name):
  // the type of F's result, from a parser that reads no type arguments.
  virtual TAbsBaseElement* CallSteeringType(const TPascalFunction& F);

  // --- input ---
  // Reads Text (not copied; it must outlive the pass) through the tokenizer.
  void SetInput(std::string_view Text);
  // Replays a module's recorded tokens (not copied; it must outlive the pass).
  void SetInput(const TTokenStream& Stream);
  // Frees the statement buffer and the tokenizer once the module is parsed
  // (a later SetInput makes them again).
  void FreeStatementBuf();

  // --- stepping ---
  // Advances one token: previous text, the token's text, line, kind and
  // keyword id into the context (with their hooks), the last identifier's
  // location, the name id, and the clone feed inside routine bodies.
  void NextToken();
  // Makes the buffer's current token the context's current token again.
  void ReloadToken();
  // The current word is a keyword that the language lets serve as a name
  // ("on"), and it stands where a name does: it is read as a plain name.
  void TakeKeywordAsName();
  void NextTokenExpectKeyword(uint8_t KeywordId);
  void NextTokenExpectSemicolon();
  void NextTokenExpectKind(TToken Kind);
  void NextTokenExpectIdentifier();
  // Advances; the token loop then advances again only when the token is ";".
  void NextTokenNoteSemicolon();
  // Reads a dotted name (a.b.c, a leading sign kept); the current token is
  // then its last part.
  void ReadDottedName(std::string& Name);
  // From the current "[" (or "(") to its matching close, the tokens' texts
  // joined; the close is then the current token.
  void ReadBracketText(std::string& Text);
  void ReadParenText(std::string& Text);

  // --- location and target ---
  // (ModIdx, line of the current token); at the end of the input the line
  // before the tokenizer's end line, never below 0.
  TLoc CurrentLoc() const;
  TCompilerTarget Target() const { return FTarget; }
  void RequireMinTarget(TCompilerTarget MinTarget);
  void RequireTargetIn(const TTargetBits& Targets);

  TAnalysisGlobals& Globals() const { return *FGlobals; }
  const TKeywords& Keywords() const { return *FKeywords; }

  // --- fields ---
  std::unique_ptr<TParserContext> Context;  // owned
  TSymbolFinder* Finder = nullptr;          // a code parser's finder; not owned here
  std::string ModuleName;
  TModIndex ModIdx = 0;
  int32_t LastReportedLine = -1;
  std::unique_ptr<TStatementBuf> StatementBuf;  // owned; nil before SetInput and after FreeStatementBuf
  std::unique_ptr<TAnsiTokenizer> Tokenizer;    // owned; made for a text input only
  int32_t TokenLine = -1;
  int32_t PrevTokenLine = -1;  // the line of the token NextToken delivered before the current one
  // Tokens delivered so far (token loops test that they advance).
  uint64_t TokenCount = 0;

 protected:
  // Loads a token delivered by the statement buffer into the context.
  void TakeToken(TToken Kind, uint8_t KeywordId, std::string_view Text, int32_t Line);
  // The file name shown in a syntax error at Loc, in native form (the
  // run's module list when there is one).
  virtual std::string ErrorFileName(const TLoc& Loc) const;
  // The 1-based file line of Loc.
  virtual int32_t ErrorLineNumber(const TLoc& Loc) const;

 private:
  void ReadGroupText(std::string& Text, TToken Open, TToken Close, TSyntaxError EofCode);
  // The name id of a word: its lower-cased text interned in the run's names.
  int32_t InternWord(std::string_view Word);

  TAnalysisGlobals* FGlobals;
  const TKeywords* FKeywords;
  TCompilerTarget FTarget;
  std::string FLowerText;  // InternWord's lower-cased text, reused
  // The tokens read since the last look at the run's cancel (a mask: every
  // 1024th token looks).
  static constexpr uint32_t kTokensPerCancelPoll = 1023;
  uint32_t FTokensToPoll = 0;
};

}  // namespace kiv
