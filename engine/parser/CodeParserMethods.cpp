// TCodeParser: method headings inside class, object, interface and record
// bodies, with the directives that may follow them.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"

namespace kiv {

namespace {

bool IsFunctionKind(uint8_t Kind) {
  return Kind == ikClassFunction || Kind == ikClassOperator || Kind == ikDispInterfaceFunc ||
         Kind == ikInterfaceFunc || Kind == ikRecordFunction || Kind == ikRecordOperator;
}

bool IsClassLikeKind(uint8_t Kind) { return Kind == ktClass || Kind == ktOldObject || Kind == ktRecord; }

}  // namespace

// MemberHeading = Name [ "<" GenericParams ">" ] [ "(" Params ")" ] [ ":" ResultType ] ";" { Directive }
//               | InterfaceName "." MethodName "=" ImplementingName ";"
TAbsSubprog* TCodeParser::ParseMemberHeading(uint8_t MemberKind, TPascalType* Owner) {
  Context->DeclaredConstants.clear();
  NextToken();
  const TLoc NameLoc = CurrentLoc();
  std::string Name;
  if (!(MemberKind == ikClassOperator || MemberKind == ikRecordOperator) || !ReadOperatorSymbol(Name)) {
    if (Context->TokenKind != toSymbol) SyntaxError(seIdentifierExpected);
    if (IsStructuralKeyword(Context->KeywordId)) SyntaxError(seStructuralKeyword);
    Name = Context->Text;
  }
  NextToken();
  if (Context->TokenKind == toLeftChevron) {
    Name += "<>";
    // IFoo<T>.Bar = ...: the interface's arguments are skipped up to the ".".
    int32_t Close = -1;
    if (Context->FindGenericCloseBeforeDot(Close)) {
      Context->SkipTo(Close);
      ReloadToken();
      NextToken();
    }
  }
  if (Context->TokenKind == toDot) {
    ParseMethodResolution(Owner, MemberKind, Name);
    return nullptr;
  }

  TAbsSubprog* Member = MakeMember(MemberKind, Owner, Name, NameLoc);
  bool Ended = false;
  while (!Ended && Context->TokenKind != toEndOfFile) {
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (Context->KeywordId == kwString) break;
        if (Context->KeywordId != 0) SyntaxError(seMemberHeadingKeyword);
        Context->AdvanceAfterHandler = false;
        Ended = !ParseMemberDirective(Member, Owner);
        break;
      case toColon:
        if (!IsFunctionKind(MemberKind)) SyntaxError(seMemberResultOfProcedure);
        ParseResultType(Member);
        break;
      case toLeftPar:
        ParseParamList(Member, false);
        break;
      case toLeftChevron:
        ParseGenericParams(Member);
        break;
      case toSemicolon:
        ParseMemberDirectiveList(Member, Owner);
        Ended = true;
        break;
      default:
        SyntaxError(seMemberHeadingToken);
    }
    if (!Ended) FinishLoopRound(Before);
  }
  Context->AdvanceAfterHandler = false;
  Context->DeclaredConstants.clear();
  LinkImplementedInterfaceMethod(Member, Owner);
  return Member;
}

bool TCodeParser::ReadOperatorSymbol(std::string& Name) {
  const TToken Next = Context->PeekTokenKind();
  const char* Word = nullptr;
  bool TwoTokens = false;
  switch (Context->TokenKind) {
    case toEquals: Word = "Equal"; break;
    case toPlus: Word = "Add"; break;
    case toMinus: Word = "Subtract"; break;
    case toMultiply: Word = "Multiply"; break;
    case toDiv: Word = "Divide"; break;
    case toAssignment: Word = "Implicit"; break;
    case toLeftChevron:
      TwoTokens = Next == toRightChevron || Next == toEquals;
      Word = Next == toRightChevron ? "NotEqual" : Next == toEquals ? "LessThanOrEqual" : "LessThan";
      break;
    case toRightChevron:
      TwoTokens = Next == toEquals;
      Word = TwoTokens ? "GreaterThanOrEqual" : "GreaterThan";
      break;
    default:
      return false;
  }
  if (TwoTokens) NextToken();
  Name = Word;
  return true;
}

