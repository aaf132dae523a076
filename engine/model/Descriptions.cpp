// Names, vocabulary printers, the one-line description and the dump lines of
// every element class.
#include "model/Descriptions.h"

#include <exception>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineQueries.h"

namespace kiv {

namespace {

constexpr const char* kFlagNames[kMaxElementFlag + 1] = {
    nullptr,  "Flag1", "Flag2", "Flag3", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Declared", "Intrinsic", "Predefined", "MustKeep", "ZeroInitField", "Probably_ZeroInitField", "ZeroInitString",
    "Probably_ZeroInitString", "Program_Module", "Package_Module", "Library", "Unit", "Main_Block", "Init_Block",
    "Final_Block", "System_Scope", "Interfaced_Scope", "ModuleGlobal_Scope", "Local_Scope", "Private",
    "StrictPrivate", "Protected", "StrictProtected", "Public", "Published", "Automated", "Public/Published",
    "BadClassScopeOrder", "AbstractClass", "SealedClass", "ClassVar", "ClassProperty", "HasNestedConstants",
    "HasNestedTypes", "NestedConstant", "NestedType", "ValParam", "ConstParam", "UntypedConstParam", "VarParam",
    "UntypedVarParam", "OutParam", "UntypedOutParam", "AbsoluteSource", "ClassInstantiated", "DefaultParam",
    nullptr, "IsFormInherited", "DfmParent", "ShowAccelChar", "TabStop", "FormRef", "Implemented", "ClassMethod",
    "CalledAsFunc", "InheritedCalled", "HasDotMember", "HasField", "HasFocusControl", "HasGUID", "HasHint",
    "HasOnClickEvent", nullptr, "ForLoopVar", "InlineConst", "InlineVar", "ThreadVar", "Enumerated", "ProcTypeSub",
    "ResourceString", "ResultVar", "TypedConstant", "VariantField", nullptr, "RecordWithManagedField",
    "NameAsResult", "ShowHint", "ParentShowHint", "PossiblyUsed", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,
};

// Indexed by directive number. Each text brings its own leading space, because PrintDirectives
// joins them with nothing between. A nil entry is a directive that is not printed.
constexpr const char* kDirectiveTexts[kMaxDirective + 1] = {
    nullptr,          " absolute",      " abstract",      nullptr,          " asm code",   " asm macro",
    " assembler",     " automated",     " cdecl",         " default (prop)", " default (value)", nullptr,
    nullptr,          " deprecated",    " dispid",        " dynamic",       nullptr,       " export",
    " exports",       " external",      " far",           nullptr,          " forward",    " implements",
    " index",         " inline code",   " inline macro",  " interrupt",     " library",    " local",
    " message",       " name",          " near",          nullptr,          " nodefault",  " noreturn",
    nullptr,          " overload",      " override",      " pascal",        " platform",   " private",
    " protected",     " public",        " published",     " read",          " readonly",   " register",
    " reintroduce",   nullptr,          " resident",      " safecall",      nullptr,       nullptr,
    " stdcall",       " stored",        " unsafe",        " varargs",       " virtual",    " write",
    " writeonly",     nullptr,          nullptr,          nullptr,
};

constexpr const char* kIdKindNames[35] = {
    "ikUnknown",          "ikClassConstructor", "ikClassDestructor", "ikClassField",     "ikClassFunction",
    "ikClassOperator",    "ikClassProcedure",   "ikClassProp",       "ikConst",          "ikConstructor",
    "ikDestructor",       "ikDispInterfaceFunc", "ikDispInterfaceProc", nullptr,          nullptr,
    "ikFunction",         "ikInterfaceFunc",    "ikInterfaceProc",   nullptr,            "ikLabel",
    "ikModule",           nullptr,              "ikOperator",        "ikParam",          "ikProcedure",
    nullptr,              "ikRecordConstructor", "ikRecordDestructor", "ikRecField",      "ikRecordFunction",
    "ikRecordOperator",   "ikRecordProcedure",  "ikRecordProp",      "ikType",           "ikVar",
};

// Unlike the tables above, this one must have a name in each place up to kMaxPasTypeKind, since
// PasTypeKindName makes a string of the entry without testing it for nil. The order must follow
// the numbers of the type kinds.
constexpr const char* kTypeKindNames[kMaxPasTypeKind + 1] = {
    "ktUnknown",       "ktAnsiChar",     "ktAnsiString",   "ktArrayDyn",      "ktArrayStat",
    "ktBoolean",       "ktByteBool",     "ktClass",        "ktClassRef",      "ktClassUndefined",
    "ktComp",          "ktCurrency",     "ktDispInterface", "ktDispInterfaceUndefined", "ktDouble",
    "ktEnum",          "ktExtended",     "ktFileTyped",    "ktFileUntyped",   "ktFloat",
    "ktInt8",          "ktInt16",        "ktInt32",        "ktInt64",         "ktInterface",
    "ktInterfaceUndefined", "ktLongBool", "ktOldObject",   "ktOleVariant",    "ktPAnsiChar",
    "ktPointer",       "ktProceduralType", "ktPWideChar",  "ktReal",          "ktReal48",
    "ktRecord",        "ktSet",          "ktShortString",  "ktSimple",        "ktSingle",
    "ktSubrange",      "ktUInt8",        "ktUInt16",       "ktUInt32",        "ktUInt64",
    "ktUnicodeString", "ktVariant",      "ktWideChar",     "ktWideString",    "ktWordBool",
};

// The first entry belongs to efValParam, not to 0, so ParamFlagName subtracts that flag before it
// looks here. The seven parameter flags must stay consecutive and in this order. The same flags
// have other texts in kFlagNames, where the first is "ValParam" and not "efValue_Param".
constexpr const char* kParamKindNames[7] = {
    "efValue_Param",   "efConst_Param",       "efUntypedConst_Param", "efVar_Param",
    "efUntypedVar_Param", "efOut_Param",      "efUntypedOut_Param",
};

// A negative Indent gives no spaces. Cast to size_t as it is, it would become a huge length and
// the string could not be made.
std::string Pad(int Indent) { return std::string(static_cast<size_t>(Indent > 0 ? Indent : 0), ' '); }

// The dumps below add their text through this routine, one vector entry for each line and without
// a line end, so the caller chooses how to join them.
void Line(std::vector<std::string>& Lines, int Indent, std::string Text) { Lines.push_back(Pad(Indent) + Text); }

// Builds the label of a list entry: Idx("Calls", 2) gives "Calls[2]". The index counts from 0, as
// in the vector.
std::string Idx(const char* Name, size_t I) { return std::string(Name) + "[" + std::to_string(I) + "]"; }

}  // namespace

// =============================================================================
// Names
// =============================================================================

std::string ElementDisplayName(const TAbsElement* Element) {
  // Nil has a text of its own, so the dumps can pass an unset link without testing it. With the
  // placeholder for an empty name, the result is not empty for any element.
  if (Element == nullptr) return "nil";
  if (Element->IsModuleBlock()) return "<moduleblock>";
  std::string Name = Element->GetName();
  return Name.empty() ? std::string("<empty_name>") : Name;
}

// Gives the same text as ElementDisplayName, so lines that use one or the other can be compared
// directly.
std::string ElementDebugName(const TAbsElement* Element) { return ElementDisplayName(Element); }

std::string ElementNameWithClass(const TAbsElement* Element) {
  if (Element == nullptr) return "nil";
  // A module block gets no class name in brackets. The name comes straight from GetName here,
  // without the placeholder, so an unnamed element starts with the space before the bracket.
  std::string R = Element->IsModuleBlock() ? std::string("<moduleblock>")
                                           : Element->GetName() + " [" + Element->ClassName() + "]";
  // The type is shown by name and not described further; an element without one shows "Typ=nil".
  if (const TAbsBaseElement* B = AsBase(Element)) R += " Typ=" + ElementDisplayName(B->PasType);
  return R;
}

// Kept without a caller yet: the module-qualified name the debug dumps give an element.
std::string ElementQualifiedDebugName(const TAbsElement* Element) {
  if (Element == nullptr) return "nil";
  // The class name follows in brackets for a module block too. When the module is not known its
  // part is empty, and the text starts with the dot.
  std::string R = Element->IsModuleBlock() ? std::string("<moduleblock>")
                                           : ElementModuleName(Element) + "." + Element->GetName();
  return R + " [" + Element->ClassName() + "]";
}

std::string ElementOwnerQualifiedName(const TAbsElement* Element) {
  if (Element == nullptr) return "nil";
  const TAbsBaseElement* B = AsBase(Element);
  // The Owner of a class is its ancestor, so without the exception each class directly below the
  // root would be printed as "TObject.TFoo". A method Bar of TFoo gives "TFoo.Bar". One level is
  // shown: the owner's own owner is not added.
  if (B != nullptr && B->Owner != nullptr && B->Owner->GetDisplayName() != "TObject")
    return ElementDebugName(B->Owner) + "." + ElementDebugName(Element);
  return ElementDebugName(Element);
}

// Kept: the module part of ElementQualifiedDebugName.
std::string ElementModuleName(const TAbsElement* Element) {
  if (Element == nullptr) return std::string();
  // An element with neither module nor position counts as one of System. This and the test of
  // kSystemModule come before the module table is needed, so both work for elements without
  // Globals.
  if (Element->ModIdx == -1 && Element->DeclBegins == -1) return "System";
  const TAnalysisGlobals* G = Element->Globals;
  if (Element->ModIdx == kSystemModule) return "System";
  // Without a module table the name cannot be found and stays empty; callers must expect that.
  if (G == nullptr || !G->Modules) return std::string();
  return G->Modules->ModuleNameOfLoc(TLoc{Element->ModIdx, Element->DeclBegins});
}

std::string LocText(const TAnalysisGlobals* Globals, const TLoc& Loc) {
  // The module table, when there is one, words every location, undefined ones included. The texts
  // below serve a run without it, where an ordinary location gives an empty string.
  if (Globals != nullptr && Globals->Modules) return Globals->Modules->LocToText(Loc);
  if (Loc.Position == -1) return "<undefined>";
  if (Loc.ModIdx == kSystemModule) return "<System>";
  return std::string();
}

// Kept without a caller in the product yet: a module's name by index for the debug dumps.
std::string ModuleNameByIndex(const TAnalysisGlobals* Globals, TModIndex ModIdx) {
  if (Globals != nullptr && Globals->Modules) return Globals->Modules->ModuleNameByIndex(ModIdx);
  // Without a module table, System is the one module that can still be named.
  return ModIdx == kSystemModule ? std::string("System") : std::string();
}

// =============================================================================
// Printers
// =============================================================================

std::string ElementFlagName(int Flag) {
  // The mask keeps the low seven bits, so the index lies between 0 and 127 even for a negative
  // Flag, and the next line needs no lower bound. A value of 138 becomes 10 and prints "Declared".
  const int F = Flag & 127;
  if (F <= kMaxElementFlag && kFlagNames[F] != nullptr) return kFlagNames[F];
  return "???";
}

std::string PascalIdKindName(int Kind) {
  if (Kind >= 0 && Kind < 35 && kIdKindNames[Kind] != nullptr) return kIdKindNames[Kind];
  // The number is kept in the text, so an unknown kind can still be told from another in a dump.
  return "??? " + std::to_string(Kind);
}

std::string PasTypeKindName(int Kind) {
  if (Kind >= 0 && Kind <= kMaxPasTypeKind) return kTypeKindNames[Kind];
  return "??? " + std::to_string(Kind);
}

std::string ParamFlagName(int Kind) {
  // The low seven bits are taken as in ElementFlagName. After that, 0 gives "efNone", a parameter
  // flag gives its name, and any other flag gives an empty string, so a caller can tell no kind
  // from a wrong kind.
  const int K = Kind & 127;
  if (K == 0) return "efNone";
  if (K >= efValParam && K <= efUntypedOutParam) return kParamKindNames[K - efValParam];
  return std::string();
}

std::string PrintDirectives(const TAbsElement* Element) {
  std::string R;
  if (Element == nullptr) return R;
  auto Put = [&](int D) {
    if (Element->Directives.Has(D) && kDirectiveTexts[D] != nullptr) R += kDirectiveTexts[D];
  };
  for (int D = 0; D <= kMaxDirective; ++D) {
    // The default value is printed before the default property marker, against the order of their
    // numbers. Both are put out at the marker's turn, and the branch below skips the value at its
    // own turn; without that skip it would appear twice.
    if (D == drDefaultProp) {
      Put(drDefaultValue);
      Put(drDefaultProp);
    } else if (D != drDefaultValue) {
      Put(D);
    }
  }
  // The text starts with a space when it is not empty, which is why DebugDump puts no space after
  // "Directives:".
  return R;
}

std::string PrintElementFlags(const TAbsElement* Element) {
  std::string R;
  if (Element == nullptr) return R;
  // Each name is followed by a comma, and the last comma is taken off at the end. A flag that is
  // set but has no name adds nothing, so no empty places appear between commas.
  auto Put = [&](int F) {
    if (Element->Flags.Has(F) && kFlagNames[F] != nullptr) {
      R += kFlagNames[F];
      R += ",";
    }
  };
  for (int F = 0; F <= kMaxElementFlag; ++F) {
    // Same exchange as for the default directives: VariantField is printed just before
    // TypedConstant and skipped at its own number.
    if (F == efTypedConstant) {
      Put(efVariantField);
      Put(efTypedConstant);
    } else if (F != efVariantField) {
      Put(F);
    }
  }
  // The test is needed because pop_back on an empty string is undefined; an element without named
  // flags gives an empty string, and DebugDump then leaves the whole line out.
  if (!R.empty()) R.pop_back();
  return R;
}

// =============================================================================
// One-line description
// =============================================================================

std::string DebugForElem(const TAbsElement* Element) {
  if (Element == nullptr) return "nil";
  // The description is meant for diagnosis, so an exception from a half-built element becomes a
  // fixed text instead of reaching the caller. What was put together up to then is lost.
  try {
    const TModIndex M = Element->GetModIdx();
    const TAnalysisGlobals* G = Element->Globals;
    std::string R = ElementDebugName(Element) + " (" + Element->ClassName() + " ";
    if (G != nullptr && G->Modules) R += " " + G->Modules->ModuleNameByIndex(M);
    const TAbsBaseElement* B = AsBase(Element);
    const TAbsSubprog* S = AsSubprog(Element);
    // An element without a module skips the owner, type, scope and overload parts; its name, class
    // and the parts after this block are still printed.
    if (M != kNoModule) {
      if (S != nullptr) R += " NumParams=" + std::to_string(S->ParamCount());
      if (B != nullptr) R += " Owner=" + ElementDebugName(B->Owner);
      if (Element->HasFlag(efLocal_Scope)) R += " (Local) ";
      if (const TAbsTypedElement* T = AsTyped(Element)) {
        R += " PT=" + ElementDebugName(T->PasType);
        // Kind 0 is ktUnknown and says nothing, so it is left out, here and for the base type
        // below. The type's name is printed in any case, as "nil" when unset.
        if (T->PasTypeKind != 0) R += " PTK=" + PasTypeKindName(T->PasTypeKind);
        R += " BT=" + ElementDebugName(T->BaseType);
        if (T->BaseTypeKind != 0) R += " BTK=" + PasTypeKindName(T->BaseTypeKind);
        R += " Scope=" + T->GetScopeText() + " ClassScope=" + T->GetVisibilityText();
      }
      if (S != nullptr) {
        if (S->Overloads != nullptr) R += " Overloads=" + ElementDebugName(S->Overloads);
        if (S->OverloadedBy != nullptr) R += " OverloadedBy=" + ElementDebugName(S->OverloadedBy);
      }
      R += " MI=" + std::to_string(M);
    }
    if (Element->IsFunctionOrOperator()) {
      // The cast is valid because IsFunctionOrOperator has just been asked; for other routines
      // there would be no ResultVar to read. The result variable may be missing, and then both the
      // type and the variable print as "nil".
      const TPascalVariable* RV = static_cast<const TPascalFunction*>(Element)->ResultVar.get();
      R += " ResultType=" + ElementDisplayName(RV != nullptr ? RV->PasType : nullptr);
      R += " ResultVar=" + ElementNameWithClass(RV);
    }
    if (!Element->HasFlag(efDeclared)) R += " NotDeclared";
    if (Element->IsParameter()) R += " ParamType=" + ParamFlagName(Element->ParamKind());
    R += ")";
    return R;
  } catch (...) {
    return "Exception in DebugForElem!";
  }
}

// =============================================================================
// Dumps
// =============================================================================

void TAbsElement::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  // Each override further down calls the dump of its parent class first and then adds its own
  // lines, so a dump runs from these general lines to the most specific ones.
  Line(Lines, Indent, "Name=" + ElementDebugName(this) + " " + ClassName());
  Line(Lines, Indent, "PascalIdKind=" + PascalIdKindName(ElementIdKind(this)));
  const std::string FlagText = PrintElementFlags(this);
  if (!FlagText.empty()) Line(Lines, Indent, "Flags: " + FlagText);
  const std::string DirText = PrintDirectives(this);
  if (!DirText.empty()) Line(Lines, Indent, "Directives:" + DirText);
  // Form objects get no line on their declaration. For the rest one of three cases holds, tested
  // in this order: a predefined element may have no position either, and would be called not
  // declared if the second test came first.
  if (!IsDfmObject()) {
    if (HasFlag(efPredefined)) {
      Line(Lines, Indent, "Predefined");
    } else if (DeclBegins == -1 && ModIdx == -1) {
      Line(Lines, Indent, "**NOT DECLARED**");
    } else {
      // The number printed is what GetModIdx returns, while the location text is made from the
      // ModIdx field.
      const std::string M = std::to_string(GetModIdx());
      Line(Lines, Indent, "DeclBegins=" + LocText(Globals, TLoc{ModIdx, DeclBegins}) + " ModIdx=" + M);
      // An equal end would repeat the line above, so the end is printed for a declaration that
      // spans more than one position.
      if (DeclEnds != DeclBegins)
        Line(Lines, Indent, "DeclEnds=" + LocText(Globals, TLoc{ModIdx, DeclEnds}) + " ModIdx=" + M);
    }
  }
  if (Tag != 0) Line(Lines, Indent, "Tag: " + std::to_string(Tag));
}

