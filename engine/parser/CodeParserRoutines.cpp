// Routine headings outside class and record declarations, their local
// declarations and bodies, and formal parameter lists.
#include <algorithm>
#include <cassert>
#include <string>

#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "model/RoutineSlots.h"
#include "parser/CloneTokens.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/FormatCalls.h"
#include "parser/ObjectHandler.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The identifier kinds that may carry a result type.
bool KindHasResult(int Kind) {
  return Kind == ikClassFunction || Kind == ikClassOperator || Kind == ikFunction || Kind == ikOperator ||
         Kind == ikRecordFunction || Kind == ikRecordOperator;
}

bool IsWord(const TParserContext& C) { return C.TokenKind == toSymbol; }
bool IsPlainWord(const TParserContext& C) { return C.TokenKind == toSymbol && !IsStructuralKeyword(C.KeywordId); }
bool IsKeyword(const TParserContext& C, uint8_t Id) { return C.TokenKind == toSymbol && C.KeywordId == Id; }

// The .NET targets, which have no asm blocks.
bool IsManagedTarget(TCompilerTarget T) { return T == 8 || T == 10 || T == 12 || T == 14; }


bool ContainsNoCase(std::string_view Text, std::string_view Part) {
  if (Part.size() > Text.size()) return false;
  for (size_t i = 0; i + Part.size() <= Text.size(); ++i)
    if (SameText(Text.substr(i, Part.size()), Part)) return true;
  return false;
}

bool HasVisibility(const TAbsBaseElement* E) { return E->GetVisibility() != 0; }

// A routine of the module declared forward among overloads and not yet
// implemented: a later heading of its name implements the forward
// declaration with the same parameter list, or declares another overload.
bool IsOpenForwardOverload(const TAbsSubprog* R) {
  return R != nullptr && R->IsForward() && R->IsOverload() && !R->IsImplemented() && !R->IsInterfacedScope();
}

// A plain routine of the module beside which a heading of its name may
// declare another overload: a forward overload not yet implemented, or an
// overload of the interface or one already implemented, beside which the
// implementation part may declare one of its own. The heading's parameter
// list decides: the routine's own implements it, another declares another
// overload.
bool TakesAnotherOverload(const TAbsSubprog* R, int Kind) {
  return (Kind == ikFunction || Kind == ikProcedure) && R != nullptr && !HasVisibility(R) &&
         (IsOpenForwardOverload(R) || (R->IsOverload() && (R->IsImplemented() || R->IsInterfacedScope())));
}

}  // namespace

// --- Implementation headings ---------------------------------------------------

// The routine a heading declares or implements: a nested routine declared
// forward, else the declaration this implementation belongs to, else a new
// routine (owned by the routine open around it, if any).
TAbsSubprog* TCodeParser::DeclaredRoutineOfHeading(int Kind, bool Nested, const std::string& Name,
                                                   const TLoc& NameLoc) {
  TParserContext& C = *Context;
  TAbsSubprog* Routine = nullptr;
  if (Nested) {
    // A nested routine declared forward is bound in its owner's scope: the
    // name's binding finds it without a search through the module's routines.
    TAbsSubprog* Bound = AsSubprog(Finder->SymbolTable().Lookup(C.NameId));
    if (Bound != nullptr && Bound->IsForward() && !Bound->IsImplemented() && Bound->SubprogOwner == C.CurrentSubprog() &&
        Bound->ElemClass() == (Kind == ikFunction ? TElemClass::PascalFunction : TElemClass::PascalProcedure))
      Routine = Bound;
    NextToken();
  } else {
    Routine = FindMethodImpl(Kind);
    // A routine implemented already, with no overload beside it to choose
    // (two branches of a conditional both active, an include file read
    // twice, broken code): this body is a routine of its own of that name,
    // with its own locals and statements; the first keeps its own body.
    if (Routine != nullptr && Routine->IsImplemented() && !Routine->IsOverload())
      Routine = SecondBodyRoutine(*Routine, Kind, NameLoc);
  }

  if (Routine == nullptr) {
    if (Kind == ikFunction)
      Routine = Handler->AddFunction(Name, NameLoc);
    else if (Kind == ikProcedure)
      Routine = Handler->AddProcedure(Name, NameLoc);
    else
      SyntaxError(seRoutineNotDeclared);  // a constructor, destructor or operator is declared first
    if (TAbsSubprog* Open = C.CurrentSubprog()) {
      Routine->SubprogOwner = Open;
      if (Open->NumLocalSubprogs < UINT8_MAX) ++Open->NumLocalSubprogs;
      // A nested routine is its owner's local: bound until the owner ends,
      // and already in its own heading and body (a recursive call).
      Finder->CommitLocals();
    }
  }
  return Routine;
}

