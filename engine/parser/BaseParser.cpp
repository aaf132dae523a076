#include "parser/BaseParser.h"

#include <cassert>
#include <limits>

#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "foundation/FixedStacks.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceRecording.h"
#include "parser/ParserContext.h"
#include "source/ReservedWordTables.h"
#include "source/Namespaces.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The first target that knows dotted unit names.
constexpr TCompilerTarget kDottedNamesTarget = 7;

bool IsFunctionLike(const TAbsSubprog* Routine) {
  const TElemClass C = Routine->ElemClass();
  return C == TElemClass::PascalFunction || C == TElemClass::PascalStrucFunction || C == TElemClass::PascalOperator;
}

// Whether a main file without a heading can begin with the keyword Keyword
// (0 for any other token): with its uses clause, a declaration section, a
// routine, or its block.
bool BeginsHeadinglessProgram(uint8_t Keyword) {
  switch (Keyword) {
    case kwUses:
    case kwBegin:
    case kwAsm:
    case kwConst:
    case kwResourcestring:
    case kwType:
    case kwVar:
    case kwThreadvar:
    case kwLabel:
    case kwExports:
    case kwProcedure:
    case kwFunction:
      return true;
    default:
      return false;
  }
}

}  // namespace

TBaseCodeParser::TBaseCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
                                 std::string_view AModuleName)
    : TAbstractParser(AGlobals, AKeywords), Module(AModule) {
  ModuleName.assign(AModuleName);
}

TBaseCodeParser::~TBaseCodeParser() = default;

// --- passes ----------------------------------------------------------------------------

void TBaseCodeParser::ScanHeading(bool ProgramFlag, bool PackageFlag) {
  TParserContext& C = *Context;
  NextToken();
  const uint8_t First = C.TokenKind == toSymbol ? C.KeywordId : 0;
  if (PackageFlag) {
    if (C.TokenKind != toSymbol || !SameText(C.Text, "package")) SyntaxError(seNotAPackage);
    IsPackage = true;
  } else if (First != kwLibrary && First != kwProgram && First != kwUnit &&
             (!ProgramFlag || !BeginsHeadinglessProgram(First))) {
    // Not Pascal text: another encoding (UTF-16 or UTF-32 without a
    // byte-order mark), or no source at all.
    SyntaxError(seNotAModule);
  }
  if (First == kwLibrary || First == kwProgram || First == kwUnit) {
    IsProgram = First == kwProgram;
    IsLibrary = First == kwLibrary;
    IsPackage = false;
    std::string Name;
    ReadDottedName(Name);
    const size_t Dot = Name.rfind('.');
    if (Dot != std::string::npos) {
      RequireMinTarget(kDottedNamesTarget);
      if (First == kwUnit && Globals().NamespaceHandler)
        Globals().NamespaceHandler->SetUnitNamespace(std::string_view(Name).substr(0, Dot));
    }
  }
}

void TBaseCodeParser::ParseInterface(const TTokenStream& Tokens, bool InterfaceOnly, bool ProgramFlag,
                                     bool PackageFlag) {
  TParserContext& C = *Context;
  if (!InterfaceOnly && (ProgramFlag || PackageFlag)) SyntaxError(seScanOfProgram);
  C.Reset();
  // The scans run before the module's interface parse: their errors name
  // this module's lines already.
  if (Module != nullptr) ModIdx = Module->ModIdx;
  C.UsesScanPass = 1;
  C.ModulePart = InterfaceOnly ? mpInterface : mpImplementation;
  SetInput(Tokens);
  DetectDuplicates(false);
  ScanHeading(ProgramFlag, PackageFlag);
  if (!InterfaceOnly) SkipToImplementation();
  if (InterfaceOnly) AddUsesEntry("System", -1, 0);
  // Where the scan stops, at the ";" after the uses clause where there is
  // one: the conditions up to it see none of its units.
  struct TScanEnd {
    TSourceModule* M;
    const TParserContext& C;
    bool Interface;
    ~TScanEnd() {
      if (M == nullptr) return;
      // The column of the token there; without it, the whole line.
      int32_t Column = std::numeric_limits<int32_t>::max();
      if (const TStatementBuf* B = C.StatementBuf;
          B != nullptr && B->GetCurrent() >= 0 && B->GetCurrent() < B->GetCount() &&
          B->LineAt(B->GetCurrent()) == C.CurrentLine)
        Column = B->ColumnAt(B->GetCurrent());
      (Interface ? M->InterfaceUsesEnd : M->ImplementationUsesEnd) = TTextPoint{C.CurrentLine, Column};
    }
  } ScanEnd{Module, C, InterfaceOnly};
  while (C.TokenKind != toEndOfFile) {
    if (C.TokenKind == toSymbol) {
      switch (C.KeywordId) {
        case kwAsm: {
          const TCompilerTarget T = Target();
          if (T == 8 || T == 10 || T == 12 || T == 14) SyntaxError(seAsmBeforeMain);
          return;
        }
        case kwBegin:
          return;
        case kwImplementation:
          if (InterfaceOnly) return;
          C.SetScope(ModuleGlobal_Scope);
          C.ModulePart = mpImplementation;
          break;
        case kwUses:
          while (ParseUsesEntry(false)) {
          }
          return;
        default:
          if (PackageFlag && C.KeywordId == 0 && Keywords().DirectiveIdOf(C.Text) == kwContains) {
            while (ParseUsesEntry(true)) {
            }
            return;
          }
          break;
      }
    }
    NextToken();
  }
}