void TModule::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsElement::DebugDump(Lines, Indent);
  const TModIndex M = GetModIdx();
  // Leaves after the general lines when there is no module table; the reference taken next needs
  // one.
  if (M == kNoModule || Globals == nullptr || !Globals->Modules) return;
  const ISourceModules& Mods = *Globals->Modules;
  // Part 0 lists the units used by the interface section, Part 1 those of the implementation
  // section.
  for (int Part = 0; Part < 2; ++Part) {
    const std::vector<TModIndex> Used = Mods.UsedUnits(M, Part == 1);
    for (size_t i = 0; i < Used.size(); ++i) {
      // The index printed is the place in the list, so a skipped entry leaves a gap: with the
      // second of three units missing, the lines are UsedIntf[0] and UsedIntf[2].
      if (Used[i] == kNoModule) continue;
      Line(Lines, Indent,
           Idx(Part == 0 ? "UsedIntf" : "UsedImpl", i) + "=" + Mods.ModuleNameByIndex(Used[i]) +
               " ModIdx=" + std::to_string(Used[i]) + " Loaded=" + (Mods.IsLoaded(Used[i]) ? "1" : "0"));
    }
  }
}

void TAbsBaseElement::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsElement::DebugDump(Lines, Indent);
  if (Owner != nullptr) Line(Lines, Indent, "Owner=" + ElementDebugName(Owner));
  if (PasType != nullptr) Line(Lines, Indent, "PasType=" + ElementDebugName(PasType));
  const TAbsBaseElement* Steering = GetSteeringType();
  // A type that steers itself is the plain case and would add nothing, so the line appears for a
  // different steering type alone.
  if (Steering != nullptr && Steering != this) Line(Lines, Indent, "SteeringType=" + ElementDebugName(Steering));
  if (SubprogOwner != nullptr) Line(Lines, Indent, "SubprogOwner=" + ElementDebugName(SubprogOwner));
  // An element with GenericParams is shown as a generic with their number; one that has
  // GenericArgs alone is shown as an instance. The two rows of signs frame the block, so it can be
  // found in a long dump.
  if (GenericParams || GenericArgs) {
    Line(Lines, Indent, "=========");
    if (GenericParams)
      Line(Lines, Indent, "NumGenericParams=" + std::to_string(NumGenericParams));
    else
      Line(Lines, Indent, "IsGenericInstance=1");
    if (BaseGenericType != nullptr) Line(Lines, Indent, "BaseGenericType=" + ElementDebugName(BaseGenericType));
    if (GenericArgs)
      for (size_t i = 0; i < GenericArgs->size(); ++i)
        Line(Lines, Indent, Idx("GenericArgs", i) + "=" + ElementDebugName((*GenericArgs)[i]));
    if (GenericParams)
      for (size_t i = 0; i < GenericParams->size(); ++i)
        Line(Lines, Indent, Idx("GenericParams", i) + "=" + ElementDebugName((*GenericParams)[i]));
    // For an instance, which got no count above, a number other than 0 appears here.
    if (NumGenericParams != 0) Line(Lines, Indent, "NumGenericParams=" + std::to_string(NumGenericParams));
    Line(Lines, Indent, "=========");
  }
  // Refs is created on demand or absent, so it is tested before its Count. Each reference becomes
  // one line, R[0] being the first in the list.
  if (Refs)
    for (int32_t i = 0; i < Refs->Count(); ++i)
      Line(Lines, Indent, Idx("R", static_cast<size_t>(i)) + "=" + RefToText((*Refs)[i], Globals));
}