// A method's second body is a method of the same type, not one of its
// members: Self and the type's members are names in it, and calls of the
// method still mean the first. A plain routine's is declared by the
// heading as one without a declaration is (nil here). A routine of another
// kind keeps both bodies.
TAbsSubprog* TCodeParser::SecondBodyRoutine(TAbsSubprog& First, int Kind, const TLoc& NameLoc) {
  if (AsType(First.Owner) == nullptr) return Kind == ikFunction || Kind == ikProcedure ? nullptr : &First;
  switch (First.ElemClass()) {
    case TElemClass::PascalStrucProcedure:
    case TElemClass::PascalStrucFunction:
    case TElemClass::PascalConstructor:
    case TElemClass::PascalDestructor:
    case TElemClass::PascalOperator:
      break;
    default:
      return &First;
  }
  // A generic method's name is its key ("g<1>"): the copy takes the name
  // before it.
  const std::string Name = First.GetName();
  TAbsSubprog* Routine = AsSubprog(
      Handler->AddObject(First.ElemClass(), Name.substr(0, Name.find('<')), NameLoc, First.GetScope(), false));
  if (Routine == nullptr) return &First;
  // The owner is set, not linked: the copy does not join the type's members.
  Routine->Owner = First.Owner;
  Routine->SetVisibility(First.GetVisibility());
  Routine->SetClassMethod(First.IsClassMethod());
  return Routine;
}

// A keyword after a routine's heading: its body, a directive that is a
// keyword, or a local declaration; true when the routine ends with it.
bool TCodeParser::ParseRoutineKeyword(TAbsSubprog* Routine, const TLoc& HeadingLoc) {
  TParserContext& C = *Context;
  switch (C.KeywordId) {
    case kwAsm:
      if (IsManagedTarget(Target())) SyntaxError(seRoutineAsmOnDotNet);
      ParseAsmBody(Routine, HeadingLoc);
      return true;
    case kwBegin:
      ParseBody(Routine, HeadingLoc);
      return true;
    case kwLibrary:
      SetDirective(Routine, drLibrary);
      break;
    case kwClass:
    case kwElse:
    case kwEnd:
      break;
    case kwFunction:
      ParseRoutine(ikFunction, true);
      break;
    case kwProcedure:
      ParseRoutine(ikProcedure, true);
      break;
    case kwInline:
      if (Target() < 2) {
        ParseInlineMachineCode(Routine, HeadingLoc);
        return true;
      } else if (Target() < 9) {
        SyntaxError(seRoutineInlineTooEarly);
      } else {
        SetDirective(Routine, drInline);
      }
      break;
    default:
      if (!ParseLocalSection()) SyntaxError(seRoutineDeclarationKeyword);
  }
  return false;
}

// Routine = (PROCEDURE | FUNCTION | CONSTRUCTOR | DESTRUCTOR | OPERATOR) Name
//           [ "(" Params ")" ] [ ":" Type ] ";" { Directive ";" }
//           ( { LocalDeclaration } Body | FORWARD ";" | EXTERNAL ... )
void TCodeParser::ParseRoutine(int Kind, bool Nested) {
  // Nested routines nest the parser's own calls: deep nesting ends the
  // module with an engine error.
  const TNestingGuard Guard(*this);
  TParserContext& C = *Context;
  PendingExitLoc = NoLoc;
  PendingRaiseLoc = NoLoc;
  ExitArgumentCallees = -1;
  Finder->CommitLocals();
  C.StatementKinds.Remove(skInheritedCall);
  C.CodeRegion = crRoutineHeading;
  C.DeclaredConstants.clear();
  HasCollectedResult = false;

  NextToken();
  if (!IsPlainWord(C)) SyntaxError(seRoutineNameExpected);
  const std::string Name = C.Text;
  const TLoc NameLoc = CurrentLoc();

  TAbsSubprog* Routine = DeclaredRoutineOfHeading(Kind, Nested, Name, NameLoc);

  bool Overloaded = IsOverloadedDeclaration(Routine) || IsOpenForwardOverload(Routine) || TakesAnotherOverload(Routine, Kind);
  // An overloaded routine's parameters are declared once the declaration it
  // implements is known, after its parameter list.
  OpenSubprogScope(Routine, Overloaded);
  // The heading is where its name is, also when the parameter list or the
  // result type is written on the lines after it.
  const TLoc HeadingLoc = NameLoc;
  bool FirstSemicolon = true;
  bool Done = false;

  while (!Done && C.TokenKind != toEndOfFile) {
    C.AdvanceAfterHandler = 1;
    const uint64_t Step = TokenCount;
    if (IsWord(C) && IsStructuralKeyword(C.KeywordId)) {
      Done = ParseRoutineKeyword(Routine, HeadingLoc);
    } else if (IsWord(C)) {
      Done = ParseRoutineDirective(Routine, HeadingLoc, false) == THeadingStep::Done;
    } else {
      switch (C.TokenKind) {
        case toColon:
          if (!KindHasResult(Kind)) SyntaxError(seRoutineResultOfProcedure);
          // Where the heading may declare another overload, the parameters
          // decide the routine before its result type is read: another
          // overload takes its own.
          if (Overloaded && FirstSemicolon && Target() >= 4 && TakesAnotherOverload(Routine, Kind)) {
            Routine = BindOverloadedImplementation(Routine, Kind, Name, NameLoc);
            Overloaded = false;
          }
          if (Routine->IsOverload()) {
            ParseResultType(nullptr);
          } else {
            ParseResultType(Routine->IsFunctionOrDescendant() ? Routine : nullptr);
            if (Target() != 0)
              if (const TPascalFunction* F = AsFunction(Routine))
                if (F->ResultVar && F->ResultVar->PasType != nullptr) Finder->SetResultType(F->ResultVar->PasType);
          }
          break;
        case toLeftPar:
          if (Routine->IsOverload())
            ParseParamList(nullptr, true);
          else
            ParseParamList(Routine, false);
          break;
        case toLeftBrack:
          ParseAttribute();
          break;
        case toSemicolon:
          if (FirstSemicolon && Target() >= 4) {
            if (Overloaded)
              Routine = BindOverloadedImplementation(Routine, Kind, Name, NameLoc);
            else
              CollectedParams.clear();
          }
          FirstSemicolon = false;
          break;
        default:
          SyntaxError(seRoutineHeadingToken);
      }
    }
    if (Done) break;
    if (C.AdvanceAfterHandler)
      NextToken();
    else if (TokenCount == Step) {
      // A step that neither moved on nor ended the heading would spin.
      assert(!"routine heading loop made no progress");
      NextToken();
    }
  }

  PendingExitLoc = NoLoc;
  PendingRaiseLoc = NoLoc;
  ExitArgumentCallees = -1;
  C.ClearSteeringTypes(false);
}