void TBaseCodeParser::ParseImplementation(const TTokenStream& Tokens) {
  TParserContext& C = *Context;
  C.Reset();
  C.ModulePart = mpImplementation;
  ResolveImplementationUses();
  BeginImplementationPass();
  SetInput(Tokens);
  DetectDuplicates(false);
  NextToken();
  SkipToImplementation();
  DetectDuplicates(true);
  ImplementationLine = CurrentLoc().Position;
  ParseTokens(false);
  CloseSubprogScope(true);
}

void TBaseCodeParser::SkipToImplementation() {
  if (Context->KeywordId == kwImplementation && Context->TokenKind == toSymbol) return;
  if (!StatementBuf->SkipToImplementation()) throw EOwnHandledError("Implementation expected in " + ModuleName);
  ReloadToken();
}

void TBaseCodeParser::DetectDuplicates(bool On) {
  if (!StatementBuf) return;
  StatementBuf->CheckDuplicates = On && FDuplicatesWanted && Module != nullptr;
  StatementBuf->Module = StatementBuf->CheckDuplicates ? Module : nullptr;
}

void TBaseCodeParser::ReportProgress() {
  const int32_t Line = Context->CurrentLine;
  if (Line == LastReportedLine) return;
  const TProgressHook& Hook = Globals().Callbacks.OnProgress;
  if (Hook) Hook(Line + 1, Line - (LastReportedLine < 0 ? 0 : LastReportedLine));
  LastReportedLine = Line;
}

void TBaseCodeParser::ParseTokens(bool StopAtImplementation) {
  TParserContext& C = *Context;
  while (C.TokenKind != toEndOfFile) {
    const uint64_t Before = TokenCount;
    C.AdvanceAfterHandler = 1;
    if (C.TokenKind == toSymbol && IsStructuralKeyword(C.KeywordId)) {
      if (C.KeywordId == kwClass) HasClassKeyword = true;
      if (C.KeywordId == kwImplementation && StopAtImplementation) return;
      ReportProgress();
      HandleKeyword();
    }
    if (C.AdvanceAfterHandler != 0) {
      NextToken();
    } else if (TokenCount == Before) {
      // A handler that neither advanced nor asked for the advance would be
      // called on the same token for ever.
      assert(false && "keyword handler left the token loop on the same token");
      NextToken();
    }
  }
  ReportProgress();
  // Every module ends with "end." (the text after it is not read): a text
  // that stops before it has left the module open, a unit before its
  // implementation part or its last end.
  if (C.PrevKind != toDot || C.PrevPrevKeywordId != kwEnd) SyntaxError(seKeywordExpected);
}

// --- uses clauses ---------------------------------------------------------------------

