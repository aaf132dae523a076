// Record types: the record body with its fields, its variant part, visibility
// sections, methods, operators, properties, nested constants and types, class
// variables and the record-helper form; and the field declarations that
// class and object bodies share with records.
//
// Every reader here is entered with the token that selected it current and
// leaves the context's AdvanceAfterHandler telling the caller whether the
// current token still has to be looked at (false) or is the last one of the
// construct (true).
#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "parser/ReferenceRegistrator.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// Methods, properties, interfaces and class members exist in records from
// Delphi 2006 on and on the first .NET target, never in Delphi 2005 for
// Win32 nor before; and never in a record type local to a routine.
bool RecordMembersAllowed(TCompilerTarget Target, int Scope) {
  return Scope != efLocal_Scope && (Target == 8 || (Target >= 10 && Target <= 127));
}

// Nested sections (const, type, var) in records: the same targets, local
// records included.
const TTargetBits& RecordSectionTargets() {
  static const TTargetBits Set = TargetSetOf({8}, {{10, 127}});
  return Set;
}
// Forward record declarations: the .NET targets of Delphi 8 to 2007.
const TTargetBits& ForwardRecordTargets() {
  static const TTargetBits Set = TargetSetOf({10, 12, 14});
  return Set;
}
const TTargetBits& RecordOperatorTargets() {
  static const TTargetBits Set = TargetSetOf({}, {{10, 127}});
  return Set;
}

}  // namespace

// RecordType = RECORD ";"                                   (forward, .NET)
//            | RECORD [ "(" Interfaces ")" ] { Member } END [ ALIGN Expr ] [ Hints ]
//            | RECORD HELPER [ "(" Ancestor ")" ] FOR Type { Member } END
void TCodeParser::ParseRecordType(TPascalType* Rec) {
  // A record inside a record (a field of an anonymous record type) must not
  // leave the outer body with the inner record's state.
  TAbsElement* const OuterDeclaring = Context->DeclaringType;
  const uint8_t OuterVisibility = Visibility;
  struct TRestore {
    TParserContext* Ctx;
    TAbsElement* Declaring;
    uint8_t& VisibilityRef;
    uint8_t SavedVisibility;
    ~TRestore() {
      Ctx->DeclaringType = Declaring;
      VisibilityRef = SavedVisibility;
    }
  } Restore{Context.get(), OuterDeclaring, Visibility, OuterVisibility};

  Context->DeclaringType = Rec;
  SetKindOfDeclared(ktRecord);
  if (Rec != nullptr && Rec->PasTypeKind == ktUnknown) Rec->SetPasTypeKind(ktRecord);
  if (Rec != nullptr)
    Rec->SetRecordAlign(Context->PrevKeywordId == kwPacked ? uint8_t{1}
                        : Module != nullptr              ? Module->RecordAlignAt(CurrentLoc().Position)
                                                         : uint8_t{8});
  Visibility = efPublic;
  if (Rec != nullptr && HasPlaceholderNamed(Rec->NameId)) ResolveEarlierPointerTypes(Rec);
  Context->DeclaredConstants.clear();
  NextToken();

  const TCompilerTarget Target = this->Target();
  if (Context->TokenKind == toSemicolon) {
    RequireTargetIn(ForwardRecordTargets());
    Context->AdvanceAfterHandler = false;
  } else {
    bool ClassVarMode = false;
    bool Done = false;
    while (!Done && Context->TokenKind != toEndOfFile) {
      const uint64_t Before = TokenCount;
      Context->AdvanceAfterHandler = true;
      switch (Context->TokenKind) {
        case toColon:
          break;
        case toLeftPar:
          if (!RecordMembersAllowed(Target, Context->Scope)) SyntaxError(seRecordHeritageNotAllowed);
          ParseHeritage(true, Rec);
          break;
        case toLeftBrack:
          ParseAttribute();
          break;
        case toSymbol:
          BeginMemberDeclaration();
          Done = ParseRecordWord(Rec, ClassVarMode);
          break;
        default:
          SyntaxError(seRecordMemberToken);
      }
      if (!Done) EndLoopStep(Before);
    }
  }
  if (Rec != nullptr) Rec->UpdateManagedFlags();
}

// The end of one step of a token loop: the advance the step asks for. A
// step that neither advanced nor asked for it would meet the same token for
// ever.
void TCodeParser::EndLoopStep(uint64_t Before) {
  if (Context->AdvanceAfterHandler) {
    NextToken();
  } else if (TokenCount == Before) {
    assert(false && "a token loop step neither advanced nor asked to");
    NextToken();
  }
}