void TJumpLabel::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsBaseElement::DebugDump(Lines, Indent);
  // A label whose line is not known has -1 and ends with the lines of its parent class.
  if (LabelLine == -1) return;
  const TLoc L{ModIdx, LabelLine};
  // LabelLine counts from 0. Without a module table 1 is added to get the usual line number, so 41
  // prints as 42; with one, the table works out the number from the module and the line.
  const int32_t Number =
      (Globals != nullptr && Globals->Modules) ? Globals->Modules->LineNumberOfLoc(L) : LabelLine + 1;
  Line(Lines, Indent, "LabelLine=" + std::to_string(Number));
}

void TAbsTypedElement::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsBaseElement::DebugDump(Lines, Indent);
  Line(Lines, Indent, "PasTypeKind=" + PasTypeKindName(PasTypeKind));
  if (BaseType != nullptr)
    Line(Lines, Indent, "BaseType=" + ElementDebugName(BaseType) + " BaseTypeKind=" + PasTypeKindName(BaseTypeKind));
  if (const TAbsBaseElement* Bottom = GetBottomType()) Line(Lines, Indent, "BottomType=" + ElementDebugName(Bottom));
  if (IsManaged()) Line(Lines, Indent, "IsManaged=1");
  // DebugForElem gives one line and names its neighbours without describing them, so two elements
  // that point to each other do not make the dump run in circles. A call of DebugDump here could.
  if (NestedOuter != nullptr) Line(Lines, Indent, "NestedOuter=" + DebugForElem(NestedOuter));
  if (ProcTypeSub != nullptr) Line(Lines, Indent, "ProcTypeSub=" + ElementDebugName(ProcTypeSub));
  const TExpressionArray& Low = LowArray();
  const TExpressionArray& High = HighArray();
  const TExpressionArray& Exprs = Expressions();
  // A missing bound still gets its line, with the index alone, so the number of lines shows the
  // number of dimensions kept. The high bounds follow in their own loop, since the two arrays may
  // differ in length.
  for (size_t i = 0; i < Low.size(); ++i)
    Line(Lines, Indent, Idx("LowArray", i) + (Low[i] ? " " + Low[i]->DebugText() : std::string()));
  for (size_t i = 0; i < High.size(); ++i)
    Line(Lines, Indent, Idx("HighArray", i) + (High[i] ? " " + High[i]->DebugText() : std::string()));
  for (size_t i = 0; i < Exprs.size(); ++i)
    Line(Lines, Indent, Idx("Expressions", i) + "=" + (Exprs[i] ? Exprs[i]->Description() : std::string()));
}

