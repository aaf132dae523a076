#include "parser/FormFileParser.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/ElementList.h"
#include "model/ElementLookups.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/SymbolFinder.h"
#include "source/StatementBuffer.h"

namespace kiv {

namespace {

std::string Lower(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
  return R;
}

// The form checks' enumerations, by the lower-cased value word; 0 for
// another word.
uint8_t IndexOfWord(std::string_view Word, std::initializer_list<const char*> Words) {
  uint8_t I = 1;
  for (const char* W : Words) {
    if (Word == W) return I;
    ++I;
  }
  return 0;
}

// Keeps the finder in form-file mode for the parse, whatever way it ends.
class TFormFileMode {
 public:
  explicit TFormFileMode(TSymbolFinder& F) : FFinder(F) { FFinder.SetFormFileMode(true); }
  ~TFormFileMode() { FFinder.SetFormFileMode(false); }
  TFormFileMode(const TFormFileMode&) = delete;
  TFormFileMode& operator=(const TFormFileMode&) = delete;

 private:
  TSymbolFinder& FFinder;
};

// Entries nested deeper than this end the parse with an error: the parser
// recurses once per level.
constexpr int kMaxFormDepth = 1000;

// Binary property data stands in braces ("Picture.Data = {0A0B...}"), which
// the Pascal tokenizer would take for a comment, so that the word after it
// became the property's value. Outside string literals the braces become
// parentheses, one character for one, so the data reads as a group like a
// list value and every line keeps its place.
void BinaryValuesAsGroups(std::string& Text) {
  bool InString = false;
  for (char& C : Text) {
    if (C == '\'') {
      InString = !InString;
    } else if (C == '\n' || C == '\r') {
      InString = false;
    } else if (!InString && C == '{') {
      C = '(';
    } else if (!InString && C == '}') {
      C = ')';
    }
  }
}

}  // namespace

TDfmParser::TDfmParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSymbolFinder& AFinder,
                       TSourceModule& AModule)
    : TAbstractParser(AGlobals, AKeywords), FFinder(&AFinder), FModule(&AModule) {
  Finder = &AFinder;
  ModuleName = AModule.ModuleName;
}

int32_t TDfmParser::NameIdOf(std::string_view Word) const { return Globals().Names->Add(Lower(Word)); }

bool TDfmParser::IsWord(std::string_view Word) const {
  return Context->TokenKind == toSymbol && Lower(Context->Text) == Word;
}

int TDfmParser::EntryKeyword() const {
  if (Context->TokenKind != toSymbol) return 0;
  const std::string W = Lower(Context->Text);
  if (W == "object") return 1;
  if (W == "inherited" && IsAtLeast(Target(), TDelphiRelease::Delphi2)) return 2;
  if (W == "inline" && IsAtLeast(Target(), TDelphiRelease::Delphi5)) return 3;
  return 0;
}

void TDfmParser::ReportLines() {
  const int32_t Line = Context->CurrentLine;
  if (Line > LinesReported) {
    if (Globals().Callbacks.OnProgress) Globals().Callbacks.OnProgress(Line, Line - LinesReported);
    LinesReported = Line;
  }
}

void TDfmParser::Parse(std::string_view Text, TModIndex AModIdx) {
  SetInput(Text);
  ModIdx = AModIdx;
  RootForm = nullptr;
  Depth = 0;
  {
    const TFormFileMode Mode(*FFinder);
    NextToken();
    while (Context->TokenKind != toEndOfFile) {
      if (Context->TokenKind == toSymbol) {
        ReportLines();
        if (const int K = EntryKeyword(); K != 0) {
          ++Depth;
          ParseEntry(RootForm, K == 2);
        } else if (IsWord("end")) {
          break;
        }
      }
      NextToken();
    }
  }
  // The rest of the text counts as read.
  const int32_t Last = std::max<int32_t>(FModule->FormLines.Count(), Context->CurrentLine);
  if (Last > LinesReported && Globals().Callbacks.OnProgress) Globals().Callbacks.OnProgress(Last, Last - LinesReported);
  LinesReported = Last;
  LinkInheritedForms();
}

