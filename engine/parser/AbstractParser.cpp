/*
 * Feeds a grammar one token at a time and turns a rejected token into an exception. SetInput
 * attaches the statement buffer to a tokenizer over source text or to a recorded token stream, and
 * must run before the first token is asked for. NextToken then pulls from that buffer, skips
 * comments and publishes kind, keyword, text, line and name id in the shared TParserContext, which
 * the expecting and reading helpers examine. Their failures go through SyntaxError, which builds
 * its message from the token current at that moment.
 */
#include "parser/AbstractParser.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "parser/CloneTokens.h"
#include "parser/ParserContext.h"
#include "platform/Paths.h"
#include "source/ReservedWordTables.h"
#include "source/ModuleParser.h"
#include "source/SourceModules.h"

namespace kiv {

// Both ends of a range count, and targets outside 0 to 127 are dropped: the range 126 to 200 sets
// 126 and 127, and one whose First is above its Last sets nothing.
TTargetBits TargetSetOf(std::initializer_list<int> Singles, std::initializer_list<std::pair<int, int>> Ranges) {
  TTargetBits Set;
  for (int T : Singles)
    if (T >= 0 && T < 128) Set.set(static_cast<size_t>(T));
  for (const auto& [First, Last] : Ranges)
    for (int T = First < 0 ? 0 : First; T <= Last && T < 128; ++T) Set.set(static_cast<size_t>(T));
  return Set;
}

std::string SyntaxErrorMessage(std::string_view FileName, int Code, std::string_view TokenText, int32_t Line,
                               TCompilerTarget Target) {
  // Escaped where the line could not carry the name.
  const std::string File = plat::EscapeMessagePath(FileName);
  std::string S = "@0;;";
  S += File;
  S += ";;Syntax error type #";
  S += std::to_string(Code);
  S += " (";
  S += TokenText == ";" ? std::string("semicolon") : RemoveCharsOf(TokenText, ";");
  S += ");";
  S += std::to_string(Line);
  S += ";0 for ";
  S += CompilerTargetName(Target);
  return S;
}

TAbstractParser::TAbstractParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords)
    : FGlobals(&AGlobals), FKeywords(&AKeywords), FTarget(AGlobals.Settings.Target) {
  // The tokenizer and the statement buffer are made by SetInput: a module's
  // passes replay its recorded tokens, and no parser keeps either after
  // its module's last pass.
  Context = std::make_unique<TParserContext>(*this, nullptr);
}

// Users go before what they use: the context holds a plain pointer to the statement buffer, and
// the buffer may be attached to the tokenizer.
TAbstractParser::~TAbstractParser() {
  Context.reset();
  StatementBuf.reset();
  Tokenizer.reset();
}

TAbsBaseElement* TAbstractParser::CallSteeringType(const TPascalFunction& F) { return F.GetSteeringType(); }

void TAbstractParser::SetInput(std::string_view Text) {
  if (!Tokenizer) Tokenizer = CreateTokenizer(FTarget, *FKeywords);
  if (!StatementBuf) StatementBuf = std::make_unique<TStatementBuf>(*FGlobals->Names);
  Context->StatementBuf = StatementBuf.get();
  Tokenizer->SetSource(Text);
  StatementBuf->Attach(*Tokenizer);
}

void TAbstractParser::SetInput(const TTokenStream& Stream) {
  if (!StatementBuf) StatementBuf = std::make_unique<TStatementBuf>(*FGlobals->Names);
  Context->StatementBuf = StatementBuf.get();
  StatementBuf->Attach(Stream);
}

// The context's plain pointer is cleared first so that it does not dangle. No token may be read
// after this until SetInput has made a new buffer.
void TAbstractParser::FreeStatementBuf() {
  Context->StatementBuf = nullptr;
  StatementBuf.reset();
  Tokenizer.reset();
}

void TAbstractParser::TakeToken(TToken Kind, uint8_t KeywordId, std::string_view Text, int32_t Line) {
  TParserContext& C = *Context;
  TokenLine = Line;
  C.FText.assign(Text);
  C.NoteAssignmentSide();
  C.SetCurrentLine(Line);
  C.SetTokenKind(Kind, KeywordId);
  C.SetKeywordId(KeywordId);
  if (Kind != toSymbol) {
    // -1 marks a token that is no name; without it the id of an earlier word would remain.
    C.FNameId = -1;
    return;
  }
  // Must follow the setting of line and kind, which CurrentLoc reads. A keyword that is not
  // structural still gets a name id below, but moves LastIdentLoc only when the grammar accepts it
  // through TakeKeywordAsName.
  if (KeywordId == 0) C.LastIdentLoc = CurrentLoc();
  if (IsStructuralKeyword(KeywordId)) {
    C.FNameId = -1;
    return;
  }
  C.FNameId = InternWord(Text);
}

