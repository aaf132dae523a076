// TCodeParser: construction, the recording switch, the keyword dispatch of
// the module token loop, module headings and blocks, directive bits, hint
// directives and attributes.
#include "parser/CodeParser.h"

#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "parser/Overloads.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "source/ReservedWordTables.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

constexpr TCompilerTarget kDottedNamesTarget = 7;
// Hint directives are known from this target on.
constexpr TCompilerTarget kHintDirectivesAbove = 5;

// Mode of the expression parser for the contents of brackets.
constexpr int kBracketExpressionMode = 2;

// The directive bit of a hint directive word; -1 for any other directive.
int HintDirectiveBit(uint8_t DirectiveId) {
  switch (DirectiveId) {
    case kwDeprecated: return drDeprecated;
    case kwExperimental: return drExperimental;
    case kwFinal: return drFinal;
    case kwLibrary: return drLibrary;
    case kwLocal: return drLocal;
    case kwPlatform: return drPlatform;
    case kwVarargs: return drVarargs;
    default: return -1;
  }
}

}  // namespace

TCodeParser::TCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
                         TSourceObjectEntry* ASourceObjectEntry, std::string_view AModuleName)
    : TBaseCodeParser(AGlobals, AKeywords, AModule, AModuleName), SourceObjectEntry(ASourceObjectEntry) {
  TParserContext& C = *Context;
  if (AModule != nullptr && AModule->Structures != nullptr)
    CodeStructures = static_cast<TCodeStructures*>(AModule->Structures);
  CollectedParams.reserve(8);
  OverloadCalls = std::make_unique<TOverloadCallsStack>();
  Registrator = std::make_unique<TRefRegistrator>(*this);
  OwnedFinder = std::make_unique<TSymbolFinder>(*this);
  Finder = OwnedFinder.get();
  C.InterfaceElements = &InterfaceElements();
  C.Finder = Finder;
  Handler = std::make_unique<TObjectHandler>(AGlobals, &C, AModule, Finder);
}

TCodeParser::~TCodeParser() {
  // The handler and the pending calls go first: they refer to the finder and
  // the registrator.
  Handler.reset();
  OverloadCalls->Clear();
  if (Context) Context->Finder = nullptr;
  Finder = nullptr;
  OwnedFinder.reset();
  Registrator.reset();
  OverloadCalls.reset();
}

std::vector<TAbsElement*>& TCodeParser::InterfaceElements() {
  return Module != nullptr ? Module->ContextItems : FOwnInterfaceElements;
}

void TCodeParser::SetRecording(bool On) {
  Recording = On;
  // The statement buffer compares statements only while a full pass reads
  // them (DetectDuplicates).
  FDuplicatesWanted = On;
  Context->Recording = On ? 1 : 0;
}

bool TCodeParser::InAttribute() const { return AttributeMode; }

// --- passes ---------------------------------------------------------------------------

void TCodeParser::BeginImplementationPass() {
  if (PathCounts.size() != kPathCountSlots) PathCounts.assign(kPathCountSlots, 0);
  if (Module != nullptr) Finder->AddUsedModules(Module->ImplementationUses);
}

void TCodeParser::ReleasePassState(bool KeepSymbols) {
  std::vector<uint64_t>().swap(PathCounts);
  PathTop = 0;
  if (Finder != nullptr && !KeepSymbols) Finder->ReleaseSymbolTable();
}

// ProjectHeading = [ProgramHeading | LibraryHeading | UnitHeading | PackageHeading] ...
void TCodeParser::ParseProjectHeading(const TTokenStream& Tokens, TModIndex AModIdx, bool ProgramFlag,
                                      bool PackageFlag) {
  TParserContext& C = *Context;
  C.Reset();
  C.ModulePart = mpInterface;
  if (PathCounts.size() != kPathCountSlots) PathCounts.assign(kPathCountSlots, 0);
  ResolveInterfaceUses();
  ModIdx = AModIdx;
  C.ModIdx = AModIdx;
  Registrator->SetModIdx(AModIdx);
  Finder->SetModIdx(AModIdx);
  if (Module != nullptr) Finder->AddUsedModules(Module->InterfaceUses);
  SetInput(Tokens);
  DetectDuplicates(true);
  NextToken();
  const uint8_t First = C.TokenKind == toSymbol ? C.KeywordId : 0;
  if (ProgramFlag && First != kwProgram && First != kwLibrary) {
    // A project text without a heading.
    IsProgram = true;
    C.SetScope(ModuleGlobal_Scope);
    C.ModulePart = mpProgramBody;
    AddModuleElement(ModuleName, efProgram_Module);
  } else if (PackageFlag && C.TokenKind == toSymbol && SameText(C.Text, "package")) {
    IsPackage = true;
    C.SetScope(ModuleGlobal_Scope);
    C.ModulePart = mpProgramBody;
    AddModuleElement(ModuleName, efPackage_Module);
  } else if (!ProgramFlag && !PackageFlag && First != kwLibrary && First != kwProgram && First != kwUnit) {
    SyntaxError(seNoModuleHeading);
  }
  ParseTokens(true);
  if (IsProgram || IsPackage || IsLibrary) CloseSubprogScope(true);
}

