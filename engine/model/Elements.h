#pragma once
// The code elements: every declared thing of the analysed source (module,
// module block, type, field, parameter, constant, property, variable,
// routine, goto label, form component) is one object of this class tree.
//
//   TAbsElement                 name, declaration location, directives, flags
//     TDfmObject                component of a form file (FormObjects.h)
//     TModule                   unit, program, library or package
//     TAbsBaseElement           owner, type, generics, references
//       TJumpLabel              goto label
//       TAbsTypedElement        element with a type kind
//         TPascalType
//         TAbsPascalVariable
//           TPascalVariable
//             TPascalFieldInstance
//             TPascalPropertyInstance
//           TPascalField
//             TPascalProperty
//           TPascalParameter
//           TPascalConstant
//       TAbsSubprog             routines
//         TModuleBlock
//         TPascalProcedure
//           TPascalStrucProcedure
//         TPascalFunction
//           TPascalStrucFunction
//             TPascalOperator
//           TPascalConstructor
//         TPascalDestructor
//
// Elements belong to one run: each holds the run's globals (Globals), which
// give it the name table, the compiler target and the run's other state, so
// two runs in one process never share anything. Elements come from the run's
// pools (ElementPools.h) and are freed with them; every element reference below
// is a plain pointer into the pools. The exact class of an element is its
// ElemClass(), set by the constructor; class tests read it instead of using
// dynamic_cast.
//
// The constructor slots of the class tree (CreateNamed, CreateInScope,
// CreateSubprog, CreateType, CreateWithFlag) are initialisers called on a
// freshly constructed element.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/EngineErrors.h"
#include "model/ElementKinds.h"
#include "model/LazyVector.h"
#include "model/LocationList.h"
#include "model/ReferenceList.h"
#include "model/Locations.h"

namespace kiv {

class TAnalysisGlobals;
class TParserContextBase;
class IObjectHandler;
class ICodeStructures;
class TBaseExpression;
class TIdList;

class TAbsElement;
class TAbsBaseElement;
class TAbsTypedElement;
class TPascalType;
class TAbsPascalVariable;
class TPascalVariable;
class TPascalFieldInstance;
class TPascalPropertyInstance;
class TPascalField;
class TPascalProperty;
class TPascalParameter;
class TPascalConstant;
class TAbsSubprog;
class TPascalFunction;

// The exact class of an element. The order groups the branches so that the
// "is a" tests are range tests.
enum class TElemClass : uint8_t {
  DfmObject,
  Module,
  JumpLabel,
  PascalType,
  PascalVariable,
  PascalFieldInstance,
  PascalPropertyInstance,
  PascalField,
  PascalProperty,
  PascalParameter,
  PascalConstant,
  ModuleBlock,
  PascalProcedure,
  PascalStrucProcedure,
  PascalFunction,
  PascalStrucFunction,
  PascalOperator,
  PascalConstructor,
  PascalDestructor,
};

inline constexpr int kElemClassCount = 19;

// The class name printed by dumps ("TPascalField", ...).
const char* ElemClassName(TElemClass Class);

// A chain walk guard: remembers elements seen along an Owner, ancestor, alias
// or SubprogOwner chain and reports when the chain comes back to one of them
// (malformed source such as A = class(B) and B = class(A)). It detects every
// cycle within about twice the length of the chain and needs no memory.
class TChainGuard {
 public:
  // False when P closes a cycle of the chain walked so far.
  bool Next(const void* P) {
    if (P == FSaved) return false;
    if (++FSteps == FPower) {
      FSaved = P;
      FPower *= 2;
      FSteps = 0;
    }
    return true;
  }

 private:
  const void* FSaved = nullptr;
  uint64_t FPower = 1;
  uint64_t FSteps = 0;
};

// --- TAbsElement ---------------------------------------------------------------

class TAbsElement {
 public:
  virtual ~TAbsElement();
  TAbsElement(const TAbsElement&) = delete;
  TAbsElement& operator=(const TAbsElement&) = delete;

  // The run this element belongs to.
  TAnalysisGlobals* const Globals;

  int32_t ModIdx = -1;      // module of the declaration (1 System, -1 none)
  int32_t DeclBegins = -1;  // position of the declaration
  int32_t DeclEnds = -1;    // position where the declaration ends
  // For an element named as a generic of one parameter ("TList<1>"): the
  // atom of the name without "<1>", which member lookup matches as well;
  // 0 for every other name.
  int32_t GenericBaseNameId = 0;
  int32_t NameId = 0;        // atom of the lower-cased name; 0 no name
  int32_t Tag = 0;           // copied by Assign, dumped when not 0
  TDirectives Directives;
  TElementFlags Flags;
  uint64_t CapitalMask = 0;  // bit i: character i of the name was 'A'..'Z'

  TElemClass ElemClass() const { return FClass; }
  const char* ClassName() const { return ElemClassName(FClass); }

  // One of the run's indexes of the symbol lists has read this element: a
  // later change of what it files the element by is told to it
  // (NoteNameChanged and the like).
  void MarkIndexed() const { FIndexed.store(true, std::memory_order_relaxed); }
  bool IsIndexed() const { return FIndexed.load(std::memory_order_relaxed); }
  // Tells the run's name index of a change of NameId from OldNameId.
  void NoteNameChanged(int32_t OldNameId) const;

  // --- virtual slots ---
  virtual std::string GetDisplayName() const;
  virtual TModIndex GetModIdx() const;
  virtual std::string GetQualifiedName() const;
  virtual TLoc GetDeclBegin() const;
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  virtual TLoc GetDeclEnd() const;
  virtual bool IsDeclaredAt(const TLoc& Loc) const;
  virtual void Clear();
  // Copy of another element at a new location (generic instances,
  // re-declarations). Raises EInvalidCast when Source is not of a class this
  // element can copy from.
  virtual void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context);
  virtual void DebugDump(std::vector<std::string>& Lines, int Indent) const;
  virtual std::string ShortDescription() const;
  virtual bool IsLocInDeclaration(const TLoc& Loc) const;

  // Constructor slot: places the element, then names it (empty: no name).
  void CreateNamed(std::string_view Name, const TLoc& Loc);

  // --- names and locations ---
  void SetName(std::string_view Name);
  void SetDeclLoc(const TLoc& Loc);
  std::string GetName() const;
  // The element itself: its identity is its address, never a narrower number.
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  TAbsElement* Identity() { return this; }
  const TAbsElement* Identity() const { return this; }
  bool DiffersOnlyInCase(std::string_view Text) const;
  std::string GetDeclModuleName() const;
  std::string GetDeclModuleShortName() const;
  bool IsDeclaredAtLoc(const TLoc& Loc) const;
  void SetModuleKind(int Flag);
  int GetScope() const;
  std::string GetScopeText() const;

  // --- raw flag and directive access ---
  bool HasFlag(int Flag) const { return Flags.Has(Flag); }
  void SetFlag(int Flag, bool Value) { Flags.Set(Flag, Value); }
  bool HasDirective(int D) const { return Directives.Has(D); }
  // The parser's directive setter: numbers above 63 change nothing.
  void SetDirective(int D) { Directives.Include(D); }