// Entry = (OBJECT | INHERITED | INLINE) [Name ":"] ClassName {Property} END
// A component whose Name is empty is written by its class alone: it is an
// object of that class without a name, which no field of the form stands for.
void TDfmParser::ParseEntry(TDfmObject* Parent, bool Inherited) {
  if (Depth > kMaxFormDepth) TooDeep();
  if (Parent != nullptr) Parent->SetDfmParent(true);
  NextToken();
  if (Context->TokenKind == toEndOfFile) SyntaxError(seFormEntryEof);
  if (Context->TokenKind != toSymbol) SyntaxError(seFormObjectNameExpected);
  TToken Next = toNone;
  std::string_view NextText;
  StatementBuf->PeekToken(Next, NextText);
  const bool Named = Next == toColon;
  if (!Named && Next != toSymbol && Next != toLeftBrack && Next != toEndOfFile) {
    NextToken();
    SyntaxError(seFormEntryToken);
  }
  TDfmObject* Object = Globals().Pools.TakeDfmObject(Named ? std::string_view(Context->Text) : kUnnamedFormObject,
                                                     CurrentLoc());
  Globals().List(slDfmObjects).Add(Object);
  if (Named) FFinder->AddSymbol(Object);
  Object->SetFormInherited(Inherited);
  Object->Parent = Parent;
  Object->Level = Depth;
  if (Depth == 1) {
    RootForm = Object;
  } else {
    Object->OwnerForm = RootForm;
  }
  if (Named) {
    NextToken();
    NextToken();
    if (Context->TokenKind != toSymbol) SyntaxError(seFormClassExpected);
  }
  ResolveClass(Object, Context->Text);
  while (ParseProperty(Object, Object->DfmType)) {
  }
}

// An inherited entry restates a component that the ancestor form or the
// frame of an inline entry already made: its class is that component's, which
// the unit need not name (a form that places a frame holding another frame
// uses the outer frame's unit alone). The field of the entry's name in the
// class of the nearest entry around it that declares one gives that class,
// when the field's type has the name the entry writes; nil otherwise.
TAbsElement* TDfmParser::RestatedComponentClass(const TDfmObject* Object, std::string_view TypeName) {
  const int32_t FieldName = NameIdOf(Object->GetName());
  const int32_t ClassName = NameIdOf(TypeName);
  TChainGuard Guard;
  for (const TDfmObject* P = Object->Parent; P != nullptr && Guard.Next(P); P = P->Parent) {
    if (P->DfmType == nullptr || !P->DfmType->IsDeclared()) continue;
    TAbsBaseElement* Member = P->DfmType->FindMemberWithHelpers(FieldName, nullptr, nullptr, true, -1, true);
    if (Member == nullptr || !Member->IsField()) continue;
    TPascalType* T = AsType(Member->PasType);
    return T != nullptr && T->NameId == ClassName ? T : nullptr;
  }
  return nullptr;
}

void TDfmParser::ResolveClass(TDfmObject* Object, std::string_view TypeName) {
  const std::string Name(TypeName);
  bool IsSelf = false;
  TAbsElement* Found = FFinder->FindSymbol(NameIdOf(Name), IsSelf, nullptr, -1, false, true);
  if (AsType(Found) == nullptr && Object->IsFormInherited()) Found = RestatedComponentClass(Object, Name);
  if (TPascalType* T = AsType(Found)) {
    Object->DfmType = T;
  } else {
    TPascalType* Placeholder =
        Globals().Pools.TakePascalType(Name, NoLoc, static_cast<int>(efModuleGlobal_Scope), ktUnknown, 0);
    Globals().List(slTypes).Add(Placeholder);
    FFinder->AddSymbol(Placeholder);
    Object->DfmType = Placeholder;
  }
  if (RootForm != nullptr && RootForm->DfmType != nullptr) {
    TAbsBaseElement* Member =
        RootForm->DfmType->FindMemberWithHelpers(NameIdOf(Object->GetName()), nullptr, nullptr, true, -1, true);
    if (Member != nullptr && Member->IsField()) Member->SetFormRef(true);
  }
}