TAbsSubprog* TCodeParser::BindOverloadedImplementation(TAbsSubprog* Routine, int Kind, const std::string& Name,
                                                       const TLoc& NameLoc) {
  std::vector<TAbsSubprog*> Candidates;
  CollectSameNameSubprogs(Routine, Candidates);
  TAbsSubprog* Match = nullptr;
  for (TAbsSubprog* Candidate : Candidates)
    if ((Match = MatchOverload(Candidate)) != nullptr) break;
  if (Match != nullptr) {
    RebindSubprogScope(Match);
    Routine = Match;
  } else if (TakesAnotherOverload(Routine, Kind)) {
    Routine = DeclareOverloadBeside(Routine, Kind, Name, NameLoc);
  } else {
    // No declaration takes these parameters: the body still sees them.
    for (TPascalParameter* P : CollectedParams) Context->DeclareSymbol(P);
  }
  // The parameters and the result are names from here on, as those of a
  // routine without overloads are once its parameter list closes: the first
  // local declaration may name them (D: TWords absolute Dig).
  Finder->CommitLocals();
  CollectedParams.clear();
  HasCollectedResult = false;
  return Routine;
}

TAbsSubprog* TCodeParser::DeclareOverloadBeside(const TAbsSubprog* Sibling, int Kind, const std::string& Name,
                                                 const TLoc& NameLoc) {
  TParserContext& C = *Context;
  // The heading's own scope is open: the routine is declared where its
  // sibling is, in the implementation part for one of the interface, and
  // takes the parameters read so far.
  const uint8_t HeadingScope = C.Scope;
  C.SetScope(Sibling->IsInterfacedScope() ? ModuleGlobal_Scope : static_cast<uint8_t>(Sibling->GetScope()));
  TAbsSubprog* Routine = Kind == ikFunction ? static_cast<TAbsSubprog*>(Handler->AddFunction(Name, NameLoc))
                                            : static_cast<TAbsSubprog*>(Handler->AddProcedure(Name, NameLoc));
  C.SetScope(HeadingScope);
  Routine->SubprogOwner = Sibling->SubprogOwner;
  for (TPascalParameter* P : CollectedParams) {
    Handler->FileParameter(P);
    P->SubprogOwner = Routine;
    Routine->Params.push_back(P);
  }
  if (!CollectedParams.empty()) Routine->DeclEnds = CurrentLoc().Position;
  RebindSubprogScope(Routine);
  return Routine;
}

TCodeParser::THeadingStep TCodeParser::ParseRoutineDirective(TAbsSubprog* Routine, const TLoc& HeadingLoc,
                                                            bool InInterface) {
  TParserContext& C = *Context;
  const TSyntaxError NotADirective = InInterface ? seInterfaceRoutineDirectiveUnknown : seRoutineDirectiveUnknown;
  const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
  switch (Id) {
    case 0:
      SyntaxError(NotADirective);
    case kwAssembler: SetDirective(Routine, drAssembler); break;
    case kwCdecl: SetDirective(Routine, drCdecl); break;
    case kwDeprecated:
      SetDirective(Routine, drDeprecated);
      if (C.PeekTokenKind() == toAnsiString || C.PeekTokenKind() == toUnicodeString) NextToken();
      break;
    case kwExperimental: SetDirective(Routine, drExperimental); break;
    case kwExternal:
      SetDirective(Routine, drExternal);
      Registrator->MarkImplemented(HeadingLoc, Routine);
      Routine->CodeBeginsLoc = NoLoc;
      ParseExternal(Routine);
      ParseDirectivesAfterHeadingEnd(Routine, HeadingLoc, InInterface);
      return THeadingStep::Done;
    case kwFar: SetDirective(Routine, drFar); break;
    case kwForward:
      if (C.Recording && CodeStructures != nullptr)
        CodeStructures->ForwardDirectives.push_back({CurrentLoc(), InInterface});
      SetDirective(Routine, drForward);
      NextTokenNoteSemicolon();
      ParseDirectivesAfterHeadingEnd(Routine, HeadingLoc, InInterface);
      CloseSubprogScope(true);
      return THeadingStep::Done;
    case kwLocal:
      if (C.Scope == Interfaced_Scope) SyntaxError(seLocalInInterface);
      SetDirective(Routine, drLocal);
      break;
    case kwNoreturn:
      if (Target() < 118) SyntaxError(NotADirective);
      SetDirective(Routine, drNoReturn);
      break;
    case kwOverload:
      MarkOverload(Routine);
      break;
    case kwPlatform: SetDirective(Routine, drPlatform); break;
    case kwRegister: SetDirective(Routine, drRegister); break;
    case kwSafecall: SetDirective(Routine, drSafecall); break;
    case kwStdcall: SetDirective(Routine, drStdcall); break;
    case kwVarargs: SetDirective(Routine, drVarargs); break;
    default: break;  // near, pascal, export, winapi ...: accepted
  }
  return THeadingStep::Continue;
}

