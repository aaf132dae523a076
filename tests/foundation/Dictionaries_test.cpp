/*
 * Exercises the two hash dictionaries, one keyed by strings and one by pairs of integers, with
 * plain and with owning values. Both accept a key more than once, and the entry stored first
 * answers until it is removed or overwritten. The tests hold that rule through collisions, growth
 * and removal, partly against a simple model built on std::map. TCounted counts live objects to
 * show when owned values are destroyed.
 */
#include "foundation/Dictionaries.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

using TIntDict = TQbxDictionaryStringOf<intptr_t>;

// Returns -1 for an absent key, which is unambiguous only because the tests store no negative
// values through it.
intptr_t Lookup(const TIntDict& D, std::string_view Key) {
  intptr_t V = -1;
  return D.TryGetValue(Key, V) ? V : -1;
}

// Keys that share one bucket of a dictionary of Size buckets.
std::vector<std::string> CollidingKeys(int32_t Size, size_t N) {
  std::map<uint64_t, std::vector<std::string>> ByBucket;
  for (int I = 0;; ++I) {
    std::string K = "key" + std::to_string(I);
    // This has to pick buckets the way the dictionary does, or the returned keys would not collide
    // there. The unsigned casts keep the result between 0 and Size - 1.
    auto& Group = ByBucket[static_cast<uint32_t>(HashTextAsciiNoCase(K)) % static_cast<uint32_t>(Size)];
    Group.push_back(K);
    // The loop needs no other exit: with 1000 buckets and N = 3, some bucket is full after 2001
    // keys at the latest.
    if (Group.size() == N) return Group;
  }
}

TEST(DictionaryString, GrowsAlongThePrimeTable) {
  struct Case {
    int32_t Size, Next;
  };
  // The answer is always larger than the size given, so a size already in the table moves on: 52
  // gives 53, but 53 gives 97.
  const Case Cases[] = {{1, 53},        {52, 53},         {53, 97},          {388, 389},
                        {400, 769},     {12288, 12289},   {98316, 98317},    {786432, 786433},
                        {786433, 1572867}};
  for (const Case& C : Cases) EXPECT_EQ(QbxDictionaryNextSize(C.Size), C.Next) << C.Size;

  TIntDict D(false, 400);
  // 199 entries leave 400 buckets alone; the 200th makes the table half full and it grows to 769.
  for (int I = 1; I < 200; ++I) D.Add("k" + std::to_string(I), I);
  EXPECT_EQ(D.GetSize(), 400);
  D.Add("k200", 200);
  EXPECT_EQ(D.GetSize(), 769);
  for (int I = 1; I <= 200; ++I) EXPECT_EQ(Lookup(D, "K" + std::to_string(I)), I);
}

TEST(DictionaryString, CaseRules) {
  struct Case {
    const char* Stored;
    const char* Looked;
    bool NoCaseHit;
    bool CaseHit;
  };
  // '[' and '{' differ by 32, just like 'A' and 'a', so folding without a check for letters would
  // wrongly join them.
  const Case Cases[] = {
      {"Abc", "aBC", true, false},
      {"Abc", "Abc", true, true},
      {"\xC3\xA4x", "\xC3\x84X", false, false},  // a-umlaut vs A-umlaut: only ASCII folds
      {"\xC3\xA4x", "\xC3\xA4X", true, false},
      {"", "", true, true},
      {"averyveryverylongidentifier_1", "AVERYVERYVERYLONGIDENTIFIER_1", true, false},
      {"averyveryverylongidentifier_1", "AVERYVERYVERYLONGIDENTIFIER_2", false, false},
      {"[", "{", false, false},  // '[' and '{' are not a letter pair
  };
  for (const Case& C : Cases) {
    TIntDict NoCase(false, 53);
    NoCase.Add(C.Stored, 1);
    EXPECT_EQ(NoCase.ContainsKey(C.Looked), C.NoCaseHit) << C.Stored << " / " << C.Looked;
    TIntDict Exact(true, 53);
    Exact.AddCaseSensitive(C.Stored, 1);
    intptr_t V = 0;
    EXPECT_EQ(Exact.TryGetValueCaseSensitive(C.Looked, V), C.CaseHit) << C.Stored << " / " << C.Looked;
  }
}