bool TDfmParser::ParseProperty(TDfmObject* Object, const TPascalType* Class) {
  std::string Name;
  ReadDottedName(Name);
  // A text that ends inside an entry: the entry was never closed.
  if (Context->TokenKind == toEndOfFile) SyntaxError(seFormEntryEof);
  if (Context->TokenKind != toSymbol) {
    if (Context->TokenKind == toLeftBrack) {
      std::string Text;
      ReadBracketText(Text);
    }
    return true;
  }
  const std::string Key = Lower(Name);
  if (Key == "end") {
    --Depth;
    return false;
  }
  if (Key == "object" || (Key == "inherited" && IsAtLeast(Target(), TDelphiRelease::Delphi2)) ||
      (Key == "inline" && IsAtLeast(Target(), TDelphiRelease::Delphi5))) {
    ++Depth;
    ParseEntry(Object, Key == "inherited");
    return true;
  }
  NextToken();
  if (Context->TokenKind != toEquals) return true;
  const TAbsBaseElement* Property = MarkSetProperty(Class, Name);
  ReadValue(Object, Name, Property);
  return true;
}

// Loading the form sets a property the form file names through the class's
// run-time type information: the published property of that name of the
// component's class (an ancestor's too) is used, and for a dotted name
// (Margins.Left) each part is a property of the class of the part before it.
// A part that names no published property of a class the run reads marks
// nothing after it. The property the whole name names is returned (nil
// when there is none). Class is the component's, or an item's of a
// collection.
const TAbsBaseElement* TDfmParser::MarkSetProperty(const TPascalType* Class, std::string_view Name) {
  while (Class != nullptr && Class->IsDeclaredOrPredefined() && !Name.empty()) {
    const size_t Dot = Name.find('.');
    const std::string_view Part = Name.substr(0, Dot);
    TAbsBaseElement* Member = Class->FindMemberWithHelpers(NameIdOf(Part), nullptr, nullptr, false, -1, true);
    if (Member == nullptr || !Member->IsProperty()) return nullptr;
    const int Visibility = Member->GetVisibility();
    if (Visibility != efPublished && Visibility != efPublicPublished) return nullptr;
    Member->SetFormRef(true);
    if (Dot == std::string_view::npos) return Member;
    Name.remove_prefix(Dot + 1);
    Class = AsType(Member->PasType);
    if (Class != nullptr && Class->PasTypeKind != ktClass) return nullptr;
  }
  return nullptr;
}

// Streaming reads a word of an enumerated property's value (Kind = skRound,
// Kinds = [skRound, skStar]) as the name of a value of the property's own
// enumeration, the element type of a set: that value is used. A word that
// names no value of it marks nothing, nor does a property of a type the run
// does not read.
void TDfmParser::LinkEnumerationValue(const TAbsBaseElement* Property, std::string_view Word) {
  if (Property == nullptr || Property->PasType == nullptr || Word.empty()) return;
  auto Bottom = [](const TAbsBaseElement* E) -> const TPascalType* {
    const TAbsBaseElement* B = E->GetBottomType();
    return AsType(B != nullptr ? B : E);
  };
  const TPascalType* T = Bottom(Property->PasType);
  if (T != nullptr && T->PasTypeKind == ktSet && T->BaseType != nullptr) T = Bottom(T->BaseType);
  if (T == nullptr || (T->PasTypeKind != ktEnum && T->PasTypeKind != ktSet)) return;
  TAbsBaseElement* Value = nullptr;
  if (!T->Members.FindMember(NameIdOf(Word), Value) || Value == nullptr || !Value->IsConstant()) return;
  Value->SetFormRef(true);
}

