// kivdev tables [--target N] TABLE: the decoded rows of one predefined
// declaration table, one line per row, then a count line. TABLE is the name of
// an embedded table, or the path of a ".tab" file.
//
// Row line: LINE TARGETS OP NAME followed by the decoded fields
//   kind= gen= owner= outer= base= basekind= type= value= params= vis= class= dirs= intrinsic= slot=
// Texts print as they are, "-" when empty; value prints "none" or the text in
// double quotes; params print as (NAME MODE TYPE[ default], ...), MODE the flag number.
// Count line: rows=N, then the number of rows of each op that occurs, then slots=N.
#include <array>
#include <fstream>
#include <sstream>

#include "kivdev.h"
#include "predefined/EmbeddedTables.h"
#include "predefined/TableReader.h"

namespace {

std::string_view OrDash(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

void PrintRow(std::ostream& out, const kiv::TTableRow& row) {
  out << row.line << ' ' << kiv::TargetSetText(row.targets) << ' ' << kiv::TableOpWord(row.op) << ' '
      << row.name << " kind=" << int(row.kind) << " gen=" << int(row.genericParamCount)
      << " owner=" << OrDash(row.owner) << " outer=" << OrDash(row.outer) << " base=" << OrDash(row.baseType)
      << " basekind=" << int(row.baseKind) << " type=" << OrDash(row.typeName) << " value=";
  if (row.hasValue) {
    out << '"' << row.valueText << '"';
  } else {
    out << "none";
  }
  out << " params=(";
  for (std::size_t i = 0; i < row.params.size(); ++i) {
    const kiv::TTableParam& p = row.params[i];
    if (i > 0) out << ", ";
    out << p.name << ' ' << int(p.mode) << ' ' << OrDash(p.typeName);
    if (p.hasDefault) out << " default";
  }
  out << ") vis=" << int(row.visibility) << " class=" << int(row.classMethod) << " dirs=";
  bool first = true;
  for (int bit = 0; bit < 64; ++bit) {
    if ((row.directives >> bit) & 1u) {
      out << (first ? "" : ",") << bit;
      first = false;
    }
  }
  if (first) out << '-';
  out << " intrinsic=" << int(row.intrinsic) << " slot=" << OrDash(row.slot) << '\n';
}

int Tables(const kivdev::Args& args, std::ostream& out, std::ostream& err) {
  int target = -1;
  std::string name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--target" && i + 1 < args.size()) {
      if (!kivdev::ParseTargetArg(args[++i], target) || target > 127) {
        err << "kivdev tables: bad target \"" << args[i] << "\"\n";
        return 2;
      }
    } else if (name.empty() && !args[i].starts_with("--")) {
      name = args[i];
    } else {
      err << "usage: kivdev tables [--target N] TABLE\n";
      return 2;
    }
  }
  if (name.empty()) {
    err << "usage: kivdev tables [--target N] TABLE\n";
    return 2;
  }

  std::string fileText;
  std::string_view text;
  if (name.ends_with(".tab")) {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
      err << "kivdev tables: cannot read \"" << name << "\"\n";
      return 1;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    fileText = buffer.str();
    text = fileText;
  } else if (const kiv::TEmbeddedTable* table = kiv::FindEmbeddedTable(name)) {
    text = table->text;
  } else {
    err << "kivdev tables: no table \"" << name << "\"; embedded tables:";
    for (const kiv::TEmbeddedTable& t : kiv::EmbeddedTables()) err << ' ' << t.name;
    err << '\n';
    return 1;
  }

  kiv::TTableReader reader(name, text);
  std::array<int, 13> perOp{};
  int rows = 0;
  int slots = 0;
  kiv::TTableRow row;
  while (target >= 0 ? reader.Next(row, target) : reader.Next(row)) {
    PrintRow(out, row);
    ++rows;
    ++perOp[static_cast<std::size_t>(row.op)];
    if (!row.slot.empty()) ++slots;
  }
  out << "rows=" << rows;
  for (std::size_t op = 0; op < perOp.size(); ++op) {
    if (perOp[op] > 0) out << ' ' << kiv::TableOpWord(static_cast<kiv::TTableOp>(op)) << '=' << perOp[op];
  }
  out << " slots=" << slots << '\n';
  return 0;
}

}  // namespace

KIVDEV_COMMAND("tables", "[--target N] TABLE", Tables);
