#pragma once
// TAnalysisGlobals: everything one analysis run shares across the engine:
// the twenty symbol lists, the element pools, the name and value tables, the
// compiler target and switches (Settings), the collections the checks read
// (Collected), the run's callbacks (Callbacks), caches, and the services of
// the layers above the model (parser, source layer, expression and data-flow
// layer), each held by its own class and freed by its own layer (TRunOwned).
//
// One instance exists per run. It is owned by the run (the code handler) and
// handed to whatever needs it; every element holds a pointer to the globals
// of its run. There is no process-wide instance: two runs in one process, one
// after the other or in parallel, never share any of this state.
//
// Threads
// -------
// A run has one writer: the parsing thread (the thread that built the
// globals, or the last one that called ClaimWriter). While it parses, a
// background expression thread evaluates the expressions it appends; after
// parsing, a pool of workers evaluates and checks the rest, and then the
// element checks run on a pool of workers too (a check never changes the
// model: an element's reference list is read where it is, never made). Those
// are the readers. KIV_THREADS sets the size of both pools (1: the run's own
// thread). tests/model/ThreadContract_test.cpp holds the model to this
// under ThreadSanitizer (the tsan preset).
//
// - Only the writer changes the model: it takes elements from the pools,
//   creates field and property instances, declares, renames and files
//   elements (members, ancestors, symbol lists, names), records references
//   (RecordReference, TRefList::Add, NoteReferenced) and uses the parser's
//   scratch state (Scratch()). In builds with assertions (debug, asan,
//   tsan) the pools, GetInstance, NoteReferenced, Scratch() and the first
//   fill of a BaseType (GetBaseType) assert that they run on the writer.
// - A reader reads only what is complete: the elements declared before the
//   expression it evaluates, with their names, types, members, ancestors and
//   values, which do not change once a later declaration exists. The use of
//   an element (its references, the flags they set such as MustKeep, its
//   field instances) goes on changing until parsing ends: readers leave it
//   alone until then. Element flags are words of relaxed atomics, so a
//   reader may test any declaration flag while the writer marks a use on the
//   same element. Readers never create elements or references (no
//   Take*, no GetInstance: FindInstance only finds) and never touch the
//   parser's scratch state.
// - A reader writes only its own results: the state of the expression it
//   processes, value texts (Values), comments under their list's lock, the
//   reference-list cache (its own lock), and the value key of the constant
//   whose declaration's expression it evaluated (an atomic word that the
//   parser sets once, at the declaration, before that expression exists).
// - Safe from any thread at any time: the name, value and display-name
//   tables (lookups lock-free, adds serialised inside the table, a string
//   never moves); display and qualified names (an element's cache is filled
//   once by compare-and-swap and points into the run's tables, so a name
//   replaced by the writer stays readable until the run ends); member
//   lookups and type sizes of complete types (their guards and memos are
//   per thread); ShowGenericParamNames (atomic).

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/StringLists.h"
#include "foundation/CompilerTargets.h"
#include "foundation/StringTable.h"
#include "model/Elements.h"
#include "model/FlowServices.h"
#include "model/ElementList.h"
#include "model/LocationList.h"
#include "model/ElementPools.h"
#include "model/ParserServices.h"
#include "model/SymbolIndexes.h"

namespace kiv {

// The symbol lists by number.
enum TSymbolList : uint8_t {
  slConstructors = 0,
  slConstants = 1,
  slDestructors = 2,
  slDfmObjects = 3,
  slFieldInstances = 4,
  slFields = 5,
  slFunctions = 6,
  slLabels = 7,
  slModuleBlocks = 8,
  slModules = 9,
  slOperators = 10,
  slParameters = 11,
  slProcedures = 12,
  slProperties = 13,
  slPropertyInstances = 14,
  slMethodFunctions = 15,
  slMethodProcedures = 16,
  slTypes = 17,
  slVariables = 18,
  slUnused19 = 19,  // created and freed with the others; nothing is filed in it
};

inline constexpr int kSymbolListCount = 20;

// The twenty symbol lists; a list may be nil after FreeSymbolLists.
struct TSymbolLists {
  std::array<std::unique_ptr<TIdList>, kSymbolListCount> Lists;