TAbsElement* TCodeParser::AddModuleElement(std::string_view Name, int Kind) {
  TAbsElement* Element = Handler->AddModule(Name, CurrentLoc(), Kind);
  FModuleElement = Element;
  return Element;
}

// ProgramHeading = PROGRAM DottedName ["(" Ident {"," Ident} ")"] ";"
void TCodeParser::ParseProgramHeading() {
  TParserContext& C = *Context;
  std::string Name;
  ReadDottedName(Name);
  if (Target() < kDottedNamesTarget && Name.find('.') != std::string::npos) SyntaxError(seDottedProgramName);
  AddModuleElement(Name, efProgram_Module);
  NextToken();
  if (C.TokenKind == toLeftPar) {
    while (C.TokenKind != toRightPar) {
      NextToken();
      if (C.TokenKind == toEndOfFile) SyntaxError(seEofInProgramParams);
    }
    NextToken();
  }
  if (C.TokenKind == toEndOfFile) SyntaxError(seEofInProgramHeading);
  if (C.TokenKind != toSemicolon) SyntaxError(seAfterProgramName);
}

// LibraryHeading = LIBRARY DottedName ";"
void TCodeParser::ParseLibraryHeading() {
  std::string Name;
  ReadDottedName(Name);
  if (Target() < kDottedNamesTarget && Name.find('.') != std::string::npos) SyntaxError(seDottedLibraryName);
  AddModuleElement(Name, efLibrary);
  NextTokenExpectSemicolon();
}

// UnitHeading = UNIT DottedName {HintDirective} ";"
void TCodeParser::ParseUnitHeading() {
  std::string Name;
  ReadDottedName(Name);
  if (Target() < kDottedNamesTarget && Name.find('.') != std::string::npos) SyntaxError(seDottedUnitName);
  TAbsElement* Element = AddModuleElement(Name, efUnit);
  NextToken();
  ParseHintDirectives(Element);
  if (Context->TokenKind != toSemicolon) SyntaxError(seUnitHeadingEnd);
}

// --- keyword dispatch -----------------------------------------------------------------

void TCodeParser::HandleKeyword() {
  TParserContext& C = *Context;
  switch (C.KeywordId) {
    case kwBegin:
    case kwInitialization:
    case kwFinalization:
      ParseModuleBlock();
      break;
    case kwConst:
    case kwResourcestring:
      ParseConstSection(nullptr);
      break;
    case kwType:
      ParseTypeSection(nullptr);
      break;
    case kwVar:
      if (C.CurrentSubprog() != nullptr) C.SetScope(Local_Scope);
      ParseVarSection();
      break;
    case kwThreadvar:
      if (C.CurrentSubprog() != nullptr) SyntaxError(seThreadvarInRoutine);
      // The section before may have ended on this keyword and popped its
      // declaration kinds, the one the keyword pushed among them.
      if (!C.InDeclarationKind(dkThreadVar)) C.PushDeclarationKind(dkThreadVar);
      ParseVarSection();
      C.PopDeclKindThrough(dkThreadVar);
      break;
    case kwExports:
      ParseExportsSection();
      break;
    case kwLabel:
      ParseLabelSection();
      break;
    case kwLibrary:
      IsLibrary = true;
      C.SetScope(ModuleGlobal_Scope);
      C.ModulePart = mpProgramBody;
      ParseLibraryHeading();
      break;
    case kwProgram:
      IsProgram = true;
      C.SetScope(ModuleGlobal_Scope);
      C.ModulePart = mpProgramBody;
      ParseProgramHeading();
      break;
    case kwUnit:
      ParseUnitHeading();
      break;
    case kwConstructor:
      ParseRoutine(ikConstructor, false);
      break;
    case kwDestructor:
      ParseRoutine(ikDestructor, false);
      break;
    case kwFunction:
    case kwProcedure: {
      const uint8_t Kind = C.KeywordId == kwFunction ? ikFunction : ikProcedure;
      if (C.ModulePart == mpInterface)
        ParseInterfaceRoutine(Kind);
      else
        ParseRoutine(Kind, false);
      break;
    }
    case kwInterface: {
      C.SetScope(Interfaced_Scope);
      TToken Next;
      std::string_view NextText;
      StatementBuf->PeekToken(Next, NextText);
      if (Next == toSymbol && SameText(NextText, "implementation") && Module != nullptr) Module->EmptyInterface = true;
      break;
    }
    case kwImplementation:
      C.SetScope(ModuleGlobal_Scope);
      C.ModulePart = mpImplementation;
      break;
    case kwClass: {
      TToken Next;
      std::string_view NextText;
      StatementBuf->PeekToken(Next, NextText);
      if (Next == toSymbol && SameText(NextText, "operator")) {
        static const TTargetBits OperatorTargets = TargetSetOf({8}, {{10, 127}});
        RequireTargetIn(OperatorTargets);
        NextToken();
        ParseRoutine(ikOperator, false);
      }
      break;
    }
    default:
      break;
  }
}

