/*
 * Checks a string table that does its own locking, so its methods are called from several threads
 * without a lock around them. A string keeps the id and the address it got when first stored,
 * however far the table grows. The single-threaded tests fix the id, case and growth rules; the
 * last test then runs two writers and four readers against one table. Threads count mismatches in
 * an atomic, which the main thread checks after joining them all.
 */
#include "foundation/StringTable.h"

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
  // "@" and "`" are 0x40 and 0x60, the same distance apart as "A" and "a", but neither is a
  // letter. They guard against folding by bit pattern alone.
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
  // Append always makes a new entry, even for text the table holds; Add returns the id of the
  // earliest match.
  const int32_t First = T.Append("write");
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
  // Compared again after 140000 additions: if growth moved stored strings, references that callers
  // hold would dangle.
  const std::string* Place = &T.GetString(Id1);
  const int N = 140000;
  std::vector<int32_t> Ids;
  for (int I = 0; I < N; ++I) Ids.push_back(T.Add("s" + std::to_string(I)));
  EXPECT_EQ(T.GetCount(), N + 2);
  EXPECT_EQ(&T.GetString(Id1), Place);
  for (int I = 0; I < N; ++I) {
    ASSERT_EQ(Ids[static_cast<size_t>(I)], I + 2);
    ASSERT_EQ(T.IndexOf("s" + std::to_string(I)), I + 2);
    ASSERT_EQ(T.GetString(I + 2), "s" + std::to_string(I));
  }
}

// Two writers intern the same values in the same order (each string gets
// one id, whichever writer stores it) while readers look strings up, add
// strings already held and read texts, with no lock of their own; references
// handed out earlier must stay valid as the table and its index grow.
TEST(StringTable, ReadersWhileWritersAdd) {
  TStringTable T(true);
  constexpr int32_t kWrites = 60000;
  std::atomic<int32_t> Published{0};
  std::atomic<int32_t> WritersLeft{2};
  std::atomic<int32_t> Failures{0};
  auto Text = [](int32_t Id) { return "value " + std::to_string(Id * 7919); };

  std::vector<std::thread> Readers;
  for (int R = 0; R < 4; ++R) {
    Readers.emplace_back([&, R] {
      std::mt19937 Rng(static_cast<uint32_t>(R));
      std::vector<std::pair<int32_t, const std::string*>> Held;
      while (WritersLeft.load(std::memory_order_acquire) > 0) {
        const int32_t Last = Published.load(std::memory_order_acquire);
        if (Last == 0) continue;
        // Gives an id from 1 to Last, so the reader asks only for strings that are already
        // published and skips the empty string at 0.
        const int32_t Id = 1 + static_cast<int32_t>(Rng() % static_cast<uint32_t>(Last));
        const std::string& S = T.GetString(Id);
        if (S != Text(Id)) ++Failures;
        if (T.IndexOf(S) != Id) ++Failures;
        // Adding a held string must return its id without a new entry; a new one would shift the
        // ids the writers expect.
        if (T.Add(Text(Id)) != Id) ++Failures;
        // No stored text ends in "?", so this probes for a string that is not held while the index
        // may be growing.
        if (T.IndexOf(Text(Id) + "?") != -1) ++Failures;
        if (Held.size() < 256) Held.emplace_back(Id, &S);
      }
      for (const auto& [Id, S] : Held)
        if (*S != Text(Id)) ++Failures;
    });
  }
  auto Writer = [&] {
    for (int32_t I = 1; I <= kWrites; ++I) {
      const int32_t Id = T.Add(Text(I));
      if (Id != I) ++Failures;
      int32_t Seen = Published.load(std::memory_order_relaxed);
      // Raises Published but never lowers it. A failed exchange reloads Seen, so a writer that has
      // finished id 9 when the other has already published 10 leaves the loop without storing. The
      // release order lets readers that load the new value see the string behind it.
      while (Seen < Id && !Published.compare_exchange_weak(Seen, Id, std::memory_order_release)) {
      }
    }
    WritersLeft.fetch_sub(1, std::memory_order_acq_rel);
  };
  // Each thread gets a copy of the lambda, but its captures are references, so both work on the
  // same table and counters.
  std::thread W1(Writer), W2(Writer);
  W1.join();
  W2.join();
  for (auto& R : Readers) R.join();
  EXPECT_EQ(Failures.load(), 0);
  // Both writers together leave one entry for each text, plus the empty string.
  EXPECT_EQ(T.GetCount(), kWrites + 1);
}

}  // namespace
}  // namespace kiv