  TIdList& operator[](int Index) const { return *Lists[static_cast<size_t>(Index)]; }
  TIdList* Get(int Index) const { return Lists[static_cast<size_t>(Index)].get(); }
  // The number of List among these lists; -1 for another list.
  int NumberOf(const TIdList& List) const {
    for (size_t I = 0; I < Lists.size(); ++I)
      if (Lists[I].get() == &List) return static_cast<int>(I);
    return -1;
  }
};

// A duplicated statement: module index and line position (the layout of a
// TLoc), and the line position of the statement it repeats.
struct TDuplicateLine {
  int32_t ModuleIndex = -1;
  int32_t Line = -1;
  int32_t RepeatedLine = -1;
};

struct TGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend bool operator==(const TGuid&, const TGuid&) = default;
};

// A GUID literal met in the source, with its location and the kind of
// the interface type whose GUID it is (ktInterface, ktDispInterface; 0 for
// a literal that names no interface).
struct TGuidObject {
  TGuidObject(const TGuid& AGuid, const TLoc& ALocation) : Guid(AGuid), Location(ALocation) {}
  TGuid Guid;
  TLoc Location;
  uint8_t OwnerKind = 0;
};

// The services of the layers above the model are held here by their own
// classes, declared only: the model never includes those layers. A
// TRunOwned<T> frees its object through the deleter that MakeRunOwned<T>
// stored, compiled by the layer that knows T, so the globals destroy a
// service without seeing its class.
template <class T>
struct TRunDeleter {
  void (*Free)(T*) = nullptr;
  void operator()(T* Object) const {
    if (Free != nullptr) Free(Object);
  }
};
template <class T>
using TRunOwned = std::unique_ptr<T, TRunDeleter<T>>;

// Makes a service of the run; call it where T is complete (its own layer).
template <class T, class... TArgs>
TRunOwned<T> MakeRunOwned(TArgs&&... Args) {
  return TRunOwned<T>(new T(std::forward<TArgs>(Args)...), TRunDeleter<T>{[](T* Object) { delete Object; }});
}

// Services of the parser.
class TCloneCodeManager;     // clone-token streams of the reported routines
class TFormatCallCollector;  // the Format calls the parser meets, and the run's finished ones
// Services of the source layer.
class TIncludeFileCache;
class TNamespaceHandler;
class TSourceModuleList;
// Services of the expression and data-flow layer.
class TExprManager;
class TCodeStructures;

// The name atoms of the well-known lower-case words the model and the checks
// compare names with. Each is -1 (matching no element) until AppendTo fills
// it; the run appends them to its fresh name table at its start.
struct TWellKnownNames {
  int32_t Sender = -1, Result = -1, Exception = -1, FreeAndNil = -1, BeforeDestruction = -1, FormDestroy = -1,
          FormClose = -1, DataModuleDestroy = -1, DataModuleClose = -1, TForm = -1, TControl = -1,
          TComponent = -1, TLabel = -1, TStaticText = -1, TCustomStaticText = -1, TButton = -1,
          TButtonControl = -1, TCustomCheckBox = -1, TRadioButton = -1, TSpeedButton = -1, TMenuItem = -1,
          TBevel = -1, TCheckBox = -1, TComboBox = -1, TCustomCombo = -1, TCustomComboBox = -1,
          TCustomEdit = -1, TCustomGroupBox = -1, TCustomLabel = -1, TCustomListBox = -1, TCustomMemo = -1,
          TEdit = -1, TGraphicControl = -1, TGroupBox = -1, TListBox = -1, TMemo = -1, TWinControl = -1,
          TTabSheet = -1, TCustomForm = -1, TCommonCustomForm = -1, Name = -1, Index = -1, Create = -1, Destroy = -1, Register = -1, Initialize = -1;

