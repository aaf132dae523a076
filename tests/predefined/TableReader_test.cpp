/*
 * Feeds table texts to TTableReader and checks the rows, the filtering by target and the error
 * messages that come back. A shared sample text is decoded field by field, filtered, read with one
 * reused row, and damaged at random. The reader takes the text at construction and offers the
 * header; Next then refills the caller's row until it returns false. Malformed text has to surface
 * as ETableError, whose message begins with the table name and the line number. Rows are checked
 * by their position in the sample, so inserting a row there shifts the indices and counts used
 * below.
 */
#include "predefined/TableReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kiv {
namespace {

// One row of every op and every attribute, with the awkward texts.
constexpr std::string_view kSample =
    "# comment\n"
    "\n"
    "@family system\n"
    "@targets 118-127\n"
    "*\tconst\tRTLVersion\tvalue=37.00\tintrinsic=1\n"
    "118\tconst\tEmptyText\tvalue=\n"
    "119,127\tconst\tNoValue\tkind=5\n"
    "*\tconst\tvcPrivate\towner=TVisibilityClass\tborrowed=1\n"
    "*\tconst\tsLineBreak\tvalue=#13\\t\\\\x=y;z\tintrinsic=1\n"
    "*\ticonst\tfmClosed\tkind=42\n"
    "*\tvar\tDllProcEx\tdirs=1\n"
    "*\tivar\tCmdShow\ttype=Integer\n"
    "*\ttype\tIEnumerator\tkind=24\tgen=1\tancestor=IEnumerator\n"
    "*\ttype\tPWaitingThread\tkind=30\touter=TMonitor\n"
    "*\tbasic\tPChar\tkind=32\tbase=WideChar\tbasekind=47\tslot=PChar\n"
    "*\troot\tTObject\tkind=7\n"
    "*\tfield\tFFlag\ttype=Boolean\towner=StoredAttribute\tvis=0\n"
    "*\tfunc\tMonitorEnter\tparams=AObject:const:TObject;Timeout:val:Cardinal=\tresult=Boolean\n"
    "*\tifunc\tAddr\tparams=X:val:\tresult=Pointer\tslot=PredefAddr\n"
    "*\tproc\tVclExit\tdirs=8,37\n"
    "*\tiproc\tBlockRead\tparams=F:var:file;Buf:uvar:;Count:val:Integer;Amt:var:Integer=\n"
    "*\tmethod\tFixArray<1>\tid=4\towner=TMarshal\tvis=36\tclass=1\tresult=TPtrWrapper\t"
    "params=Arr:const:TArray<1>;A\\:b:out:;C:uout:=;D:uconst:;E:var:T\\=x\n"
    "*\tmethod\tGetCurrent\tid=16\towner=IEnumerator<1>\tvis=33\tresult=T\n";

// Drains the reader through a single row object. Next refills that object, so each result is
// copied into the vector before the following call. Without a target argument, rows of all targets
// come back.
std::vector<TTableRow> AllRows(TTableReader& reader) {
  std::vector<TTableRow> rows;
  TTableRow row;
  while (reader.Next(row)) rows.push_back(row);
  return rows;
}

TEST(TableReader, DecodesEveryField) {
  TTableReader reader("sample", kSample);
  EXPECT_EQ(reader.Header().family, TTableFamily::System);
  EXPECT_EQ(TargetSetText(reader.Header().targets), "118-127");
  const std::vector<TTableRow> rows = AllRows(reader);
  // The rows are indexed without bounds checks below, so a wrong count must stop the test here.
  // The comment line, the blank line and the two "@" lines produce no rows.
  ASSERT_EQ(rows.size(), 19u);

  const TTableRow& rtl = rows[0];
  EXPECT_EQ(rtl.line, 5u);
  EXPECT_EQ(rtl.op, TTableOp::Const);
  EXPECT_EQ(rtl.name, "RTLVersion");
  // A "*" in the target column stands for the table's whole "@targets" set, here 118 to 127.
  EXPECT_EQ(rtl.targets, reader.Header().targets);
  EXPECT_TRUE(rtl.hasValue);
  EXPECT_EQ(rtl.valueText, "37.00");
  EXPECT_TRUE(rtl.intrinsic);
  // The row has no kind and no owner key; absent keys leave 0 and an empty text.
  EXPECT_EQ(rtl.kind, 0);
  EXPECT_TRUE(rtl.owner.empty());

  // An empty value text is a value; a missing one is none.
  EXPECT_TRUE(rows[1].hasValue);
  EXPECT_EQ(rows[1].valueText, "");
  EXPECT_FALSE(rows[1].intrinsic);
  EXPECT_EQ(TargetSetText(rows[1].targets), "118");
  EXPECT_FALSE(rows[2].hasValue);
  EXPECT_EQ(rows[2].kind, 5);
  EXPECT_EQ(TargetSetText(rows[2].targets), "119,127");
  EXPECT_EQ(rows[3].owner, "TVisibilityClass");
  // The borrowed mark is read and changes nothing else.
  EXPECT_TRUE(rows[3].borrowed);
  EXPECT_FALSE(rows[3].hasValue);
  EXPECT_FALSE(rows[0].borrowed);
  // The table text holds a backslash and "t", then two backslashes. They decode to one tab and one
  // backslash, while "=" and ";" in a value need no escape.
  EXPECT_EQ(rows[4].valueText, "#13\t\\x=y;z");

  // The intrinsic ops are intrinsic without saying so.
  EXPECT_EQ(rows[5].op, TTableOp::IntrinsicConst);
  EXPECT_EQ(rows[5].kind, 42);
  EXPECT_TRUE(rows[5].intrinsic);
  EXPECT_EQ(rows[6].op, TTableOp::Var);
  // The dirs key lists bit positions, not a mask: dirs=1 sets bit 1, which gives the value 2.
  EXPECT_EQ(rows[6].directives, uint64_t{1} << 1);
  EXPECT_TRUE(rows[6].typeName.empty());
  EXPECT_FALSE(rows[6].intrinsic);
  EXPECT_EQ(rows[7].op, TTableOp::IntrinsicVar);
  EXPECT_EQ(rows[7].typeName, "Integer");
  EXPECT_TRUE(rows[7].intrinsic);

  EXPECT_EQ(rows[8].op, TTableOp::Type);
  EXPECT_EQ(rows[8].name, "IEnumerator");
  EXPECT_EQ(rows[8].genericParamCount, 1);
  EXPECT_EQ(rows[8].kind, 24);
  EXPECT_EQ(rows[8].ancestor, "IEnumerator");
  EXPECT_EQ(rows[9].outer, "TMonitor");
  EXPECT_EQ(rows[10].op, TTableOp::BasicType);
  EXPECT_EQ(rows[10].baseType, "WideChar");
  EXPECT_EQ(rows[10].baseKind, 47);
  // The basic op also implies intrinsic, as its row has no such key; the root op below does not.
  EXPECT_TRUE(rows[10].intrinsic);
  EXPECT_EQ(rows[10].slot, "PChar");
  EXPECT_EQ(rows[11].op, TTableOp::RootType);
  EXPECT_FALSE(rows[11].intrinsic);

  EXPECT_EQ(rows[12].op, TTableOp::Field);
  EXPECT_EQ(rows[12].visibility, 0);
  EXPECT_EQ(rows[12].owner, "StoredAttribute");
  EXPECT_EQ(rows[12].typeName, "Boolean");

  const TTableRow& enter = rows[13];
  EXPECT_EQ(enter.op, TTableOp::Function);
  // For routines the result key fills typeName, the same field that the type key fills for
  // variables and fields.
  EXPECT_EQ(enter.typeName, "Boolean");
  ASSERT_EQ(enter.params.size(), 2u);
  EXPECT_EQ(enter.params[0].name, "AObject");
  EXPECT_EQ(enter.params[0].mode, 47);
  EXPECT_EQ(enter.params[0].typeName, "TObject");
  EXPECT_FALSE(enter.params[0].hasDefault);
  EXPECT_EQ(enter.params[1].mode, 46);
  // The parameter is written "Timeout:val:Cardinal=". The bare "=" at its end only marks that a
  // default exists and is not part of the type.
  EXPECT_TRUE(enter.params[1].hasDefault);

  EXPECT_EQ(rows[14].op, TTableOp::IntrinsicFunction);
  EXPECT_EQ(rows[14].slot, "PredefAddr");
  ASSERT_EQ(rows[14].params.size(), 1u);
  EXPECT_TRUE(rows[14].params[0].typeName.empty());
  EXPECT_EQ(rows[15].op, TTableOp::Procedure);
  // Bit 37 lies beyond 32 bits, so the shifted one must be 64 bits wide.
  EXPECT_EQ(rows[15].directives, (uint64_t{1} << 8) | (uint64_t{1} << 37));
  EXPECT_TRUE(rows[15].params.empty());

  const TTableRow& block = rows[16];
  EXPECT_EQ(block.op, TTableOp::IntrinsicProcedure);
  ASSERT_EQ(block.params.size(), 4u);
  EXPECT_EQ(block.params[1].mode, 50);
  // "Buf:uvar:" ends after the second colon: the type may be empty, but both colons must be there.
  EXPECT_TRUE(block.params[1].typeName.empty());
  EXPECT_EQ(block.params[3].mode, 49);
  EXPECT_TRUE(block.params[3].hasDefault);

  // "<1>" names stay as written; escaped separators belong to the text.
  const TTableRow& fix = rows[17];
  EXPECT_EQ(fix.op, TTableOp::Method);
  EXPECT_EQ(fix.name, "FixArray<1>");
  // The row writes id=4 and has no kind key; a method's id is stored in kind.
  EXPECT_EQ(fix.kind, 4);
  EXPECT_EQ(fix.visibility, 36);
  EXPECT_TRUE(fix.classMethod);
  EXPECT_EQ(fix.typeName, "TPtrWrapper");
  ASSERT_EQ(fix.params.size(), 5u);
  EXPECT_EQ(fix.params[0].typeName, "TArray<1>");
  // Written as "A\:b:out:" in the table. The escaped colon stays in the name and the next one
  // separates, so splitting has to respect the escapes.
  EXPECT_EQ(fix.params[1].name, "A:b");
  EXPECT_EQ(fix.params[1].mode, 51);
  EXPECT_EQ(fix.params[2].mode, 52);
  // "C:uout:=" combines an empty type with a default mark.
  EXPECT_TRUE(fix.params[2].hasDefault);
  EXPECT_EQ(fix.params[3].mode, 48);
  // The "=" is escaped in the table, so it belongs to the type and sets no default mark, unlike
  // the bare one in parameter C.
  EXPECT_EQ(fix.params[4].typeName, "T=x");
  EXPECT_FALSE(fix.params[4].hasDefault);
  EXPECT_EQ(rows[18].owner, "IEnumerator<1>");
  EXPECT_FALSE(rows[18].classMethod);
}

// Each target gets a fresh reader. Of the 19 rows, 118 misses only NoValue (119,127) and 127
// misses only EmptyText (118), so both get 18 and differ at index 1. Target 5 is outside the
// table's set and matches nothing, not even the "*" rows.
TEST(TableReader, FiltersByTarget) {
  TTableReader reader("sample", kSample);
  const std::vector<TTableRow> t118 = reader.ReadAll(118);
  TTableReader reader2("sample", kSample);
  const std::vector<TTableRow> t127 = reader2.ReadAll(127);
  TTableReader reader3("sample", kSample);
  const std::vector<TTableRow> t5 = reader3.ReadAll(5);
  ASSERT_EQ(t118.size(), 18u);
  ASSERT_EQ(t127.size(), 18u);
  EXPECT_EQ(t118[1].name, "EmptyText");
  EXPECT_EQ(t127[1].name, "NoValue");
  EXPECT_TRUE(t5.empty());
}

TEST(TableReader, TargetListsAndCrlf) {
  constexpr std::string_view text =
      "@family intrinsic\r\n@targets 0,5-7,126-127\r\n"
      "0,6-7,127\tiproc\tA\r\n"
      "*\tiproc\tB\r\n";
  TTableReader reader("t", text);
  // Neighbouring targets are written back as a range, even a pair such as 126-127.
  EXPECT_EQ(TargetSetText(reader.Header().targets), "0,5-7,126-127");
  EXPECT_EQ(reader.Header().family, TTableFamily::Intrinsic);
  TTableRow row;
  ASSERT_TRUE(reader.Next(row, 127));
  EXPECT_EQ(row.name, "A");  // no CR left on the name
  EXPECT_EQ(row.line, 3u);
  EXPECT_TRUE(row.targets.Has(0) && row.targets.Has(6) && row.targets.Has(7) && row.targets.Has(127));
  // Numbers outside 0 to 127 are valid questions to Has and answer false.
  EXPECT_FALSE(row.targets.Has(5) || row.targets.Has(126) || row.targets.Has(128) || row.targets.Has(-1));
  // Filtered reading goes on from the current position. Row B matches 5 because its "*" covers 5-7
  // from the header.
  ASSERT_TRUE(reader.Next(row, 5));
  EXPECT_EQ(row.name, "B");
  EXPECT_FALSE(reader.Next(row));
}

TEST(TableReader, EmptyTableHasNoRows) {
  TTableReader reader("t", "@family basic\n@targets 13\n# nothing yet\n");
  TTableRow row;
  EXPECT_FALSE(reader.Next(row));
  EXPECT_EQ(reader.Header().family, TTableFamily::Basic);
}

struct TBadTable {
  // A view with its own length, because one entry contains a NUL character at which a plain C
  // string would end.
  std::string_view text;
  const char* message;  // expected part of the error text
};

constexpr std::string_view kHead = "@family system\n@targets 118-127\n";

// Each text is appended to kHead unless it starts with "@"; the error is
// expected on its last line.
const TBadTable kBadTables[] = {
    {"@targets 1\n", "\"@family\" missing"},
    {"@family system\n", "\"@targets\" missing"},
    {"@targets 1\n@family other\n", "unknown table family \"other\""},
    {"@targets 1\n@family system\n@family system\n", "\"@family\" repeated"},
    {"@family system\n@targets *\n", "needs target numbers"},
    {"@family system\n@targets 1\n@colour red\n", "unknown header line \"@colour\""},
    {"@family system\n@targets 1\n1\tiproc\tA\n@targets 2\n", "after the first row"},
    {"*\n", "row without op and name"},
    {"*\tiproc\n", "row without name"},
    {"*\tiproc\t\n", "empty name"},
    {"*\tiproc\tA\t\n", "empty field after the name"},
    {"*\tiproc\tA\tdirs=37\t\n", "empty field"},
    {"*\tdeclare\tA\n", "unknown op \"declare\""},
    {"\tiproc\tA\n", "target list empty"},
    {"118,\tiproc\tA\n", "bad target \"\""},
    {"128\tiproc\tA\n", "bad target \"128\""},
    {"12x\tiproc\tA\n", "bad target \"12x\""},
    {"120-119\tiproc\tA\n", "bad target range \"120-119\""},
    {"117-118\tiproc\tA\n", "outside the table's targets"},
    {"*\tiproc\tA\tdirs\n", "is not KEY=VALUE"},
    {"*\tiproc\tA\tcolour=red\n", "unknown key \"colour\""},
    {"*\tiproc\tA\tresult=Integer\n", "key \"result\" not allowed for op \"iproc\""},
    {"*\ticonst\tA\tintrinsic=1\n", "key \"intrinsic\" not allowed"},
    {"*\tbasic\tA\tancestor=B\n", "key \"ancestor\" not allowed for op \"basic\""},
    {"*\troot\tA\tkind=7\tkind=7\n", "key \"kind\" repeated"},
    {"*\tvar\tA\ttype=\n", "key \"type\" without a value"},
    {"*\tconst\tA\tkind=256\n", "bad number \"256\" for key \"kind\""},
    {"*\tconst\tA\tkind=-1\n", "bad number \"-1\""},
    {"*\tconst\tA\tintrinsic=2\n", "bad number \"2\" for key \"intrinsic\""},
    {"*\tfield\tA\tvis=33\tborrowed=yes\n", "bad number \"yes\" for key \"borrowed\""},
    {"*\tfield\tA\towner=T\n", "key \"vis\" missing for op \"field\""},
    {"*\tfield\tA\tvis=30x\n", "bad number \"30x\""},
    {"*\tfield\tA\tvis=37\n", "visibility \"37\" is neither 0 nor 29 to 36"},
    {"*\tmethod\tA\tvis=33\n", "key \"id\" missing for op \"method\""},
    {"*\tmethod\tA\tid=7\tvis=33\n", "identifier kind \"7\" is no method kind"},
    {"*\tproc\tA\tdirs=64\n", "bad directive bit \"64\""},
    {"*\tproc\tA\tdirs=1,,2\n", "bad directive bit \"\""},
    {"*\tproc\tA\tparams=X\n", "parameter \"X\" is not NAME:MODE:TYPE"},
    {"*\tproc\tA\tparams=X:val\n", "is not NAME:MODE:TYPE"},
    {"*\tproc\tA\tparams=X:val::\n", "is not NAME:MODE:TYPE"},
    {"*\tproc\tA\tparams=X:val:;;Y:val:\n", "parameter \"\" is not"},
    {"*\tproc\tA\tparams=X:val:Integer;\n", "parameter \"\" is not"},
    {"*\tproc\tA\tparams=X:value:Integer\n", "unknown parameter mode \"value\""},
    {"*\tproc\tA\tparams=:val:Integer\n", "bad parameter name"},
    {"*\tproc\tA\tparams=X:val:Int=eger\n", "\"=\" inside parameter"},
    {"*\tproc\tA\tparams=X=:val:Integer\n", "bad parameter name"},
    {"*\tconst\tA\tvalue=abc\\\n", "backslash at the end"},
    {"*\tiproc\tA\\\n", "backslash at the end"},
    {std::string_view("*\tiproc\tA\n*\tiproc\tB\0C\n", 22), "NUL character"},
};

TEST(TableReader, MalformedTablesNameTableAndLine) {
  for (const TBadTable& bad : kBadTables) {
    std::string text(bad.text);
    if (text.front() != '@') text = std::string(kHead) + text;
    // The final newline is left out of the count, as it ends the last line and starts no new one.
    // For "*" after kHead this gives 2 + 1 = 3.
    const uint32_t lastLine =
        static_cast<uint32_t>(std::count(text.begin(), text.end() - 1, '\n') + 1);
    // Construction and reading are both inside the try, so an error may come from either, whether
    // the header or a later row is bad.
    try {
      TTableReader reader("bad", text);
      TTableRow row;
      while (reader.Next(row)) {
      }
      ADD_FAILURE() << "no error for: " << bad.text;
    } catch (const ETableError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(bad.message), std::string::npos) << message;
      // rfind with position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(message.rfind("Table \"bad\", line " + std::to_string(lastLine) + ": ", 0), 0u) << message;
    }
  }
}

