// kivdev sizes [TARGET]: the type-size tables of every compiler target (or of
// one). Two tables, each a title line, a tab-separated header line and one
// tab-separated line per target (code, name, sizes): the sizes of the
// predefined basic types, then the sizes of the type kinds; -1 where no size
// is known.
#include <string>

#include "foundation/CompilerTargets.h"
#include "kivdev.h"
#include "model/Descriptions.h"
#include "model/ElementKinds.h"
#include "model/TypeSizes.h"

namespace {

// One column of the first table: Display is printed in the header, Lower is the key handed to
// BasicTypeSize.
struct TBasicTypeName {
  const char* Display;
  const char* Lower;
};

// The header loop and the row loop both walk this array, so its order is the column order and a
// new entry adds its heading and its sizes together.
constexpr TBasicTypeName kBasicTypes[] = {
    {"AnsiChar", "ansichar"},   {"Boolean", "boolean"},       {"ByteBool", "bytebool"},
    {"ShortInt", "shortint"},   {"Byte", "byte"},             {"SmallInt", "smallint"},
    {"Word", "word"},           {"WideChar", "widechar"},     {"WordBool", "wordbool"},
    {"Cardinal", "cardinal"},   {"Integer", "integer"},       {"LongBool", "longbool"},
    {"LongWord", "longword"},   {"LongInt", "longint"},       {"Int64", "int64"},
    {"UInt64", "uint64"},       {"Char", "char"},             {"Double", "double"},
    {"Real", "real"},           {"Comp", "comp"},             {"Currency", "currency"},
    {"Real48", "real48"},       {"Single", "single"},         {"Extended", "extended"},
    {"AnsiString", "ansistring"}, {"NativeInt", "nativeint"}, {"NativeUInt", "nativeuint"},
    {"PAnsiChar", "pansichar"}, {"PChar", "pchar"},           {"Pointer", "pointer"},
    {"PWideChar", "pwidechar"}, {"TObject", "tobject"},       {"UnicodeString", "unicodestring"},
    {"WideString", "widestring"},
};

// Gives two cells, code and name, to match the "target" and "name" headings that both tables start
// with.
std::string TargetLabel(int Target) {
  return std::to_string(Target) + "\t" + kiv::CompilerTargetName(static_cast<kiv::TCompilerTarget>(Target));
}

// Checks the arguments, then prints both tables over the same range of targets, first to last
// inclusive.
int Sizes(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  int first = 0, last = kiv::kCompilerTargetCount - 1;
  // The order of the tests matters: args[0] is read only when there is exactly one argument, and
  // first is compared with last only after parsing has succeeded, while last still holds the
  // highest code.
  if (args.size() > 1 || (args.size() == 1 && (!kivdev::ParseTargetArg(args[0], first) || first > last))) {
    err << "usage: kivdev sizes [TARGET]  (TARGET 0..127)\n";
    return 2;
  }
  // Narrows the range to the one target asked for: with the argument 54, first and last are both
  // 54 and each table gets a single row.
  if (args.size() == 1) last = first;

  out << "Basic type sizes\n";
  out << "target\tname";
  for (const TBasicTypeName& t : kBasicTypes) out << '\t' << t.Display;
  out << '\n';
  for (int target = first; target <= last; ++target) {
    out << TargetLabel(target);
    for (const TBasicTypeName& t : kBasicTypes)
      out << '\t' << kiv::BasicTypeSize(t.Lower, static_cast<kiv::TCompilerTarget>(target));
    out << '\n';
  }

  out << "Type kind sizes\n";
  out << "target\tname";
  // Kinds run from 0 to kMaxPasTypeKind inclusive. The cell loop below must keep the same bounds,
  // or the sizes would stand under the wrong headings.
  for (int kind = 0; kind <= kiv::kMaxPasTypeKind; ++kind) out << '\t' << kiv::PasTypeKindName(kind);
  out << '\n';
  for (int target = first; target <= last; ++target) {
    out << TargetLabel(target);
    for (int kind = 0; kind <= kiv::kMaxPasTypeKind; ++kind)
      out << '\t' << kiv::TypeKindSize(kind, static_cast<kiv::TCompilerTarget>(target));
    out << '\n';
  }
  return 0;
}

}  // namespace

KIVDEV_COMMAND("sizes", "[TARGET]", Sizes);