  // Appends every word (Append, no lookup) to a name table and keeps the atoms.
  void AppendTo(TStringTable& Names);
  // The same with a lookup first (Add): for a table that already holds some
  // of the words, whose atoms must stay the ones the table answers with.
  void AddTo(TStringTable& Names);

 private:
  void Intern(TStringTable& Names, bool Lookup);
};

// Elements of the predefined declarations that other parts need without a
// search; all nil outside the predefinition of a run.
struct TPredefinedTypeRegister {
  TAbsBaseElement* Self = nullptr;          // the variable "Self"
  TPascalType* RootClass = nullptr;         // TObject
  TPascalType* RootInterface = nullptr;     // IInterface
  TPascalType* InterfacedObject = nullptr;  // TInterfacedObject
  TPascalType* Method = nullptr;            // TMethod
  TPascalType* GenericParamT = nullptr;     // the predefined generic parameter T
  TPascalType* VarRec = nullptr;            // TVarRec, an element of an array of const
  // The class library's TControl, once the unit Controls (or Vcl.Controls)
  // declares it; the checks leave controls alone.
  TPascalType* ControlClass = nullptr;
  // A registered type with the size rule of its name (-1: the target does
  // not decide its size by name).
  struct TEntry {
    TPascalType* Type = nullptr;
    int8_t SizeRule = -1;
  };
  // The basic types and the well-known class-library types, by name atom.
  std::unordered_map<int32_t, TEntry> Types;

  // Files Type under its name's atom (a later type of the name replaces an
  // earlier one); the lower-case name gives the size rule.
  void Add(int32_t NameAtom, std::string_view LowerName, TPascalType* Type);
  TPascalType* Find(int32_t NameAtom) const;
  const TEntry* Entry(int32_t NameAtom) const;
  void Reset() { *this = TPredefinedTypeRegister(); }
};

inline constexpr int kRoutineSlotCount = 131;

// The run's message callback (user data, prefix, name) and progress hook
// (line, count of lines advanced).
using TMessageHook = std::function<void(void* UserData, std::string_view Prefix, std::string_view Name)>;
using TProgressHook = std::function<void(int32_t Line, int32_t Count)>;

// What preparing the run copies from the parser options and builds from
// them, before anything is parsed.
struct TRunSettings {
  TCompilerTarget Target = 0;
  bool ReportMissingIncludes = false;  // a missing include file stops its module
  bool ParseAllImplementations = false;
  uint8_t ModuleFilterMode = 0;  // 0 all modules, 1 the main one and its direct units, 2 the main one
  bool SkipFormFiles = false;
  bool SuppressionEnabled = false;
  std::string SuppressionMarker;  // trimmed
  std::string SkippedFiles;       // ";" list of file names never loaded, macros expanded
  // One folder each; an entry's object is 1 when its subfolders count too.
  IAutoStringList ExcludedFolders;  // parsed, not reported
  IAutoStringList SkippedFolders;   // never loaded
  std::string SearchPath;           // ";" list: the unit search path
  // Alias unit names and, at the same index, the unit each stands for.
  IAutoStringList UnitAliasNames;
  IAutoStringList UnitAliasTargets;
  // Texts to search for in the reported modules; nil when none.
  IAutoStringList SearchTexts;
};

// A module by name: the name and the module's index (kNoModule until known).
struct TNamedModule {
  std::string Name;
  TModIndex ModIdx = kNoModule;
};

// A statement list entry on the line where the statement before it began:
// the token it begins with, the token before that one, and the first token
// of that earlier statement (token kinds and keyword numbers as the
// tokenizer gives them).
struct TSameLineEntry {
  TLoc Loc;
  uint8_t TokenKind = 0;
  uint8_t Keyword = 0;
  uint8_t PrevKind = 0;
  uint8_t StartedKind = 0;
  uint8_t StartedKeyword = 0;
};