// The member element of a heading, filed under its owner.
TAbsSubprog* TCodeParser::MakeMember(uint8_t MemberKind, TPascalType* Owner, const std::string& Name,
                                     const TLoc& Loc) {
  TAbsSubprog* Member = nullptr;
  switch (MemberKind) {
    case ikClassConstructor:
    case ikRecordConstructor: {
      TPascalConstructor* C = Handler->AddConstructor(Name, Loc, Visibility);
      if (C->ResultVar) C->ResultVar->SetPasType(Owner);
      Member = C;
      break;
    }
    case ikClassDestructor:
    case ikRecordDestructor:
      Member = Handler->AddDestructor(Name, Loc, Visibility);
      break;
    case ikClassFunction:
    case ikDispInterfaceFunc:
    case ikInterfaceFunc:
    case ikRecordFunction:
      Member = Handler->AddMethodFunction(Name, Loc, Visibility,
                                          MemberKind == ikDispInterfaceFunc || MemberKind == ikInterfaceFunc);
      break;
    case ikClassOperator:
    case ikRecordOperator:
      Member = Handler->AddOperator(Name, Loc, &DeclaredSubprogs, Owner, Visibility);
      break;
    default:
      Member = Handler->AddMethodProcedure(Name, Loc, Visibility);
      break;
  }
  Member->SetOwner(Owner);
  if (Visibility == efAutomated) SetDirective(Member, drAutomated);
  // A method marked by an attribute ([Test], [Setup]) is found and called
  // through the run-time type information by whatever reads the attribute.
  if (MemberAttributed) Member->SetPossiblyUsed(true);
  return Member;
}

// procedure IFoo.Bar = MyBar; (the current token is the ".")
void TCodeParser::ParseMethodResolution(TPascalType* Owner, uint8_t MemberKind, const std::string& InterfaceName) {
  if (!Owner->HasInterfaces() || (MemberKind != ikClassFunction && MemberKind != ikClassProcedure))
    SyntaxError(seMethodResolutionNotAllowed);
  NextTokenExpectIdentifier();
  const std::string MethodName(Context->Text);
  NextTokenExpectKind(toEquals);
  NextTokenExpectIdentifier();
  const std::string ImplementingName(Context->Text);
  RecordMethodResolution(Owner, InterfaceName, MemberKind, ImplementingName, MethodName);
  NextTokenExpectSemicolon();
  Context->AdvanceAfterHandler = true;
}

// ";" { Directive | INLINE ";" | Attributes }: the current token is the ";"
// that ends the heading; stops at the first other word.
void TCodeParser::ParseMemberDirectiveList(TAbsSubprog* Member, TPascalType* Owner) {
  for (;;) {
    NextToken();
    if (Context->TokenKind == toLeftBrack) {
      ParseAttribute();
      // Attributes follow the heading only as those of the next member.
      NextMemberAttributed = true;
      continue;
    }
    if (Context->TokenKind != toSymbol) SyntaxError(seMemberDirectiveToken);
    if (Context->KeywordId == kwInline || Keywords().DirectiveIdOf(Context->Text) == kwInline) {
      if (Target() < 9) SyntaxError(seMemberInlineTooEarly);
      SetDirective(Member, drInline);
      NextTokenExpectSemicolon();
      continue;
    }
    if (!ParseMemberDirective(Member, Owner)) {
      JoinOverloadsOfOneName(Member, Owner);
      return;
    }
  }
}

// Methods of one name in one class are one overload set once one of them is
// declared overload (constructor Create; override; beside constructor
// Create(A, B: TObject); overload;): the parameters of an implementation
// heading and the arguments of a call choose among them all.
void TCodeParser::JoinOverloadsOfOneName(TAbsSubprog* Member, TPascalType* Owner) {
  std::vector<TAbsSubprog*> Named;
  bool AnyOverload = false;
  for (TMembers* List : {&Owner->Members, &Owner->ClassMembers})
    for (TAbsBaseElement* Item : List->Items) {
      if (Item == nullptr || Item->NameId != Member->NameId || !Item->IsSubprog()) continue;
      auto* Method = static_cast<TAbsSubprog*>(Item);
      // An operator of the name (class operator Subtract) is no overload of
      // a method's.
      const bool Operator = Method->ElemClass() == TElemClass::PascalOperator;
      if (Method->IsClassMethod() != Member->IsClassMethod() ||
          Operator != (Member->ElemClass() == TElemClass::PascalOperator))
        continue;
      Named.push_back(Method);
      AnyOverload = AnyOverload || Method->IsOverload();
    }
  if (Named.size() < 2 || !AnyOverload) return;
  for (TAbsSubprog* Method : Named)
    if (std::find(DeclaredSubprogs.begin(), DeclaredSubprogs.end(), Method) == DeclaredSubprogs.end())
      MarkOverload(Method);
}

