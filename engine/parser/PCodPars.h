#pragma once
// TCodeParser: the recursive-descent parser of Delphi source. One class,
// its definition split over files by concern:
//   PCodPars.cpp            construction, recording switch, keyword dispatch,
//                           module headings and blocks, directive bits, hint
//                           directives, attributes
//   PCodParsRoutines.cpp    routine headings and bodies
//   PCodParsSections.cpp    const, var, label and exports sections
//   PCodParsTypes.cpp, PCodParsClasses.cpp, PCodParsMethods.cpp,
//   PCodParsProperties.cpp  type sections, classes, methods, properties
//   PCodParsRecords.cpp, PCodParsTypeForms.cpp, PCodParsGenerics.cpp
//                           records, arrays/sets/files/enumerations/
//                           procedural types, generic lists
//   PCodParsStatements.cpp, PCodParsExpressions.cpp,
//   PCodParsDesignators.cpp statements, expressions, designators and calls
//   PCodParsOverloads.cpp   choosing and binding overloaded calls
//
// The class body is divided into one region per concern; each region's
// declarations belong to the file group above that implements them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/PSrcLoc.h"
#include "parser/PBasPars.h"
#include "parser/PStacks.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TAbsTypedElement;
class TAbsSubprog;
class TPascalType;
class TPascalVariable;
class TPascalParameter;
class TModuleBlock;
class TSourceModule;
struct TSourceObjectEntry;
class TSymbolFinder;
class TRefRegistrator;
class TObjectHandler;
class TOverloadCallsStack;
class TExprRecorder;
class TExprManager;
class TCodeStructures;

// Kinds of module blocks (element kinds of TModuleBlock).
inline constexpr int Main_Block = 22;
inline constexpr int Init_Block = 23;
inline constexpr int Final_Block = 24;

// Size of the path counter stack of a routine body.
inline constexpr int kPathCountSlots = 4097;

class TCodeParser : public TBaseCodeParser {
 public:
  // ==== [frame] construction, dispatch, module structure ====
  // Module may be nil: the parser then reads a bare text (tools, tests)
  // with uses lists and an interface element list of its own.
  TCodeParser(TAnalysisGlobals& AGlobals, const TKeywords& AKeywords, TSourceModule* AModule,
              TSourceObjectEntry* ASourceObjectEntry, std::string_view AModuleName);
  ~TCodeParser() override;

  // The module's recording switch, set before the first pass.
  void SetRecording(bool On);
  // Dispatches the structural keyword at the current token.
  void HandleKeyword() override;

  // Full pass over the heading and interface part (a program, library or
  // package: the whole module), for module index AModIdx.
  void ParseProjectHeading(TModIndex AModIdx, bool ProgramFlag, bool PackageFlag);
  // Module headings, with the heading keyword the current token.
  void ParseProgramHeading();
  void ParseLibraryHeading();
  void ParseUnitHeading();
  // The main block, initialization or finalization part at the current
  // keyword (begin, initialization, finalization).
  void ParseModuleBlock();

  // Hint directives after a declaration: their bits on Element, or on every
  // element of the declaration being read when Element is nil.
  void ParseHintDirectives(TAbsElement* Element);
  // An attribute in square brackets at the current "["; true when it was a
  // single resolved word.
  bool ParseAttribute();

  // The interface element list the context appends to (the module's, or the
  // parser's own without a module).
  std::vector<TAbsElement*>& InterfaceElements();

  // Auxiliary objects.
  std::unique_ptr<TObjectHandler> Handler;
  std::unique_ptr<TOverloadCallsStack> OverloadCalls;  // pending calls of overloaded routines
  std::unique_ptr<TRefRegistrator> Registrator;
  std::unique_ptr<TSymbolFinder> OwnedFinder;          // Finder of the base points to it
  TSourceObjectEntry* SourceObjectEntry = nullptr;     // not owned
  // The run's control-structure record; nil when the run keeps none.
  TCodeStructures* CodeStructures = nullptr;
  TWithStack WithStack;