// What parsing collects for the checks. A list the run gives up before its
// end is emptied with its memory given back, never made nil.
// A field's clearing in a constructor that the parse took for its zero
// initialisation: the field, the constructor and the place of the clearing.
struct TZeroInitNote {
  TAbsBaseElement* Field = nullptr;
  const TAbsSubprog* Routine = nullptr;
  TLoc Loc = NoLoc;
};

// An inline variable declared without a type whose initializer is a
// constant alone, which takes its type from the constant's value once the
// constant's expression is evaluated.
struct TInlineConstantNote {
  TAbsBaseElement* Variable = nullptr;
  const TAbsBaseElement* Constant = nullptr;
};

// A value given as an index of an array property (Items[N], Obj[N]): its
// place, and the index parameter of the property's accessor that takes it,
// as a parameter takes an argument.
struct TIndexArgument {
  TLoc Loc = NoLoc;
  const TPascalParameter* Param = nullptr;
};

// A literal given to a parameter of the routine a call reaches (the
// overload it chose, or the routine that is no overload), which takes it
// through a conversion: the parameter's type and the literal's kind of
// value (vkInt64, vkFloat, vkString).
struct TLiteralArgument {
  const TAbsBaseElement* Type = nullptr;
  uint8_t ValueKind = 0;
};

// The value of Exit(Value) in a function: the expression recorded for it
// and the function, whose result takes the value whole.
struct TExitValue {
  int32_t Expression = 0;
  const TPascalFunction* Function = nullptr;
};

// A call of an override named on a variable of an ancestor class that was
// last made of the override's class: the call is the ancestor's virtual
// method's, dispatched to the override.
struct TDispatchedCall {
  const TAbsBaseElement* Override = nullptr;
  TAbsBaseElement* Virtual = nullptr;
  TLoc Loc = NoLoc;
};

struct TRunCollections {
  std::vector<TDuplicateLine> DuplicateLines;
  // The elements an index of an array property names outside parentheses
  // (Items[N], Items[N + 1]), each with the places it is named there.
  std::unordered_multimap<const TAbsElement*, TIndexArgument> IndexArguments;
  // In parse order; the passes after parsing look again at each clearing
  // with the whole model at hand.
  std::vector<TZeroInitNote> ZeroInits;
  // In parse order; typed once the constants' expressions are evaluated.
  std::vector<TInlineConstantNote> InlineConstants;
  // In parse order; the conversion operators they apply are marked once the
  // whole model is read.
  std::vector<TLiteralArgument> LiteralArguments;
  // In parse order; the conversion operators they apply are marked as the
  // literal arguments' are.
  std::vector<TExitValue> ExitValues;
  // In parse order; each call is handed on to its virtual method once the
  // whole model is read, when the call's use of a result is known.
  std::vector<TDispatchedCall> DispatchedCalls;
  std::vector<TGuidObject> GuidObjects;  // GUIDs of interface declarations
  // In parse order, while the parser records.
  std::vector<TSameLineEntry> SameLineEntries;
  // Each module whose heading and interface are parsed, in that order.
  std::vector<TNamedModule> ParsedModuleNames;
  // Every element that got a reference while CollectReferenced was on.
  std::vector<TAbsElement*> ReferencedElements;
  bool CollectReferenced = true;
  // "<text>;<file name>;<line>" per line holding a search text, and
  // "<text>;<file name>;-1" per file without it.
  IAutoStringList SearchHits;
  IAutoStringList SearchMisses;
  uint64_t StatementCount = 0;  // one per statement parsed
};

// How the run reports: messages (user data, prefix, name) and progress.
struct TRunCallbacks {
  TMessageHook OnMessage;
  void* MessageUserData = nullptr;
  TProgressHook OnProgress;
  // The run's cancel flag (nil: a run nobody cancels), raised from any
  // thread. Every phase that can take long looks at it: PollCancel is one
  // relaxed load, so loops call it per item, and per so many tokens.
  const std::atomic<bool>* Cancel = nullptr;
  bool CancelRaised() const { return Cancel != nullptr && Cancel->load(std::memory_order_relaxed); }
  void PollCancel() const {
    if (CancelRaised()) throw ECancelled();
  }
};