void TPascalType::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsTypedElement::DebugDump(Lines, Indent);
  if (Helps != nullptr) Line(Lines, Indent, "Helps=" + ElementDebugName(Helps));
  for (size_t i = 0; i < HelpedBy.size(); ++i)
    Line(Lines, Indent, Idx("HelpedBy", i) + "=" + ElementDisplayName(HelpedBy[i]));
  for (size_t i = 0; i < Interfaces.size(); ++i)
    Line(Lines, Indent, Idx("Interfaces", i) + "=" + ElementDisplayName(Interfaces[i]));
  // A fixed line: members are not listed, which keeps the dump of a large class short. The lists
  // after it hold names alone.
  Line(Lines, Indent, "Members, classmembers omitted (D309 not activated)");
  if (DefaultProperty != nullptr) Line(Lines, Indent, "DefaultProperty=" + ElementDisplayName(DefaultProperty));
  for (size_t i = 0; i < EventProperties.size(); ++i)
    Line(Lines, Indent, Idx("EventProperties", i) + "=" + ElementDisplayName(EventProperties[i]));
  // Printed with 0 as well as 1, unlike the optional lines above, so its absence does not have to
  // be interpreted.
  Line(Lines, Indent, std::string("ClassInstantiated=") + (HasFlag(efClassInstantiated) ? "1" : "0"));
}

