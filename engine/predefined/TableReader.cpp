/*
 * Turns the text of a predefinition table into typed rows, one line at a time, and finds the
 * embedded table for a family and target. The constructor reads the "@" header lines up to the
 * first row, which it holds back; Next hands that row out first and then reads on, passing each
 * line through ParseTargets, DecodeRow, DecodeParams and Unescape. The reader moves forward
 * through a shared position and line counter, so a table is read once per reader. Anything
 * malformed ends in Fail, which throws ETableError with the table name and the current line. The
 * word lists and rule tables at the top define the grammar, and some are indexed by enum values.
 */
#include "predefined/TableReader.h"

#include <array>
#include <charconv>

#include "predefined/EmbeddedTables.h"

namespace kiv {
namespace {

// The position of a word is its TTableOp value: DecodeRow casts the index found here to the enum,
// and TableOpWord goes the other way. A new op must take the same place here, in the enum and in
// kOpRules.
constexpr std::array<std::string_view, 13> kOpWords = {
    "const", "iconst", "var", "ivar", "type", "basic", "root",
    "field", "func",   "ifunc", "proc", "iproc", "method"};

// Indexed by TTableFamily in both directions, by ParseHeaderLine and TableFamilyWord, so the order
// must follow the enum.
constexpr std::array<std::string_view, 3> kFamilyWords = {"basic", "intrinsic", "system"};

// Attribute keys, one bit each.
enum TKey : uint32_t {
  kKind = 1u << 0,
  kId = 1u << 1,
  kGen = 1u << 2,
  kOwner = 1u << 3,
  kOuter = 1u << 4,
  kBase = 1u << 5,
  kBaseKind = 1u << 6,
  kType = 1u << 7,
  kResult = 1u << 8,
  kParams = 1u << 9,
  kValue = 1u << 10,
  kVis = 1u << 11,
  kClass = 1u << 12,
  kDirs = 1u << 13,
  kIntrinsic = 1u << 14,
  kSlot = 1u << 15,
  kBorrowed = 1u << 16,
  kAncestor = 1u << 17,
};

// Keys that every op takes.
constexpr uint32_t kAnyOp = kSlot | kBorrowed;

struct TKeyName {
  std::string_view word;
  TKey key;
};

// DecodeRow reports the first missing required key in this order, so a method row lacking both
// "id" and "vis" is reported for "id".
constexpr std::array<TKeyName, 18> kKeys = {{
    {"kind", kKind},     {"id", kId},         {"gen", kGen},       {"owner", kOwner},
    {"outer", kOuter},   {"base", kBase},     {"basekind", kBaseKind}, {"type", kType},
    {"result", kResult}, {"params", kParams}, {"value", kValue},   {"vis", kVis},
    {"class", kClass},   {"dirs", kDirs},     {"intrinsic", kIntrinsic}, {"slot", kSlot},
    {"borrowed", kBorrowed}, {"ancestor", kAncestor},
}};

// What one op accepts, as masks of TKey bits: a key outside allowed is an error, and so is a
// required key that the row lacks. Each required bit must also be in allowed, or no row of that op
// could pass.
struct TOpRule {
  uint32_t allowed;
  uint32_t required;
  bool intrinsicByOp;  // the builder is intrinsic whatever the row says
};

// Indexed by TTableOp.
constexpr std::array<TOpRule, 13> kOpRules = {{
    {kKind | kOwner | kValue | kIntrinsic | kAnyOp, 0, false},                    // const
    {kKind | kAnyOp, 0, true},                                                    // iconst
    {kType | kDirs | kIntrinsic | kAnyOp, 0, false},                              // var
    {kType | kAnyOp, 0, true},                                                    // ivar
    {kKind | kIntrinsic | kGen | kOuter | kBase | kBaseKind | kAncestor | kAnyOp, 0, false},  // type
    {kKind | kBase | kBaseKind | kAnyOp, 0, true},                                // basic
    {kKind | kAnyOp, 0, false},                                                   // root
    {kType | kOwner | kVis | kDirs | kAnyOp, kVis, false},                        // field
    {kParams | kResult | kDirs | kIntrinsic | kAnyOp, 0, false},                  // func
    {kParams | kResult | kDirs | kAnyOp, 0, true},                                // ifunc
    {kParams | kDirs | kIntrinsic | kAnyOp, 0, false},                            // proc
    {kParams | kDirs | kAnyOp, 0, true},                                          // iproc
    {kId | kOwner | kParams | kVis | kClass | kDirs | kResult | kAnyOp, kId | kVis, false},  // method
}};

struct TModeWord {
  std::string_view word;
  uint8_t mode;
};

// The words a parameter may use for its mode and the number stored for each; "var" gives 49.
// Matching is exact and case-sensitive.
constexpr std::array<TModeWord, 7> kModes = {{
    {"val", 46}, {"const", 47}, {"uconst", 48}, {"var", 49}, {"uvar", 50}, {"out", 51}, {"uout", 52},
}};

// The identifier kinds DeclarePredefinedMethod accepts.
bool IsMethodIdKind(unsigned id) {
  switch (id) {
    case 1: case 2: case 4: case 5: case 6: case 9: case 10: case 16: case 17:
    case 22: case 26: case 27: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

// Zero is accepted beside the range 29 to 36, so 28 and 37 both fail.
bool IsVisibility(unsigned vis) { return vis == 0 || (vis >= 29 && vis <= 36); }

std::string Quoted(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s += '"';
  s += text;
  s += '"';
  return s;
}

// The position of the first c in text at or after from that no backslash
// escapes, or npos.
std::size_t FindUnescaped(std::string_view text, char c, std::size_t from = 0) {
  // A backslash takes the next character with it. In "a\;b;c" the search for ";" skips index 2 and
  // returns 4. The start position must not lie just behind a backslash, or an escaped character
  // would count as a separator.
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view TableOpWord(TTableOp op) { return kOpWords[static_cast<std::size_t>(op)]; }

std::string_view TableFamilyWord(TTableFamily family) {
  return kFamilyWords[static_cast<std::size_t>(family)];
}

// Writes the set in the notation ParseTargets reads, joining neighbours into ranges: 13, 14, 15
// and 20 become "13-15,20". An empty set gives an empty text, which ParseTargets rejects.
std::string TargetSetText(const TTargetSet& set) {
  std::string text;
  for (int t = 0; t < 128; ++t) {
    if (!set.Has(t)) continue;
    int last = t;
    while (last + 1 < 128 && set.Has(last + 1)) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(t);
    if (last > t) {
      text += '-';
      text += std::to_string(last);
    }
    // Continue behind the range just written; the loop's own increment then moves to last + 1.
    t = last;
  }
  return text;
}

// Header lines may come in either order, but both must stand before the first row. A table with a
// header and no rows is valid: FFirstRow stays empty and Next returns false.
TTableReader::TTableReader(std::string_view tableName, std::string_view text)
    : FTableName(tableName), FText(text) {
  bool haveFamily = false;
  bool haveTargets = false;
  std::string_view line;
  while (NextLine(line)) {
    if (line.front() != '@') {
      // This line has already been consumed, so it is kept for the first call of Next. FLine still
      // names it, which keeps the row number and error messages right.
      FFirstRow = line;
      break;
    }
    ParseHeaderLine(line, haveFamily, haveTargets);
  }
  if (!haveFamily) Fail("header line \"@family\" missing");
  if (!haveTargets) Fail("header line \"@targets\" missing");
}

// Does not return. The callers rely on that: they go on to use pointers and indexes that a failed
// check would have left unset.
void TTableReader::Fail(const std::string& message) const {
  throw ETableError("Table " + Quoted(FTableName) + ", line " + std::to_string(FLine) + ": " + message);
}

// The next line that is neither empty nor a comment, without its line end.
bool TTableReader::NextLine(std::string_view& line) {
  // The position may end one past the text after a last line without a line feed, hence the
  // comparison by "less than". FLine also counts the empty and comment lines skipped here, so it
  // matches the line in the table text. A returned line is never empty, which lets callers use
  // front().
  while (FPos < FText.size()) {
    std::size_t end = FText.find('\n', FPos);
    if (end == std::string_view::npos) end = FText.size();
    line = FText.substr(FPos, end - FPos);
    FPos = end + 1;
    ++FLine;
    // Accepts tables with CR LF line ends; a line holding just the carriage return then counts as
    // empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) Fail("NUL character in line");
    return true;
  }
  return false;
}

// The word ends at the first blank and the rest is the value as it stands, so a second blank or a
// trailing one makes the value fail to match.
void TTableReader::ParseHeaderLine(std::string_view line, bool& haveFamily, bool& haveTargets) {
  const std::size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  if (word == "@family") {
    if (haveFamily) Fail("header line \"@family\" repeated");
    for (std::size_t i = 0; i < kFamilyWords.size(); ++i) {
      if (value == kFamilyWords[i]) {
        FHeader.family = static_cast<TTableFamily>(i);
        haveFamily = true;
        return;
      }
    }
    Fail("unknown table family " + Quoted(value));
  }
  if (word == "@targets") {
    if (haveTargets) Fail("header line \"@targets\" repeated");
    // In a row "*" means the header's targets, which are not known yet at this point.
    if (value == "*") Fail("\"@targets\" needs target numbers");
    FHeader.targets = ParseTargets(value);
    haveTargets = true;
    return;
  }
  Fail("unknown header line " + Quoted(word));
}

// Reads a comma-separated list of numbers and ranges: "13,20-22" gives 13, 20, 21 and 22.
// Overlapping items simply merge. A trailing comma leads to one more, empty item, which fails.
TTargetSet TTableReader::ParseTargets(std::string_view text) const {
  TTargetSet set;
  if (text == "*") return FHeader.targets;
  if (text.empty()) Fail("target list empty");
  std::size_t pos = 0;
  while (true) {
    // Without a further comma find returns npos; the minimum turns it into the end of the text,
    // which also ends the loop below.
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    const std::string_view item = text.substr(pos, comma - pos);
    const std::size_t dash = item.find('-');
    unsigned first = 0;
    unsigned last = 0;
    auto number = [&](std::string_view digits, unsigned& out) {
      // The end pointer must reach the end of the digits, since from_chars stops quietly at the
      // first other character: "13x" would otherwise pass as 13.
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || out > 127) {
        Fail("bad target " + Quoted(item) + " (targets are 0 to 127)");
      }
    };
    number(item.substr(0, dash), first);
    last = first;
    if (dash != std::string_view::npos) number(item.substr(dash + 1), last);
    if (last < first) Fail("bad target range " + Quoted(item));
    for (unsigned t = first; t <= last; ++t) set.Add(static_cast<int>(t));
    if (comma == text.size()) break;
    pos = comma + 1;
  }
  return set;
}

// Text without a backslash is returned as the same view, without a copy. Otherwise the result is
// built in a new string of FUnescaped, which must stay there, unmoved, as long as the returned
// view is used.
std::string_view TTableReader::Unescape(std::string_view text) {
  const std::size_t first = text.find('\\');
  if (first == std::string_view::npos) return text;
  std::string& out = FUnescaped.emplace_back();
  out.reserve(text.size());
  out.append(text.substr(0, first));
  for (std::size_t i = first; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) Fail("backslash at the end of " + Quoted(text));
      c = text[i];
      // Besides t, n and r, an escaped character stands for itself, so "\;" gives ";" and a
      // doubled backslash gives one.
      if (c == 't') c = '\t';
      else if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
    }
    out += c;
  }
  return out;
}

bool TTableReader::Next(TTableRow& row) {
  std::string_view line;
  if (!FFirstRow.empty()) {
    line = FFirstRow;
    FFirstRow = {};
  } else if (!NextLine(line)) {
    return false;
  } else if (line.front() == '@') {
    Fail("header line " + Quoted(line.substr(0, line.find(' '))) + " after the first row");
  }
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) Fail("row without op and name");
  // Saves the parameter list's storage across the reset of the row, so reading a table with one
  // row object does not allocate anew for every row. All other fields return to their defaults, so
  // nothing carries over from the previous row.
  std::vector<TTableParam> params = std::move(row.params);
  params.clear();
  row = TTableRow{};
  row.params = std::move(params);
  row.line = FLine;
  row.targets = ParseTargets(line.substr(0, tab));
  // A row may narrow the table's targets but not add to them; FindTableFor looks at the header
  // alone, so a target named just in a row would never be found.
  if (!FHeader.targets.Contains(row.targets)) {
    Fail("row targets " + Quoted(line.substr(0, tab)) + " outside the table's targets");
  }
  DecodeRow(line.substr(tab + 1), row);
  return true;
}

// Rows of other targets are skipped after they are fully decoded, so an error in one of them is
// still raised.
bool TTableReader::Next(TTableRow& row, int target) {
  while (Next(row)) {
    if (row.targets.Has(target)) return true;
  }
  return false;
}

// Kept without a caller in the product: a whole table for one target at once; the table tests read tables through it.
std::vector<TTableRow> TTableReader::ReadAll(int target) {
  std::vector<TTableRow> rows;
  // Each stored row is a copy, so Next may go on reusing this one.
  TTableRow row;
  while (Next(row, target)) rows.push_back(row);
  return rows;
}

// Expects the row without its targets field. The op is settled first because its rule decides
// which keys may follow; the attributes themselves may come in any order.
void TTableReader::DecodeRow(std::string_view rest, TTableRow& row) {
  // Fields: op, name, attributes.
  std::size_t tab = rest.find('\t');
  const std::string_view opWord = rest.substr(0, tab);
  std::size_t op = 0;
  while (op < kOpWords.size() && (opWord.empty() || kOpWords[op][0] != opWord[0] || kOpWords[op] != opWord)) ++op;
  if (op == kOpWords.size()) Fail("unknown op " + Quoted(opWord));
  row.op = static_cast<TTableOp>(op);
  const TOpRule& rule = kOpRules[op];
  if (tab == std::string_view::npos) Fail("row without name");
  rest.remove_prefix(tab + 1);
  tab = rest.find('\t');
  const std::string_view rawName = rest.substr(0, tab);
  if (rawName.empty()) Fail("empty name");
  row.name = Unescape(rawName);
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  // A tab promises another field, so a row ending in a tab right after the name is an error.
  if (tab != std::string_view::npos && rest.empty()) Fail("empty field after the name");

  uint32_t seen = 0;
  while (!rest.empty()) {
    tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    if (field.empty() || (tab != std::string_view::npos && rest.empty())) Fail("empty field");
    // The first "=" divides the field, so a value may itself hold "=", as the default marks in
    // "params" do.
    const std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) Fail("field " + Quoted(field) + " is not KEY=VALUE");
    const std::string_view keyWord = field.substr(0, eq);
    const std::string_view value = field.substr(eq + 1);
    const TKeyName* key = nullptr;
    for (const TKeyName& k : kKeys) {
      if (!keyWord.empty() && k.word[0] == keyWord[0] && k.word == keyWord) {
        key = &k;
        break;
      }
    }
    if (key == nullptr) Fail("unknown key " + Quoted(keyWord));
    if ((rule.allowed & key->key) == 0) Fail("key " + Quoted(keyWord) + " not allowed for op " + Quoted(opWord));
    if ((seen & key->key) != 0) Fail("key " + Quoted(keyWord) + " repeated");
    seen |= key->key;
    // An empty "value" is meaningful: it sets hasValue with an empty text, unlike a row that
    // leaves the key out.
    if (value.empty() && key->key != kValue) Fail("key " + Quoted(keyWord) + " without a value");

    auto number = [&](unsigned max) {
      unsigned n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n > max) {
        Fail("bad number " + Quoted(value) + " for key " + Quoted(keyWord));
      }
      return n;
    };
    auto flag = [&]() { return number(1) != 0; };