// Gives words that differ only in ASCII letter case the same id; other bytes stay as they are. For
// "tForm" the scan stops at index 1, and lowering starts there in the reused FLowerText.
int32_t TAbstractParser::InternWord(std::string_view Word) {
  // Most names are written in lower case: those are interned as they stand.
  size_t Upper = 0;
  while (Upper < Word.size() && !(Word[Upper] >= 'A' && Word[Upper] <= 'Z')) ++Upper;
  if (Upper == Word.size()) return FGlobals->Names->Add(Word);
  FLowerText.assign(Word);
  for (size_t K = Upper; K < FLowerText.size(); ++K) {
    char& Ch = FLowerText[K];
    if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch + ('a' - 'A'));
  }
  return FGlobals->Names->Add(FLowerText);
}

void TAbstractParser::NextToken() {
  TParserContext& C = *Context;
  TToken Kind;
  uint8_t KeywordId;
  std::string_view Text;
  int32_t Line;
  // Comments carry nothing the grammar reads.
  do {
    StatementBuf->NextToken(Kind, KeywordId, Text, Line);
    // A look at the run's cancel every so many tokens, comments counted.
    if ((++FTokensToPoll & kTokensPerCancelPoll) == 0) FGlobals->Callbacks.PollCancel();
  } while (Kind == toComment || Kind == toSlashComment);
  ++TokenCount;
  PrevTokenLine = TokenLine;
  // Must come before TakeToken, which overwrites FText; the swap keeps the old text without
  // copying it.
  C.FPrevText.swap(C.FText);
  TakeToken(Kind, KeywordId, Text, Line);
  // Only tokens of routine bodies, read while recording is on, reach the clone manager.
  if (C.CodeRegion == crRoutineBody && C.Recording != 0) {
    TAbsSubprog* Subprog = C.CurrentSubprog();
    if (Subprog != nullptr && FGlobals->CloneCodeManager)
      FGlobals->CloneCodeManager->AddToken(ModIdx, C.CurrentLine, KeywordId, Kind, Subprog);
  }
}

// Publishes the buffer's current token again without advancing. The previous text and line, the
// token count, LastIdentLoc and the clone manager stay untouched, so nothing is counted twice.
void TAbstractParser::ReloadToken() {
  TParserContext& C = *Context;
  TToken Kind;
  uint8_t KeywordId;
  std::string_view Text;
  int32_t Line;
  StatementBuf->CurrentToken(Kind, KeywordId, Text, Line);
  TokenLine = Line;
  C.FText.assign(Text);
  C.FCurrentLine = Line;
  C.FTokenKind = Kind;
  C.FKeywordId = KeywordId;
  C.NoteAssignmentSide();
  C.FNameId = Kind == toSymbol && !IsStructuralKeyword(KeywordId) ? InternWord(Text) : -1;
}

// Makes the current keyword count as a plain identifier. The name id is left as TakeToken set it,
// so it is valid only for a keyword that is not structural.
void TAbstractParser::TakeKeywordAsName() {
  TParserContext& C = *Context;
  C.FKeywordId = kwNone;
  C.LastIdentLoc = CurrentLoc();
}

void TAbstractParser::NextTokenExpectKeyword(uint8_t KeywordId) {
  NextToken();
  if (Context->KeywordId != KeywordId) SyntaxError(seKeywordExpected);
}

void TAbstractParser::NextTokenExpectSemicolon() {
  NextToken();
  if (Context->TokenKind != toSemicolon) SyntaxError(seSemicolonExpected);
}

void TAbstractParser::NextTokenExpectKind(TToken Kind) {
  NextToken();
  if (Context->TokenKind != Kind) SyntaxError(seKindExpected);
}

void TAbstractParser::NextTokenExpectIdentifier() {
  NextToken();
  if (Context->TokenKind != toSymbol) SyntaxError(seIdentifierExpected);
  // Structural keywords are toSymbol tokens too, so the kind alone does not prove a usable name.
  if (IsStructuralKeyword(Context->KeywordId)) SyntaxError(seStructuralKeyword);
}

void TAbstractParser::NextTokenNoteSemicolon() {
  NextToken();
  Context->AdvanceAfterHandler = Context->TokenKind == toSemicolon ? 1 : 0;
}