  // Path counter of the routine body being parsed: entry 0 is the routine's
  // count; PathTop indexes the top entry (bounded by kPathCountSlots - 1).
  std::array<uint64_t, kPathCountSlots> PathCounts{};
  uint16_t PathTop = 0;
  // The last Exit and raise statements not yet followed by another
  // statement; NoLoc when unset, reset at every routine heading.
  TLoc PendingExitLoc = NoLoc;
  TLoc PendingRaiseLoc = NoLoc;

  bool Recording = false;
  // Visibility flag (29 private .. 35 automated) that new members get.
  uint8_t Visibility = 0;
  // Parameters read from an implementation heading of an overloaded routine.
  std::vector<TPascalParameter*> CollectedParams;
  bool AttributeMode = false;
  // The variable whose type a declaration is still reading, and the mark
  // that ":=" follows it.
  TPascalVariable* PendingTypedVar = nullptr;
  bool PendingTypedVarAssigned = false;

 private:
  // Opens the module element of a heading (program, library, unit, package).
  TAbsElement* AddModuleElement(std::string_view Name, int Kind);
  std::vector<TAbsElement*> FOwnInterfaceElements;
  // ==== end [frame] ====


 public:
  // ==== [decls-routines] ====
  // ==== end [decls-routines] ====


  // ==== [decls-sections] ====
  // ==== end [decls-sections] ====


  // ==== [types] ====
  // --- type sections and the type reader ---
  // A type section at module level or in a routine (Outer nil), or nested
  // in a class, object or record body (Outer that type).
  void ParseTypeSection(TPascalType* Outer);
  void ParseTypeDeclaration(TPascalType* Outer);
  // Reads a type denoter for Data (the element the type is read for, nil
  // when there is none); NoTypeRef: a string type is not applied to the
  // elements under declaration; EnumOfSet: an enumeration read here is a
  // set's. The type element read (a type, a subrange's lower-bound
  // constant) or nil.
  TAbsBaseElement* ParseType(TAbsBaseElement* Data, bool NoTypeRef, bool EnumOfSet);
  TPascalType* ParseStringType(bool NoTypeRef);
  // The result type after ":" of a function heading or a procedural type.
  void ParseResultType(TAbsBaseElement* Function);
  void ParseTypeOf();
  // The operations on the elements under declaration (the context's
  // DeclaredConstants).
  void SetKindOfDeclared(uint8_t Kind);
  void ApplyTypeToDeclared(TAbsBaseElement* Type);
  void CopyTypeToDeclared(TAbsBaseElement* Type);
  void SetDeclEndOfDeclared();

  // --- classes, objects and interfaces ---
  void ParseClassType(TPascalType* Type);
  void ParseObjectType(TPascalType* Type);
  void ParseInterfaceType(TPascalType* Type, bool DispInterface);
  // The ancestor and interfaces inside "( ... )", from the "(" on.
  void ParseHeritage(bool InterfacesAllowed, TPascalType* Type);
  // One type name of a heritage list (or after `class of`, Forward); a
  // placeholder type for a name not declared yet; nil for a non-type.
  TPascalType* ParseTypeName(uint8_t ExpectedKind, bool Forward);
  void RecordMethodResolution(TPascalType* Owner, std::string_view InterfaceName, uint8_t MemberKind,
                              std::string_view ImplementingName, std::string_view MethodName);
  void ApplyMethodResolutions(TPascalType* Type);
  // Pointer types written before the record or object Type they point to
  // take it as their base type.
  void ResolveEarlierPointerTypes(TPascalType* Type);

  // --- member headings and properties ---
  // A constructor, destructor, method or operator heading of kind MemberKind
  // (an identifier kind) with its directives; nil for a method resolution
  // clause. Leaves the first token after the heading current.
  TAbsSubprog* ParseMemberHeading(uint8_t MemberKind, TPascalType* Owner);
  // A property at the current `property`; OwnerKind is the kind of body.
  // (The elaborated name declares the model's class for this region.)
  class TPascalProperty* ParseProperty(uint8_t OwnerKind, TPascalType* Owner);
  void ParseDefaultPropertyMark(TPascalProperty* Prop, TPascalType* Owner);