TEST(DictionaryString, KeyHeldTwiceAnswersWithFirstValueWhateverTheCollisions) {
  // A resident key, then K twice, all in one bucket.
  const int32_t Size = 1000;
  const auto Keys = CollidingKeys(Size, 3);
  TIntDict D(false, Size);
  D.Add(Keys[0], 100);
  D.Add(Keys[1], 1);
  D.Add(Keys[2], 50);
  D.Add(Keys[1], 2);
  D.Add(Keys[1], 3);
  EXPECT_EQ(Lookup(D, Keys[1]), 1);
  EXPECT_EQ(Lookup(D, Keys[0]), 100);
  EXPECT_EQ(Lookup(D, Keys[2]), 50);

  // Rehashes keep it.
  const int32_t Before = D.GetSize();
  // Growth moves entries to new buckets. It must keep equal keys in storing order, or 2 or 3 would
  // answer below.
  for (int I = 0; I < 2000; ++I) D.Add("other" + std::to_string(I), I);
  ASSERT_GT(D.GetSize(), Before);
  EXPECT_EQ(Lookup(D, Keys[1]), 1);

  // Remove takes out the answering entry; the next stored one answers then.
  EXPECT_TRUE(D.Remove(Keys[1]));
  EXPECT_EQ(Lookup(D, Keys[1]), 2);
  EXPECT_TRUE(D.Remove(Keys[1]));
  EXPECT_EQ(Lookup(D, Keys[1]), 3);
  EXPECT_TRUE(D.Remove(Keys[1]));
  EXPECT_FALSE(D.ContainsKey(Keys[1]));
  EXPECT_FALSE(D.Remove(Keys[1]));
  EXPECT_EQ(Lookup(D, Keys[0]), 100);
  EXPECT_EQ(Lookup(D, Keys[2]), 50);
}

TEST(DictionaryString, RandomDuplicatesAgainstAReferenceModel) {
  std::mt19937 Rng(7);
  TIntDict D(false, 53);
  std::map<std::string, std::vector<intptr_t>> Model;  // upper-cased key -> values in storing order
  auto Upper = [](std::string S) {
    for (char& C : S)
      if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
    return S;
  };
  for (intptr_t Step = 0; Step < 20000; ++Step) {
    // About 16000 adds over 3000 names make many duplicates and force repeated growth.
    std::string K = "n" + std::to_string(Rng() % 3000);
    if (Rng() % 2) K = Upper(K);
    if (Rng() % 5 == 0) {
      // Indexing creates an empty list for a name not seen before, so Remove is also checked on
      // absent keys.
      auto& Values = Model[Upper(K)];
      EXPECT_EQ(D.Remove(K), !Values.empty());
      // Dropping the front value mirrors Remove, which takes the oldest entry of the key.
      if (!Values.empty()) Values.erase(Values.begin());
    } else {
      D.Add(K, Step);
      Model[Upper(K)].push_back(Step);
    }
  }
  int32_t Total = 0;
  for (const auto& [K, Values] : Model) {
    Total += static_cast<int32_t>(Values.size());
    EXPECT_EQ(Lookup(D, K), Values.empty() ? -1 : Values.front()) << K;
  }
  // Duplicates count one by one, so the total is of entries, not of distinct keys.
  EXPECT_EQ(D.GetCount(), Total);
}

TEST(DictionaryString, RemoveAndClear) {
  TIntDict D(false, 53);
  EXPECT_FALSE(D.Remove(""));
  EXPECT_FALSE(D.Remove("absent"));
  EXPECT_EQ(D.GetCount(), 0);
  for (int I = 0; I < 100; ++I) D.Add("k" + std::to_string(I), I);
  EXPECT_GT(D.GetSize(), 53);
  D.Clear();
  EXPECT_EQ(D.GetCount(), 0);
  // Clear also gives up the grown table and returns to the initial 53 buckets.
  EXPECT_EQ(D.GetSize(), 53);
  EXPECT_FALSE(D.ContainsKey("k1"));
  D.Add("k1", 5);
  EXPECT_EQ(Lookup(D, "k1"), 5);
}

