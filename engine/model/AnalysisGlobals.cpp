// The per-run globals.
#include "model/AnalysisGlobals.h"

#include "model/TypeSizes.h"

namespace kiv {

// Takes each number from the table's Append; AddTo fills the same fields through Add instead.
void TWellKnownNames::AppendTo(TStringTable& Names) { Intern(Names, false); }

void TWellKnownNames::AddTo(TStringTable& Names) { Intern(Names, true); }

// Walks one word list for both AppendTo and AddTo, so a word entered there reaches both. Lookup
// only selects the table method called; the fields written are the same, and a second run
// overwrites them with the numbers of the table then passed.
void TWellKnownNames::Intern(TStringTable& Names, bool Lookup) {
  // Pairs a member pointer with the spelling whose number it receives, so a single loop can fill
  // separately named fields.
  struct TWord {
    int32_t TWellKnownNames::*Field;
    const char* Text;
  };
  // The table receives the words in this order, and all spellings are in lower case. A new field
  // needs an entry here, as the loop below sets only the listed ones.
  static constexpr TWord kWords[] = {
      {&TWellKnownNames::Sender, "sender"},
      {&TWellKnownNames::Result, "result"},
      {&TWellKnownNames::Exception, "exception"},
      {&TWellKnownNames::FreeAndNil, "freeandnil"},
      {&TWellKnownNames::BeforeDestruction, "beforedestruction"},
      {&TWellKnownNames::FormDestroy, "formdestroy"},
      {&TWellKnownNames::FormClose, "formclose"},
      {&TWellKnownNames::DataModuleDestroy, "datamoduledestroy"},
      {&TWellKnownNames::DataModuleClose, "datamoduleclose"},
      {&TWellKnownNames::TForm, "tform"},
      {&TWellKnownNames::TControl, "tcontrol"},
      {&TWellKnownNames::TComponent, "tcomponent"},
      {&TWellKnownNames::TLabel, "tlabel"},
      {&TWellKnownNames::TStaticText, "tstatictext"},
      {&TWellKnownNames::TCustomStaticText, "tcustomstatictext"},
      {&TWellKnownNames::TButton, "tbutton"},
      {&TWellKnownNames::TButtonControl, "tbuttoncontrol"},
      {&TWellKnownNames::TCustomCheckBox, "tcustomcheckbox"},
      {&TWellKnownNames::TRadioButton, "tradiobutton"},
      {&TWellKnownNames::TSpeedButton, "tspeedbutton"},
      {&TWellKnownNames::TMenuItem, "tmenuitem"},
      {&TWellKnownNames::TBevel, "tbevel"},
      {&TWellKnownNames::TCheckBox, "tcheckbox"},
      {&TWellKnownNames::TComboBox, "tcombobox"},
      {&TWellKnownNames::TCustomCombo, "tcustomcombo"},
      {&TWellKnownNames::TCustomComboBox, "tcustomcombobox"},
      {&TWellKnownNames::TCustomEdit, "tcustomedit"},
      {&TWellKnownNames::TCustomGroupBox, "tcustomgroupbox"},
      {&TWellKnownNames::TCustomLabel, "tcustomlabel"},
      {&TWellKnownNames::TCustomListBox, "tcustomlistbox"},
      {&TWellKnownNames::TCustomMemo, "tcustommemo"},
      {&TWellKnownNames::TEdit, "tedit"},
      {&TWellKnownNames::TGraphicControl, "tgraphiccontrol"},
      {&TWellKnownNames::TGroupBox, "tgroupbox"},
      {&TWellKnownNames::TListBox, "tlistbox"},
      {&TWellKnownNames::TMemo, "tmemo"},
      {&TWellKnownNames::TWinControl, "twincontrol"},
      {&TWellKnownNames::TTabSheet, "ttabsheet"},
      {&TWellKnownNames::TCustomForm, "tcustomform"},
      {&TWellKnownNames::TCommonCustomForm, "tcommoncustomform"},
      {&TWellKnownNames::Name, "name"},
      {&TWellKnownNames::Index, "index"},
      {&TWellKnownNames::Create, "create"},
      {&TWellKnownNames::Destroy, "destroy"},
      {&TWellKnownNames::Register, "register"},
      {&TWellKnownNames::Initialize, "initialize"},
  };
  // W.Field binds before the member access, so the assignment goes to the field the entry points
  // at: the first pass stores the number for "sender" in Sender.
  for (const TWord& W : kWords) this->*W.Field = Lookup ? Names.Add(W.Text) : Names.Append(W.Text);
}

// The size rule is worked out once from the name's text, not from Type, and kept beside it. Adding
// a NameAtom again replaces both the type and the rule.
void TPredefinedTypeRegister::Add(int32_t NameAtom, std::string_view LowerName, TPascalType* Type) {
  Types.insert_or_assign(NameAtom, TEntry{Type, BasicSizeRule(LowerName)});
}

// Gives null for an unregistered atom; otherwise the pointer leads into Types itself, so it must
// not be used after that entry is gone.
const TPredefinedTypeRegister::TEntry* TPredefinedTypeRegister::Entry(int32_t NameAtom) const {
  auto It = Types.find(NameAtom);
  return It == Types.end() ? nullptr : &It->second;
}

// Null can mean an unregistered atom or an entry stored with a null Type; Entry tells the two
// apart.
TPascalType* TPredefinedTypeRegister::Find(int32_t NameAtom) const {
  const TEntry* E = Entry(NameAtom);
  return E != nullptr ? E->Type : nullptr;
}

TAnalysisGlobals::TAnalysisGlobals() {
  // The name table first: the symbol lists look names up in it.
  Names = std::make_unique<TStringTable>(false);
  Values = std::make_unique<TStringTable>(true);
  DisplayNames = std::make_unique<TStringTable>(true);
  CreateSymbolLists();
  // Built from the same raw table pointer as the symbol lists, hence assigned only once Names
  // exists.
  PlaceholderTypes = TIdList(Names.get());
  // Each setting and search result below gets its own empty list, so the pointers are non-null
  // from construction on.
  Settings.ExcludedFolders = std::make_shared<TAutoStringList>();
  Settings.SkippedFolders = std::make_shared<TAutoStringList>();
  Settings.UnitAliasTargets = std::make_shared<TAutoStringList>();
  Settings.UnitAliasNames = std::make_shared<TAutoStringList>();
  Collected.SearchHits = std::make_shared<TAutoStringList>();
  Collected.SearchMisses = std::make_shared<TAutoStringList>();
}

// Releases the members in explicit steps, because the order matters and should not hang on how
// they are declared.
TAnalysisGlobals::~TAnalysisGlobals() {
  // The elements first: they belong to the run's pools and hold no
  // reference into the members below that their destruction would use.
  Pools.ReleaseObjectPools();
  Values.reset();
  DisplayNames.reset();
  Names.reset();
  // The views first, then the services, the module list before the
  // include-file cache its modules share files with.
  Modules = nullptr;
  ExprManager = nullptr;
  Structures = nullptr;
  SourceModules.reset();
  IncludeFileCache.reset();
  NamespaceHandler.reset();
  while (!Collected.GuidObjects.empty()) Collected.GuidObjects.pop_back();
  FormatCalls.reset();
  CodeStructures.reset();
  Expressions.reset();
  CloneCodeManager.reset();
  FreeSymbolLists();
}

// Names must already exist, since each list is handed its raw pointer and does not own the table.
// A repeated call would replace the lists with new ones.
void TAnalysisGlobals::CreateSymbolLists() {
  for (int i = 0; i < kSymbolListCount; ++i) SymbolLists.Lists[static_cast<size_t>(i)] = std::make_unique<TIdList>(Names.get());
}

// Frees from the last list to the first, the reverse of their creation. Lists already freed are
// passed over without effect.
void TAnalysisGlobals::FreeSymbolLists() {
  // The index must stay signed: the loop ends when i reaches -1, which an unsigned index never
  // would.
  for (int i = kSymbolListCount - 1; i >= 0; --i) SymbolLists.Lists[static_cast<size_t>(i)].reset();
}

}  // namespace kiv