// "forward" and the external clause end a heading, yet the overload and
// hint directives may still follow them ("forward; overload;", "external
// 'c' name 'open'; overload;"); they are the routine's as anywhere in the
// heading. The current token stays on the last ";".
void TCodeParser::ParseDirectivesAfterHeadingEnd(TAbsSubprog* Routine, const TLoc& HeadingLoc, bool InInterface) {
  TParserContext& C = *Context;
  while (C.TokenKind == toSemicolon) {
    TToken Next;
    std::string_view NextText;
    StatementBuf->PeekToken(Next, NextText);
    if (Next != toSymbol) return;
    const uint8_t Id = Keywords().DirectiveIdOf(NextText);
    if (Id != kwOverload && Id != kwDeprecated && Id != kwPlatform && Id != kwExperimental) return;
    NextToken();
    ParseRoutineDirective(Routine, HeadingLoc, InInterface);
    NextTokenNoteSemicolon();
  }
}

bool TCodeParser::ParseLocalSection() {
  switch (Context->KeywordId) {
    case kwConst:
    case kwResourcestring:
      ParseConstSection(nullptr);
      return true;
    case kwLabel:
      ParseLabelSection();
      return true;
    case kwType:
      ParseTypeSection(nullptr);
      return true;
    case kwVar:
      ParseVarSection();
      return true;
    default:
      return false;
  }
}

// QualifiedName = Name [ "<" Params ">" ] { "." Name [ "<" Params ">" ] }
TAbsSubprog* TCodeParser::FindMethodImpl(int Kind) {
  TParserContext& C = *Context;
  int32_t NameId = C.NameId;
  std::string NameText = C.Text;
  int32_t GenericCount = 0;
  TAbsSubprog* Found = nullptr;
  for (;;) {
    NextToken();
    if (C.TokenKind == toColon || C.TokenKind == toLeftPar || C.TokenKind == toSemicolon) {
      Found = Finder->FindRoutineDecl(NameId, ModIdx);
      break;
    }
    if (C.TokenKind == toLeftChevron) {
      GenericCount = ParseGenericParams(nullptr);
      continue;
    }
    if (C.TokenKind == toDot) {
      if (C.SubprogStack.IsNotEmpty()) SyntaxError(seQualifiedRoutineNested);
      // A generic type is named with its parameter count ("tlist<1>").
      if (GenericCount > 0) NameId = Globals().LookupName(LowerName(NameText) + "<" + std::to_string(GenericCount) + ">");
      TPascalType* Type = NameId != -1 ? Finder->FindTypeByNameId(NameId) : nullptr;
      if (Type == nullptr) SyntaxError(seQualifyingTypeUnknown);
      int32_t MethodId = -1;
      int32_t MethodGenericCount = 0;
      bool TypeFound = true;
      for (;;) {
        NextToken();
        // An operator may be named by its symbol (TVec.=, TVec.<>).
        std::string Word;
        const bool Symbol = Kind == ikOperator && ReadOperatorSymbol(Word);
        if (!Symbol) {
          if (C.TokenKind != toSymbol) SyntaxError(seIdentifierExpected);
          if (IsStructuralKeyword(C.KeywordId)) SyntaxError(seStructuralKeyword);
          Word = C.Text;
        }
        const int32_t WordId = Symbol ? Globals().LookupName(LowerName(Word)) : C.NameId;
        int32_t Count = 0;
        if (!Symbol && C.PeekTokenKind() == toLeftChevron) {
          NextToken();
          Count = ParseGenericParams(nullptr);
        }
        if (C.PeekTokenKind() != toDot) {
          MethodId = WordId;
          MethodGenericCount = Count;
          break;
        }
        // A nested type: TOuter.TNode<T>.Method
        if (TypeFound) {
          const int32_t NestedId =
              Count > 0 ? Globals().InternName(LowerName(Word) + "<" + std::to_string(Count) + ">") : WordId;
          TPascalType* Nested = Finder->FindNestedType(NestedId, Type);
          if (Nested != nullptr)
            Type = Nested;
          else
            TypeFound = false;
        }
        NextToken();  // onto "."
      }
      if (TypeFound)
        Found = AsSubprog(Finder->FindMethodDecl(MethodId, static_cast<uint8_t>(Kind), HasClassKeyword,
                                                 MethodGenericCount, Type));
      HasClassKeyword = false;
      NextToken();
      break;
    }
    if (C.TokenKind == toDiv || C.TokenKind == toMultiply || C.TokenKind == toPlus || C.TokenKind == toMinus ||
        C.TokenKind == toRightChevron)
      break;
    SyntaxError(seQualifiedRoutineToken);
  }
  // The word class belongs to this heading alone, qualified or not.
  HasClassKeyword = false;
  C.AdvanceAfterHandler = 0;
  return Found;
}