// A pointer type can name a record before its declaration only through a
// placeholder type of the record's name; without one there is nothing to
// link, and the run's type list need not be searched.
bool TCodeParser::HasPlaceholderNamed(int32_t NameId) const {
  for (const TAbsElement* E : Globals().PlaceholderTypes.Items)
    if (E != nullptr && E->NameId == NameId && !E->IsDeclared()) return true;
  return false;
}

// Reads on into the next statement when the current token ends one.
TToken TCodeParser::NextTokenText(std::string& Text) {
  TToken Kind = toNone;
  std::string_view View;
  StatementBuf->PeekToken(Kind, View);
  Text.assign(View);
  return Kind;
}

// "class" in a record body: a class var or threadvar section, a class
// operator, or the class method or property that follows.
void TCodeParser::ParseRecordClassWord(TPascalType* Rec, bool& ClassVarMode, bool MembersAllowed) {
  if (!MembersAllowed) SyntaxError(seRecordClassMemberNotAllowed);
  std::string Next;
  NextTokenText(Next);
  if (SameText(Next, "var")) {
    ClassVarMode = true;
    NextToken();
  } else if (SameText(Next, "threadvar")) {
    RequireMinTarget(16);
    ClassVarMode = true;
    NextToken();
  } else if (SameText(Next, "operator")) {
    RequireTargetIn(RecordOperatorTargets());
    ClassVarMode = false;
    NextToken();
    ParseMemberHeading(ikRecordOperator, Rec);
  } else {
    // The member that follows is a class method, or a class property,
    // which keeps its class-property mark as in a class body.
    ClassVarMode = false;
    Context->PushDeclarationKind(ClassMemberDeclKind);
  }
}

// A visibility word of a record body (from target 8 on); false for another
// word.
bool TCodeParser::ReadRecordVisibility() {
  bool IsVisibility = true;
  const bool AfterStrict = SameText(Context->PrevText, "strict");
  if (SameText(Context->Text, "private")) {
    if (!AfterStrict) Visibility = efPrivate;
  } else if (SameText(Context->Text, "protected")) {
    if (!AfterStrict) Visibility = efProtected;
  } else if (SameText(Context->Text, "public")) {
    Visibility = efPublic;
  } else if (SameText(Context->Text, "published")) {
    Visibility = efPublished;
  } else if (SameText(Context->Text, "strict")) {
    ReadStrictVisibility(seRecordStrictWithoutVisibility);
  } else {
    IsVisibility = false;
  }
  return IsVisibility;
}

// One word of a record body: a member keyword, a visibility word, the
// helper heading, `end`, or the first name of a field declaration. True
// when the body is done.
bool TCodeParser::ParseRecordWord(TPascalType* Rec, bool& ClassVarMode) {
  const TCompilerTarget Target = this->Target();
  const bool MembersAllowed = RecordMembersAllowed(Target, Context->Scope);
  auto RequireSections = [&] { RequireTargetIn(RecordSectionTargets()); };
  switch (Context->KeywordId) {
    case kwNone:
      break;
    case kwCase:
      ParseVariantPart(Rec);
      return false;
    case kwClass:
      ParseRecordClassWord(Rec, ClassVarMode, MembersAllowed);
      return false;
    case kwConst:
      RequireSections();
      ClassVarMode = false;
      if (Rec != nullptr) Rec->SetHasNestedConstants(true);
      ParseConstSection(Rec);
      return false;
    case kwConstructor:
    case kwDestructor:
    case kwFunction:
    case kwProcedure: {
      static constexpr struct {
        uint8_t Keyword;
        uint8_t Kind;
        TSyntaxError Error;
      } kMethods[] = {{kwConstructor, ikRecordConstructor, seRecordConstructorNotAllowed},
                      {kwDestructor, ikRecordDestructor, seRecordDestructorNotAllowed},
                      {kwFunction, ikRecordFunction, seRecordFunctionNotAllowed},
                      {kwProcedure, ikRecordProcedure, seRecordProcedureNotAllowed}};
      for (const auto& M : kMethods)
        if (M.Keyword == Context->KeywordId) {
          if (!MembersAllowed) SyntaxError(M.Error);
          ClassVarMode = false;
          ParseMemberHeading(M.Kind, Rec);
        }
      return false;
    }
    case kwProperty:
      if (!MembersAllowed) SyntaxError(seRecordPropertyNotAllowed);
      ClassVarMode = false;
      ParseProperty(ktRecord, Rec);
      return false;
    case kwType:
      RequireSections();
      ClassVarMode = false;
      if (Rec != nullptr) Rec->SetHasNestedTypes(true);
      ParseTypeSection(Rec);
      return false;
    case kwVar:
      RequireSections();
      ClassVarMode = false;
      return false;
    case kwOn:
      // A field named "on": the word is a name here.
      TakeKeywordAsName();
      break;
    case kwEnd:
      ParseRecordEnd(Rec);
      return true;
    default:
      SyntaxError(seRecordMemberKeyword);
  }

  // A plain word: a visibility word (from target 8 on), the helper heading,
  // or a field declaration. A const or type section that "strict" ends
  // reads the visibility and leaves the body on its second word, which
  // then starts that section.
  if (Target >= 8 && ReadRecordVisibility()) {
    ClassVarMode = false;
    return false;
  }

  if (SameText(Context->Text, "helper")) {
    std::string Next;
    const TToken NextKind = NextTokenText(Next);
    if ((NextKind == toSymbol && SameText(Next, "for")) || NextKind == toLeftPar) {
      ParseRecordHelperHeading(Rec);
      return false;
    }
  }
  if (Rec != nullptr && Rec->Helps != nullptr && !ClassVarMode) SyntaxError(seRecordHelperField);
  ParseFieldList(false, Rec, ClassVarMode);
  return false;
}

