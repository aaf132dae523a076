/*
 * Checks a table that gives each distinct string a small integer id and hands the text back by id.
 * Ids count up from 0, which is the empty string, and stay fixed while the table grows, as do the
 * addresses of the stored strings. With this table the callers do the locking: the threaded test
 * takes GetLock shared for IndexOf and exclusive for Add, and calls GetString without it.
 */
#include "foundation/Quibrex.StringTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kiv {
namespace {

TEST(StringTable, NewTableHoldsTheEmptyStringAsIdZero) {
  for (bool CaseSensitive : {false, true}) {
    TStringTable T(CaseSensitive);
    EXPECT_EQ(T.GetCount(), 1);
    EXPECT_EQ(T.GetString(0), "");
    EXPECT_EQ(T.Add(""), 0);
    EXPECT_EQ(T.IndexOf(""), 0);
    EXPECT_EQ(T.IndexOf("never"), -1);
    EXPECT_EQ(T.GetCount(), 1);
    EXPECT_EQ(T.Add("never"), 1);
    EXPECT_EQ(T.Add("next"), 2);
    EXPECT_EQ(T.IndexOf("never"), 1);
  }
}

TEST(StringTable, CaseRules) {
  struct Case {
    const char* First;
    const char* Second;
    bool SameIdNoCase;
    bool SameIdCase;
  };
  // The last pair differs only in the bit 0x20, just as upper and lower case letters do. Folding
  // by that bit without checking for a letter would wrongly give both one id.
  const Case Cases[] = {
      {"Foo", "FOO", true, false},
      {"Foo", "Foo", true, true},
      {"\xC3\xA4", "\xC3\x84", false, false},  // a-umlaut / A-umlaut: only ASCII letters fold
      {"GetCapitalMaskOfALongName", "getcapitalmaskofalongname", true, false},
      {"a_1", "A_1", true, false},
      {"@", "`", false, false},
  };
  for (const Case& C : Cases) {
    for (bool CaseSensitive : {false, true}) {
      TStringTable T(CaseSensitive);
      const int32_t A = T.Add(C.First);
      const int32_t B = T.Add(C.Second);
      EXPECT_EQ(A == B, CaseSensitive ? C.SameIdCase : C.SameIdNoCase) << C.First << " " << C.Second;
      EXPECT_EQ(T.GetString(A), C.First);  // the first form is kept
    }
  }
}

TEST(StringTable, AppendedTwiceAnswersWithTheFirstId) {
  TStringTable T(false);
  const int32_t First = T.Append("write");
  // Append stores the string without looking for an equal one, so the same text gets a second id;
  // lookups keep answering with the first.
  const int32_t Second = T.Append("WRITE");
  EXPECT_NE(First, Second);
  EXPECT_EQ(T.GetString(Second), "WRITE");
  EXPECT_EQ(T.Add("Write"), First);
  // Still so after the index has grown many times.
  for (int I = 0; I < 100000; ++I) T.Add("n" + std::to_string(I));
  EXPECT_EQ(T.IndexOf("write"), First);
  EXPECT_EQ(T.Add("wRiTe"), First);
}

TEST(StringTable, GrowthKeepsIdsAndStringPlaces) {
  TStringTable T(true);
  const int32_t Id1 = T.Add("anchor");
  const std::string* Place = &T.GetString(Id1);
  const int N = 140000;
  std::vector<int32_t> Ids;
  for (int I = 0; I < N; ++I) Ids.push_back(T.Add("s" + std::to_string(I)));
  // The two extra entries are the empty string and "anchor", which is also why the numbered
  // strings start at id 2.
  EXPECT_EQ(T.GetCount(), N + 2);
  EXPECT_EQ(&T.GetString(Id1), Place);
  for (int I = 0; I < N; ++I) {
    ASSERT_EQ(Ids[static_cast<size_t>(I)], I + 2);
    ASSERT_EQ(T.IndexOf("s" + std::to_string(I)), I + 2);
    ASSERT_EQ(T.GetString(I + 2), "s" + std::to_string(I));
  }
}

// One writer interns values while readers look strings up and read texts;
// references handed out earlier must stay valid as the table grows.
TEST(StringTable, ReadersWhileAWriterAdds) {
  TStringTable T(true);
  constexpr int32_t kWrites = 60000;
  std::atomic<int32_t> Published{0};
  std::atomic<bool> Done{false};
  std::atomic<int32_t> Failures{0};
  // The factor makes neighbouring ids give unlike texts, and the largest product, 60000 * 7919 =
  // 475140000, still fits in 32 bits.
  auto Text = [](int32_t Id) { return "value " + std::to_string(Id * 7919); };

  std::vector<std::thread> Readers;
  for (int R = 0; R < 4; ++R) {
    Readers.emplace_back([&, R] {
      std::mt19937 Rng(static_cast<uint32_t>(R));
      std::vector<std::pair<int32_t, const std::string*>> Held;
      while (!Done.load(std::memory_order_acquire)) {
        const int32_t Last = Published.load(std::memory_order_acquire);
        // Nothing is published yet, and the remainder below would divide by zero.
        if (Last == 0) continue;
        const int32_t Id = 1 + static_cast<int32_t>(Rng() % static_cast<uint32_t>(Last));
        const std::string& S = T.GetString(Id);  // no lock needed for the text
        if (S != Text(Id)) ++Failures;
        int32_t Found;
        {
          std::shared_lock Lock(T.GetLock());
          Found = T.IndexOf(S);
        }
        if (Found != Id) ++Failures;
        // Keeps up to 256 early references, to be read again after the writer has finished and the
        // table has grown.
        if (Held.size() < 256) Held.emplace_back(Id, &S);
      }
      for (const auto& [Id, S] : Held)
        if (*S != Text(Id)) ++Failures;
    });
  }
  std::thread Writer([&] {
    for (int32_t I = 1; I <= kWrites; ++I) {
      int32_t Id;
      {
        std::unique_lock Lock(T.GetLock());
        Id = T.Add(Text(I));
      }
      if (Id != I) ++Failures;
      // Published only after Add has returned. The release store pairs with the readers' acquire
      // load, so a reader that sees this id also sees its string.
      Published.store(Id, std::memory_order_release);
    }
    Done.store(true, std::memory_order_release);
  });
  Writer.join();
  for (auto& R : Readers) R.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(T.GetCount(), kWrites + 1);
}

}  // namespace
}  // namespace kiv