namespace {

// The function's result is of the type (or, for the word string, of the
// kind) that its implementation heading names.
bool HasResultOf(const TAbsSubprog& S, const TAbsBaseElement* Type, uint8_t Kind) {
  const TPascalFunction* F = AsFunction(&S);
  if (F == nullptr || !F->ResultVar) return false;
  const TAbsBaseElement* Declared = F->ResultVar->PasType;
  if (Type == nullptr) return Declared == nullptr && F->ResultVar->PasTypeKind == Kind;
  if (Declared == Type) return true;
  const TPascalType* T = AsType(Declared);
  return T != nullptr && T->IsSameTypeAs(AsType(Type));
}

}  // namespace

TAbsSubprog* TCodeParser::MatchOverload(TAbsSubprog* Candidate) {
  if (Candidate == nullptr) return nullptr;
  TAbsSubprog* First = nullptr;
  for (TAbsSubprog* S : DeclaredSubprogs) {
    if (S == nullptr || S->IsImplemented() || S->NameId != Candidate->NameId || S->Owner != Candidate->Owner ||
        S->NumGenericParams != Candidate->NumGenericParams || S->ParamCount() != static_cast<int>(CollectedParams.size()))
      continue;
    bool Same = true;
    for (int i = 0; Same && i < S->ParamCount(); ++i)
      Same = S->ParamOrNil(i) != nullptr && S->ParamOrNil(i)->SameParameterAs(CollectedParams[static_cast<size_t>(i)]);
    if (!Same) continue;
    if (!HasCollectedResult || HasResultOf(*S, CollectedResult.Type, CollectedResult.Kind)) return S;
    if (First == nullptr) First = S;
  }
  return First;
}

// --- Interface headings ----------------------------------------------------------

void TCodeParser::ParseInterfaceRoutine(int Kind) {
  TParserContext& C = *Context;
  C.CodeRegion = crRoutineHeading;
  C.DeclaredConstants.clear();
  NextToken();
  if (!IsPlainWord(C)) SyntaxError(seInterfaceRoutineNameExpected);
  const TLoc NameLoc = CurrentLoc();
  TAbsSubprog* Routine = Kind == ikProcedure ? static_cast<TAbsSubprog*>(Handler->AddProcedure(C.Text, NameLoc))
                                             : static_cast<TAbsSubprog*>(Handler->AddFunction(C.Text, NameLoc));
  if (Kind != ikProcedure) NoteWellKnownFunction(Routine);
  InterfaceElements().push_back(Routine);
  const TLoc HeadingLoc = CurrentLoc();
  NextToken();

  while (C.TokenKind != toEndOfFile) {
    C.AdvanceAfterHandler = 1;
    const uint64_t Step = TokenCount;
    if (IsWord(C) && IsStructuralKeyword(C.KeywordId)) {
      switch (C.KeywordId) {
        case kwLibrary:
          SetDirective(Routine, drLibrary);
          break;
        case kwExports:
          ParseExportsSection();
          break;
        case kwFunction:
        case kwImplementation:
        case kwProcedure:
          C.AdvanceAfterHandler = 0;
          return;
        case kwInline:
          if (Target() < 2) {
            ParseInlineMachineCode(Routine, HeadingLoc);
            return;
          }
          if (Target() < 9) SyntaxError(seInterfaceRoutineInlineTooEarly);
          SetDirective(Routine, drInline);
          break;
        case kwThreadvar:
          ParseVarSection();
          C.PopDeclKindThrough(dkThreadVar);
          break;
        default:
          if (!ParseLocalSection()) SyntaxError(seInterfaceRoutineDeclarationKeyword);
      }
    } else if (IsWord(C)) {
      if (ParseRoutineDirective(Routine, HeadingLoc, true) == THeadingStep::Done) return;
    } else {
      switch (C.TokenKind) {
        case toColon:
          if (Kind == ikProcedure) SyntaxError(seInterfaceRoutineResultOfProcedure);
          ParseResultType(Routine);
          break;
        case toLeftPar:
          ParseParamList(Routine, false);
          break;
        case toLeftBrack:
          ParseAttribute();
          break;
        case toSemicolon:
          break;
        default:
          SyntaxError(seInterfaceRoutineToken);
      }
    }
    if (C.AdvanceAfterHandler)
      NextToken();
    else if (TokenCount == Step) {
      assert(!"interface heading loop made no progress");
      NextToken();
    }
  }
}