// Damaged copies of the sample either read or fail with ETableError.
TEST(TableReader, DamagedTablesFailCleanly) {
  // The "\0" entry becomes an empty view, since its length is measured up to the first NUL. The
  // edits below take an empty piece to mean one NUL character.
  const std::string_view pieces[] = {"\t", "\n", "\\", "=", ":", ";", ",", "-", "*", "@", "#", "9", "\0", "\r", "x"};
  // A fixed seed makes each run damage the sample in the same way, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after very few steps, and the small remainders taken
    // below would show that, so the lowest eight are dropped.
    return seed >> 8;
  };
  int failed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(kSample);
    // One to three edits per round. Each erases at most eight characters, so the text never
    // becomes empty and the remainder by its size stays defined.
    for (int edit = 0, edits = 1 + next() % 3; edit < edits; ++edit) {
      const std::size_t at = next() % text.size();
      const std::string_view piece = pieces[next() % std::size(pieces)];
      switch (next() % 3) {
        case 0: text.replace(at, 1, piece.empty() ? std::string_view("\0", 1) : piece); break;
        case 1: text.insert(at, piece.empty() ? std::string_view("\0", 1) : piece); break;
        default: text.erase(at, 1 + next() % 8); break;
      }
    }
    try {
      TTableReader reader("damaged", text);
      TTableRow row;
      while (reader.Next(row)) {
      }
    } catch (const ETableError&) {
      ++failed;
    }
  }
  // More than a third of the 3000 rounds must be rejected, which shows that the edits really reach
  // the error paths.
  EXPECT_GT(failed, 1000);
}

TEST(TableReader, RowBufferIsReusedAcrossRows) {
  TTableReader reader("sample", kSample);
  TTableRow row;
  std::size_t capacity = 0;
  while (reader.Next(row)) capacity = std::max(capacity, row.params.capacity());
  // FixArray<1> has five parameters, so the row's vector must have held at least that many.
  EXPECT_GE(capacity, 5u);
  // A row without parameters after one with parameters has none left over.
  TTableReader again("sample", kSample);
  // Stops at VclExit, which follows Addr with its one parameter. The same row object also comes
  // out of the first pass, so Next must clear what earlier rows left.
  while (again.Next(row) && row.name != "VclExit") {
  }
  EXPECT_TRUE(row.params.empty());
}

}  // namespace
}  // namespace kiv