// Starts with the token after the current one and stops on the last part of the name, since the
// following token is only peeked at. A sign is accepted before the first part only, so "-Foo.Bar"
// is read whole.
void TAbstractParser::ReadDottedName(std::string& Name) {
  Name.clear();
  for (;;) {
    NextToken();
    if (Name.empty() && (Context->TokenKind == toPlus || Context->TokenKind == toMinus)) {
      Name += Context->Text;
      NextToken();
    }
    // The end of the input ends the name (its text is empty).
    if (Context->TokenKind == toEndOfFile) return;
    Name += Context->Text;
    TToken Next;
    std::string_view NextText;
    StatementBuf->PeekToken(Next, NextText);
    if (Next != toDot) return;
    NextToken();
    Name += '.';
  }
}

// The opening token must be current on entry; the closing one is current on return, and both are
// in Text. Tokens are joined without spaces or comments. In "[a[1], b]" the inner pair takes Depth
// to 2 and back to 1, so the last bracket ends the group and Text is "[a[1],b]".
void TAbstractParser::ReadGroupText(std::string& Text, TToken Open, TToken Close, TSyntaxError EofCode) {
  Text = Context->Text;
  NextToken();
  int Depth = 1;
  while (Context->TokenKind != toEndOfFile) {
    Text += Context->Text;
    if (Context->TokenKind == Open) {
      ++Depth;
    } else if (Context->TokenKind == Close) {
      if (Depth == 1) return;
      --Depth;
    }
    NextToken();
  }
  SyntaxError(EofCode);
}

void TAbstractParser::ReadBracketText(std::string& Text) { ReadGroupText(Text, toLeftBrack, toRightBrack, seBracketTextEof); }

void TAbstractParser::ReadParenText(std::string& Text) { ReadGroupText(Text, toLeftPar, toRightPar, seParenTextEof); }

TLoc TAbstractParser::CurrentLoc() const {
  int32_t Line = Context->CurrentLine;
  // The end of the input stands on the line after the last one; a text
  // without a line end has it on line 0 already.
  if (Context->TokenKind == toEndOfFile && Line > 0) --Line;
  return TLoc{ModIdx, Line};
}

void TAbstractParser::RequireMinTarget(TCompilerTarget MinTarget) {
  // Relies on the target values being in ascending order.
  if (FTarget < MinTarget) SyntaxError(seTargetTooLow);
}

void TAbstractParser::RequireTargetIn(const TTargetBits& Targets) {
  // The bound is tested first, so that the set is not asked about an index it does not have.
  if (FTarget >= 128 || !Targets.test(FTarget)) SyntaxError(seTargetNotAllowed);
}

std::string TAbstractParser::ErrorFileName(const TLoc& Loc) const {
  if (FGlobals->SourceModules && Loc.ModIdx >= 0 && Loc.ModIdx < FGlobals->SourceModules->Count()) {
    // The file as this file system names it, as the findings name it: a
    // unit found under other letter case than its uses clause gives.
    std::string Name = FileNameOfLoc(*FGlobals->SourceModules, Loc);
    if (!Name.empty()) return FGlobals->SourceModules->Resolver.NativeName(Name);
  }
  return plat::ToNativePath(ModuleName);
}

// Positions count from 0 and reported lines from 1: a location outside the known modules or their
// lines falls back to Position + 1.
int32_t TAbstractParser::ErrorLineNumber(const TLoc& Loc) const {
  if (FGlobals->SourceModules && Loc.ModIdx >= 0 && Loc.ModIdx < FGlobals->SourceModules->Count()) {
    const TSourceModule& M = FGlobals->SourceModules->Module(Loc.ModIdx);
    if (Loc.Position >= 0 && Loc.Position < M.Lines.Count()) return LineNumberOfLoc(*FGlobals->SourceModules, Loc);
  }
  return Loc.Position + 1;
}

// Never returns; the expecting helpers rely on this and have no return after a failed check.
void TAbstractParser::SyntaxError(TSyntaxError Code) {
  RaiseSyntaxError(Code);
  // An override that returned would leave the grammar on a token it rejected.
  std::abort();
}

// A text that is no module gets an exception of another type, without token or line. The rest name
// the current token, so the rejected token must still be current here.
void TAbstractParser::RaiseSyntaxError(TSyntaxError Code) {
  if (Code == seNotAModule)
    throw EOwnHandledError("Error loading module " + ModuleName + ".\r\nCheck that the file format is ANSI or UTF8.");
  const TLoc Loc = CurrentLoc();
  throw EParserError(SyntaxErrorMessage(ErrorFileName(Loc), Code, Context->Text, ErrorLineNumber(Loc), FTarget));
}

}  // namespace kiv