void TCodeParser::NoteWellKnownFunction(TAbsSubprog* Routine) {
  TAnalysisGlobals& G = Globals();
  const std::string Name = LowerName(Routine->GetName());
  auto Fill = [&](TRoutineSlot Slot) {
    if (G.RoutineSlots[Slot] == nullptr) G.RoutineSlots[Slot] = Routine;
  };
  if (Name == "format" && ContainsNoCase(ModuleName, "SysUtils")) {
    if (G.FormatCalls) G.FormatCalls->NoteFunctionDeclared(Routine, ModuleName);
    if (G.RoutineSlots[rsFormat1] == nullptr)
      Fill(rsFormat1);
    else
      Fill(rsFormat2);
  } else if (Name == "loadlibrary" && ContainsNoCase(ModuleName, "Windows")) {
    Fill(rsLoadLibrary);
  } else if (Name == "loadpackage" && ContainsNoCase(ModuleName, "SysUtils")) {
    Fill(rsLoadPackage);
  }
}

// --- Parameter lists -------------------------------------------------------------

// Params = Group { ";" Group }     Group = [CONST | VAR | OUT] Name {"," Name} [":" Type ["=" Value]]
void TCodeParser::ParseParamList(TAbsSubprog* Routine, bool CollectOnly) {
  TParserContext& C = *Context;
  C.PushDeclarationKind(dkFormalParams);
  int Depth = 1;
  int Counter = 0;
  int Mode = efValParam;
  const bool Create = Routine != nullptr && Routine->Params.empty();

  NextToken();
  const bool Empty = C.TokenKind == toRightPar;
  if (C.Recording && CodeStructures != nullptr) CodeStructures->ParameterLists.push_back({CurrentLoc(), C.TokenKind});

  bool AfterMode = false;
  for (;;) {
    if (C.TokenKind == toEndOfFile) SyntaxError(seParamListEof);
    C.AdvanceAfterHandler = 1;
    if (AfterMode && C.TokenKind != toSymbol && C.TokenKind != toLeftBrack) SyntaxError(seParamModeToken);
    AfterMode = false;
    bool Closed = false;
    switch (C.TokenKind) {
      case toSymbol:
        if (C.KeywordId == kwConst) {
          Mode = efConstParam;
          AfterMode = true;
        } else if (C.KeywordId == kwVar) {
          Mode = efVarParam;
          AfterMode = true;
        } else if (IsStructuralKeyword(C.KeywordId)) {
          C.AdvanceAfterHandler = 0;
          C.PopDeclKindThrough(dkFormalParams);
          Finder->CommitLocals();
          return;
        } else if (Mode == efValParam && Keywords().DirectiveIdOf(C.Text) == kwOut &&
                   C.PeekTokenKind() != toColon && C.PeekTokenKind() != toComma) {
          Mode = efOutParam;
          AfterMode = true;
        } else {
          ParseParamGroup(Create, CollectOnly, Counter, Mode, Create ? Routine : nullptr);
          Mode = efValParam;
        }
        break;
      case toLeftPar:
        ++Depth;
        break;
      case toRightPar:
      case toRightBrack:
        Closed = --Depth == 0;
        break;
      case toLeftBrack:
        ParseAttribute();
        break;
      case toSemicolon:
        break;
      default:
        SyntaxError(seParamListToken);
    }
    if (Closed) break;
    if (C.AdvanceAfterHandler) NextToken();
  }
  if (Create && !Empty) Routine->DeclEnds = CurrentLoc().Position;
  C.PopDeclKindThrough(dkFormalParams);
  Finder->CommitLocals();
  C.DeclaredConstants.clear();
}

void TCodeParser::ParseParamGroup(bool Create, bool CollectOnly, int& Counter, int ParamKind, TAbsSubprog* Owner) {
  TParserContext& C = *Context;
  C.DeclaredConstants.clear();
  // No type named before (the type of the group before, of a field or of
  // another method's parameter) steers the names of this group: the first
  // name of its type is looked up where it stands, not as a member.
  C.ClearSteeringTypes(true);
  bool Typed = false;
  bool AfterName = false;
  for (;;) {
    if (C.TokenKind == toEndOfFile) SyntaxError(seParamGroupEof);
    C.AdvanceAfterHandler = 1;
    switch (C.TokenKind) {
      case toSymbol: {
        if (IsStructuralKeyword(C.KeywordId)) {
          // The list ends without its ")": the list reader decides.
          if (!Typed) ApplyUntypedParamKind(ParamKind);
          C.AdvanceAfterHandler = 0;
          return;
        }
        if (AfterName) SyntaxError(seParamNamesWithoutSeparator);
        TPascalParameter* P = nullptr;
        if (Create) {
          // Only the routine whose scope is open has a body to see them in.
          P = Handler->AddParameter(CurrentLoc(), ParamKind, Owner != nullptr && Owner == C.CurrentSubprog());
          if (Owner != nullptr) {
            P->SubprogOwner = Owner;
            Owner->Params.push_back(P);
          }
        } else if (CollectOnly) {
          P = Globals().Pools.TakePascalParameter(C.Text, CurrentLoc(), C.Scope, ParamKind);
          CollectedParams.push_back(P);
        }
        if (P != nullptr) C.DeclaredConstants.push_back(P);
        ++Counter;
        AfterName = true;
        break;
      }
      case toColon:
        ParseParamType();
        Typed = true;
        AfterName = false;
        break;
      case toEquals: {
        RequireMinTarget(4);
        TAbsTypedElement* Last =
            C.DeclaredConstants.empty() ? nullptr : AsTyped(C.DeclaredConstants.back());
        if (Last != nullptr) Last->SetDefaultParam(true);
        ParseConstValue(nullptr, Last != nullptr ? Last->PasType : nullptr, true, false, false, 0);
        AfterName = false;
        break;
      }
      case toRightPar:
      case toRightBrack:
        if (!Typed) ApplyUntypedParamKind(ParamKind);
        C.AdvanceAfterHandler = 0;
        return;
      case toSemicolon:
        if (!Typed) ApplyUntypedParamKind(ParamKind);
        C.AdvanceAfterHandler = 1;
        return;
      case toLeftBrack:
        ParseAttribute();
        AfterName = false;
        break;
      default:
        AfterName = false;
        break;
    }
    if (C.AdvanceAfterHandler) NextToken();
  }
}