void TAbsPascalVariable::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsTypedElement::DebugDump(Lines, Indent);
  if (LastSetAs != nullptr) Line(Lines, Indent, "LastSetAs=" + ElementDebugName(LastSetAs));
  if (HasFlag(efExceptionVar)) Line(Lines, Indent, "ExceptionVar=1");
}

void TPascalField::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsPascalVariable::DebugDump(Lines, Indent);
  if (HasFlag(efVariantField)) Line(Lines, Indent, "IsVariantField=1");
  // Numbers from 1 up are shown; 0 and below print nothing.
  if (CaseBranchIndex > 0) Line(Lines, Indent, "CaseBranchIndex=" + std::to_string(CaseBranchIndex));
}

void TPascalProperty::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TPascalField::DebugDump(Lines, Indent);
  // The interface property gets a full one-line description, since its name alone may be the same
  // as this property's. The accessors below are given by name.
  if (ImplInterfaceProperty != nullptr)
    Line(Lines, Indent, "ImplInterfaceProperty=" + DebugForElem(ImplInterfaceProperty));
  if (ReadObj != nullptr) Line(Lines, Indent, "ReadObj=" + ElementDisplayName(ReadObj));
  if (WriteObj != nullptr) Line(Lines, Indent, "WriteObj=" + ElementDisplayName(WriteObj));
  Line(Lines, Indent, std::string("UsedFromOtherUnit=") + (UsedFromOtherUnit ? "1" : "0"));
}