  // --- state ---
  // A type name used before its declaration, with the place of the use.
  struct TTypeNameUse {
    std::string Text;
    TLoc Loc;
  };
  struct TMethodResolution {
    std::string ImplementingName;
    TAbsSubprog* InterfaceMethod = nullptr;
  };
  // Forward declarations and placeholders waiting for their declaration;
  // emptied at each type section outside structured types.
  std::vector<TPascalType*> PendingForwardTypes;
  std::vector<TTypeNameUse> UnresolvedTypeNames;
  // Display names of the generic parameters of the type declaration being
  // read (filled by the generic parameter reader).
  std::vector<std::string> GenericParamNames;
  // Method resolution clauses of the class or object body being read.
  std::vector<TMethodResolution> MethodResolutions;

 private:
  struct TTypeStepState {
    TAbsBaseElement* Data = nullptr;
    bool NoTypeRef = false;
    bool EnumOfSet = false;
    bool PointerMark = false;
    TAbsBaseElement* Result = nullptr;
  };
  // A class or object body being read.
  struct TBodyState {
    TPascalType* Type = nullptr;
    bool IsObject = false;
    bool ClassVar = false;
    bool HeritageSeen = false;
  };
  struct TPropertyState {
    TPascalProperty* Prop = nullptr;
    TPascalType* Owner = nullptr;
    uint8_t OwnerKind = 0;
    TAbsBaseElement* TypeRead = nullptr;
    bool IndexMark = false;
  };
  bool EndsNestedTypeSection();
  void ReadStrictVisibility(int ErrorCode);
  int32_t GenericNameId(int32_t NameId, int32_t Arity) const;
  void NameGenericDeclaration(TPascalType* Type, TPascalType* Outer);
  TPascalType* TakePendingForwardType(int32_t NameId, TPascalType* Outer);
  void CompleteForwardAliases(TPascalType* Forward);
  TPascalType* ReplacePlaceholder(TPascalType* Placeholder, TPascalType* Outer);
  void RepointTypesDeclaredAt(const std::vector<TLoc>& Places, TPascalType* Old, TPascalType* New);
  void ResolvePendingPointerTargets(TPascalType* Type);
  void NoteWellKnownType(TPascalType* Type);
  bool ParseTypeStep(TTypeStepState& State);
  bool ParseTypeKeyword(TTypeStepState& State);
  bool ParseNamedType(TTypeStepState& State);
  void ReferenceEarlierUses(TPascalType* Class);
  bool ParseClassKeyword(TBodyState& Body);
  bool ParseMemberKeyword(TBodyState& Body);
  static uint8_t ClassMemberKindOf(uint8_t KeywordId);
  void ParseClassPrefix(TBodyState& Body);
  void ParseClassWord(TBodyState& Body);
  void ParseClassHelper(TPascalType* Type);
  TPascalType* FindHelpedType();
  void DeclareForward(TPascalType* Type, uint8_t Kind);
  void ParseObjectWord(TBodyState& Body);
  void ParseInterfaceGuid(TPascalType* Type);
  TPascalType* MakePlaceholderType(std::string_view Name, uint8_t Kind);
  static TAbsSubprog* FindOwnMethod(const TPascalType* Type, int32_t NameId, bool Function, bool Private);
  static bool SameGenericName(std::string_view DisplayName, std::string_view Written);
  TAbsSubprog* MakeMember(uint8_t MemberKind, TPascalType* Owner, const std::string& Name, const TLoc& Loc);
  void ParseMethodResolution(TPascalType* Owner, uint8_t MemberKind, const std::string& InterfaceName);
  void ParseMemberDirectiveList(TAbsSubprog* Member, TPascalType* Owner);
  bool ParseMemberDirective(TAbsSubprog* Member, TPascalType* Owner);
  void ReadFinalAfterVirtual(TAbsSubprog* Member);
  void LinkImplementedInterfaceMethod(TAbsSubprog* Member, TPascalType* Owner);
  bool ParsePropertyType(TPropertyState& State);
  void ParsePropertySpecifiers(TPropertyState& State);
  void ParsePropertySpecifier(TPropertyState& State);
  TAbsBaseElement* ParseAccessor(TPropertyState& State, bool Read);

 public:
  // ==== end [types] ====


  // ==== [types2] ====
  // ==== end [types2] ====


  // ==== [stmts] ====
  // ==== end [stmts] ====


  // ==== [symbols-overloads] ====
  // ==== end [symbols-overloads] ====
};

}  // namespace kiv
