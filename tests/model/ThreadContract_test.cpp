// The run's threading contract on the real model: one writer thread builds
// declarations the way the parser does while reader threads, like the
// expression workers, query the declarations already complete. Run under
// ThreadSanitizer as well (the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RefsDoubles.h"
#include "model/TypeSizes.h"

namespace kivtest {
namespace {

// What the writer declares in one round, kept for the readers.
struct TRound {
  TPascalType* Class = nullptr;   // "TC<k>", its ancestor the class of round k / 2
  TPascalType* Record = nullptr;  // "TR<k>" with k % 4 + 1 Word fields
  TPascalField* Field = nullptr;  // "F<k>" of the class
  TPascalStrucProcedure* Generic = nullptr;  // "Gen<k>", interned as "gen<k><1>"
  TPascalConstant* Constant = nullptr;       // "C<k>" with the value text "value <k>"
  TPascalVariable* Renamed = nullptr;        // declared "Old<k>", renamed "V<k>"
  TPascalType* Alias = nullptr;              // "TA<k>" = TA<k-1>; TA0 = Word
  int32_t RecordSize = 0;
};

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

class ThreadContract : public ::testing::Test {
 protected:
  static constexpr int kRounds = 400;
  static constexpr int kReaders = 4;

  // The writer's part: everything the parser does for one round.
  void DeclareRound(int K) {
    TRound& W = Rounds[static_cast<size_t>(K)];
    const std::string N = std::to_string(K);
    const TLoc Here{0, 10 * K + 1};
    W.Class = R.Type("TC" + N, ktClass, Here);
    if (K > 0) W.Class->SetOwner(Rounds[static_cast<size_t>(K / 2)].Class);
    W.Field = R.Field("F" + N, W.Class, Word, Here);
    R.Method("Shared", W.Class, Here);
    W.Generic = R.Method("Gen" + N, W.Class, Here);
    (void)W.Generic->GetDisplayName();  // cached, then replaced by the rename below
    W.Generic->SetNumGenericParams(1);

    W.Record = R.Type("TR" + N, ktRecord, Here);
    for (int I = 0; I <= K % 4; ++I) R.Field("A" + std::to_string(I), W.Record, Word, Here);
    W.RecordSize = ElementTypeSize(W.Record, R.G.Settings.Target);

    W.Constant = R.G.Pools.TakePascalConstant("C" + N, Here, efInterfaced_Scope, ktUInt16);
    W.Constant->ValueKey = R.G.Values->Add("value " + N);
    R.G.List(slConstants).Add(W.Constant);

    // An alias of the round before's, its bottom type asked as a declaration
    // asks it: readers ask those of earlier rounds, which keep their answers.
    W.Alias = R.Type("TA" + N, ktUInt16, Here);
    W.Alias->SetPasType(K > 0 ? Rounds[static_cast<size_t>(K - 1)].Alias : Word);
    (void)W.Alias->GetBottomType();

    W.Renamed = R.Var("Old" + N, W.Record, Here);
    (void)W.Renamed->GetDisplayName();
    W.Renamed->SetName("V" + N);

    // References to this round's elements and to complete elements of earlier
    // rounds (whose references, and the use they mark, readers do not read).
    TRefFlags Read;
    Read.Include(TRefFlag::Read);
    RecordReference(W.Renamed, TLoc{0, 10 * K + 5}, Read, nullptr);
    RecordReference(W.Field, TLoc{0, 10 * K + 6}, Read, nullptr);
    if (K > 0) RecordReference(Rounds[static_cast<size_t>(K - 1)].Renamed, TLoc{0, 10 * K + 7}, Read, nullptr);
    if (K > 0) RecordReference(Rounds[static_cast<size_t>(K - 1)].Field, TLoc{0, 10 * K + 8}, Read, nullptr);
  }

  // Counts a wrong answer and keeps the first one's description.
  void Check(bool Bad, const char* What) {
    if (!Bad) return;
    if (Wrong.fetch_add(1) == 0) FirstWrong.store(What);
  }