  // --- flag accessors ---
  bool IsFlag2() const { return HasFlag(efFlag2); }
  void SetFlag2(bool V) { SetFlag(efFlag2, V); }
  bool IsDeclared() const { return HasFlag(efDeclared); }
  void SetDeclared(bool V) { SetFlag(efDeclared, V); }
  void MarkIntrinsic(bool V) {
    if (V) {
      Flags.Include(efIntrinsic);
      Flags.Include(efPredefined);
    }
  }
  bool IsPredefined() const { return HasFlag(efPredefined); }
  void SetPredefined(bool V) { SetFlag(efPredefined, V); }
  void SetMustKeep(bool V) { SetFlag(efMustKeep, V); }
  bool IsLocalScope() const { return HasFlag(efLocal_Scope); }
  void SetAbsoluteSource(bool V) { SetFlag(efAbsoluteSource, V); }
  bool IsExceptionVar() const { return HasFlag(efExceptionVar); }
  void SetExceptionVar(bool V) { SetFlag(efExceptionVar, V); }
  bool IsFormInherited() const { return HasFlag(efIsFormInherited); }
  void SetFormInherited(bool V) { SetFlag(efIsFormInherited, V); }
  void SetDfmParent(bool V) { SetFlag(efDfmParent, V); }
  void SetShowAccelChar(bool V) { SetFlag(efShowAccelChar, V); }
  void SetTabStop(bool V) { SetFlag(efTabStop, V); }
  bool HasFormRefFlag() const { return HasFlag(efFormRef); }
  void SetFormRef(bool V) { SetFlag(efFormRef, V); }
  bool IsImplemented() const { return HasFlag(efImplemented); }
  void SetImplemented(bool V) { SetFlag(efImplemented, V); }
  bool IsClassMethod() const { return HasFlag(efClassMethod); }
  void SetClassMethod(bool V) { SetFlag(efClassMethod, V); }
  void SetInheritedCalled(bool V) { SetFlag(efInheritedCalled, V); }
  void SetHasDotMember(bool V) { SetFlag(efHasDotMember, V); }
  bool HasFocusControlFlag() const { return HasFlag(efHasFocusControl); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetHasFocusControl(bool V) { SetFlag(efHasFocusControl, V); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  void SetHasHint(bool V) { SetFlag(efHasHint, V); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetHasOnClickEvent(bool V) { SetFlag(efHasOnClickEvent, V); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  void SetFlag72(bool V) { SetFlag(efFlag72, V); }  // a routine with statements outside any try
  bool IsInlineVar() const { return HasFlag(efInlineVar); }
  void SetInlineVar(bool V) { SetFlag(efInlineVar, V); }
  void SetThreadVar(bool V) { SetFlag(efThreadVar, V); }
  void SetProcTypeSub(bool V) { SetFlag(efProcTypeSub, V); }
  bool IsShowHint() const { return HasFlag(efShowHint); }
  void SetShowHint(bool V) { SetFlag(efShowHint, V); }
  bool IsParentShowHint() const { return HasFlag(efParentShowHint); }
  void SetParentShowHint(bool V) { SetFlag(efParentShowHint, V); }
  void SetPossiblyUsed(bool V) { SetFlag(efPossiblyUsed, V); }
  bool IsAutomated() const { return HasDirective(drAutomated); }

  void SetZeroInitKind(int Flag) { Flags.SetInGroup(efZeroInitField, efProbably_ZeroInitString, Flag); }
  bool IsInterfacedScope() const { return HasFlag(efInterfaced_Scope); }
  bool IsProtected() const { return HasFlag(efProtected); }
  bool IsAbstractClass() const { return HasFlag(efAbstractClass); }
  void SetAbstractClass(bool V) { SetFlag(efAbstractClass, V); }
  void SetSealedClass(bool V) { SetFlag(efSealedClass, V); }
  bool IsClassVar() const { return HasFlag(efClassVar); }
  void SetClassVar(bool V) { SetFlag(efClassVar, V); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool IsClassProperty() const { return HasFlag(efClassProperty); }
  void SetClassProperty(bool V) { SetFlag(efClassProperty, V); }
  void SetHasNestedConstants(bool V) { SetFlag(efHasNestedConstants, V); }
  void SetHasNestedTypes(bool V) { SetFlag(efHasNestedTypes, V); }
  bool IsNestedConstant() const { return HasFlag(efNestedConstant); }
  void SetNestedConstant(bool V) { SetFlag(efNestedConstant, V); }
  bool IsNestedType() const { return HasFlag(efNestedType); }
  void SetNestedType(bool V) { SetFlag(efNestedType, V); }
  // First set of 46..52 in that order; 0 when none.
  int ParamKind() const;
  void SetParamKind(int Flag) { Flags.SetInGroup(efValParam, efUntypedOutParam, Flag); }
  bool IsUntypedParam() const;
  bool IsVarOrOutParam() const;
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool SameParamKind(const TAbsElement* Other) const { return Other && ParamKind() == Other->ParamKind(); }
  bool IsAbsoluteSource() const { return HasFlag(efAbsoluteSource); }
  bool IsDefaultParam() const { return HasFlag(efDefaultParam); }
  void SetDefaultParam(bool V) { SetFlag(efDefaultParam, V); }
  // A type declared as a distinct type (T = type X): a type of its own, with
  // the layout and kind of the type it was made from.
  bool IsDistinctType() const { return HasFlag(efDistinctType); }
  void SetDistinctType() { SetFlag(efDistinctType, true); }
  // A member declared under an attribute ([MVCTableField('id')]): whatever
  // reads the attribute reaches it through the run-time type information.
  bool IsAttributed() const { return HasFlag(efAttributed); }
  void SetAttributed() { SetFlag(efAttributed, true); }
  // The signature of a "reference to" type: an anonymous method may be given to it.
  bool IsMethodReference() const { return HasFlag(efMethodReference); }
  void SetMethodReference() { SetFlag(efMethodReference, true); }
  // An element of the tables whose type name was declared after it: the
  // type it has stands in for the one named (TObject.ClassType's TClass).
  bool HasStandInType() const { return HasFlag(efStandInType); }
  void SetStandInType() { SetFlag(efStandInType, true); }
  // An enumeration type whose values the program turns into numbers or
  // back: each value stands at its position.
  bool IsConvertedEnum() const { return HasFlag(efConvertedEnum); }
  void SetConvertedEnum() { SetFlag(efConvertedEnum, true); }
  // An enumeration value declared with its own number (Ok = 200).
  bool HasExplicitOrdinal() const { return HasFlag(efExplicitOrdinal); }
  void SetExplicitOrdinal() { SetFlag(efExplicitOrdinal, true); }
  // A record type whose bytes the program hands on whole (its address
  // taken, a value of it given to an untyped parameter or to a routine out
  // of sight), or that a routine of a foreign calling convention takes:
  // every field holds its place in that layout.
  bool HasFixedLayout() const { return HasFlag(efFixedLayout); }
  void SetFixedLayout() { SetFlag(efFixedLayout, true); }
  // A call of a member copied into a generic instance is a call as a
  // function of the generic's own member too.
  void SetCalledAsFunc(bool V);
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool HasFieldFlag() const { return HasFlag(efHasField); }
  void SetHasField(bool V) { SetFlag(efHasField, V); }
  void SetHasGUID(bool V) { SetFlag(efHasGUID, V); }
  bool IsForLoopVar() const { return HasFlag(efForLoopVar); }
  void SetInlineConst(bool V) { SetFlag(efInlineConst, V); }
  bool IsEnumerated() const { return HasFlag(efEnumerated); }
  void SetEnumerated(bool V) { SetFlag(efEnumerated, V); }
  // A value of an enumeration declared under {$SCOPEDENUMS ON}: it is
  // reached only through its type's name.
  bool IsScopedEnumValue() const { return HasFlag(efScopedEnumValue); }
  void SetScopedEnumValue(bool V) { SetFlag(efScopedEnumValue, V); }
  // Declared in the scope of a type: a constant or type nested in a class or
  // record, or a value of a scoped enumeration. Outside its type's own
  // methods it is written only after the type's name.
  bool IsDeclaredInTypeScope() const {
    return HasFlag(efNestedConstant) || HasFlag(efNestedType) || HasFlag(efScopedEnumValue);
  }
  bool IsProcTypeSub() const { return HasFlag(efProcTypeSub); }
  void SetResourceString(bool V) { SetFlag(efResourceString, V); }
  bool IsTypedConstant() const { return HasFlag(efTypedConstant); }
  void SetTypedConstant(bool V) { SetFlag(efTypedConstant, V); }
  bool IsVariantField() const { return HasFlag(efVariantField); }
  void SetVariantField(bool V) { SetFlag(efVariantField, V); }
  void SetNameAsResult(bool V) { SetFlag(efNameAsResult, V); }
  bool IsDeclaredOrPredefined() const { return HasFlag(efDeclared) || HasFlag(efPredefined); }
  bool IsPublicOrPublished() const {
    return HasFlag(efPublic) || HasFlag(efPublished) || HasFlag(efPublicPublished);
  }
  bool IsAbsolute() const { return HasFlag(efAbsoluteSource) || HasDirective(drAbsolute); }
  bool IsPrivate() const;  // the visibility is private (GetVisibility gives the whole answer)
  bool IsClassLevelMember() const;
  bool IsShadowedBy(const TAbsElement* Other) const;

  // --- directive tests ---
  bool HasAbsoluteDirective() const { return HasDirective(drAbsolute); }
  bool IsAbstract() const { return HasDirective(drAbstract); }
  bool IsAsmCode() const { return HasDirective(drAsmCode); }
  bool IsAsmMacro() const { return HasDirective(drAsmMacro); }
  bool IsAssembler() const { return HasDirective(drAssembler); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool IsDynamic() const { return HasDirective(drDynamic); }  // the dynamic directive, a form of virtual
  bool IsExternal() const { return HasDirective(drExternal); }
  bool IsForward() const { return HasDirective(drForward); }
  bool IsMessageHandler() const { return HasDirective(drMessage); }
  bool IsOverload() const { return HasDirective(drOverload); }
  bool IsReintroduce() const { return HasDirective(drReintroduce); }
  bool IsVirtualOrDynamic() const { return HasDirective(drVirtual) || HasDirective(drDynamic); }
  // Above compiler target 0: " override"; at target 0: virtual or dynamic.
  bool IsOverride() const;

  // --- class tests ---
  bool IsBaseElement() const { return FClass >= TElemClass::JumpLabel; }
  bool IsTypedElement() const { return FClass >= TElemClass::PascalType && FClass <= TElemClass::PascalConstant; }
  bool IsPascalVariable() const {
    return FClass >= TElemClass::PascalVariable && FClass <= TElemClass::PascalConstant;
  }
  bool IsSubprog() const { return FClass >= TElemClass::ModuleBlock; }
  // A TPascalFunction or descendant (function, method function, operator, constructor).
  bool IsFunctionOrDescendant() const {
    return FClass >= TElemClass::PascalFunction && FClass <= TElemClass::PascalConstructor;
  }
  // A TPascalVariable or descendant (variable, field instance, property instance).
  bool IsVariableOrDescendant() const {
    return FClass >= TElemClass::PascalVariable && FClass <= TElemClass::PascalPropertyInstance;
  }
  // A TPascalParameter (no descendants exist).
  bool IsParameterOrDescendant() const { return FClass == TElemClass::PascalParameter; }
  bool IsType() const { return FClass == TElemClass::PascalType; }
  bool IsConstant() const { return FClass == TElemClass::PascalConstant; }
  bool IsConstructor() const { return FClass == TElemClass::PascalConstructor; }
  bool IsDestructor() const { return FClass == TElemClass::PascalDestructor; }
  bool IsField() const { return FClass == TElemClass::PascalField; }
  bool IsFieldInstance() const { return FClass == TElemClass::PascalFieldInstance; }
  bool IsFunction() const { return FClass == TElemClass::PascalFunction; }
  bool IsStrucFunction() const { return FClass == TElemClass::PascalStrucFunction; }
  bool IsStrucProcedure() const { return FClass == TElemClass::PascalStrucProcedure; }
  bool IsVariable() const { return FClass == TElemClass::PascalVariable; }
  bool IsJumpLabel() const { return FClass == TElemClass::JumpLabel; }
  bool IsModule() const { return FClass == TElemClass::Module; }
  bool IsModuleBlock() const { return FClass == TElemClass::ModuleBlock; }
  bool IsOperator() const { return FClass == TElemClass::PascalOperator; }
  bool IsParameter() const { return FClass == TElemClass::PascalParameter; }
  bool IsProcedure() const { return FClass == TElemClass::PascalProcedure; }
  bool IsProperty() const { return FClass == TElemClass::PascalProperty; }
  bool IsPropertyInstance() const { return FClass == TElemClass::PascalPropertyInstance; }
  bool IsDfmObject() const { return FClass == TElemClass::DfmObject; }
  bool IsMethod() const;
  bool IsMemberKind() const { return IsMemberKindNoPropInstance() || IsPropertyInstance(); }
  bool IsMemberKindNoPropInstance() const;
  bool IsFunctionOrOperator() const { return IsFunction() || IsStrucFunction() || IsOperator(); }
  bool IsClassOrObjectTypeDecl() const;
  bool IsClassTypeDecl() const;
  bool IsEnumTypeDecl() const;
  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  bool IsInterfaceTypeDecl() const;
  bool IsHelperType() const;
  bool IsEnumTypedVariable() const;
  bool IsExceptionTypedVariable() const;
  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  bool IsInterfaceImplementingProperty() const;
  bool HasShortCut() const;
  bool IsClassField() const;
  bool IsNestedFieldInstance() const;
  bool IsEmptySubprog() const;
  bool IsOutParameter() const { return IsParameter() && ParamKind() == efOutParam; }
  bool IsGeneric() const;
  bool IsGenericInstance() const;
  bool IsFormRef() const { return IsBaseElement() && HasFlag(efFormRef); }
  // Flag TypedConstant and an integer kind byte (read without a class test
  // on typed elements; false for other classes).
  bool IsIntegerTypedConstant() const;

 protected:
  TAbsElement(TAnalysisGlobals* AGlobals, TElemClass Class);

  // The display name computed from the atom, the capital mask and the
  // generic parameters; cached for non-generic elements.
  std::string BaseDisplayName() const { return DisplayNameAt(0); }
  // Depth bounds the nesting of generic parameter names.
  std::string DisplayNameAt(int Depth) const;
  void InvalidateDisplayName();
  // Replaces the cached display name (on the parsing thread, before readers).
  void StoreDisplayName(const std::string& Name);

 private:
  // The run's copy of a display name: the name table's own text when the
  // name has no capitals, else the display-name table's; nil without a run.
  const std::string* KeptDisplayName(const std::string& Name) const;

  const TElemClass FClass;
  mutable std::atomic<bool> FIndexed{false};
  // Cached display name: filled once by whichever thread asks first (a
  // compare-and-swap, so racing readers agree on one string) and read
  // without a lock by the expression workers. It points into the run's
  // tables, which never free or move a string: a name replaced by a change
  // of the name (SetName, Clear, Assign, SetNumGenericParams, on the writer)
  // stays readable by a thread still holding it until the run ends, and
  // elements of the same display name share one string.
  mutable std::atomic<const std::string*> FDisplayNameCache{nullptr};
};

// Type kind of a typed element; ktUnknown for every other element (and nil).
uint8_t TypeKindOf(const TAbsElement* Element);
bool HasRefs(const TAbsElement* Element);
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
bool HasOwner(const TAbsElement* Element);
bool SameOwnerAs(const TAbsElement* A, const TAbsElement* B);
bool HasSubprogOwner(const TAbsElement* Element);
// The last routine reached along the element's SubprogOwner links (the walk
// ends where they come back on themselves); nil for an element of no routine.
const TAbsSubprog* OutermostSubprogOwnerOf(const TAbsElement* E);
// E stands for a type of a unit without source whose kind nothing the run
// reads tells (class? record? integer?): the placeholder made for a type
// name no declaration in sight declares, or a unit's alias that repeats the
// name of such a type (TRect = System.Types.TRect).
bool IsUnseenTypeOfUnknownKind(const TAbsElement* E);
// E is typed with such a type that the module still shows to be a class or
// an interface (Sender as TButton): a value of it refers to an object.
bool HoldsUnseenReference(const TAbsElement* E);
// A and B stand for one type of a unit without source: each unit that names
// such a type (TStream of Classes) where no declaration of it is in sight
// has a placeholder of its own, and placeholders of one name are that type.
bool IsSameUnseenType(const TAbsElement* A, const TAbsElement* B);
// The type that Type is: an alias stands for the type it names; a distinct
// type (TName = type UTF8String) and a type that is no alias stand for
// themselves.
const TAbsBaseElement* TypeIdentityOf(const TAbsBaseElement* Type);
// A and B are one type by TypeIdentityOf, or integer types of the System
// unit with one size and sign, or its wide character types, which are
// aliases of one another there (Int32 = Integer, UInt8 = Byte, FixedUInt =
// Cardinal, Char = WideChar).
bool IsSameTypeIdentity(const TAbsBaseElement* A, const TAbsBaseElement* B);
// A and B are types the parser made for one type name the run finds nowhere
// (each unit that names it makes its own): the same type, unless what the
// units learned of it gives them different kinds.
bool IsSameUnresolvedType(const TAbsBaseElement* A, const TAbsBaseElement* B);
// E is seen where Where is declared: E is no routine's local, or a local of
// the routine Where is declared in or of one around that routine.
bool IsSeenWhereDeclared(const TAbsElement* E, const TAbsElement* Where);
// The routine that the code being parsed is in calls Called without naming
// it (a property's accessor, a record's operator).
void LinkImplicitCall(TAbsBaseElement* Called, TParserContextBase* Context);
// First set visibility flag 29..36 of a base element; 0 otherwise.
int ElementVisibility(const TAbsElement* Element);

// --- TModule -------------------------------------------------------------------

class TModule : public TAbsElement {
 public:
  explicit TModule(TAnalysisGlobals* AGlobals) : TAbsElement(AGlobals, TElemClass::Module) {}
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
};

// --- TAbsBaseElement -----------------------------------------------------------

using TTypeList = std::vector<TPascalType*>;

class TAbsBaseElement : public TAbsElement {
 public:
  ~TAbsBaseElement() override;

  TAbsBaseElement* BaseGenericType = nullptr;  // generic this instance / copy came from
  std::unique_ptr<TTypeList> GenericArgs;      // type arguments; created on first use
  std::unique_ptr<TTypeList> GenericParams;    // type parameters; created on first use
  TAbsBaseElement* Owner = nullptr;  // enclosing type of a member; ancestor of a type
  TAbsBaseElement* PasType = nullptr;  // declared type (for a type: the type it aliases)
  std::unique_ptr<TRefList> Refs;    // created on demand
  TAbsSubprog* SubprogOwner = nullptr;  // routine the element is declared in
  // Last: the small members of the derived classes fill the padding after it.
  uint8_t NumGenericParams = 0;

  // --- virtual slots ---
  std::string GetQualifiedName() const override;
  bool IsDeclaredAt(const TLoc& Loc) const override;
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;

  virtual TAbsBaseElement* GetBottomType() const { return nullptr; }
  virtual TAbsBaseElement* GetSteeringType() const { return PasType; }
  virtual bool IsUsed() const;
  virtual bool IsUsedFromOtherModule() const;
  virtual void SetOwner(TAbsBaseElement* NewOwner);
  // Records a reference (the recording core; overridden by the
  // concrete classes). Flags is taken by value: the caller's set never changes.
  virtual void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context);
  virtual bool HasReferenceOfKind() const;
  virtual bool IsReferencedInInterfacePart() const;

  // Constructor slot: CreateNamed, then SetScope.
  void CreateInScope(std::string_view Name, const TLoc& Loc, int Scope);

  // --- scope and visibility ---
  void SetScope(int Flag) { Flags.SetInGroup(efSystem_Scope, efLocal_Scope, Flag); }
  int GetVisibility() const;
  std::string GetVisibilityText() const;
  void SetVisibility(int Flag) { Flags.SetInGroup(efPrivate, efPublicPublished, Flag); }

  // --- links ---
  void SetPasType(TAbsBaseElement* Type);
  // Sets PasType alone, without what SetPasType derives from it. Every
  // change of PasType goes through here or SetPasType: the bottom types
  // that types keep (GetBottomType) depend on it.
  void LinkPasType(TAbsBaseElement* Type);
  TAbsSubprog* OutermostSubprogOwner() const;
  bool HasParameterOwner() const;
  bool IsInParameter() const;
  // The Owner chain holds the routine's result, a var or out parameter, or
  // a parameter that refers to the caller's object or memory: the element
  // is memory the caller reads (a member of such a variable), not a local of
  // the routine.
  bool IsInCallersVariable() const;
  bool PasTypeHasField() const;
  bool HasUsedOwner() const;
  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  bool SameSubprogOwner(const TAbsBaseElement* Other) const;
  bool IsSubprogOwnerOf(const TAbsBaseElement* Other) const;
  bool IsInInterfaceMethod() const;
  TAbsBaseElement* FindInheritedMember() const;

  // --- generics ---
  void AddGenericArg(TPascalType* Type);
  void AddGenericParam(TPascalType* Type);
  int GenericArgCount() const { return GenericArgs ? static_cast<int>(GenericArgs->size()) : 0; }
  void SetNumGenericParams(int N);
  std::string GetGenericParamsText() const;
  std::string GenericParamsTextAt(int Depth) const;

  // --- references ---
  TRefList& GetRefs();
  void FreeRefs();
  int RefCount() const;
  int ReadRefCount() const;
  bool IsRead() const { return ReadRefCount() > 0; }
  TRef GetLastRef() const;
  void ReplaceLastRef(const TRef& Ref);
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  TLoc GetLastReadLoc() const;
  void RemoveLastReadRef();
  int IndexOfRefAt(const TLoc& Loc) const;
  // The generic's own member that this member of a generic instance was
  // copied from; nil for every other element.
  TAbsBaseElement* GenericMember() const;
  // The member this one was copied from, one copy back.
  TAbsBaseElement* CopiedFrom() const;
  // Kept, and so is the generic's member this one was copied from.
  void KeepWithGenericMember();
  bool HasRefAt(const TLoc& Loc) const;
  int IndexOfPrevSetRef(int Index) const;
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool HasOutParamRef() const;
  bool HasUnkParamRef() const;
  void MarkLastRefCreated(TAbsSubprog* Constructor, TAbsBaseElement* ClassType);
  void MarkLastRefFreed();
  bool IsSetBetween(const TLoc& From, const TLoc& To) const;
  // Set between From and To, or written through: an element or the memory
  // of a pointer assigned (P^ := X, P[I] := X), which changes what an
  // expression naming it reads; or its address taken, which lets what
  // receives the address write it; or a method called on it, which may
  // change the record or object it holds; or handed to a call the run
  // cannot resolve, which may take it by reference and write it.
  bool IsWrittenBetween(const TLoc& From, const TLoc& To) const;
  // What it points at or holds by reference (a pointer's target, the
  // elements of a dynamic array) is written between From and To through a
  // value made from it: stored to through a cast, a sum or an element's
  // address (PInt64(P + 16)^ := X, PInteger(@A[8])^ := 0), or handed to a
  // routine by reference or as a pointer, which may write through it
  // (Move(X, P[4], 4), F(P + 16), F(@S[1])), or an object whose items
  // L[I] reads handed to a routine (F(L)). Its own value may stay.
  bool IsTargetWrittenBetween(const TLoc& From, const TLoc& To) const;
  void SetForLoopVar(bool Value);

  // --- member tests ---
  bool IsClassMember() const;
  bool IsDispInterfaceMember() const;
  bool IsInterfaceMember() const;
  bool IsRecordMember() const;
  bool IsMemberShadowedByLocal(const TAbsBaseElement* Other) const;
  bool IsCalledAsFunction() const;
  bool OverridesOverloadedMethod() const;

 protected:
  TAbsBaseElement(TAnalysisGlobals* AGlobals, TElemClass Class);
  // Base owner link: stores the owner and files the element in the owner's
  // member lists when the owner is a type that keeps them.
  void LinkOwner(TAbsBaseElement* NewOwner, bool WithEnumAndSet);
};

// Reference recording core (defined with reference recording): derives the
// reference flags from the parser context and appends the reference.
void RecordReference(TAbsBaseElement* Element, const TLoc& Loc, const TRefFlags& Flags,
                     TParserContextBase* Context);

// "<" the display names of the type arguments, "," between, "?" for nil, ">",
// after the generic's display name cut before its first "<".
std::string GenericInstanceName(const TAbsElement* Generic, const std::vector<TPascalType*>& Args);

// The member that a variable's field or property instance stands for, or
// the element itself.
const TAbsBaseElement* DeclaredMember(const TAbsElement* Element);
// The member of the generic that declares Element's type as written.
const TAbsBaseElement* OpenTypeKey(const TAbsElement* Element);
// The text of Element's type Type as its declaration writes it: a generic
// named with parameters of the declaration around (IProxy<I> in a method
// Implement<I>) stays the generic, and is written with those parameters,
// not the generic's own.
std::string TypeTextAsWritten(const TAbsElement& Element, const TAbsBaseElement& Type);

// --- TJumpLabel ----------------------------------------------------------------

class TJumpLabel : public TAbsBaseElement {
 public:
  explicit TJumpLabel(TAnalysisGlobals* AGlobals) : TAbsBaseElement(AGlobals, TElemClass::JumpLabel) {}

  int32_t LabelLine = -1;  // position of the statement "L:"; -1 while unplaced

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
};

// --- TAbsTypedElement ----------------------------------------------------------

using TExpressionArray = std::vector<TBaseExpression*>;

// An ordinal range whose bounds the parser folded where it read them: a
// dimension of a static array, a subrange type, the 0..N of string[N].
// Known is false where a bound is no constant the parser computes. The
// index type is that of a static array's dimension where the parser names
// it (the type written, the enumeration of its values, Char or Integer for
// literals), else nil.
struct TOrdinalRange {
  int64_t Low = 0;
  int64_t High = -1;
  bool Known = false;
  const TAbsBaseElement* IndexType = nullptr;
};

// The expressions of a typed element (not owned): its value or initial
// value, and the bounds of an array type's dimensions; and the ranges of
// those dimensions as the parser folded them. Most elements have none, so
// they live in a block made on first use.
struct TTypedExpressions {
  TExpressionArray Expressions;
  TExpressionArray LowArray;   // low bounds of array dimensions
  TExpressionArray HighArray;  // high bounds
  std::vector<TOrdinalRange> Ranges;
};

class TAbsTypedElement : public TAbsBaseElement {
 public:
  // The one-byte members first: they fill the tail of the base class.
  uint8_t BaseTypeKind = ktUnknown;
  uint8_t PasTypeKind = ktUnknown;
  // The dynamic arrays an array's declaration writes, its own and those of
  // its element type after it (array of array of T two, array[0..1] of
  // array of T one): each is a dimension that has no bounds.
  uint8_t DynamicLayers = 0;
  // An open array parameter declared array of const, whose elements are
  // TVarRec values of the System unit.
  bool ArrayOfConst = false;
  TAbsBaseElement* BaseType = nullptr;
  TAbsBaseElement* NestedOuter = nullptr;
  TAbsSubprog* ProcTypeSub = nullptr;

  TAbsBaseElement* GetBottomType() const override;
  TAbsBaseElement* GetSteeringType() const override;
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  std::string ShortDescription() const override;
  virtual void SetPasTypeKind(uint8_t Kind) { PasTypeKind = Kind; }
  // Takes Type as a variable declared of it does: its kind and the type of
  // its elements, so X[0] and for X in ... read what an element is.
  void TakeDeclaredType(TAbsBaseElement* Type);

  // BaseType, set to PasType on first use when unset (writer only).
  TAbsBaseElement* GetBaseType();
  int32_t TypeSize() const;
  bool IsOrInheritsFromNameId(int32_t Atom) const;
  bool InheritsFromNameId(int32_t Atom) const;
  const TExpressionArray& Expressions() const;
  const TExpressionArray& LowArray() const;
  const TExpressionArray& HighArray() const;
  // The folded ranges: one for each dimension of a static array (those of
  // the arrays of its element type written in its declaration after its
  // own), one of a subrange type or a short string's length.
  const std::vector<TOrdinalRange>& Ranges() const;
  // The expression lists, made now when the element has none.
  TTypedExpressions& EditExpressions();
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  int LowArrayCount() const { return static_cast<int>(LowArray().size()); }
  // The dimensions of an array that an index takes one each of: those with
  // bounds and the dynamic ones its declaration writes (array[0..3] of
  // array of T two).
  int DimensionCount() const { return LowArrayCount() + DynamicLayers; }
  int ExpressionCount() const { return static_cast<int>(Expressions().size()); }
  bool SameParameterAs(const TAbsTypedElement* Other) const;
  // The same passing kind and type, whatever the names.
  bool SameParameterTypeAs(const TAbsTypedElement* Other) const;
  void SetNestedOuter(TAbsBaseElement* Type);

  // --- type-kind tests ---
  bool IsArrayType() const { return PasTypeKind == ktArrayDyn || PasTypeKind == ktArrayStat; }
  bool IsDynArrayType() const { return PasTypeKind == ktArrayDyn; }
  bool IsStaticArrayType() const { return PasTypeKind == ktArrayStat; }
  bool IsClassType() const { return PasTypeKind == ktClass; }
  bool IsObjectType() const { return PasTypeKind == ktClass || PasTypeKind == ktOldObject; }
  bool IsOldObjectType() const { return PasTypeKind == ktOldObject; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool IsClassRefType() const { return PasTypeKind == ktClassRef; }
  bool IsInterfaceType() const { return PasTypeKind == ktInterface; }
  bool IsRecordType() const { return PasTypeKind == ktRecord; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool IsVariantType() const { return PasTypeKind == ktVariant; }
  bool IsLongStringType() const { return PasTypeKind == ktAnsiString || PasTypeKind == ktUnicodeString; }
  bool IsStringType() const {
    return PasTypeKind == ktAnsiString || PasTypeKind == ktShortString || PasTypeKind == ktUnicodeString ||
           PasTypeKind == ktWideString;
  }
  bool IsPointerType() const {
    return PasTypeKind == ktPAnsiChar || PasTypeKind == ktPointer || PasTypeKind == ktPWideChar ||
           ((PasTypeKind == ktWideChar || PasTypeKind == ktAnsiChar) && IsCharPointerOfCharKind());
  }
  // Of the predefined PChar where a target declares it with the kind of a
  // character (XE4, the mobile compilers): still a pointer to characters.
  bool IsCharPointerOfCharKind() const;
  bool IsStructuredType() const { return IsStructuredKind(PasTypeKind); }
  // A parameter declared as an open array (array of Byte, array of const):
  // it has no type element of its own, only its kind and element type, and
  // is a view of the caller's array or constructor.
  bool IsOpenArrayParameter() const { return IsParameter() && PasType == nullptr && PasTypeKind == ktArrayDyn; }
  // The type of an element of an open array of const: the System unit's
  // TVarRec; nil for any other element or a run that declares no TVarRec.
  TPascalType* ArrayOfConstElementType() const;
  // The default array property an index after the element goes to (Obj[K]
  // calls its accessor on the object); nil when the index is the element's
  // own (an array, a string, a pointer) or its type has none.
  TAbsBaseElement* IndexedDefaultProperty() const;

  // --- managed types, Result variables, well-known classes ---
  bool IsManaged() const;
  bool IsUnmanaged() const { return !IsManaged(); }
  // Managed, or a type (or of a type) whose kind the run does not know, one
  // of a unit it does not see: a store into it may release what was held
  // before. An untyped parameter has no type and holds nothing managed.
  bool MayBeManaged() const {
    return IsManaged() || (PasTypeKind == ktUnknown && (IsType() || PasType != nullptr));
  }
  bool IsManagedMarked() const;
  // The record type (of a variable or field: its type's) declares the class
  // operator Initialize / Finalize, on a target that has managed records.
  bool HasInitializeOperator() const { return HasManagedRecordOperator("initialize"); }
  bool HasFinalizeOperator() const { return HasManagedRecordOperator("finalize"); }
  bool IsLocatedResultVar() const;
  bool IsBevelClass() const;
  bool IsButtonClass() const;
  bool IsCheckBoxClass() const;
  bool IsLabelClass() const;
  bool IsMenuItemClass() const;
  bool IsRadioButtonClass() const;
  bool IsStaticTextClass() const;
  bool IsExceptionClass() const;
  // A component class (TComponent or a descendant): its interface references
  // are not counted, so the last one going frees nothing.
  bool IsComponentClass() const;

 protected:
  TAbsTypedElement(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsBaseElement(AGlobals, Class) {}

 private:
  bool HasManagedRecordOperator(const char* Name) const;

  std::unique_ptr<TTypedExpressions> FExpressions;
};

// --- TMembers ------------------------------------------------------------------

// Member list of a type (not owning): the instance-level Members or the
// class-level ClassMembers.
class TMembers {
 public:
  explicit TMembers(TPascalType* AOwnerType) : OwnerType(AOwnerType) {}

  TPascalType* OwnerType;
  // The owner's ClassMembers.
  bool IsClassList() const;
  // In declaration order. Changed through Add, Erase, Assign and Clear,
  // which keep the name index of a long list.
  std::vector<TAbsBaseElement*> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  TAbsBaseElement* operator[](int Index) const { return Items[static_cast<size_t>(Index)]; }
  void Add(TAbsBaseElement* Element);
  // Takes Element out (the first time it stands in the list).
  void Erase(const TAbsBaseElement* Element);
  void Assign(const std::vector<TAbsBaseElement*>& From);
  void Clear();
  // Member search: see the definition. Kind 0 any; ArgCount -1 any.
  bool FindMember(int32_t NameId, TAbsBaseElement*& Found, uint8_t Kind = 0, int ArgCount = -1,
                  bool SearchAncestors = true, bool ClimbToRoot = false) const;
  bool HasMember(int32_t NameId) const;
  // Whether a member of this list alone named NameId answers Is.
  bool AnyNamed(int32_t NameId, const std::function<bool(const TAbsBaseElement&)>& Is) const;
  bool IsUsedFromOtherModule() const;
  void CollectFields(std::vector<TPascalField*>& List, int& HighestVariantBranch, int& OtherCount,
                     int& VariantCount) const;
  void CollectVariantFields(std::vector<TPascalField*>& List, int& HighestVariantBranch) const;

 private:
  // A list this long is looked up through its name index: a record of many
  // thousand fields would otherwise be walked for each name its declaration
  // and its code look up.
  static constexpr size_t kIndexFrom = 32;
  TAbsBaseElement* LastMatch(int32_t NameId, uint8_t Kind, int ArgCount) const;
  void IndexAt(size_t Position);
  void Reindex();
  // Positions (ascending) of the members by name atom and by the base name
  // of a generic; valid while Indexed equals the list's length.
  struct TNameIndex {
    std::unordered_map<int32_t, std::vector<uint32_t>> ByName;
    std::unordered_map<int32_t, std::vector<uint32_t>> ByGenericBase;
    size_t Indexed = 0;
  };
  std::unique_ptr<TNameIndex> FIndex;
};

// --- TPascalType ---------------------------------------------------------------

class TPascalType : public TAbsTypedElement {
 public:
  explicit TPascalType(TAnalysisGlobals* AGlobals);

  TMembers ClassMembers;  // class-level members
  TAbsBaseElement* DefaultProperty = nullptr;
  TLazyVector<TPascalProperty*> EventProperties;
  TPascalType* Helps = nullptr;        // the type a helper helps
  TLazyVector<TPascalType*> HelpedBy;  // helpers registered for this type
  TLazyVector<TPascalType*> Interfaces;
  TMembers Members;  // instance-level members, in declaration order

  std::string GetQualifiedName() const override;
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  TAbsBaseElement* GetSteeringType() const override;
  void SetOwner(TAbsBaseElement* NewOwner) override;
  void SetPasTypeKind(uint8_t Kind) override;

  // Constructor slot: CreateInScope.
  void CreateType(std::string_view Name, const TLoc& Loc, int Scope) { CreateInScope(Name, Loc, Scope); }

  // The ancestor (Owner) when it is a type; nil otherwise.
  TPascalType* Ancestor() const;
  // Declared as an alias of a qualified name that nothing the run reaches
  // declares, and named as that name ends (X = SomeUnit.X): the name is the
  // one the other unit chose.
  bool RepeatsUnresolvedName() const { return HasFlag(efRepeatsUnresolvedName); }
  void SetRepeatsUnresolvedName() { SetFlag(efRepeatsUnresolvedName, true); }
  // A placeholder for a name nothing the run reaches declares, or an alias
  // that repeats such a name.
  bool StandsForTypeNotFound() const;
  // An enumerated type's size in bytes as its declaration sets it (its
  // values' range and the least size in force there), or a subrange of an
  // enumeration's values by its upper bound; 0 when not set.
  uint8_t EnumSize() const { return FEnumSize; }
  void SetEnumSize(uint8_t Size) { FEnumSize = Size; }
  // A record's field alignment as its declaration sets it (1 for a packed
  // record, else the $A switch in force there); 0 when not set (taken as 8).
  uint8_t RecordAlign() const { return FRecordAlign; }
  void SetRecordAlign(uint8_t Align) { FRecordAlign = Align; }
  // A record whose variant part nests deeper than its fields' branch
  // numbers tell apart: its layout is not known.
  bool HasDeepVariants() const { return FDeepVariants; }
  void SetDeepVariants() { FDeepVariants = true; }
  // A variant part whose alternative a tag field chooses (case Kind: TKind
  // of): the record's own one, or one nested in one of its alternatives.
  bool HasTaggedVariants() const { return FTaggedVariants; }
  void SetTaggedVariants() { FTaggedVariants = true; }
  bool HasTaggedNestedVariants() const { return FTaggedNestedVariants; }
  void SetTaggedNestedVariants() { FTaggedNestedVariants = true; }

  void AddMember(TAbsBaseElement* Element);
  // Kept without a product caller: its tests check the class's behaviour through it.
  void RemoveMember(int32_t NameId);
  void CopyMemberLists(const TPascalType* Source);
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  void AppendMembersTo(std::vector<TAbsBaseElement*>& List) const;
  bool HasClassOperator(int32_t NameId) const;
  void AddInterface(TPascalType* Interface);
  bool ImplementsInterface(const TPascalType* Interface) const;
  bool HasInterfaces() const { return !Interfaces.empty(); }
  int InterfaceCount() const { return static_cast<int>(Interfaces.size()); }
  // One of the type's own interfaces declares a member of the name, or is
  // declared nowhere the run reaches (then any name may be one of its).
  bool InterfacesMayHaveMember(int32_t NameId) const;
  bool IsHelper() const { return Helps != nullptr; }
  void AddHelper(TPascalType* Helper);
  void CollectHelpers(std::vector<TPascalType*>& List) const;
  TAbsBaseElement* FindMemberWithHelpers(int32_t NameId, const TAbsElement* ContextElement,
                                         const std::vector<TModIndex>* ModIndexes, bool WithHelpers, int ArgCount,
                                         bool MembersFirst) const;
  TAbsBaseElement* FindMemberOfKind(int32_t NameId, uint8_t Kind, bool ClassOnly) const;
  TAbsBaseElement* FindConstructorForArgs(int ArgCount) const;
  bool IsSameTypeAs(const TPascalType* Other) const;
  bool IsOwnerOf(const TAbsElement* Element) const;
  bool IsOwnerInAncestry(const TAbsElement* Element) const;
  bool IsInOwnerChainOf(const TAbsElement* Element) const;
  void UpdateManagedFlags();
  void SubstituteMemberType(TAbsBaseElement* OldType, TAbsBaseElement* NewType);
  // Declared inside a generic type (TOuter<T>.TInner): its members are the
  // generic's and are copied into each instance.
  static bool IsDeclaredInGeneric(const TPascalType& Type);
  bool IsFormClass() const;

  // --- the bottom type kept by GetBottomType ---
  // What GetBottomType found for this type, when it was kept under the
  // run's type-link epoch Epoch; nil otherwise. G is the run of the walk: a
  // type of another run keeps nothing for it.
  TAbsBaseElement* KeptBottom(const TAnalysisGlobals* G, uint32_t Epoch) const;
  // Keeps Bottom, found under Epoch.
  void KeepBottom(TAbsBaseElement* Bottom, uint32_t Epoch) const;
  // A kept bottom type of another type was found through this one: a
  // change of its PasType from now on starts a new epoch.
  void MarkWalkedThrough() const;
  // PasType changed (LinkPasType): what the type kept goes, and so does
  // every answer kept when one was found through it.
  void NoteLinkChanged();

 private:
  TPascalParameter* OwnParameterCopy(TPascalParameter* Param, TAbsSubprog* Routine);

  // Atomic words: the checks' workers keep what they find, and read what
  // another kept, on types whose links no longer change.
  mutable std::atomic<TAbsBaseElement*> FKeptBottom{nullptr};
  mutable std::atomic<uint32_t> FKeptEpoch{0};  // 0: nothing kept
  mutable std::atomic<bool> FWalkedThrough{false};
  uint8_t FEnumSize = 0;
  uint8_t FRecordAlign = 0;
  bool FDeepVariants : 1 = false;
  bool FTaggedVariants : 1 = false;
  bool FTaggedNestedVariants : 1 = false;
};

// --- Variables -----------------------------------------------------------------

class TAbsPascalVariable : public TAbsTypedElement {
 public:
  TAbsBaseElement* LastSetAs = nullptr;  // type last assigned to the variable
  TLazyVector<TPascalFieldInstance*> FieldInstances;
  TLazyVector<TPascalPropertyInstance*> PropertyInstances;

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  bool HasReferenceOfKind() const override;
  TAbsBaseElement* GetSteeringType() const override;
  bool IsUsedFromOtherModule() const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;

  void AddFlagToLastSetRef(int RefFlag);
  bool HasAssignedFieldInstance() const;
  TPascalPropertyInstance* FindPropertyInstanceByName(int32_t NameId) const;
  TPascalFieldInstance* FindInstanceByName(int32_t NameId) const;
  // The field instance standing for Field under this element; Field itself when none.
  TAbsBaseElement* InstanceForMember(TPascalField* Field) const;
  void AddFieldInstance(TPascalFieldInstance* Instance) { FieldInstances.push_back(Instance); }
  // A write of the whole element (Written, a reference's flags) reaches each
  // of its field instances as an implicit write at Loc, but Through, the
  // instance the write was made through, which has its own.
  void WriteFieldInstances(const TLoc& Loc, const TRefFlags& Written, TParserContextBase* Context,
                           const TAbsElement* Through = nullptr);
  void AddPropertyInstance(TPascalPropertyInstance* Instance) { PropertyInstances.push_back(Instance); }

  bool IsObjectTyped() const { return PasTypeKind == ktClass || PasTypeKind == ktOldObject; }
  bool IsClassRefTyped() const { return PasTypeKind == ktClassRef; }
  bool IsIntegerTyped() const { return IsIntegerKind(PasTypeKind); }
  bool IsPointerTyped() const { return IsPointerType(); }
  bool IsProceduralTyped() const { return PasTypeKind == ktProceduralType; }

 protected:
  TAbsPascalVariable(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsTypedElement(AGlobals, Class) {}
  // The variable rules of AddReference, shared by the overrides.
  void AddVariableReference(const TLoc& Loc, const TRefFlags& Flags, TParserContextBase* Context);
  // An indexed access reaches the class's default array property.
  void PassToDefaultProperty(TAbsBaseElement* Default, const TLoc& Loc, const TRefFlags& Flags,
                             TParserContextBase* Context);
};

class TPascalVariable : public TAbsPascalVariable {
 public:
  explicit TPascalVariable(TAnalysisGlobals* AGlobals) : TAbsPascalVariable(AGlobals, TElemClass::PascalVariable) {}

 protected:
  TPascalVariable(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsPascalVariable(AGlobals, Class) {}
};

// What a field instance has read of its owner's references for taking over
// the owner's writes: the writes among the entries before Scanned, valid
// while the owner's list is the same one with the same count of write-layout
// edits. Kept in the parser's scratch state for instances whose owner has
// many references.
struct TOwnerWritesScan {
  const TRefList* List = nullptr;
  uint32_t Edits = 0;
  int32_t Scanned = 0;
  TLoc LastScanned;             // location of entry Scanned - 1 as it was read
  std::vector<int32_t> Writes;  // ascending
};

class TPascalFieldInstance : public TPascalVariable {
 public:
  explicit TPascalFieldInstance(TAnalysisGlobals* AGlobals)
      : TPascalVariable(AGlobals, TElemClass::PascalFieldInstance) {}

  bool HasPropInOwnerChain = false;
  TPascalField* StrucField = nullptr;  // the declared field this instance stands for
  bool MadeByPassOn = false;           // made when a reference was passed on, not by the parser

  std::string GetQualifiedName() const override;
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  bool IsUsed() const override;
};

class TPascalPropertyInstance : public TPascalVariable {
 public:
  explicit TPascalPropertyInstance(TAnalysisGlobals* AGlobals)
      : TPascalVariable(AGlobals, TElemClass::PascalPropertyInstance) {}

  TPascalProperty* Prop = nullptr;  // the declared property this instance stands for
  bool MadeByPassOn = false;        // made when a reference was passed on, not by the parser

  void Clear() override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
};

class TPascalField : public TAbsPascalVariable {
 public:
  explicit TPascalField(TAnalysisGlobals* AGlobals) : TAbsPascalVariable(AGlobals, TElemClass::PascalField) {}

  int16_t CaseBranchIndex = 0;  // case branch of a variant field
  // The branch, numbered from 1, of a variant part nested in that case
  // branch that the field stands in (0: none). The nested branches overlay
  // one another as the outer ones do.
  int16_t NestedBranchIndex = 0;
  // A field instance of this field took a reference from another unit.
  bool UsedThroughInstanceFromOtherUnit = false;

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  bool IsUsedFromOtherModule() const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
  bool IsReferencedInInterfacePart() const override;

  // The field instance of this field under the owner variable (made on
  // first use: writer only).
  TPascalFieldInstance* GetInstance(TAbsPascalVariable* OwnerVar);
  // The field instance made so far, or nil; never creates. The writer adds
  // instances while it parses references, so a reader thread asks only once
  // the owner variable's code is parsed.
  TPascalFieldInstance* FindInstance(const TAbsPascalVariable* OwnerVar) const;

 protected:
  TPascalField(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsPascalVariable(AGlobals, Class) {}
  void AddFieldReference(const TLoc& Loc, const TRefFlags& Flags, TParserContextBase* Context);
};

class TPascalProperty : public TPascalField {
 public:
  explicit TPascalProperty(TAnalysisGlobals* AGlobals) : TPascalField(AGlobals, TElemClass::PascalProperty) {}

  TAbsBaseElement* ImplInterfaceProperty = nullptr;
  TAbsBaseElement* ReadObj = nullptr;   // read accessor: field or method
  TAbsBaseElement* WriteObj = nullptr;  // write accessor: field or method
  bool UsedFromOtherUnit = false;
  // Declared with index parameters (property Items[I: Integer]: T), an array
  // property; a property of an array type without them is not one.
  bool HasIndexParams = false;
  // Declared without a type (property Size; in a descendant): it keeps the
  // ancestor's property, whose accessors serve it where it names none of
  // its own (RedeclaredProperty).
  bool IsRedeclaration = false;
  // A descendant redeclares this property (property Size;): the
  // redeclaration names it and needs it declared.
  bool IsRedeclaredBelow = false;
  // A descendant publishes this property through a redeclaration (property
  // BorderStyle; in its published section), directly or through further
  // redeclarations: streaming reaches its accessors by name.
  bool IsPublishedBelow = false;

  TPascalProperty* RedeclaredProperty() const;
  // The parameter of an accessor method that takes the index at Position
  // (property Items[Row, Col: Integer]); nil for a property without index
  // parameters or without a method accessor that takes so many; a
  // redeclaration without such an accessor asks the ancestor's property.
  const TPascalParameter* IndexParam(int32_t Position) const;
  // Hands a reference of this redeclaration on to the ancestor's property.
  void PassToRedeclared(const TLoc& Loc, TRefFlags Passed, TParserContextBase* Context);
  // A use at Loc: from another unit than the property's (or, for a generic
  // instance's copy, than the generic's own declaration's).
  void NoteUseAt(const TLoc& Loc);
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;

  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  bool HasReadAccessor() const { return ReadObj != nullptr; }
  bool HasWriteAccessor() const { return WriteObj != nullptr; }
  // A new property instance of this property under the owner variable.
  TPascalPropertyInstance* GetInstance(TAbsPascalVariable* OwnerVar);
};

class TPascalParameter : public TAbsPascalVariable {
 public:
  explicit TPascalParameter(TAnalysisGlobals* AGlobals)
      : TAbsPascalVariable(AGlobals, TElemClass::PascalParameter) {}

  std::string GetDisplayName() const override;
  bool IsDeclaredAt(const TLoc& Loc) const override;
  int ParamIndex() const;
};

// A 32-bit word that one thread may write while others read it: relaxed
// atomic loads and stores behind the syntax of a plain int32_t (copying one
// copies its value).
class TSharedInt32 {
 public:
  constexpr TSharedInt32(int32_t Value = 0) : FValue(Value) {}
  TSharedInt32(const TSharedInt32& Other) : FValue(Other.load()) {}
  TSharedInt32& operator=(const TSharedInt32& Other) {
    store(Other.load());
    return *this;
  }
  TSharedInt32& operator=(int32_t Value) {
    store(Value);
    return *this;
  }
  operator int32_t() const { return load(); }
  int32_t load() const { return FValue.load(std::memory_order_relaxed); }
  void store(int32_t Value) { FValue.store(Value, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> FValue;
};

class TPascalConstant : public TAbsPascalVariable {
 public:
  explicit TPascalConstant(TAnalysisGlobals* AGlobals) : TAbsPascalVariable(AGlobals, TElemClass::PascalConstant) {}

  uint16_t EnumOrdinal = 0;  // ordinal of an enumeration value
  // Id of the value text in the run's value table; -1 for none. The parser
  // sets it at the declaration; afterwards the thread that evaluates the
  // constant's expression is its one writer while the parser may read it,
  // so it is a shared word.
  TSharedInt32 ValueKey{-1};

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
  bool IsReferencedInInterfacePart() const override;

  void CreateInScope(std::string_view Name, const TLoc& Loc, int Scope);
};

// --- Subprograms ---------------------------------------------------------------

using TSubprogList = TLazyVector<TAbsSubprog*>;

class TAbsSubprog : public TAbsBaseElement {
 public:
  // The small members first: they fill the tail of the base class.
  uint8_t NumLocalSubprogs = 0;
  uint16_t DP = 0;       // decision points counted while the body is parsed
  int32_t DllName = -1;  // name atom of the library of an external routine
  TSubprogList CalledBy;  // routines that call this one
  TSubprogList Calls;     // routines this one calls
  TLoc CodeBeginsLoc = NoLoc;
  TLoc CodeEndsLoc = NoLoc;
  TLoc ImplementationBeginsLoc = NoLoc;
  int64_t NumCodePaths = 0;
  TAbsSubprog* Overloads = nullptr;
  TAbsSubprog* OverloadedBy = nullptr;
  TLazyVector<TPascalParameter*> Params;
  // Whether a call of the method is harmless on nil (AnswersForNilSelf):
  // 0 not yet asked, 1 no, 2 yes. Filled once, by whichever check asks first.
  mutable std::atomic<uint8_t> NilSelfAnswer{0};

  TModIndex GetModIdx() const override;
  TLoc GetDeclBegin() const override;
  TLoc GetDeclEnd() const override;
  bool IsDeclaredAt(const TLoc& Loc) const override;
  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  bool IsLocInDeclaration(const TLoc& Loc) const override;
  bool IsUsed() const override;
  // A method that implements an interface method is used wherever the
  // interface method is called: a call through the interface runs it.
  bool IsUsedFromOtherModule() const override;
  void SetOwner(TAbsBaseElement* NewOwner) override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;

  // Constructor slot: CreateInScope (TPascalFunction also names its Result).
  virtual void CreateSubprog(std::string_view Name, const TLoc& Loc, int Scope);
  // With UnseenTypesMatch, two parameters (or results) of types the run
  // cannot see (of a unit without source) count as of one type: nothing
  // tells them apart.
  // Other's types are seen from OtherSeenFrom, a class that inherits Other
  // from a generic its heritage names with arguments.
  virtual bool HasSameSignature(const TAbsSubprog* Other, bool UnseenTypesMatch = false,
                                const TAbsBaseElement* OtherSeenFrom = nullptr) const;

  TLazyVector<TPascalParameter*>& GetParams() { return Params; }
  int ParamCount() const { return static_cast<int>(Params.size()); }
  TPascalParameter* GetParam(int Index) const;
  // The parameter at Index; nil outside the list (an argument beyond the
  // routine's parameters, in code the parser reads as it stands).
  TPascalParameter* ParamOrNil(int Index) const {
    return Index >= 0 && Index < ParamCount() ? Params[static_cast<size_t>(Index)] : nullptr;
  }
  int RequiredParamCount() const;
  int FirstDefaultParamIndex() const;
  int TrailingDefaultParamCount() const;
  bool HasDefaultParams() const;
  // The call graph's edges of this routine, for walks over callers and callees.
  // Kept without a caller yet (these two): a member of this class's interface, kept with the interface whole.
  TSubprogList& GetCalls() { return Calls; }
  TSubprogList& GetCalledBy() { return CalledBy; }
  int CallsCount() const { return static_cast<int>(Calls.size()); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  int CalledByCount() const { return static_cast<int>(CalledBy.size()); }
  bool IsCalledOnlyBySelf() const;
  bool HasLocalSubprogs() const { return NumLocalSubprogs > 0; }
  bool IsEmptySpan() const;
  int CodeLineCount() const;
  int DecisionPoints() const;
  // A call of the routine never comes back: the directive noreturn says so,
  // or its own body never returns and no override may run instead of it.
  bool IsNoReturn(const ICodeStructures* Structures) const;
  // A call of the method may run an override instead of this body.
  bool MayRunOverride() const;
  bool ImplementsInterfaceMethod() const { return ImplementedInterfaceMethod() != nullptr; }
  // The interface method this method implements, by its signature or by a
  // method resolution clause (nil for none).
  const TAbsSubprog* ImplementedInterfaceMethod() const;
  // Links a method procedure (function) to the interface method it
  // implements; other routines have no such link.
  void SetImplementedInterfaceMethod(TAbsSubprog* Implemented);
  // Adds Callee (the generic's member for a copy in an instance) to Calls and
  // this routine to its CalledBy, each once.
  void LinkCall(TAbsSubprog* Callee);
  // Takes back a LinkCall whose only reason was taken back.
  void UnlinkCall(TAbsSubprog* Callee);

 protected:
  TAbsSubprog(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsBaseElement(AGlobals, Class) {}
  // The rule shared by the routine classes' AddReference.
  void AddSubprogReference(const TLoc& Loc, const TRefFlags& Flags, TParserContextBase* Context);
  // Dump lines of the routine part (the bases' lines first).
  void DumpSubprog(std::vector<std::string>& Lines, int Indent) const;
};

class TModuleBlock : public TAbsSubprog {
 public:
  explicit TModuleBlock(TAnalysisGlobals* AGlobals) : TAbsSubprog(AGlobals, TElemClass::ModuleBlock) {}

  TModIndex GetModIdx() const override { return ModIdx; }
  std::string GetQualifiedName() const override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;

  int BlockKind() const;
  void SetBlockKind(int Flag) { Flags.SetInGroup(efMain_Block, efFinal_Block, Flag); }
};

class TPascalProcedure : public TAbsSubprog {
 public:
  explicit TPascalProcedure(TAnalysisGlobals* AGlobals) : TAbsSubprog(AGlobals, TElemClass::PascalProcedure) {}

 protected:
  TPascalProcedure(TAnalysisGlobals* AGlobals, TElemClass Class) : TAbsSubprog(AGlobals, Class) {}
};

class TPascalStrucProcedure : public TPascalProcedure {
 public:
  explicit TPascalStrucProcedure(TAnalysisGlobals* AGlobals)
      : TPascalProcedure(AGlobals, TElemClass::PascalStrucProcedure) {}

  TAbsSubprog* ImplInterfaceProcedure = nullptr;

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
};

class TPascalFunction : public TAbsSubprog {
 public:
  explicit TPascalFunction(TAnalysisGlobals* AGlobals);
  ~TPascalFunction() override;

  std::unique_ptr<TRefList> CalledAsProc;  // calls that drop the result; created on first use
  TLazyVector<TLoc> ResultSet;             // places where the result is assigned, in order
  std::unique_ptr<TPascalVariable> ResultVar;  // the Result variable, owned

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  TAbsBaseElement* GetSteeringType() const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;
  void CreateSubprog(std::string_view Name, const TLoc& Loc, int Scope) override;
  bool HasSameSignature(const TAbsSubprog* Other, bool UnseenTypesMatch = false,
                        const TAbsBaseElement* OtherSeenFrom = nullptr) const override;

  void AddCalledAsProc(const TLoc& Loc, TParserContextBase* Context);
  TAbsBaseElement* ResultType() const;
  // Adds a location to ResultSet.
  void AddResultSet(const TLoc& Loc);

 protected:
  TPascalFunction(TAnalysisGlobals* AGlobals, TElemClass Class);
  // A function's name assigned inside it is a write of its result.
  void AddFunctionReference(const TLoc& Loc, const TRefFlags& Flags, TParserContextBase* Context);
  void DumpFunction(std::vector<std::string>& Lines, int Indent) const;
};

class TPascalStrucFunction : public TPascalFunction {
 public:
  explicit TPascalStrucFunction(TAnalysisGlobals* AGlobals)
      : TPascalFunction(AGlobals, TElemClass::PascalStrucFunction) {}

  TAbsSubprog* ImplInterfaceFunction = nullptr;

  void Clear() override;
  void Assign(TAbsElement* Source, IObjectHandler* Handler, const TLoc& Loc, TParserContextBase* Context) override;
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
  void AddReference(const TLoc& Loc, TRefFlags Flags, TParserContextBase* Context) override;

 protected:
  TPascalStrucFunction(TAnalysisGlobals* AGlobals, TElemClass Class) : TPascalFunction(AGlobals, Class) {}
};

class TPascalOperator : public TPascalStrucFunction {
 public:
  explicit TPascalOperator(TAnalysisGlobals* AGlobals) : TPascalStrucFunction(AGlobals, TElemClass::PascalOperator) {}
};

class TPascalConstructor : public TPascalFunction {
 public:
  explicit TPascalConstructor(TAnalysisGlobals* AGlobals)
      : TPascalFunction(AGlobals, TElemClass::PascalConstructor) {}

  bool IsUsed() const override { return true; }
  // Constructor slot: CreateSubprog, then the given element flag (above 95 ignored).
  void CreateWithFlag(std::string_view Name, const TLoc& Loc, int Scope, int Flag);
};

class TPascalDestructor : public TAbsSubprog {
 public:
  explicit TPascalDestructor(TAnalysisGlobals* AGlobals) : TAbsSubprog(AGlobals, TElemClass::PascalDestructor) {}

  bool IsUsed() const override { return true; }
};

// --- Checked downcasts ---------------------------------------------------------

// The element as the given branch, or nil when it is not of it.
inline TAbsBaseElement* AsBase(TAbsElement* E) { return E && E->IsBaseElement() ? static_cast<TAbsBaseElement*>(E) : nullptr; }
inline const TAbsBaseElement* AsBase(const TAbsElement* E) {
  return E && E->IsBaseElement() ? static_cast<const TAbsBaseElement*>(E) : nullptr;
}
inline TAbsTypedElement* AsTyped(TAbsElement* E) {
  return E && E->IsTypedElement() ? static_cast<TAbsTypedElement*>(E) : nullptr;
}
inline const TAbsTypedElement* AsTyped(const TAbsElement* E) {
  return E && E->IsTypedElement() ? static_cast<const TAbsTypedElement*>(E) : nullptr;
}
inline TPascalType* AsType(TAbsElement* E) { return E && E->IsType() ? static_cast<TPascalType*>(E) : nullptr; }
inline const TPascalType* AsType(const TAbsElement* E) {
  return E && E->IsType() ? static_cast<const TPascalType*>(E) : nullptr;
}
inline TAbsPascalVariable* AsVariable(TAbsElement* E) {
  return E && E->IsPascalVariable() ? static_cast<TAbsPascalVariable*>(E) : nullptr;
}
inline const TAbsPascalVariable* AsVariable(const TAbsElement* E) {
  return E && E->IsPascalVariable() ? static_cast<const TAbsPascalVariable*>(E) : nullptr;
}
inline TAbsSubprog* AsSubprog(TAbsElement* E) {
  return E && E->IsSubprog() ? static_cast<TAbsSubprog*>(E) : nullptr;
}
inline const TAbsSubprog* AsSubprog(const TAbsElement* E) {
  return E && E->IsSubprog() ? static_cast<const TAbsSubprog*>(E) : nullptr;
}
inline TPascalFunction* AsFunction(TAbsElement* E) {
  return E && E->IsFunctionOrDescendant() ? static_cast<TPascalFunction*>(E) : nullptr;
}
inline const TPascalFunction* AsFunction(const TAbsElement* E) {
  return E && E->IsFunctionOrDescendant() ? static_cast<const TPascalFunction*>(E) : nullptr;
}

// The variable a chain of field and property instances starts from (Slot
// of Slot.Data.Raw); the element itself when it is no instance.
const TAbsBaseElement* InstanceChainRoot(const TAbsBaseElement* Element);

// --- Size budgets ----------------------------------------------------------------

// A project of a million lines holds millions of elements, and the 32-bit
// engine runs inside the IDE's address space: every element class has a size
// budget (bytes with 8-byte pointers, and with 4-byte pointers) that a new
// member must fit into or move to a block made on first use.
template <typename T>
constexpr bool FitsSizeBudget(size_t Budget64, size_t Budget32) {
  return sizeof(T) <= (sizeof(void*) == 8 ? Budget64 : Budget32);
}
static_assert(FitsSizeBudget<TAbsElement>(88, 80));
static_assert(FitsSizeBudget<TAbsBaseElement>(152, 120));
static_assert(FitsSizeBudget<TJumpLabel>(152, 120));
static_assert(FitsSizeBudget<TPascalType>(320, 240));  // with the name indexes of its two member lists
static_assert(FitsSizeBudget<TPascalVariable>(208, 160));
static_assert(FitsSizeBudget<TPascalFieldInstance>(232, 176));
static_assert(FitsSizeBudget<TPascalPropertyInstance>(224, 168));
static_assert(FitsSizeBudget<TPascalField>(216, 168));
static_assert(FitsSizeBudget<TPascalProperty>(248, 192));
static_assert(FitsSizeBudget<TPascalParameter>(208, 160));
static_assert(FitsSizeBudget<TPascalConstant>(216, 168));
static_assert(FitsSizeBudget<TModuleBlock>(232, 176));
static_assert(FitsSizeBudget<TPascalProcedure>(232, 176));
static_assert(FitsSizeBudget<TPascalStrucProcedure>(240, 184));
static_assert(FitsSizeBudget<TPascalFunction>(256, 192));
static_assert(FitsSizeBudget<TPascalStrucFunction>(264, 200));
static_assert(FitsSizeBudget<TPascalOperator>(264, 200));
static_assert(FitsSizeBudget<TPascalConstructor>(256, 192));
static_assert(FitsSizeBudget<TPascalDestructor>(232, 176));

// The invalid-type-cast error of Assign.
class EInvalidCast : public EKivError {
 public:
  EInvalidCast() : EKivError("Invalid class typecast") {}
};

}  // namespace kiv