void TPascalConstant::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsPascalVariable::DebugDump(Lines, Indent);
  Line(Lines, Indent, "EnumOrdinal=" + std::to_string(EnumOrdinal));
  // The raw key is printed even when it leads to no value, so a key that is out of range shows up
  // in the dump.
  Line(Lines, Indent, "ValueKey=" + std::to_string(ValueKey));
  // The key is an index into the run's value strings and is checked at both ends before GetString.
  // With 3 strings, keys 0 to 2 add a Value line, and 3 prints its key alone.
  if (ValueKey != -1 && Globals != nullptr && Globals->Values && ValueKey >= 0 &&
      ValueKey < Globals->Values->GetCount())
    Line(Lines, Indent, "Value=" + Globals->Values->GetString(ValueKey));
}

void TPascalFieldInstance::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TPascalVariable::DebugDump(Lines, Indent);
  if (HasPropInOwnerChain) Line(Lines, Indent, "HasPropInOwnerChain=1");
  if (StrucField != nullptr) Line(Lines, Indent, "StrucField=" + DebugForElem(StrucField));
}

void TPascalPropertyInstance::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TPascalVariable::DebugDump(Lines, Indent);
  // Printed without a test: an instance that has no property shows "Prop=nil".
  Line(Lines, Indent, "Prop=" + ElementDisplayName(Prop));
}