  // A reader's part: queries on round J, complete before it was published.
  void ReadRound(int J, std::mt19937& Rng) {
    const TRound& W = Rounds[static_cast<size_t>(J)];
    const std::string N = std::to_string(J);
    Check(R.G.LookupName("tc" + N) != W.Class->NameId, "name lookup");
    Check(R.G.Names->Add("f" + N) != W.Field->NameId, "name add hit");  // the statement buffer's path
    Check(R.G.Names->IndexOf(Lower("Old" + N)) < 0, "replaced name interned");
    Check(W.Class->GetDisplayName() != "TC" + N, "class display name");
    // Declaration flags of a class whose use the writer is still marking
    // (a reference to its field sets a use flag on it).
    Check(W.Class->IsPredefined() || W.Class->IsAbstractClass(), "class declaration flags");
    Check(W.Field->GetQualifiedName() != "TC" + N + ".F" + N, "field qualified name");
    Check(W.Generic->GetDisplayName() != "Gen" + N, "generic display name");  // shown as declared
    Check(W.Renamed->GetDisplayName() != "V" + N, "renamed display name");
    Check(ElementTypeSize(W.Record, R.G.Settings.Target) != W.RecordSize, "record size");
    Check(W.Alias->GetBottomType() != Word, "alias chain's bottom type");
    Check(R.G.Values->GetString(W.Constant->ValueKey) != "value " + N, "constant value");
    // An expression worker interns the texts of the values it computes.
    const std::string Computed = "computed " + std::to_string(Rng() % 64);
    Check(R.G.Values->GetString(R.G.Values->Add(Computed)) != Computed, "value interned");

    // A field of an ancestor found through the chain; "Shared" resolves to
    // the class's own, or with the climb to the root's.
    TAbsBaseElement* Hit = nullptr;
    const TRound& Up = Rounds[static_cast<size_t>(J / 2)];
    Check(!W.Class->Members.FindMember(Up.Field->NameId, Hit) || Hit != Up.Field, "ancestor's field");
    const int32_t Shared = R.G.LookupName("shared");
    Check(!W.Class->Members.FindMember(Shared, Hit) || Hit == nullptr || Hit->Owner != W.Class, "own method");
    Check(!W.Class->Members.FindMember(Shared, Hit, 0, -1, true, true) || Hit == nullptr ||
              Hit->Owner != Rounds[0].Class,
          "root's method");
  }

  TRefsRun R{2};
  TPascalType* Word = R.Predef("Word", ktUInt16);
  std::vector<TRound> Rounds = std::vector<TRound>(kRounds);
  std::atomic<int> Wrong{0};
  std::atomic<const char*> FirstWrong{""};
};

TEST_F(ThreadContract, ReadersQueryCompleteDeclarationsWhileTheWriterParses) {
  std::atomic<int> Published{0};  // rounds complete
  std::atomic<bool> WriterDone{false};
  std::atomic<int> ReadersStarted{0};
  std::atomic<int64_t> ReadsWhileWriting{0};

  std::vector<std::thread> Readers;
  for (int T = 0; T < kReaders; ++T) {
    Readers.emplace_back([&, T] {
      std::mt19937 Rng(static_cast<uint32_t>(T));
      ReadersStarted.fetch_add(1);
      while (!WriterDone.load(std::memory_order_acquire)) {
        const int Count = Published.load(std::memory_order_acquire);
        if (Count == 0) {
          std::this_thread::yield();
          continue;
        }
        // Mostly the newest rounds: their caches are the least filled.
        const int J = Rng() % 2 ? Count - 1 : static_cast<int>(Rng() % static_cast<uint32_t>(Count));
        ReadRound(J, Rng);
        ReadsWhileWriting.fetch_add(1, std::memory_order_relaxed);
      }
      for (int J = 0; J < kRounds; ++J) ReadRound(J, Rng);
    });
  }

  std::thread Writer([&] {
    R.G.ClaimWriter();
    while (ReadersStarted.load() < kReaders) std::this_thread::yield();
    for (int K = 0; K < kRounds; ++K) {
      DeclareRound(K);
      Published.store(K + 1, std::memory_order_release);
      // The readers overlap the writer whatever the machine's load: the rest
      // is declared only once a reader has read the first round.
      if (K == 0)
        while (ReadsWhileWriting.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    }
    WriterDone.store(true, std::memory_order_release);
  });
  Writer.join();
  for (std::thread& T : Readers) T.join();
  R.G.ClaimWriter();

  EXPECT_EQ(Wrong.load(), 0) << "first: " << FirstWrong.load();
  EXPECT_GT(ReadsWhileWriting.load(), 0);  // the readers overlapped the writer
  EXPECT_EQ(Rounds[1].Renamed->GetRefs().Count(), 2);
  EXPECT_EQ(R.G.Collected.ReferencedElements.size(), static_cast<size_t>(4 * kRounds - 2));
}

#ifndef NDEBUG
// The writer-only operations refuse a reader thread in builds with assertions.
TEST(ThreadContractDeathTest, WriterOnlyOperationsAssertOnAReaderThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TRefsRun R;
  TPascalType* Rec = R.Type("TRec", ktRecord);
  TPascalField* F = R.Field("F", Rec);
  TPascalVariable* V = R.Var("V", Rec);
  auto OnAnotherThread = [](auto Call) { std::thread(Call).join(); };
  EXPECT_DEATH(OnAnotherThread([&] { R.G.Pools.TakePascalVariable("X", TLoc{0, 1}, efLocal_Scope); }),
               "writer-only");
  EXPECT_DEATH(OnAnotherThread([&] { F->GetInstance(V); }), "writer-only");
  EXPECT_DEATH(OnAnotherThread([&] { R.G.NoteReferenced(V); }), "writer-only");
  EXPECT_DEATH(OnAnotherThread([&] { R.G.Scratch(); }), "writer-only");
  // Finding an instance is a reader's question.
  std::thread([&] { EXPECT_EQ(F->FindInstance(V), nullptr); }).join();
  TPascalFieldInstance* I = F->GetInstance(V);
  std::thread([&] { EXPECT_EQ(F->FindInstance(V), I); }).join();
}
#endif

}  // namespace
}  // namespace kivtest