void TCodeParser::ApplyUntypedParamKind(int ParamKind) {
  int Untyped = 0;
  if (ParamKind == efConstParam)
    Untyped = efUntypedConstParam;
  else if (ParamKind == efVarParam)
    Untyped = efUntypedVarParam;
  else if (ParamKind == efOutParam)
    Untyped = efUntypedOutParam;
  for (TAbsElement* E : Context->DeclaredConstants) {
    TAbsTypedElement* P = AsTyped(E);
    if (P == nullptr) continue;
    if (Untyped != 0) P->SetParamKind(Untyped);
    P->SetPasTypeKind(ktUnknown);
  }
}

// ParamType = TypeName | ARRAY OF ... | FILE | STRING
void TCodeParser::ParseParamType() {
  TParserContext& C = *Context;
  NextToken();
  if (C.TokenKind != toSymbol) SyntaxError(seParamTypeToken);
  switch (C.KeywordId) {
    case kwArray:
      ParseArrayType(true);
      // array of const: the type reader leaves the word const to its caller.
      // Each element of such an array is a TVarRec.
      if (C.TokenKind == toSymbol && C.KeywordId == kwConst && C.PrevKeywordId == kwOf) {
        C.AdvanceAfterHandler = 1;
        for (TAbsElement* Declared : C.DeclaredConstants)
          if (TAbsTypedElement* P = AsTyped(Declared); P != nullptr && P->IsOpenArrayParameter())
            P->ArrayOfConst = true;
      }
      break;
    case kwFile:
      ParseFileType();
      break;
    case kwString:
      ParseStringType(false);
      break;
    default: {
      if (IsStructuralKeyword(C.KeywordId)) SyntaxError(seParamTypeKeyword);
      OpenGeneric = {};
      UnseenGenericArgs.clear();
      TAbsElement* Type = ParseDesignator(TypesOnlyFilter, nullptr, false, -1, nullptr);
      C.AdvanceAfterHandler = 0;
      if (C.TokenKind == toLeftChevron) ParseGenericArgs(Type);  // leaves ">" current
      // A parameter of a generic named with the routine's own parameters
      // (const Items: TArray<T>) keeps them for the calls that infer them.
      for (const TAbsElement* Declared : C.DeclaredConstants) {
        NoteOpenGenericType(Declared, AsBase(Type));
        if (Type == nullptr) NoteUnseenGenericType(Declared);
      }
      UnseenGenericArgs.clear();
      if (Type != nullptr && Type->IsType()) ApplyTypeToDeclared(static_cast<TPascalType*>(Type));
      break;
    }
  }
}

void TCodeParser::DeclareAnonymousMethodNames(bool IsFunction) {
  TParserContext& C = *Context;
  if (C.SubprogStack.IsNotEmpty()) {
    for (TPascalParameter* P : CollectedParams) C.DeclareSymbol(P);
    if (IsFunction) {
      TPascalVariable* Result = Globals().Pools.TakePascalVariable("Result", CurrentLoc(), Local_Scope);
      Result->SetFlag(efResultVar, true);
      C.DeclareSymbol(Result);
    }
    Finder->CommitLocals();
  }
  CollectedParams.clear();
}

// --- Bodies --------------------------------------------------------------------

void TCodeParser::NoteImplemented(TAbsSubprog* Routine, const TLoc& HeadingLoc, const TLoc& CodeLoc) {
  if (Routine->IsImplemented()) return;
  Registrator->MarkImplemented(HeadingLoc, Routine);
  Routine->CodeBeginsLoc = CodeLoc;
  if (Module != nullptr) {
    Module->AddSubprogBody(CurrentLoc().Position, Routine);
  }
}