// RecordHelper = HELPER [ "(" Ancestor ")" ] FOR Type; entered at "helper".
void TCodeParser::ParseRecordHelperHeading(TPascalType* Rec) {
  if (Target() < 9) SyntaxError(seRecordHelperTooEarly);
  NextToken();
  if (Context->TokenKind == toLeftPar) {
    ParseHeritage(true, Rec);
    NextToken();
  }
  if (Context->KeywordId != kwFor) SyntaxError(seRecordHelperForExpected);
  TPascalType* HelpedType = AsType(ParseType(nullptr, false, false));
  if (HelpedType == nullptr && Context->PrevKind == toSymbol) HelpedType = UnresolvedHelpedType(Context->PrevText);
  if (Rec != nullptr && HelpedType != nullptr) {
    Rec->Helps = HelpedType;
    HelpedType->AddHelper(Rec);
    // A helper for an alias (TCount = Integer) helps the type it names,
    // whose values are of the alias too; a distinct type (TName = type
    // Integer) is a type of its own.
    if (TPascalType* Named = AsType(const_cast<TAbsBaseElement*>(TypeIdentityOf(HelpedType)));
        Named != nullptr && Named != HelpedType)
      Named->AddHelper(Rec);
    // The type reader has referenced a named type already.
    const TLoc Loc = CurrentLoc();
    if (!HelpedType->HasRefAt(Loc)) Registrator->RegisterPlainRead(Loc, HelpedType, false, false);
  }
}

// END [ ALIGN Expr ] then ";", "=", ")" or "." (or the END of an enclosing
// record, or an absolute clause after an anonymous record variable, left to
// the variable declaration).
void TCodeParser::ParseRecordEnd(TPascalType* Rec) {
  NextToken();
  if (Context->TokenKind == toSymbol && Context->KeywordId == kwNone && SameText(Context->Text, "align")) {
    RequireMinTarget(18);
    ParseExpression(0);
  }
  if (Context->KeywordId == kwEnd) {
    Context->DeclaredConstants.clear();
    Context->AdvanceAfterHandler = false;
    return;
  }
  if (Context->TokenKind == toSymbol && Keywords().DirectiveIdOf(Context->Text) == kwAbsolute) {
    Context->AdvanceAfterHandler = false;
    return;
  }
  ParseHintDirectives(Rec);
  switch (Context->TokenKind) {
    case toEquals:
    case toRightPar:
    case toSemicolon:
    case toDot:
      break;
    default:
      SyntaxError(seRecordEndToken);
  }
  Context->DeclaredConstants.clear();
  Context->AdvanceAfterHandler = false;
}

// Makes one field of the declaration being read, named with the current
// token, owned by Owner, and files it among the elements under declaration.
TPascalField* TCodeParser::AddDeclaredField(TPascalType* Owner, bool ClassVar) {
  TPascalField* Field = Handler->AddField(CurrentLoc(), Context->Text, Visibility, ClassVar);
  if (Field == nullptr) return nullptr;
  Field->SetOwner(Owner);
  if (Owner != nullptr) Owner->SetHasField(true);
  if (MemberAttributed) Field->SetAttributed();
  Context->DeclaredConstants.push_back(Field);
  return Field;
}