// Methods of one name that all override in one class override the
// ancestor's overloads (a class declares one name once otherwise), so they
// are overloads though the ancestor may not be known here: the arguments of
// a call choose among them.
void TCodeParser::MarkOverridesOfOneName(TAbsSubprog* Member, TPascalType* Owner) {
  bool Found = false;
  for (TMembers* List : {&Owner->Members, &Owner->ClassMembers})
    for (TAbsBaseElement* Item : List->Items) {
      if (Item == Member || Item->NameId != Member->NameId || !Item->IsSubprog() || !Item->HasDirective(drOverride))
        continue;
      auto* Earlier = static_cast<TAbsSubprog*>(Item);
      if (Earlier->IsClassMethod() != Member->IsClassMethod()) continue;
      if (!Earlier->IsOverload() || std::find(DeclaredSubprogs.begin(), DeclaredSubprogs.end(), Earlier) == DeclaredSubprogs.end())
        MarkOverload(Earlier);
      Found = true;
    }
  if (Found) MarkOverload(Member);
}

// One directive of a method heading at the current word; false (nothing
// read) for a word that is no directive of a member. Leaves the directive's
// ";" (or its value's last token) current.
bool TCodeParser::ParseMemberDirective(TAbsSubprog* Member, TPascalType* Owner) {
  const uint8_t OwnerKind = Owner->PasTypeKind;
  const bool Disp = OwnerKind == ktDispInterface;
  const bool ClassLike = IsClassLikeKind(OwnerKind);
  const bool Special = Member->IsConstructor() || Member->IsDestructor() || Member->IsAutomated();
  const auto Check = [this](bool Holds, TSyntaxError Code) {
    if (!Holds) SyntaxError(Code);
  };
  const auto Flag = [this, Member](int Directive) {
    SetDirective(Member, Directive);
    NextTokenExpectSemicolon();
  };
  switch (Keywords().DirectiveIdOf(Context->Text)) {
    case kwAbstract:
      Check(ClassLike, seAbstractInInterface);
      Check(Member->IsVirtualOrDynamic() || Member->HasDirective(drOverride), seAbstractNotVirtual);
      Flag(drAbstract);
      return true;
    case kwCdecl:
      Check(!Disp, seCdeclInDispInterface);
      Check(!Special, seCdeclOnSpecialMember);
      Flag(drCdecl);
      return true;
    case kwDeprecated: {
      SetDirective(Member, drDeprecated);
      const TToken Next = Context->PeekTokenKind();
      if (Next == toSymbol || Next == toAnsiString || Next == toUnicodeString) NextToken();
      NextTokenExpectSemicolon();
      return true;
    }
    case kwDispid:
      Check(Disp || OwnerKind == ktInterface, seDispidOutsideInterface);
      SetDirective(Member, drDispId);
      ParseConstValue(nullptr, nullptr, false, false, false);
      return true;
    case kwDynamic:
      Check(OwnerKind == ktClass, seDynamicOutsideClass);
      Check(!Member->IsAutomated(), seDynamicAutomated);
      Flag(drDynamic);
      return true;
    case kwExperimental:
      Flag(drExperimental);
      return true;
    case kwExport:
      Flag(drExport);
      return true;
    case kwFinal:
      Flag(drFinal);
      return true;
    case kwLibrary:
      Flag(drLibrary);
      return true;
    case kwLocal:
      Check(Context->Scope != Interfaced_Scope, seMemberLocalInInterface);
      Flag(drLocal);
      return true;
    case kwMessage:
      Check(!Disp, seMessageInDispInterface);
      SetDirective(Member, drMessage);
      ParseConstValue(nullptr, nullptr, false, false, false);
      return true;
    case kwNoreturn:
      if (Target() < 118) return false;
      NextTokenExpectSemicolon();
      return true;
    case kwOverload:
      Check(!Disp, seOverloadInDispInterface);
      MarkOverload(Member);
      NextTokenExpectSemicolon();
      return true;
    case kwOverride:
      Check(ClassLike, seOverrideInInterface);
      SetDirective(Member, drOverride);
      if (Member->OverridesOverloadedMethod()) SetDirective(Member, drOverload);
      MarkOverridesOfOneName(Member, Owner);
      NextTokenExpectSemicolon();
      ReadFinalAfterVirtual(Member);
      return true;
    case kwPascal:
      Check(!Disp, sePascalInDispInterface);
      Check(!Special, sePascalOnSpecialMember);
      Flag(drPascal);
      return true;
    case kwPlatform:
      Flag(drPlatform);
      return true;
    case kwRegister:
      Check(!Disp, seRegisterInDispInterface);
      Flag(drRegister);
      return true;
    case kwReintroduce:
      Check(ClassLike, seReintroduceInInterface);
      Check(!Member->IsVirtualOrDynamic(), seReintroduceVirtual);
      Flag(drReintroduce);
      return true;
    case kwSafecall:
      Check(!Disp, seSafecallInDispInterface);
      Check(!Special, seSafecallOnSpecialMember);
      Flag(drSafecall);
      return true;
    case kwStatic:
      Flag(drStatic);
      return true;
    case kwStdcall:
    case kwWinapi:
      Check(!Disp, seStdcallInDispInterface);
      Check(!Special, seStdcallOnSpecialMember);
      Flag(drStdcall);
      return true;
    case kwUnsafe:
      NextTokenExpectSemicolon();
      return true;
    case kwVarargs:
      Flag(drVarargs);
      return true;
    case kwVirtual:
      Check(ClassLike, seVirtualInInterface);
      SetDirective(Member, drVirtual);
      if (OwnerKind == ktOldObject && RedeclaresInheritedVirtual(*Member, *Owner)) SetDirective(Member, drOverride);
      if (OwnerKind == ktClass) {
        NextTokenExpectSemicolon();
        ReadFinalAfterVirtual(Member);
      } else if (Context->PeekTokenKind() == toSemicolon) {
        NextToken();
      } else {
        // An object's dynamic method index.
        ParseConstValue(nullptr, nullptr, false, false, false);
        Context->AdvanceAfterHandler = true;
      }
      return true;
    default:
      return false;
  }
}