// Holds a reference to the caller's counter, which must therefore outlive every instance; the
// tests keep the dictionary in an inner scope for that.
struct TCounted {
  explicit TCounted(int& ALive) : Live(ALive) { ++ALive; }
  ~TCounted() { --Live; }
  int& Live;
};

TEST(DictionaryString, OwnedValuesAreFreedWithTheirEntries) {
  int Live = 0;
  {
    TQbxDictionaryStringOf<std::unique_ptr<TCounted>> D(false, 53);
    // The 60 adds use 30 keys twice. All 60 objects stay alive because a second Add does not
    // replace the first, and removing "k3" frees just one of its two.
    for (int I = 0; I < 60; ++I) D.Add("k" + std::to_string(I % 30), std::make_unique<TCounted>(Live));
    EXPECT_EQ(Live, 60);
    EXPECT_TRUE(D.Remove("k3"));
    EXPECT_EQ(Live, 59);
    D.Clear();
    EXPECT_EQ(Live, 0);
    D.Add("x", std::make_unique<TCounted>(Live));
    // The lookup hands out a plain pointer while the dictionary keeps ownership, so it is valid
    // only as long as the entry.
    TCounted* X = nullptr;
    EXPECT_TRUE(D.TryGetValue("X", X));
    EXPECT_EQ(&X->Live, &Live);
  }
  EXPECT_EQ(Live, 0);
}

TEST(DictionaryDualNumeric, LookupReplaceAndDuplicates) {
  TQbxDictionaryDualNumericOf<intptr_t> D(53);
  intptr_t V = 7;
  EXPECT_FALSE(D.TryGetValue(1, 2, V));
  // A failed lookup overwrites the caller's 7 with 0.
  EXPECT_EQ(V, 0);
  // Symmetric and equal pairs are distinct keys.
  D.Add(1, 2, 12);
  D.Add(2, 1, 21);
  D.Add(3, 3, 33);
  D.Add(4, 4, 44);
  D.Add(1, 2, 99);  // held twice: the first answers
  EXPECT_TRUE(D.TryGetValue(1, 2, V));
  EXPECT_EQ(V, 12);
  EXPECT_TRUE(D.TryGetValue(2, 1, V));
  EXPECT_EQ(V, 21);
  EXPECT_FALSE(D.ContainsKey(3, 4));
  D.AddOrSetValue(1, 2, 5);
  D.AddOrSetValue(-1, 7, 6);
  // Five adds plus the new pair (-1, 7) make 6; setting (1, 2) replaced the answering 12 and added
  // nothing.
  EXPECT_EQ(D.GetCount(), 6);
  EXPECT_TRUE(D.TryGetValue(1, 2, V));
  EXPECT_EQ(V, 5);
  for (int32_t I = 0; I < 5000; ++I) D.Add(I, -I, I);
  EXPECT_TRUE(D.TryGetValue(1, 2, V));
  EXPECT_EQ(V, 5);
  EXPECT_TRUE(D.TryGetValue(-1, 7, V));
  EXPECT_EQ(V, 6);
  EXPECT_TRUE(D.TryGetValue(4321, -4321, V));
  EXPECT_EQ(V, 4321);
  // With 5006 entries, a table kept no more than half full needs over 10000 buckets.
  EXPECT_GT(D.GetSize(), 10000);
}

TEST(DictionaryDualNumeric, OwnedValuesAreFreedWithTheTable) {
  int Live = 0;
  {
    TQbxDictionaryDualNumericOf<std::unique_ptr<TCounted>> D(53);
    // 100 entries outgrow the 53 buckets, so the owned values must survive the move to a larger
    // table.
    for (int32_t I = 0; I < 100; ++I) D.Add(I, I, std::make_unique<TCounted>(Live));
    EXPECT_EQ(Live, 100);
    D.AddOrSetValue(5, 5, std::make_unique<TCounted>(Live));  // the old value goes
    EXPECT_EQ(Live, 100);
    TCounted* V = nullptr;
    EXPECT_TRUE(D.TryGetValue(5, 5, V));
    EXPECT_NE(V, nullptr);
  }
  EXPECT_EQ(Live, 0);
}

}  // namespace
}  // namespace kiv