void TAbsSubprog::DumpSubprog(std::vector<std::string>& Lines, int Indent) const {
  // The signature of a procedural type has no body, callers or overloads, so everything up to the
  // parameters is skipped for it; the parameters are printed for both.
  if (!HasFlag(efProcTypeSub)) {
    if (ImplementationBeginsLoc != NoLoc)
      Line(Lines, Indent, "ImplementationBeginsLoc=" + LocText(Globals, ImplementationBeginsLoc));
    if (CodeBeginsLoc != NoLoc) Line(Lines, Indent, "CodeBeginsLoc=" + LocText(Globals, CodeBeginsLoc));
    if (CodeEndsLoc != NoLoc) Line(Lines, Indent, "CodeEndsLoc=" + LocText(Globals, CodeEndsLoc));
    // Callers and callees are named with their owner, as methods of different classes often share
    // a name.
    for (size_t i = 0; i < CalledBy.size(); ++i)
      Line(Lines, Indent, Idx("CalledBy", i) + "=" + ElementOwnerQualifiedName(CalledBy[i]));
    for (size_t i = 0; i < Calls.size(); ++i) {
      const TAbsSubprog* C = Calls[i];
      std::string T = Idx("Calls", i) + "=" + ElementOwnerQualifiedName(C);
      // An entry may be nil. Its name then prints as "nil", and the locations, which read its
      // fields, are left out.
      if (C != nullptr) {
        T += " decl: " + LocText(Globals, TLoc{C->ModIdx, C->DeclBegins});
        if (C->ImplementationBeginsLoc != NoLoc) T += " impl: " + LocText(Globals, C->ImplementationBeginsLoc);
      }
      Line(Lines, Indent, T);
    }
    // DllName is an index into the run's names, with -1 for none. The range is checked before
    // GetString, as for the value of a constant.
    if (DllName != -1 && Globals != nullptr && Globals->Names && DllName >= 0 && DllName < Globals->Names->GetCount())
      Line(Lines, Indent, "DllName=" + Globals->Names->GetString(DllName));
    Line(Lines, Indent, "DP=" + std::to_string(DecisionPoints()));
    // 0 and 1 are the uninteresting counts and stay out, while the decision points above are
    // printed even when they are 0.
    if (NumCodePaths != 0 && NumCodePaths != 1) Line(Lines, Indent, "NumCodePaths=" + std::to_string(NumCodePaths));
    if (NumLocalSubprogs != 0) Line(Lines, Indent, "NumLocalSubprogs=" + std::to_string(NumLocalSubprogs));
    if (Overloads != nullptr) Line(Lines, Indent, "Overloads=" + ElementDebugName(Overloads));
    if (OverloadedBy != nullptr) Line(Lines, Indent, "OverloadedBy=" + ElementDebugName(OverloadedBy));
  }
  for (size_t i = 0; i < Params.size(); ++i)
    Line(Lines, Indent,
         Idx("Param", i) + "=" + ElementDebugName(Params[i]) + " " +
             ElementFlagName(Params[i] != nullptr ? Params[i]->ParamKind() : 0));
}