// virtual; final; / override; final; (from Delphi 8 on): the current token
// is the ";" after virtual or override.
void TCodeParser::ReadFinalAfterVirtual(TAbsSubprog* Member) {
  if (Target() < 8) return;
  std::string_view Next;
  if (Context->LookAheadToken(0, Next) != toSymbol || !SameText(Next, "final")) return;
  NextToken();
  SetDirective(Member, drFinal);
  NextTokenExpectSemicolon();
}

// A method of a class that implements interfaces names the interface
// method it implements.
void TCodeParser::LinkImplementedInterfaceMethod(TAbsSubprog* Member, TPascalType* Owner) {
  if (!Owner->HasInterfaces()) return;
  TAbsSubprog* Implemented = AsSubprog(FindImplementedInterfaceMethod(Member, Owner));
  if (Implemented != nullptr) Member->SetImplementedInterfaceMethod(Implemented);
}

// A method a class inherits implements a method of an interface the class
// lists when the class and the ancestors between declare none with that
// signature: TB = class(TA, IFoo) calls TA's Bar through IFoo.Bar. Called
// when the class body ends, after its own methods and resolution clauses.
void TCodeParser::LinkInheritedInterfaceMethods(TPascalType* Type) {
  if (!Type->HasInterfaces()) return;
  // The interface methods that a nearer class implements already.
  std::vector<const TAbsSubprog*> Implemented;
  auto Gather = [&Implemented](const TPascalType* T) {
    for (const TMembers* List : {&T->Members, &T->ClassMembers})
      for (const TAbsBaseElement* M : List->Items)
        if (const TAbsSubprog* S = AsSubprog(M); S != nullptr && S->ImplementsInterfaceMethod())
          Implemented.push_back(S->ImplementedInterfaceMethod());
  };
  Gather(Type);
  TChainGuard Guard;
  Guard.Next(Type);
  for (TPascalType* T = Type->Ancestor(); T != nullptr && Guard.Next(T); T = T->Ancestor()) {
    std::vector<std::pair<TAbsSubprog*, TAbsSubprog*>> Links;
    for (const TMembers* List : {&T->Members, &T->ClassMembers})
      for (TAbsBaseElement* M : List->Items) {
        TAbsSubprog* S = AsSubprog(M);
        if (S == nullptr || S->ImplementsInterfaceMethod() || !Type->InterfacesMayHaveMember(S->NameId)) continue;
        if (TAbsSubprog* Method = AsSubprog(FindImplementedInterfaceMethod(S, Type)); Method != nullptr)
          Links.emplace_back(S, Method);
      }
    // What T's methods implement already (by their own signature or a
    // resolution clause) is gathered before T's candidates are linked.
    Gather(T);
    for (const auto& [S, Method] : Links) {
      if (std::ranges::find(Implemented, Method) != Implemented.end()) continue;
      S->SetImplementedInterfaceMethod(Method);
      Implemented.push_back(Method);
    }
  }
}

}  // namespace kiv