void TBaseCodeParser::AddUsesEntry(const std::string& Name, int32_t Line, uint8_t Mark) {
  const uint8_t Part = Context->ModulePart;
  bool Interface;
  if (Part == mpProgramBody || Part == mpInterface)
    Interface = true;
  else if (Part == mpImplementation)
    Interface = false;
  else
    throw EOwnHandledError("Unexpected error");
  if (Interface) ++InterfaceUsesCount;
  if (Module == nullptr) {
    TOwnUses& Own = Interface ? OwnInterfaceUses : OwnImplementationUses;
    Own.Uses.push_back(TNamedModule{Name, kNoModule});
    Own.Lines.push_back(Line);
    Own.Marks.push_back(Mark);
    return;
  }
  TSourceModule& M = *Module;
  (Interface ? M.InterfaceUses : M.ImplementationUses).push_back(TNamedModule{Name, kNoModule});
  (Interface ? M.InterfaceUsePositions : M.ImplementationUsePositions).push_back(TUsePosition{Line, kNoModule});
  (Interface ? M.InterfaceUseNames : M.ImplementationUseNames).Add(Name);
  (Interface ? M.InterfaceUseMarks : M.ImplementationUseMarks).push_back(Mark);
}

bool TBaseCodeParser::ParseUsesEntry(bool Contains) {
  TParserContext& C = *Context;
  std::string Name;
  ReadDottedName(Name);
  if (Target() < kDottedNamesTarget && Name.find('.') != std::string::npos) SyntaxError(seDottedUsesName);
  const TRunSettings& S = Globals().Settings;
  if (S.UnitAliasNames && S.UnitAliasTargets) {
    const int32_t Alias = S.UnitAliasNames->IndexOf(Name);
    if (Alias >= 0 && Alias < S.UnitAliasTargets->GetCount()) Name = S.UnitAliasTargets->Get(Alias);
  }
  AddUsesEntry(Name, C.CurrentLine, Contains ? 1 : 0);
  NextToken();
  const bool IsIn = C.TokenKind == toSymbol && C.KeywordId == kwIn;
  if (!IsIn && SameText(Name, ModuleName)) SyntaxError(seUsesItself);
  if (C.TokenKind == toSymbol) {
    if (!IsIn) SyntaxError(C.KeywordId != 0 ? seKeywordAfterUsesName : seWordAfterUsesName);
    if (C.ModulePart != mpProgramBody && C.ModulePart != mpInterface) SyntaxError(seInOutsideInterface);
    NextToken();
    // The file name may hold any characters, so a Unicode literal counts too.
    if (C.TokenKind == toAnsiString || C.TokenKind == toUnicodeString) {
      if (Module != nullptr) {
        TSourceModuleList& L = Module->Modules();
        L.UnitPathNames.Add(Name);
        L.UnitPaths.Add(C.Text);
      }
      NextToken();
    }
    if (C.TokenKind == toSemicolon) return false;
    if (C.TokenKind == toComma) return true;
    SyntaxError(seAfterInFileName);
  }
  if (C.TokenKind == toSemicolon) return false;
  if (C.TokenKind == toComma) return true;
  SyntaxError(seTokenAfterUsesName);
}

namespace {

// Gives each entry of Uses that names a module of the run's list the index
// of the module that stands for it: an alias, or a second name of a file
// loaded under another name, lends the index of the module it stands for.
void ResolveUses(const TSourceModuleList& L, TUsedUnits& Uses, std::vector<TUsePosition>& Positions) {
  for (size_t I = 0; I < Uses.size(); ++I) {
    const int32_t Index = L.IndexOf(Uses[I].Name);
    if (Index < 0) continue;
    const TModIndex Stands = L.Module(Index).ModIdx;
    Uses[I].ModIdx = Stands;
    if (I < Positions.size()) Positions[I].ModIdx = Stands;
  }
}

}  // namespace

void TBaseCodeParser::ResolveInterfaceUses() {
  if (Module == nullptr) return;
  ResolveUses(Module->Modules(), Module->InterfaceUses, Module->InterfaceUsePositions);
}

void TBaseCodeParser::ResolveImplementationUses() {
  if (Module == nullptr) return;
  ResolveUses(Module->Modules(), Module->ImplementationUses, Module->ImplementationUsePositions);
}

// --- subprogram scopes -----------------------------------------------------------------

void TBaseCodeParser::DeclareParamsAndResult(TAbsSubprog* Element) {
  TParserContext& C = *Context;
  if (IsFunctionLike(Element) && Target() != 0 && !C.NextIsExternal()) {
    TPascalVariable* Result = static_cast<TPascalFunction*>(Element)->ResultVar.get();
    if (Result != nullptr) C.DeclareSymbol(Result);
  }
}