// The parser's own working state: used by the writer only, reached through
// TAnalysisGlobals::Scratch().
struct TParserScratch {
  // The elements met in the statement being parsed (emptied per statement).
  std::vector<TAbsElement*> StatementElements;
  // The property whose accessor propagation is running (not re-entered).
  const TPascalProperty* PropagatingProperty = nullptr;
  // Types without a name in the source made so far in the run; the next
  // one is named "@Direct" and this count plus one.
  int32_t DirectTypeCount = 0;
  // What each field instance has read of its owner's references.
  std::unordered_map<const TPascalFieldInstance*, TOwnerWritesScan> OwnerWrites;
};

// Checks, in builds with assertions, that a writer-only operation runs on
// the run's writer thread.
#define KIV_WRITER_ONLY(GlobalsRef) assert((GlobalsRef).OnWriterThread() && "writer-only operation on a reader thread")

class TAnalysisGlobals {
 public:
  TAnalysisGlobals();
  ~TAnalysisGlobals();
  TAnalysisGlobals(const TAnalysisGlobals&) = delete;
  TAnalysisGlobals& operator=(const TAnalysisGlobals&) = delete;

  TSymbolLists SymbolLists;
  // Generic elements display as TList<T> when on, as TList<1> when off.
  std::atomic<bool> ShowGenericParamNames{false};
  TRunSettings Settings;
  TRunCollections Collected;
  TRunCallbacks Callbacks;
  std::unique_ptr<TStringTable> Names;   // case-insensitive: identifiers and well-known words
  std::unique_ptr<TStringTable> Values;  // case-sensitive: constant and form-property values
  // Reference-list selections of the data flow; emptied when the run ends.
  TRefListCache RefListCache{10000};

  // --- services of the parser ---
  TRunOwned<TCloneCodeManager> CloneCodeManager;
  // Also keeps the run's finished Format calls, which the checks read.
  TRunOwned<TFormatCallCollector> FormatCalls;
  // --- services of the source layer ---
  TRunOwned<TIncludeFileCache> IncludeFileCache;
  TRunOwned<TNamespaceHandler> NamespaceHandler;
  // The module list twice: SourceModules owns the source layer's list (see
  // InstallSourceModules); Modules is the view through which the model asks
  // about modules: that same list in a run, a double in the model's tests.
  TRunOwned<TSourceModuleList> SourceModules;
  ISourceModules* Modules = nullptr;
  // --- services of the expression and data-flow layer ---
  // The same two ways: Expressions owns the flow layer's store, ExprManager
  // is the model's view of it (or of a test's double); nil when the run
  // records no expressions.
  TRunOwned<TExprManager> Expressions;
  IExprManager* ExprManager = nullptr;
  // The control-structure record the same two ways: CodeStructures owns the
  // flow layer's record, Structures is the model's view of it (or of a
  // test's double); nil until the run makes it.
  TRunOwned<TCodeStructures> CodeStructures;
  ICodeStructures* Structures = nullptr;