// FieldDecl = Name { "," Name } ":" Type [ Hints ]
void TCodeParser::ParseFieldList(bool NoVariantPart, TPascalType* Owner, bool ClassVar) {
  Context->DeclaredConstants.clear();
  TPascalField* Last = nullptr;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seFieldListEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toSymbol) {
      if (Context->KeywordId == kwCase) {
        if (NoVariantPart) SyntaxError(seVariantPartInClass);
        ParseVariantPart(Owner);
        Context->AdvanceAfterHandler = false;
        return;
      }
      if (TPascalField* F = AddDeclaredField(Owner, ClassVar)) Last = F;
    } else if (Context->TokenKind == toColon) {
      break;
    } else if (Context->TokenKind == toRightPar) {
      return;
    } else if (Context->TokenKind != toComma) {
      SyntaxError(seFieldListToken);
    }
    EndLoopStep(Before);
  }

  // An enumeration or a set written inline gets an anonymous type of its
  // own, which every field of the declaration shares. The type is read
  // under declaration with the fields, so that it takes the set kind and
  // the element type too.
  std::string NextText;
  const TToken NextKind = NextTokenText(NextText);
  if (NextKind == toLeftPar || (NextKind == toSymbol && SameText(NextText, "set"))) {
    TPascalType* Anon = Handler->AddAnonymousType(CurrentLoc());
    Context->DeclaredConstants.push_back(Anon);
    ParseType(Anon, false, false);
    std::erase(Context->DeclaredConstants, static_cast<TAbsElement*>(Anon));
    CopyTypeToDeclared(Anon);
  } else {
    ParseType(nullptr, false, false);
  }

  Context->DeclaredConstants.clear();
  if (Context->TokenKind == toInteger && !Context->AdvanceAfterHandler) NextToken();
  if (Context->KeywordId == kwEnd) Context->AdvanceAfterHandler = false;
  if (Context->TokenKind == toSemicolon) Context->AdvanceAfterHandler = true;
  ParseHintDirectives(Last);
  if (Context->TokenKind == toSemicolon) Context->AdvanceAfterHandler = true;
}

// VariantPart = CASE [ Tag ":" ] TagType OF Branch { ";" Branch }
void TCodeParser::ParseVariantPart(TPascalType* Rec, int Enclosing, int Nested) {
  TNestingGuard Guard(*this);
  // A third level takes the numbers of the second.
  if (Nested > 0 && Rec != nullptr) Rec->SetDeepVariants();
  NextToken();
  const std::string TagText = Context->Text;
  // A tag name is not looked up: it names the new tag field, and resolving
  // it would give a global of the same name a false reference. A tag type
  // alone is read (and referenced) by the designator.
  if (Context->TokenKind == toSymbol && Context->PeekTokenKind() == toColon)
    NextToken();
  else
    ParseDesignator(NoFilter, nullptr, false, -1, nullptr);

  switch (Context->TokenKind) {
    case toEndOfFile:
      SyntaxError(seVariantPartEof);
      break;
    case toSymbol:
      if (Context->KeywordId != kwOf) SyntaxError(seVariantSelectorOfExpected);
      break;
    case toColon: {
      // The tag is an ordinary field of the record, not a variant one,
      // unless the variant part is nested in a branch.
      if (Rec != nullptr && Enclosing > 0)
        Rec->SetTaggedNestedVariants();
      else if (Rec != nullptr)
        Rec->SetTaggedVariants();
      TPascalField* Tag = Handler->AddField(CurrentLoc(), TagText, Visibility, false);
      if (Tag != nullptr) {
        Tag->SetOwner(Rec);
        if (Rec != nullptr) Rec->SetHasField(true);
        if (Enclosing > 0) {
          Tag->CaseBranchIndex = static_cast<int16_t>(std::min(Enclosing, 32767));
          Tag->NestedBranchIndex = static_cast<int16_t>(std::min(Nested, 32767));
          Tag->SetVariantField(true);
        }
      }
      NextToken();
      if (Context->TokenKind == toSymbol) {
        TAbsElement* TagType = ParseDesignator(NoFilter, nullptr, false, -1, nullptr);
        if (Tag != nullptr && AsType(TagType) != nullptr) Tag->SetPasType(AsType(TagType));
        if (Context->KeywordId != kwOf) SyntaxError(seVariantTagOfExpected);
      } else if (Context->TokenKind == toLeftPar) {
        ParseEnumType(nullptr, false);
      } else {
        SyntaxError(seVariantTagToken);
      }
      break;
    }
    default:
      break;
  }
  while (ParseVariantBranches(Rec, Enclosing, Nested)) {
  }
}

