#pragma once
// The builders of the predefined declarations: what the analysed compiler
// declares without a source (basic types, intrinsic routines, the interface
// of the System unit) is made of calls of these operations, one per table
// row. Each builder takes a fresh element from the run's pools, places it at
// the predefined location (module 1, position 0) with System scope, marks it
// predefined (and intrinsic where asked), resolves its type names, links it
// to its owner, files it in one of the run's symbol lists and, for names the
// parser must find directly, indexes it in the run's PredefinedElements.
//
// A builder object belongs to one run (TAnalysisGlobals); it keeps the run's
// list table and an index of the types list that makes the type-name search
// a hash lookup with the result of the list search. The tables themselves
// are walked by RunPredefinedTable, row by row in table order.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/EngineErrors.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "predefined/TableReader.h"

namespace kiv {

class TAnalysisGlobals;
class TIdList;

// One parameter as the builders take it: name, mode flag (46 ValParam ..
// 52 UntypedOutParam), type name as written (empty for none) and default flag.
using TPredefinedParam = TTableParam;

// The error of a type-name search over an empty types list: "Predefined
// type "<name>" missing".
class EPredefinedTypeMissing : public EKivError {
 public:
  explicit EPredefinedTypeMissing(std::string_view Name);
};

// Maps the internal type names of the tables ("_WideStr" ...) to the
// names they stand for; any other name comes back unchanged. Letter case is
// ignored; only names beginning with "_" are compared.
std::string_view ResolveInternalTypeAlias(std::string_view Name);

// How many elements each builder made (the calls of the intrinsic forms are
// counted with their general builder too).
struct TBuilderCounts {
  int Constants = 0;     // DeclarePredefinedConstant, DeclareIntrinsicConstant
  int IntrinsicConstants = 0;  // of those, through DeclareIntrinsicConstant
  int Variables = 0;     // DeclarePredefinedVariable, DeclareIntrinsicVariable
  int Types = 0;         // DeclarePredefinedType, DeclarePredefinedBasicType
  int RootTypes = 0;     // DeclarePredefinedRootType
  int Fields = 0;        // DeclarePredefinedField
  int Methods = 0;       // DeclarePredefinedMethod
  int Functions = 0;     // DeclarePredefinedFunction, DeclareIntrinsicFunction
  int Procedures = 0;    // DeclarePredefinedProcedure, DeclareIntrinsicProcedure
  int Slots = 0;         // elements stored in a routine slot or register entry by a table row

  int Declarations() const {
    return Constants + Variables + Types + RootTypes + Fields + Methods + Functions + Procedures;
  }
  TBuilderCounts operator-(const TBuilderCounts& Before) const;
};

class TPredefinedBuilder {
 public:
  explicit TPredefinedBuilder(TAnalysisGlobals& Globals);
  TPredefinedBuilder(const TPredefinedBuilder&) = delete;
  TPredefinedBuilder& operator=(const TPredefinedBuilder&) = delete;

  TAnalysisGlobals& Globals() const { return FGlobals; }
  const TBuilderCounts& Counts() const { return FCounts; }
  void CountSlot() { ++FCounts.Slots; }

  // Copies the twenty symbol-list references of the run into the builders'
  // list table; the builders append through this copy. Raises EKivError when
  // the run's lists do not exist.
  void TakeSymbolLists();
  TIdList& List(int Index) const { return *FLists[static_cast<size_t>(Index)]; }