void TAbsSubprog::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsBaseElement::DebugDump(Lines, Indent);
  // The lines of a routine come from DumpSubprog, after the general ones. Derived routine classes
  // call this method and so get both parts in the same order.
  DumpSubprog(Lines, Indent);
}

void TModuleBlock::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsSubprog::DebugDump(Lines, Indent);
  Line(Lines, Indent, "ModuleName=" + GetDeclModuleName());
}

void TPascalStrucProcedure::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsSubprog::DebugDump(Lines, Indent);
  // Set for a method that stands for an interface's procedure; the one-line description tells
  // which interface owns it.
  if (ImplInterfaceProcedure != nullptr)
    Line(Lines, Indent, "ImplInterfaceProcedure=" + DebugForElem(ImplInterfaceProcedure));
}

void TPascalFunction::DumpFunction(std::vector<std::string>& Lines, int Indent) const {
  // The list is optional. When it exists its count is printed, even if it is 0.
  if (CalledAsProc) Line(Lines, Indent, "CalledAsProc.Count=" + std::to_string(CalledAsProc->Count()));
  // A result variable without a name drops all the lines of this block, the places where the
  // result is set included. The type's name may be missing while its kind is known, so the kind
  // has its own line.
  if (ResultVar && !ResultVar->GetDisplayName().empty()) {
    Line(Lines, Indent, "ResultVar=" + ElementDebugName(ResultVar.get()));
    if (ResultVar->PasType != nullptr) Line(Lines, Indent, "ResultVarType=" + ElementDebugName(ResultVar->PasType));
    Line(Lines, Indent, "ResultVarPasTypeKind=" + PasTypeKindName(ResultVar->PasTypeKind));
    for (size_t i = 0; i < ResultSet.size(); ++i)
      Line(Lines, Indent, Idx("ResultSet", i) + "=" + LocText(Globals, ResultSet[i]));
  }
}

// The result lines follow the parameters, because DumpSubprog has run by the time DumpFunction is
// called.
void TPascalFunction::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  TAbsSubprog::DebugDump(Lines, Indent);
  DumpFunction(Lines, Indent);
}

void TPascalStrucFunction::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  // Goes through the dump of TPascalFunction, so a method that is a function gets the routine and
  // result lines before this last one.
  TPascalFunction::DebugDump(Lines, Indent);
  if (ImplInterfaceFunction != nullptr)
    Line(Lines, Indent, "ImplInterfaceFunction=" + ElementDisplayName(ImplInterfaceFunction));
}

}  // namespace kiv