// Body = BEGIN Statements END
void TCodeParser::ParseBody(TAbsSubprog* Routine, const TLoc& HeadingLoc) {
  TParserContext& C = *Context;
  PathTop = 0;
  PathCounts[0] = 1;
  const int32_t BeginPos = CurrentLoc().Position;
  NoteImplemented(Routine, HeadingLoc, CurrentLoc());
  if (Globals().CloneCodeManager) Globals().CloneCodeManager->StartSubprog();
  C.CodeRegion = crRoutineBody;
  const bool Method = HasVisibility(Routine);
  if (Method) C.PushStatementKind(skMethodBody);
  Finder->CommitLocals();
  NextToken();
  C.AdvanceAfterHandler = 0;
  int32_t First = -1;
  int32_t Last = -1;
  if (IsKeyword(C, kwEnd)) {
    if (C.Recording && CodeStructures != nullptr)
      CodeStructures->StatementlessBlocks.push_back({CurrentLoc(), TBlockKind::RoutineBody, TLoc{CurrentLoc().ModIdx, BeginPos}});
  } else {
    TLoc EndLoc = NoLoc;
    const TLoc Outer = BodyStatementStart;
    bool More = true;
    while (More) {
      BodyStatementStart = NoLoc;
      More = ParseStatements(EndLoc);
      if (BodyStatementStart == NoLoc) continue;
      if (First < 0) First = BodyStatementStart.Position;
      Last = BodyStatementStart.Position;
    }
    BodyStatementStart = Outer;
  }
  if (Module != nullptr) Module->BodyStatements.push_back({Routine, HeadingLoc.Position, BeginPos, First, Last});
  CloseSubprogScope(true);
  if (Method) C.PopStatementKind(skMethodBody);
  Routine->NumCodePaths = static_cast<int64_t>(PathCounts[0]);
}

void TCodeParser::ParseAsmBody(TAbsSubprog* Routine, const TLoc& HeadingLoc) {
  NoteImplemented(Routine, HeadingLoc, CurrentLoc());
  Routine->SetDirective(drAsmMacro);
  if (Module != nullptr) Module->BodyStatements.push_back({Routine, HeadingLoc.Position, CurrentLoc().Position, -1, -1});
  SkipAsmBlock();
  CloseSubprogScope(true);
}

void TCodeParser::ParseInlineMachineCode(TAbsSubprog* Routine, const TLoc& HeadingLoc) {
  NoteImplemented(Routine, HeadingLoc, HeadingLoc);
  Routine->SetDirective(drInlineMacro);
  SkipParenGroup();
  CloseSubprogScope(true);
}

void TCodeParser::SkipParenGroup() {
  TParserContext& C = *Context;
  NextToken();
  if (C.TokenKind != toLeftPar) SyntaxError(seInlineCodeParenExpected);
  int Depth = 1;
  while (Depth > 0) {
    NextToken();
    if (C.TokenKind == toEndOfFile) SyntaxError(seInlineCodeEof);
    if (C.TokenKind == toLeftPar)
      ++Depth;
    else if (C.TokenKind == toRightPar)
      --Depth;
  }
}

// External = EXTERNAL [ Library ] { NAME Value | INDEX Value | DEPENDENCY Value | DELAYED }
void TCodeParser::ParseExternal(TAbsSubprog* Routine) {
  TParserContext& C = *Context;
  constexpr uint8_t Stops = vsName | vsIndex | vsDependency | vsDelayed;
  CloseSubprogScope(true);
  NextToken();
  switch (C.TokenKind) {
    case toSymbol:
      if (C.KeywordId == kwBegin || C.KeywordId == kwEnd || C.KeywordId == kwFunction ||
          C.KeywordId == kwProcedure) {
        C.AdvanceAfterHandler = 0;
        return;
      }
      if (IsStructuralKeyword(C.KeywordId)) SyntaxError(seExternalLibraryKeyword);
      {
        // A clause word right after `external` names no library.
        const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
        const bool Clause = Id == kwName || Id == kwIndex || Id == kwDelayed || Id == kwDependency;
        if (!Clause || C.PeekTokenKind() == toSemicolon) ScanConstValue(nullptr, nullptr, true, false, false, Stops);
      }
      break;
    case toSemicolon:
      return;
    case toAnsiString:
    case toUnicodeString:
      if (Routine->DllName == -1) Routine->DllName = Globals().InternName(LowerName(C.Text));
      ScanConstValue(nullptr, nullptr, true, false, false, Stops);
      break;
    case toLeftPar:
      ScanConstValue(nullptr, nullptr, true, false, false, Stops);
      break;
    default:
      SyntaxError(seExternalLibraryToken);
  }

  for (;;) {
    C.AdvanceAfterHandler = 1;
    if (C.TokenKind == toSemicolon || C.TokenKind == toEndOfFile) return;
    if (C.TokenKind == toSymbol) {
      if (IsStructuralKeyword(C.KeywordId)) {
        C.AdvanceAfterHandler = 0;
        return;
      }
      const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
      if (Id == kwDelayed) {
        SetDirective(Routine, drDelayed);
        NextToken();
        continue;
      }
      if (Id == kwDependency)
        SetDirective(Routine, drDependency);
      else if (Id == kwIndex)
        SetDirective(Routine, drIndex);
      else if (Id == kwName)
        SetDirective(Routine, drName);
      else
        SyntaxError(seExternalUnknownWord);
      ParseConstValue(nullptr, nullptr, true, false, false, Stops);
      continue;
    }
    if (C.TokenKind == toRightPar) {
      NextToken();
      continue;
    }
    SyntaxError(seExternalClauseToken);
  }
}

}  // namespace kiv