  TPascalConstant* DeclarePredefinedConstant(std::string_view Name, uint8_t Kind, bool Intrinsic,
                                             TAbsBaseElement* Owner, bool HasValue, std::string_view ValueText);
  TPascalConstant* DeclareIntrinsicConstant(std::string_view Name, uint8_t Kind);
  TPascalVariable* DeclarePredefinedVariable(std::string_view Name, std::string_view TypeName,
                                             const TDirectives& Directives, bool Intrinsic);
  TPascalVariable* DeclareIntrinsicVariable(std::string_view Name, std::string_view TypeName);
  // A type with GenericParamCount > 0 is indexed under "<name><count>"
  // ("tarray<1>") and keeps displaying (and so answering the type-name
  // search to) its plain name. An interface or class descends from the
  // root of its kind (IInterface, TObject) unless Ancestor names another.
  TPascalType* DeclarePredefinedType(std::string_view Name, uint8_t Kind, bool Intrinsic, int GenericParamCount,
                                     TAbsBaseElement* NestedOuter, TAbsBaseElement* BaseType, uint8_t BaseKind,
                                     TAbsBaseElement* Ancestor = nullptr);
  TPascalType* DeclarePredefinedBasicType(std::string_view Name, uint8_t Kind, TAbsBaseElement* BaseType,
                                          uint8_t BaseKind);
  TPascalType* DeclarePredefinedRootType(std::string_view Name, uint8_t Kind);
  TPascalField* DeclarePredefinedField(std::string_view Name, std::string_view TypeName, TAbsBaseElement* Owner,
                                       int Visibility, const TDirectives& Directives);
  TPascalFunction* DeclarePredefinedFunction(std::string_view Name, std::span<const TPredefinedParam> Params,
                                             std::string_view ResultType, const TDirectives& Directives,
                                             bool Intrinsic);
  TPascalFunction* DeclareIntrinsicFunction(std::string_view Name, std::span<const TPredefinedParam> Params,
                                            std::string_view ResultType, const TDirectives& Directives);
  TPascalProcedure* DeclarePredefinedProcedure(std::string_view Name, std::span<const TPredefinedParam> Params,
                                               const TDirectives& Directives, bool Intrinsic);
  TPascalProcedure* DeclareIntrinsicProcedure(std::string_view Name, std::span<const TPredefinedParam> Params,
                                              const TDirectives& Directives);
  // IdKind's low seven bits choose the element; a kind outside the method
  // kinds creates nothing and answers nil.
  TAbsSubprog* DeclarePredefinedMethod(uint8_t IdKind, std::string_view Name, TAbsBaseElement* Owner,
                                       std::span<const TPredefinedParam> Params, int Visibility, bool ClassMethod,
                                       const TDirectives& Directives, std::string_view ResultType);
  void DeclarePredefinedParameters(TAbsSubprog* Owner, std::span<const TPredefinedParam> Params, bool Intrinsic);
  // The placeholder type "T" of every predefined generic parameter.
  TPascalType* DeclareGenericPlaceholderType();
  // Updates the first type of the types list named Name (letter case
  // ignored); nothing when there is none.
  void SetPredefinedBaseType(std::string_view Name, TAbsBaseElement* BaseType, uint8_t BaseKind);
  void SetPredefinedBaseTypeByName(std::string_view Name, std::string_view BaseName, uint8_t BaseKind);
  // Makes the pointer type Name point at the type PointedName, of that
  // type's own kind (the first type of the types list of each name, letter
  // case ignored); nothing when either is missing.
  void SetPredefinedPointedType(std::string_view Name, std::string_view PointedName);
  // Makes the type Name another name of the type AliasedName (Name = AliasedName), as a
  // declared alias is; nothing when either is missing.
  void SetPredefinedAlias(std::string_view Name, std::string_view AliasedName);
  // The predefined interface type Name is declared with a GUID.
  void SetPredefinedGuid(std::string_view Name);
  // The first type of the types list named Name, letter case ignored; nil
  // when there is none.
  TPascalType* FindPredefinedType(std::string_view Name) const;

  // The type a table's type name stands for, at the moment of the call:
  // nil and ktUnknown for no name; a kind without element for "string",
  // "file", "array", "set", "object"; the basic type Pointer for "pointer";
  // else the first type of the types list whose display name equals Name
  // (ASCII letter case ignored); false, nil and ktUnknown for a name no
  // type bears yet. Raises EPredefinedTypeMissing when the types list is
  // empty.
  bool ResolvePredefinedTypeName(std::string_view Name, TPascalType*& TypeElement, uint8_t& Kind);
  // Gives each element typed by a stand-in the type its name stands for,
  // where a row after its own declared that type (TObject.ClassType's
  // TClass); an element whose type no row declared stays untyped.
  void ResolveForwardTypeNames();