void TDfmParser::ReadValue(TDfmObject* Object, const std::string& NameText, const TAbsBaseElement* Property) {
  // Special properties are known by the lower-cased name; the value lines keep it as written.
  const std::string Key = Lower(NameText);
  for (;;) {
    std::string Value;
    ReadDottedName(Value);
    const bool Root = Object->OwnerForm == nullptr;
    switch (Context->TokenKind) {
      case toSymbol: {
        Object->PropValues().Add(NameText + ";" + Value);
        LinkValue(Value);
        LinkEnumerationValue(Property, Value);
        const std::string V = Lower(Value);
        auto Flag = [&](TElementFlag F) {
          if (V == "true") Object->SetFlag(F, true);
          if (V == "false") Object->SetFlag(F, false);
        };
        if (Key == "showhint") Flag(efShowHint);
        else if (Key == "parentshowhint") Flag(efParentShowHint);
        else if (Key == "tabstop") Flag(efTabStop);
        else if (Key == "showaccelchar") Flag(efShowAccelChar);
        else if (Key == "focuscontrol") Object->SetFlag(efHasFocusControl, !Value.empty());
        else if (Key == "onclick") Object->SetFlag(efHasOnClickEvent, !Value.empty());
        else if (Key == "name") Object->SetName(Value);
        else if (Key == "action") Object->ActionKey = NameIdOf(Value);
        else if (Root && Key == "borderstyle") {
          if (const uint8_t I = IndexOfWord(V, {"bsnone", "bssingle", "bssizeable", "bsdialog", "bstoolwindow",
                                                 "bssizetoolwin"}))
            Object->BorderStyle = I;
        } else if (Root && Key == "formstyle") {
          if (const uint8_t I = IndexOfWord(V, {"fsnormal", "fsmdichild", "fsmdiform", "fsstayontop"}))
            Object->FormStyle = I;
        } else if (Root && Key == "position") {
          if (const uint8_t I = IndexOfWord(V, {"podesigned", "podefault", "podefaultposonly", "podefaultsizeonly",
                                                 "poscreencenter", "podesktopcenter", "pomainformcenter",
                                                 "poownerformcenter"}))
            Object->Position = I;
        }
        return;
      }
      case toAnsiString:
      case toUnicodeString: {
        // A value built of several parts: the texts joined by "+" (the form
        // designer breaks a long text into such parts) stand for it.
        bool Joins = false;
        for (;;) {
          TToken Next;
          std::string_view NextText;
          StatementBuf->PeekToken(Next, NextText);
          if (Next != toAnsiString && Next != toUnicodeString && Next != toDiv && Next != toMultiply &&
              Next != toPlus && Next != toMinus && Next != toLeftChevron && Next != toRightChevron)
            break;
          NextToken();
          if (Joins && (Next == toAnsiString || Next == toUnicodeString)) Value += Context->Text;
          Joins = Next == toPlus;
        }
        if (Key == "caption") Object->Caption = Globals().Values->Add(Value);
        else if (Key == "font.name") Object->FontName = Globals().Values->Add(Value);
        else if (Key == "hint") Object->SetFlag(efHasHint, !Value.empty());
        Object->PropValues().Add(NameText + ";'" + Value + "'");
        return;
      }
      case toInteger: {
        char* End = nullptr;
        const long long Parsed = std::strtoll(Value.c_str(), &End, 10);
        const bool Valid = End != nullptr && *End == '\0' && !Value.empty();
        const int32_t N = Valid ? static_cast<int32_t>(Parsed) : 0;
        if (Key == "left") Object->Left = N;
        else if (Key == "top") Object->Top = N;
        else if (Key == "width") Object->Width = N;
        else if (Key == "height") Object->Height = N;
        else if (Key == "helpcontext") Object->HelpContext = N;
        else if (Key == "modalresult") Object->ModalResult = N;
        else if (Key == "taborder") Object->TabOrder = static_cast<int16_t>(N & 0xFFFF);
        else if (Key == "shortcut") Object->ShortCut = static_cast<uint16_t>(N & 0xFFFF);
        else if (Key == "name") Object->SetName(Context->Text);
        Object->PropValues().Add(Value);
        return;
      }
      case toLeftPar: {
        std::string Text;
        ReadParenText(Text);
        Object->PropValues().Add(NameText + ";" + Text);
        return;
      }
      case toLeftBrack: {
        std::string Text;
        ReadBracketText(Text);
        Object->PropValues().Add(NameText + ";" + Text);
        // The words of a set value, whatever lines the brackets span.
        for (size_t I = 0; I < Text.size();) {
          const size_t End = Text.find_first_of("[],", I);
          const size_t Stop = End == std::string::npos ? Text.size() : End;
          LinkEnumerationValue(Property, Trim(std::string_view(Text).substr(I, Stop - I)));
          I = Stop + 1;
        }
        if (Root && Key == "bordericons") {
          uint8_t Icons = 0;
          if (Text.find("biSystemMenu") != std::string::npos) Icons += 2;
          if (Text.find("biMinimize") != std::string::npos) Icons += 4;
          if (Text.find("biMaximize") != std::string::npos) Icons += 8;
          if (Text.find("biHelp") != std::string::npos) Icons += 16;
          Object->BorderIcons = Icons;
        }
        return;
      }
      case toDot:
        continue;
      case toDiv:
      case toMultiply:
      case toPlus:
      case toMinus:
      case toRightChevron:
        SyntaxError(seFormValueOperator);
      case toLeftChevron:
        if (Target() == 0) SyntaxError(seFormValueOperator);
        ReadCollection(Object, CollectionItemClass(Property));
        return;
      default:
        return;
    }
  }
}