    switch (key->key) {
      case kKind: row.kind = static_cast<uint8_t>(number(255)); break;
      // Shares row.kind with the "kind" key. No op allows both keys, so neither can overwrite the
      // other; "type" and "result" share typeName on the same condition.
      case kId: {
        const unsigned id = number(255);
        if (!IsMethodIdKind(id)) Fail("identifier kind " + Quoted(value) + " is no method kind");
        row.kind = static_cast<uint8_t>(id);
        break;
      }
      case kGen: row.genericParamCount = static_cast<uint8_t>(number(255)); break;
      case kOwner: row.owner = Unescape(value); break;
      case kOuter: row.outer = Unescape(value); break;
      case kBase: row.baseType = Unescape(value); break;
      case kAncestor: row.ancestor = Unescape(value); break;
      case kBaseKind: row.baseKind = static_cast<uint8_t>(number(255)); break;
      case kType:
      case kResult: row.typeName = Unescape(value); break;
      case kParams: DecodeParams(value, row); break;
      case kValue:
        row.hasValue = true;
        row.valueText = Unescape(value);
        break;
      case kVis: {
        const unsigned vis = number(255);
        if (!IsVisibility(vis)) Fail("visibility " + Quoted(value) + " is neither 0 nor 29 to 36");
        row.visibility = static_cast<uint8_t>(vis);
        break;
      }
      case kClass: row.classMethod = flag(); break;
      // Collects bit numbers into a mask: "0,5" gives 1 + 32 = 33. A repeated number changes
      // nothing.
      case kDirs: {
        std::size_t pos = 0;
        while (true) {
          const std::size_t comma = std::min(value.find(',', pos), value.size());
          const std::string_view item = value.substr(pos, comma - pos);
          unsigned bit = 0;
          const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), bit);
          if (item.empty() || ec != std::errc() || end != item.data() + item.size() || bit > 63) {
            Fail("bad directive bit " + Quoted(item) + " (bits are 0 to 63)");
          }
          // The constant must be 64 bits wide before the shift, as bit numbers run to 63.
          row.directives |= uint64_t{1} << bit;
          if (comma == value.size()) break;
          pos = comma + 1;
        }
        break;
      }
      case kIntrinsic: row.intrinsic = flag(); break;
      case kSlot: row.slot = Unescape(value); break;
      case kBorrowed: row.borrowed = flag(); break;
    }
  }
  if ((seen & rule.required) != rule.required) {
    for (const TKeyName& k : kKeys) {
      if ((rule.required & k.key) != 0 && (seen & k.key) == 0) {
        Fail("key " + Quoted(k.word) + " missing for op " + Quoted(opWord));
      }
    }
  }
  // The ops marked this way do not allow the "intrinsic" key, so this is where their rows get the
  // flag.
  if (rule.intrinsicByOp) row.intrinsic = true;
}