 private:
  void Index(TAbsElement* Element);
  // Intrinsic marking of the builders with an Intrinsic argument.
  static void MarkPredefined(TAbsElement* Element, bool Intrinsic);
  void SetTypeOf(TAbsTypedElement* Element, std::string_view TypeName);
  // Files a type this builder made in the types list; Name is the name it
  // was made with.
  void FileType(TPascalType* Type);
  void CatchUpTypeIndex(const TIdList& Types);

  TAnalysisGlobals& FGlobals;
  std::array<TIdList*, 20> FLists{};
  TBuilderCounts FCounts;
  // Atom of the display name -> first entry of the types list with it.
  std::unordered_map<int32_t, TPascalType*> FTypeIndex;
  int32_t FIndexedTypes = 0;      // entries of the types list indexed so far
  bool FIndexShowsParams = false;  // the generic-text switch when they were indexed
  // The elements typed by a stand-in, with the type names they were given.
  std::vector<std::pair<TAbsTypedElement*, std::string>> FForwardTyped;
};

// --- Tables ------------------------------------------------------------------

// A table decoded once for the whole process (the embedded texts never
// change): its rows in file order with the key under which each type row
// can be named as owner, outer or base type. Immutable after decoding.
struct TDecodedTable {
  // Where a row's element is kept.
  enum class TKeep : uint8_t {
    None,
    RoutineSlot,       // RoutineSlots[Index]
    TMethod,           // the register's TMethod
    InterfacedObject,  // the register's TInterfacedObject
    BasicType,         // the register's basic type of the row's lower-cased name
  };
  struct TSlotRef {
    TKeep Keep = TKeep::None;
    uint16_t Index = 0;
  };

  // The rows that may declare a type a row names as owner, outer type, base
  // type or ancestor: every earlier row that declares a type of that name, nearest
  // first; the first of them that the run's target takes is the one.
  struct TTypeRef {
    uint32_t Begin = 0;  // into Candidates
    uint32_t Count = 0;
  };
  struct TRowRefs {
    TTypeRef Owner, Outer, Base, Ancestor;
  };

  std::string_view Name;
  TTableHeader Header;
  std::unique_ptr<TTableReader> Reader;  // owns the unescaped texts the rows point to
  std::vector<TTableRow> Rows;
  std::vector<std::string> DeclaredKeys;  // per row; empty for rows that declare no type
  std::vector<TSlotRef> Slots;            // per row
  std::vector<std::string> LowerNames;    // per row, for basic-type register entries; else empty
  std::vector<TRowRefs> Refs;             // per row
  std::vector<uint32_t> Candidates;       // row indexes, see TTypeRef
};

// Decodes a table text (the embedded tables are decoded once, on first
// use). Raises ETableError for a malformed table or a row with an unknown slot.
std::unique_ptr<TDecodedTable> DecodeTable(const TEmbeddedTable& Table);

// The decoded embedded table of that family that serves Target; nil when
// there is none. Raises ETableError when an embedded table is malformed.
const TDecodedTable* FindDecodedTable(TTableFamily Family, int Target);

// One declaration made by a table row or by the predefinition step itself,
// as the trace hook sees it. Row is nil for the declarations the step makes
// without a table (False, True, the placeholder "T", "Self").
struct TPredefinedDeclaration {
  std::string_view Step;   // "basic", "intrinsic", "system" or "step"
  const TTableRow* Row = nullptr;
  std::string_view Op;     // the builder's op word ("ifunc", "type", ...)
  std::string_view Name;   // the name as the builder got it
  std::string_view TypeName;  // type or result name as written
  TAbsElement* Element = nullptr;
};
using TPredefinedTrace = std::function<void(const TPredefinedDeclaration&)>;

// Declares the rows of Table that Target takes, in table order, storing the
// elements of rows with a slot. Raises ETableError for a row that names an
// owner, outer or base type no earlier row of the target declared, or an
// unknown slot.
void RunPredefinedTable(TPredefinedBuilder& Builder, const TDecodedTable& Table, int Target,
                        const TPredefinedTrace* Trace = nullptr);

}  // namespace kiv