// The class of the items of a collection property (Columns = < item ...
// end >): the class that the default array property of the property's
// class gives (Items[Index: Integer]: TGridColumn default); every item is
// of it or of a class derived from it. Nil where the property, its class,
// its default property or that class is not one the run reads.
const TPascalType* TDfmParser::CollectionItemClass(const TAbsBaseElement* Property) {
  if (Property == nullptr || Property->PasType == nullptr) return nullptr;
  auto ClassOf = [](const TAbsBaseElement* E) -> const TPascalType* {
    if (E == nullptr) return nullptr;
    const TAbsBaseElement* B = E->GetBottomType();
    const TPascalType* T = AsType(B != nullptr ? B : E);
    return T != nullptr && T->PasTypeKind == ktClass && T->IsDeclaredOrPredefined() ? T : nullptr;
  };
  const TPascalType* Collection = ClassOf(Property->PasType);
  if (Collection == nullptr || Collection->DefaultProperty == nullptr || !Collection->DefaultProperty->IsProperty())
    return nullptr;
  const auto* Items = static_cast<const TPascalProperty*>(Collection->DefaultProperty);
  if (!Items->HasIndexParams) return nullptr;
  return ClassOf(ArrayElementType(Items));
}

void TDfmParser::ReadCollection(TDfmObject* Owner, const TPascalType* ItemClass) {
  for (;;) {
    NextToken();
    if (Context->TokenKind == toRightChevron) return;
    if (Context->TokenKind == toEndOfFile) SyntaxError(seFormCollectionEof);
    if (Context->TokenKind != toSymbol) SyntaxError(seFormItemToken);
    if (Lower(Context->Text) != "item") SyntaxError(seFormItemExpected);
    if (Depth >= kMaxFormDepth) TooDeep();
    ++Depth;
    TDfmObject* Item = Globals().Pools.TakeDfmObject("", CurrentLoc());
    Item->Parent = Owner->Parent;
    Item->Level = Depth;
    while (ParseProperty(Item, ItemClass)) {
    }
  }
}

void TDfmParser::LinkValue(std::string_view Value) {
  const size_t Dot = Value.find('.');
  const std::string First(Value.substr(0, Dot));
  bool IsSelf = false;
  if (RootForm != nullptr && RootForm->DfmType != nullptr) {
    TAbsElement* Found = nullptr;
    if (Dot == std::string_view::npos) {
      Found = RootForm->DfmType->FindMemberWithHelpers(NameIdOf(Value), nullptr, nullptr, true, -1, true);
    } else {
      Found = FFinder->FindSymbol(NameIdOf(First), IsSelf, nullptr, -1, false, false);
      if (Found != nullptr) MarkUsedBy(Found);
    }
    if (TAbsBaseElement* Base = AsBase(Found)) {
      Base->SetFormRef(true);
      return;
    }
    if (Dot != std::string_view::npos) return;
  }
  if (Dot == std::string_view::npos) return;
  if (TAbsElement* Found = FFinder->FindSymbol(NameIdOf(First), IsSelf, nullptr, -1, false, false))
    MarkUsedBy(Found);
}

