#include "model/FindingTexts.h"

#include <algorithm>
#include <string>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"

namespace kiv {

namespace {

std::string PadRight(std::string S, size_t Width) {
  if (S.size() < Width) S.append(Width - S.size(), ' ');
  return S;
}

// A parameter's display name already ends with its type ("var X : Integer"):
// the type is not written twice.
void AppendTypeText(std::string& Text, const std::string& TypeText) {
  const std::string Suffix = " : " + TypeText;
  if (!Text.ends_with(Suffix)) Text += Suffix;
}

// A constant's or a variable's type as its declaration names it. The type the
// parser makes for a record or an "array of T" written in the declaration has
// only an internal name ("@T1"), which is never shown: a dynamic array shows
// its kind, as an element without a type does, any other such type nothing.
void AppendDeclaredType(std::string& Text, const TAbsTypedElement& Element) {
  const std::string TypeName = TypeTextAsWritten(Element, *Element.PasType);
  if (TypeName.empty() || TypeName[0] != '@')
    AppendTypeText(Text, TypeName);
  else if (Element.PasTypeKind == ktArrayDyn)
    AppendTypeText(Text, TypeKindText(Element.PasTypeKind));
}

}  // namespace

void GetElementDeclText(const TAbsElement* Element, std::string& Text) {
  Text.clear();
  if (Element == nullptr) return;
  Text = Element->GetDisplayName();
  if (Element->IsModuleBlock()) {
    Text = Element->GetQualifiedName();
  } else if (Element->IsFieldInstance()) {
    Text += " (" + Element->GetQualifiedName() + ")";
  }
  if (const TPascalType* t = AsType(Element)) {
    if (t->PasType != nullptr)
      Text += " = " + TypeTextAsWritten(*t, *t->PasType);
    else if (t->PasTypeKind != ktSimple)
      Text += " = " + TypeKindText(t->PasTypeKind);
  } else if (Element->IsConstant()) {
    const TAbsTypedElement* c = AsTyped(Element);
    if (c->PasType != nullptr)
      AppendDeclaredType(Text, *c);
    else if (c->PasTypeKind != ktUnknown)
      AppendTypeText(Text, TypeKindText(c->PasTypeKind));
  } else if (const TAbsPascalVariable* v = AsVariable(Element)) {
    if (v->PasType != nullptr)
      AppendDeclaredType(Text, *v);
    else
      AppendTypeText(Text, TypeKindText(v->PasTypeKind));
  }
}

std::string VisibilityText(int VisibilityFlag) {
  switch (VisibilityFlag % 128) {
    case efPrivate: return "Private";
    case efStrictPrivate: return "Strict Private";
    case efProtected: return "Protected";
    case efStrictProtected: return "Strict Protected";
    case efPublic: return "Public";
    case efPublished: return "Published";
    case efAutomated: return "Automated";
    case efPublicPublished: return "Public/Published";
    default: return "";
  }
}

std::string TypeKindText(int Kind) {
  static const char* const kTexts[] = {
      "Simple (unknown)",        "AnsiChar",       "AnsiString",
      "Array (dynamic)",         "Array (static)", "Boolean",
      "ByteBool",                "Class",          "ClassRef",
      "Undefined Class",         "Comp",           "Currency",
      "Dispinterface",           "Undefined Dispinterface", "Double",
      "Enumerated",              "Extended",       "File",
      "Untyped File",            "Float",          "Signed 8-bit Integer",
      "Signed 16-bit Integer",   "Signed 32-bit Integer", "Signed 64-bit Integer",
      "Interface",               "Undefined Interface", "LongBool",
      "Object",                  "OleVariant",     "Pointer",
      "Pointer",                 "Procedure Type", "Pointer",
      "Real",                    "Real48",         "Record",
      "Set",                     "ShortString",    "Simple",
      "Single",                  "Subrange",       "Unsigned 8-bit Integer",
      "Unsigned 16-bit Integer", "Unsigned 32-bit Integer", "Unsigned 64-bit Integer",
      "UnicodeString",           "Variant",        "WideChar",
      "WideString",              "WordBool",
  };
  static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kMaxPasTypeKind + 1);
  const int k = ((Kind % 128) + 128) % 128;
  return k <= kMaxPasTypeKind ? kTexts[k] : "<Untyped>";
}

void AddModuleLines(const TAnalysisGlobals& Globals, TStringList& Lines, TModIndex ModIdx, int32_t FromLine,
                    int32_t ToLine) {
  if (Globals.Modules == nullptr) return;
  std::string text;
  for (int64_t pos = FromLine; pos <= ToLine; ++pos) {
    if (!Globals.Modules->LineTextOfLoc(TLoc{ModIdx, static_cast<int32_t>(pos)}, text)) return;
    const std::string trimmed = Trim(text);
    if (!trimmed.empty()) Lines.Add(trimmed);
  }
}

void SourceExcerpt(const TAnalysisGlobals& Globals, const TLoc& Loc, std::string& Text) {
  Text = "...\r\n";
  if (Globals.Modules != nullptr) {
    std::string line;
    for (int64_t pos = std::max<int64_t>(int64_t{Loc.Position} - 10, 0); pos <= Loc.Position; ++pos) {
      const TLoc at{Loc.ModIdx, static_cast<int32_t>(pos)};
      if (!Globals.Modules->LineTextOfLoc(at, line)) break;
      Text += PadRight(std::to_string(Globals.Modules->LineNumberOfLoc(at)), 6) + line + "\r\n";
    }
  }
  Text += "...";
}

}  // namespace kiv