void TBaseCodeParser::OpenSubprogScope(TAbsSubprog* Element, bool WithoutParameters) {
  TParserContext& C = *Context;
  // Routines nested deeper than any real code does end the module, as the
  // other nesting stacks do: each level costs its lookups.
  if (C.SubprogStack.Count() >= kMaxOpenSubprogs) throw EFixedStackOverflow(kMaxOpenSubprogs);
  if (C.SubprogStack.IsNotEmpty() && Element->SubprogOwner == nullptr) Element->SubprogOwner = C.CurrentSubprog();
  C.SubprogStack.Push(std::make_unique<TCurrentSubProg>(Element));
  C.SetScope(Local_Scope);
  DeclareParamsAndResult(Element);
  if (!WithoutParameters)
    for (TPascalParameter* Param : Element->Params) C.DeclareSymbol(Param);
}

void TBaseCodeParser::RebindSubprogScope(TAbsSubprog* Element) {
  TParserContext& C = *Context;
  if (C.SubprogStack.IsNotEmpty()) C.SubprogStack.Peek()->Subprog = Element;
  for (TPascalParameter* Param : Element->Params) C.DeclareSymbol(Param);
  DeclareParamsAndResult(Element);
}

void TBaseCodeParser::CloseSubprogScope(bool DropLocals) {
  TParserContext& C = *Context;
  if (C.SubprogStack.IsNotEmpty()) {
    TAbsSubprog* Routine = C.SubprogStack.Peek()->Subprog;
    if (Routine != nullptr && !Routine->IsExternal()) {
      const TLoc Here = CurrentLoc();
      Routine->CodeEndsLoc = Here;
      if (Module != nullptr) Module->EndSubprogBody(Routine, Here.Position);
    }
    if (DropLocals) C.CloseScope();
    C.SubprogStack.Pop();
  }
  // Back at module level: in the interface part, which an external routine
  // declared there closes a scope in too, what follows is interfaced.
  if (C.SubprogStack.Count() == 0) C.SetScope(C.ModulePart == mpInterface ? Interfaced_Scope : ModuleGlobal_Scope);
}

// --- overloads and directives ------------------------------------------------------------

bool TBaseCodeParser::IsOverloadedDeclaration(TAbsSubprog* Element) const {
  if (Element == nullptr) return false;
  const bool IsOperator = Element->ElemClass() == TElemClass::PascalOperator;
  int Count = 0;
  for (const TAbsSubprog* S : DeclaredSubprogs) {
    if (S->NameId != Element->NameId || S->Owner != Element->Owner) continue;
    if ((S->ElemClass() == TElemClass::PascalOperator) != IsOperator) continue;
    if (++Count > 1) return true;
  }
  return false;
}

void TBaseCodeParser::CollectSameNameSubprogs(TAbsSubprog* Element, std::vector<TAbsSubprog*>& List) const {
  if (Element == nullptr) return;
  for (TAbsSubprog* S : DeclaredSubprogs)
    if (S->NameId == Element->NameId && S->Owner == Element->Owner &&
        S->IsClassMethod() == Element->IsClassMethod() && !S->IsImplemented())
      List.push_back(S);
}

void TBaseCodeParser::SetDirective(TAbsElement* Element, int Directive) {
  if (Element == nullptr || Directive < 0 || Directive > 63) return;
  Element->SetDirective(Directive);
  if (!Element->IsSubprog()) return;
  // A message method takes the bytes of the message dispatched to it, which
  // its record parameter lays its own fields over, as a foreign routine's
  // records are laid.
  if (Directive == drCdecl || Directive == drStdcall || Directive == drSafecall || Directive == drExternal ||
      Directive == drMessage)
    MarkForeignSignatureRecords(*static_cast<TAbsSubprog*>(Element));
  if (Directive != kOverloadDirective) return;
  auto* Routine = static_cast<TAbsSubprog*>(Element);
  for (size_t I = DeclaredSubprogs.size(); I-- > 0;) {
    TAbsSubprog* Earlier = DeclaredSubprogs[I];
    if (Earlier == Routine || Earlier->NameId != Routine->NameId || Earlier->Owner != Routine->Owner) continue;
    Routine->Overloads = Earlier;
    Earlier->OverloadedBy = Routine;
    break;
  }
}

void TBaseCodeParser::MarkOverload(TAbsSubprog* Routine) {
  SetDirective(Routine, drOverload);
  if (std::find(DeclaredSubprogs.begin(), DeclaredSubprogs.end(), Routine) == DeclaredSubprogs.end())
    DeclaredSubprogs.push_back(Routine);
}

}  // namespace kiv