void TDfmParser::MarkUsedBy(const TAbsElement* Element) {
  const TModIndex Declared = Element->GetModIdx();
  auto Mark = [&](const TUsedUnits& Uses, TUseMarks& Marks, uint8_t Value) {
    for (size_t I = 0; I < Uses.size(); ++I) {
      if (Uses[I].ModIdx != Declared) continue;
      if (Marks.size() <= I) Marks.resize(I + 1, 0);
      Marks[I] = Value;
      return true;
    }
    return false;
  };
  if (!Mark(FModule->InterfaceUses, FModule->InterfaceUseMarks, 1))
    Mark(FModule->ImplementationUses, FModule->ImplementationUseMarks, 2);
}

void TDfmParser::LinkInheritedForms() {
  const TIdList& Forms = Globals().List(slDfmObjects);
  for (size_t I = 0; I < Forms.Items.size(); ++I) {
    TDfmObject* Form = AsDfmObject(Forms.Items[I]);
    if (Form == nullptr || Form->ModIdx != ModIdx || !Form->IsForm() || !Form->IsFormInherited() ||
        Form->DfmType == nullptr)
      continue;
    const TPascalType* Ancestor = Form->DfmType->Ancestor();
    if (Ancestor == nullptr) continue;
    for (TAbsElement* E : Forms.Items) {
      TDfmObject* Other = AsDfmObject(E);
      if (Other != nullptr && Other->DfmType == Ancestor) {
        Form->AncestorForm = Other;
        break;
      }
    }
  }
}

void TDfmParser::TooDeep() {
  const TLoc Loc = CurrentLoc();
  throw EParserError("DFM nesting too deep (more than " + std::to_string(kMaxFormDepth) + " levels) at " +
                     FModule->FormFileName() + " row " + std::to_string(FormLineNumberOfLoc(FModule->Modules(), Loc)));
}

void TDfmParser::RaiseSyntaxError(TSyntaxError Code) {
  const TSourceModuleList& Modules = FModule->Modules();
  const TLoc Loc = CurrentLoc();
  const int32_t Row = FormLineNumberOfLoc(Modules, Loc);
  std::string Message = "DFM Syntax error #" + std::to_string(static_cast<int>(Code)) + " (" + Context->Text + ") at " +
                        FModule->FormFileName() + " row " + std::to_string(Row);
  // The rows before the error, numbered as in the file.
  Message += "...\r\n";
  const int32_t Last = std::min(Loc.Position, FModule->FormLines.Count() - 1);
  for (int32_t Pos = std::max(0, Last - 10); Pos <= Last; ++Pos) {
    std::string Number = std::to_string(FModule->FormLineNumberAt(Pos) + 1);
    Number.resize(std::max<size_t>(Number.size(), 6), ' ');
    Message += Number;
    Message += FModule->FormLines.LineTextAt(Pos);
    Message += "\r\n";
  }
  Message += "...";
  throw EParserError(Message);
}

void TFormFileReader::LoadAndParseForm(TSourceModule& Module) {
  Module.LoadForm(Module.FormFile);
  const IModuleParser* ModuleParser = Module.Parser();
  TCodeParser* Parser = ModuleParser != nullptr ? ModuleParser->CodeParser() : nullptr;
  if (Parser == nullptr || Parser->Finder == nullptr) return;
  TAnalysisGlobals& G = Module.Globals();
  if (G.Callbacks.OnMessage) G.Callbacks.OnMessage(G.Callbacks.MessageUserData, "Parsing form file: ", Module.FormFileName());
  std::string Text;
  Module.FormLines.SaveToStream(Text);
  BinaryValuesAsGroups(Text);
  try {
    TDfmParser Form(G, Parser->Keywords(), *Parser->Finder, Module);
    Form.Parse(Text, Module.ModIdx);
  } catch (const EParserError& E) {
    Parser->Finder->ReleaseSymbolTable();
    throw EParserError(std::string(E.what()) + " in " + Module.ModuleName);
  }
  // The form was the module's last use of its symbol table.
  Parser->Finder->ReleaseSymbolTable();
  Module.FormLoaded = true;
}

}  // namespace kiv