  // --- the model's own state ---
  // Lookups over the symbol lists (declared before the pools, which it outlives).
  TSymbolIndexes Indexes;
  TObjectPools Pools{this};
  TWellKnownNames WellKnown;
  TPredefinedTypeRegister PredefinedTypeRegister;
  // The last predefined element of each name atom.
  std::unordered_map<int32_t, TAbsElement*> PredefinedElements;
  // The predefined routines that calls are compared with by identity.
  std::array<TAbsElement*, kRoutineSlotCount> RoutineSlots{};
  // The placeholder types made for names used before their declaration.
  TIdList PlaceholderTypes{nullptr};
  // The helpers declared for placeholder types, by the name atom of the
  // type they help: a type of a unit the run does not find has a
  // placeholder in each unit that names it, and the helper for one helps
  // them all.
  std::unordered_multimap<int32_t, TPascalType*> PlaceholderHelpers;
  // The constraint of a type parameter of a generic declaration
  // (TBox<T: TAnimal>), beside the parameter T that its list holds: all that
  // the generic's own code knows of T.
  struct TConstrainedParam {
    size_t Index = 0;
    TPascalType* Param = nullptr;
    TPascalType* Constraint = nullptr;
  };
  std::unordered_map<const TAbsBaseElement*, std::vector<TConstrainedParam>> GenericConstraints;
  // A generic named with arguments where no instance is made of it.
  struct TNamedGeneric {
    const TAbsBaseElement* Generic = nullptr;
    std::vector<TPascalType*> Args;
    // Per argument, the list it was itself named with where that list named
    // parameters too (IProxy<I> in IWeak<IProxy<I>>): the argument is the
    // generic, and its list is kept here to write the type as written.
    std::vector<TNamedGeneric> Written;
  };
  // A type whose ancestor is named with arguments (TCase = class(TBase<TItem>),
  // TBox<T> = class(TBase<T>)): the ancestor stays the generic, and the
  // arguments are kept here.
  std::unordered_map<const TAbsBaseElement*, TNamedGeneric> HeritageArgs;
  // A member of a generic declared with a generic type named with the
  // declaration's parameters (function Box: TBox<T>): the type stays the
  // generic, and the arguments are kept here.
  std::unordered_map<const TAbsElement*, TNamedGeneric> OpenGenericTypes;
  // A variable, field or type declared with a generic the run does not see
  // (FItems: TObjectList<TItem>, of a unit not read), with the arguments it
  // was named with; and an untyped for-in variable over such a value, which
  // holds one of its elements (Element).
  struct TUnseenGeneric {
    std::vector<TPascalType*> Args;
    bool Element = false;
  };
  std::unordered_map<const TAbsElement*, TUnseenGeneric> UnseenGenerics;
  // Case-sensitive: the display names cached by elements (see Threads).
  std::unique_ptr<TStringTable> DisplayNames;
  // The epoch of the bottom types that types keep (GetBottomType): a new
  // one starts when a type that a kept answer was found through changes
  // its PasType, and the answers kept before no longer count. Never 0.
  std::atomic<uint32_t> TypeLinkEpoch{1};
  // Only the writer keeps them while a reader may run beside it (the
  // background expression thread while parsing): a reader that kept the
  // answer it found might keep it past a link the writer changed meanwhile.
  std::atomic<bool> ReadersKeepBottomTypes{false};

  void CreateSymbolLists();
  // Frees the lists from 19 down to 0; the elements stay (the pools own them).
  void FreeSymbolLists();
  void ResetObjectPools() { Pools.ResetObjectPools(); }
  void ReleaseObjectPools() { Pools.ReleaseObjectPools(); }

  // The symbol list of a number (must exist).
  TIdList& List(TSymbolList Index) const { return SymbolLists[Index]; }
  // Interns a lower-cased identifier in the name table.
  int32_t InternName(std::string_view LowerName) { return Names->Add(LowerName); }
  // The atom of a name in the name table (letter case ignored); -1 when it
  // was never interned.
  int32_t LookupName(std::string_view Name) const { return Names->IndexOf(Name); }
  const std::string& NameText(int32_t Atom) const { return Names->GetString(Atom); }

  // --- threads ---
  // Makes the calling thread the run's writer.
  void ClaimWriter() { FWriter.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  bool OnWriterThread() const { return FWriter.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // The parser's scratch state (writer only).
  TParserScratch& Scratch() {
    KIV_WRITER_ONLY(*this);
    return FScratch;
  }
  // Files an element that got a reference in ReferencedElements when the
  // run collects them (writer only).
  void NoteReferenced(TAbsElement* Element) {
    KIV_WRITER_ONLY(*this);
    if (Collected.CollectReferenced) Collected.ReferencedElements.push_back(Element);
  }

 private:
  std::atomic<std::thread::id> FWriter{std::this_thread::get_id()};
  TParserScratch FScratch;
};

}  // namespace kiv