// --- module blocks ----------------------------------------------------------------------

// ModuleBlock = BEGIN StatementList END | INITIALIZATION StatementList | FINALIZATION StatementList
void TCodeParser::ParseModuleBlock() {
  TParserContext& C = *Context;
  const uint8_t Keyword = C.KeywordId;
  int Kind = efInit_Block;
  const auto StartPart = [&C](uint8_t Part, uint8_t StatementKind) {
    C.ModulePart = Part;
    C.ClearStatementKinds();
    C.PushStatementKind(StatementKind);
  };
  if (Keyword == kwBegin && IsProgram) {
    if (C.ModulePart == mpProgramBody) {
      Kind = efMain_Block;
    } else {
      C.ClearStatementKinds();
      C.PushStatementKind(skInitialization);
    }
  } else if (Keyword == kwBegin || Keyword == kwInitialization) {
    StartPart(mpInitialization, skInitialization);
  } else {
    // The finalization part closes the initialization part's block.
    CloseSubprogScope(true);
    StartPart(mpFinalization, skFinalization);
    Kind = efFinal_Block;
  }

  const TLoc Here = CurrentLoc();
  TModuleBlock* Block = Globals().Pools.TakeModuleBlock(Here, Kind);
  if (TIdList* Blocks = Globals().SymbolLists.Get(slModuleBlocks)) Blocks->Add(Block);
  Block->CodeBeginsLoc = Here;
  if (Module != nullptr) {
    Module->AddSubprogBody(Here.Position, Block);
  }
  OpenSubprogScope(Block, true);

  if (Keyword != kwBegin) {
    // The block stays open: the next finalization or the end of the pass
    // closes it. Its statements start after its keyword.
    C.AdvanceAfterHandler = 1;
    TLoc EndLoc;
    while (ParseStatements(EndLoc)) {
    }
    return;
  }
  // The block's first statement is read as code: its first word may open a
  // for loop, whose bounds the hooks of that word separate.
  C.CodeRegion = crRoutineBody;
  NextToken();
  C.AdvanceAfterHandler = 0;
  const bool Statementless = C.KeywordId == kwEnd && C.TokenKind == toSymbol;
  if (Statementless && Recording && CodeStructures != nullptr)
    CodeStructures->StatementlessBlocks.push_back(
        {CurrentLoc(), IsLibrary ? TBlockKind::LibraryBlock : TBlockKind::ModuleBlock, Here});
  // A library's block is read as a statement list even when it is empty.
  if (!Statementless || IsLibrary) {
    TLoc EndLoc;
    while (ParseStatements(EndLoc)) {
    }
  }
  CloseSubprogScope(true);
}

// --- directives and attributes ---------------------------------------------------------

// HintDirectives = {DEPRECATED [String] | EXPERIMENTAL | FINAL | LIBRARY | LOCAL | PLATFORM | VARARGS}
void TCodeParser::ParseHintDirectives(TAbsElement* Element) {
  if (Target() <= kHintDirectivesAbove) return;
  TParserContext& C = *Context;
  while (C.TokenKind == toSymbol) {
    // "library" is a reserved word, the others are directives.
    const int Bit = HintDirectiveBit(C.KeywordId != 0 ? C.KeywordId : Keywords().DirectiveIdOf(C.Text));
    if (Bit < 0) return;
    if (Element != nullptr) {
      SetDirective(Element, Bit);
    } else {
      for (TAbsElement* Declared : C.DeclaredConstants) SetDirective(Declared, Bit);
    }
    if (Bit == drDeprecated) {
      const TToken Next = C.PeekTokenKind();
      if (Next == toAnsiString || Next == toUnicodeString || Next == toSymbol) {
        // The deprecation message (a word stands for a constant of it).
        std::string_view NextText;
        TToken Kind;
        StatementBuf->PeekToken(Kind, NextText);
        if (Kind != toSymbol || HintDirectiveBit(Keywords().DirectiveIdOf(NextText)) < 0) NextToken();
      }
    }
    NextToken();
  }
}

// Attribute = "[" Expression {"," Expression} "]"
bool TCodeParser::ParseAttribute() {
  TParserContext& C = *Context;
  AttributeMode = true;
  const TToken AfterName = C.LookAheadKind(1);
  TAbsElement* Before = C.LastElement;
  ParseExpression(kBracketExpressionMode);
  AttributeMode = false;
  return AfterName == toRightBrack && C.LastElement != nullptr && C.LastElement != Before;
}

}  // namespace kiv
