// Keyword recognition allocates nothing, and neither does reading tokens
// (alone or through the statement buffer) once the token texts' storage
// has grown: a second pass over the same source allocates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "source/StatementBuffer.h"

// The replaced operators pair malloc with free; g++ cannot see that and warns
// where it inlines them into the library's own new/delete pairs.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Allocations made by this thread while counting is on.
thread_local bool Counting = false;
thread_local long Allocations = 0;
}  // namespace

void* operator new(std::size_t Size) {
  if (Counting) ++Allocations;
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace kiv {
namespace {

// Counts the allocations of Fn.
template <class F>
long AllocationsOf(F&& Fn) {
  Allocations = 0;
  Counting = true;
  Fn();
  Counting = false;
  return Allocations;
}

const std::string& Source() {
  static const std::string S = [] {
    std::string Line =
        "procedure TFoo.Bar(const AValue: string; var X: Integer); // a long enough comment text\n"
        "begin if X > $FF then X := X + 1.5e3 else Writeln('a rather long literal, well beyond SSO'#13#10);\n"
        "  {$IFDEF X} (* another comment that is long *) Ünïcödé := '\xC3\xA9t\xC3\xA9 also long enough, yes'; end;\n";
    std::string Text;
    for (int I = 0; I < 2000; ++I) Text += Line;  // several buffer refills
    return Text;
  }();
  return S;
}

TEST(TokenAllocationsTest, TheCountSeesAllocations) {
  std::string Grown;
  EXPECT_GT(AllocationsOf([&] { Grown.assign(100, 'x'); }), 0);
}

TEST(TokenAllocationsTest, KeywordLookupsAllocateNothing) {
  const TKeywords Keywords(119);
  const char* Words[] = {"begin", "Implementation", "x", "dependency", "ReadOnly", "averyveryverylongidentifier"};
  long Sum = 0;
  EXPECT_EQ(AllocationsOf([&] {
              for (const char* W : Words) Sum += Keywords.ReservedWordIdOf(W) + Keywords.DirectiveIdOf(W);
            }),
            0);
  EXPECT_GT(Sum, 0);
}

TEST(TokenAllocationsTest, TokenizersAllocateNothingPerToken) {
  for (const TCompilerTarget Target : {TCompilerTarget{0}, TCompilerTarget{119}}) {
    const TKeywords Keywords(Target);
    const auto Tokenizer = CreateTokenizer(Target, Keywords);
    TToken Kind = toNone;
    uint8_t Id = 0;
    std::string Text;
    long Tokens = 0;
    const auto Pass = [&] {
      Tokenizer->SetSource(std::string_view(Source()));
      do {
        Tokenizer->NextToken(Kind, Id, Text);
        ++Tokens;
      } while (Kind != toEndOfFile);
    };
    Pass();
    EXPECT_EQ(AllocationsOf(Pass), 0) << int{Target};
    EXPECT_GT(Tokens, 100000);
  }
}

TEST(TokenAllocationsTest, StatementBufferAllocatesNothingPerToken) {
  const TKeywords Keywords(119);
  TUTF8Tokenizer Tokenizer(Keywords, 119);
  TStringTable Names(false);
  TStatementBuf Buf(Tokenizer, Names);
  TToken Kind = toNone;
  uint8_t Id = 0;
  std::string_view Text;
  int32_t Line = 0;
  const auto Read = [&] {
    do {
      TToken Peeked;
      Buf.PeekKind(Peeked, Id);
      Buf.NextToken(Kind, Id, Text, Line);
      Buf.CountCallArguments();
      Buf.IsAssignmentTarget();
    } while (Kind != toEndOfFile);
  };
  const auto Pass = [&] {
    Tokenizer.SetSource(std::string_view(Source()));
    Buf.Reset();
    Read();
  };
  Pass();
  EXPECT_EQ(AllocationsOf(Pass), 0);
  // A recorded stream is replayed without any allocation.
  TTokenStream Stream;
  Tokenizer.SetSource(std::string_view(Source()));
  Stream.Record(Tokenizer);
  const auto Replay = [&] {
    Buf.Attach(Stream);
    Read();
  };
  EXPECT_EQ(AllocationsOf(Replay), 0);
}

}  // namespace
}  // namespace kiv