// NAME:MODE:TYPE[=] parameters separated by ";".
void TTableReader::DecodeParams(std::string_view text, TTableRow& row) {
  std::size_t pos = 0;
  while (true) {
    // Splitting works on the escaped text and each part is unescaped afterwards; the other way
    // round, an escaped ";" or ":" in a name would act as a separator.
    std::size_t end = FindUnescaped(text, ';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    const std::size_t colon1 = FindUnescaped(item, ':');
    const std::size_t colon2 = colon1 == std::string_view::npos ? colon1 : FindUnescaped(item, ':', colon1 + 1);
    if (colon2 == std::string_view::npos || FindUnescaped(item, ':', colon2 + 1) != std::string_view::npos) {
      Fail("parameter " + Quoted(item) + " is not NAME:MODE:TYPE");
    }
    TTableParam& param = row.params.emplace_back();
    const std::string_view name = item.substr(0, colon1);
    const std::string_view mode = item.substr(colon1 + 1, colon2 - colon1 - 1);
    std::string_view type = item.substr(colon2 + 1);
    const std::size_t eq = FindUnescaped(type, '=');
    if (eq != std::string_view::npos) {
      // The mark says just that a default exists, so nothing may follow it.
      if (eq + 1 != type.size()) Fail("\"=\" inside parameter " + Quoted(item));
      param.hasDefault = true;
      type.remove_suffix(1);
    }
    if (name.empty() || FindUnescaped(name, '=') != std::string_view::npos) {
      Fail("bad parameter name in " + Quoted(item));
    }
    const TModeWord* modeWord = nullptr;
    for (const TModeWord& m : kModes) {
      if (m.word == mode) {
        modeWord = &m;
        break;
      }
    }
    if (modeWord == nullptr) Fail("unknown parameter mode " + Quoted(mode) + " in " + Quoted(item));
    param.name = Unescape(name);
    param.mode = modeWord->mode;
    // The type may be empty, as in "X:uvar:"; the name may not.
    param.typeName = Unescape(type);
    if (end == text.size()) break;
    pos = end + 1;
  }
}

// Returns the first table whose header fits, so the order of the embedded tables decides if two
// cover the same family and target. Building a reader parses the header and stops at the first
// row, but a bad header in a table tried before the match still throws. Null means that no table
// covers the target.
const TEmbeddedTable* FindTableFor(TTableFamily family, int target) {
  for (const TEmbeddedTable& table : EmbeddedTables()) {
    const TTableReader reader(table.name, table.text);
    if (reader.Header().family == family && reader.Header().targets.Has(target)) return &table;
  }
  return nullptr;
}

}  // namespace kiv