// Branch = Label { "," Label } ":" "(" VariantFields ")"; the branches of
// one variant part are numbered from 1 in source order, those of a nested
// one take the number of the branch they are nested in, and keep their own
// as the nested branch of their fields.
bool TCodeParser::ParseVariantBranches(TPascalType* Rec, int Enclosing, int Nested) {
  ParseConstValue(nullptr, nullptr, false, true, false, 0);
  int Branch = 1;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seVariantLabelsEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        switch (Context->KeywordId) {
          case kwAnd:
          case kwDiv:
          case kwMod:
          case kwNil:
          case kwNot:
          case kwOr:
          case kwShl:
          case kwXor:
            break;
          case kwEnd:
            Context->AdvanceAfterHandler = false;
            return false;
          case kwNone:
            if (Context->PeekTokenKind() == toLeftPar)
              ParseExpression(0);
            else
              ParseDesignator(CaseLabelFilter, nullptr, false, -1, nullptr);
            break;
          default:
            SyntaxError(seVariantLabelKeyword);
        }
        break;
      case toAnsiString:
      case toUnicodeString:
      case toRightPar:
        if (Enclosing > 0) {
          // Closes the branch this variant part is nested in.
          Context->AdvanceAfterHandler = false;
          return false;
        }
        break;
      case toInteger:
      case toColon:
      case toSemicolon:
      case toComma:
      case toMinus:
        break;
      case toLeftPar:
        NextToken();
        ParseVariantFieldList(Rec, Enclosing > 0 ? Enclosing : Branch, Enclosing > 0 && Nested == 0 ? Branch : Nested);
        // Past the branch's own closing parenthesis: one that follows closes
        // the branch a nested variant part stands in.
        if (Context->TokenKind == toRightPar) {
          NextToken();
          Context->AdvanceAfterHandler = false;
        }
        if (Context->TokenKind == toSemicolon) NextToken();
        ++Branch;
        if (Context->KeywordId == kwEnd) Context->AdvanceAfterHandler = false;
        break;
      default:
        SyntaxError(seVariantLabelToken);
    }
    EndLoopStep(Before);
  }
}

// VariantFields = [ FieldDecl { ";" FieldDecl } [ ";" ] ] [ VariantPart ]
void TCodeParser::ParseVariantFieldList(TPascalType* Rec, int Branch, int Nested) {
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seVariantBranchEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toSymbol) {
      if (Context->KeywordId == kwCase) {
        ParseVariantPart(Rec, Branch, Nested);
        Context->AdvanceAfterHandler = false;
      } else if (Context->KeywordId == kwEnd) {
        Context->AdvanceAfterHandler = false;
        return;
      } else {
        if (TPascalField* F = AddDeclaredField(Rec, false)) {
          F->CaseBranchIndex = static_cast<int16_t>(std::min(Branch, 32767));
          F->NestedBranchIndex = static_cast<int16_t>(std::min(Nested, 32767));
          F->SetVariantField(true);
        }
        if (!ParseVariantFieldType()) return;
      }
    } else if (Context->TokenKind == toRightPar) {
      return;
    } else if (Context->TokenKind == toLeftBrack) {
      ParseAttribute();
    } else {
      SyntaxError(seVariantBranchToken);
    }
    EndLoopStep(Before);
  }
}

// After a variant field's name: more names, or ":" Type. False when the
// branch's field list ends here.
bool TCodeParser::ParseVariantFieldType() {
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seVariantFieldEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (Context->KeywordId == kwEnd) {
          Context->AdvanceAfterHandler = false;
          return true;
        }
        break;
      case toColon: {
        ParseType(nullptr, false, false);
        Context->DeclaredConstants.clear();
        if (Context->TokenKind == toRightPar) {
          Context->AdvanceAfterHandler = false;
          return false;
        }
        if (Context->TokenKind == toSemicolon) {
          Context->AdvanceAfterHandler = true;
          return Context->PrevKind != toRightPar;
        }
        return true;
      }
      case toRightPar:
        return true;
      case toComma:
        Context->AdvanceAfterHandler = true;
        return true;
      default:
        SyntaxError(seVariantFieldToken);
    }
    EndLoopStep(Before);
  }
}

}  // namespace kiv
