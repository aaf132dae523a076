#pragma once
// Damaged input for the robustness tests of the readers: deterministic
// variants of a small valid input (truncations, flipped and inserted bytes,
// duplicated, dropped and swapped lines, spliced slices, NUL bytes, invalid
// UTF-8, very long lines), and a check that runs a reader over each variant.
// A reader may read a variant or reject it with one of the engine's own
// errors; any other exception fails the test naming the variant, and a
// variant that runs far too long ends the test process naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/EngineErrors.h"

namespace kivtest {

struct TVariant {
  std::string Name;
  std::string Bytes;
};

namespace detail {

// Bytes that damage the structure of text files of every kind here.
inline constexpr std::string_view kHostileBytes(
    "\0\xFF\xFE\x80\xC3\xED\xF4\r\n\"'[]{}()<>=\\$;:,*/@-&#", 31);

inline size_t Pick(std::mt19937& Random, size_t N) { return N == 0 ? 0 : Random() % N; }

// Line starts (offsets) of Bytes; always at least {0}.
inline std::vector<size_t> LineStarts(std::string_view Bytes) {
  std::vector<size_t> Starts = {0};
  for (size_t I = 0; I + 1 < Bytes.size(); ++I)
    if (Bytes[I] == '\n') Starts.push_back(I + 1);
  return Starts;
}

// The line at Index, with its line feed.
inline std::string_view LineAt(std::string_view Bytes, const std::vector<size_t>& Starts, size_t Index) {
  const size_t End = Index + 1 < Starts.size() ? Starts[Index + 1] : Bytes.size();
  return Bytes.substr(Starts[Index], End - Starts[Index]);
}

// One random damage of S; its short name.
inline std::string Damage(std::string& S, std::mt19937& Random) {
  const size_t At = Pick(Random, S.size() + 1);
  switch (Random() % 7) {
    case 0: {  // flip a byte
      if (S.empty()) break;
      const size_t P = Pick(Random, S.size());
      S[P] = static_cast<char>(S[P] ^ static_cast<char>(1 + Random() % 255));
      return "flip@" + std::to_string(P);
    }
    case 1:  // insert a hostile byte
      S.insert(At, 1, kHostileBytes[Pick(Random, kHostileBytes.size())]);
      return "insert@" + std::to_string(At);
    case 2: {  // overwrite with a hostile byte
      if (S.empty()) break;
      const size_t P = Pick(Random, S.size());
      S[P] = kHostileBytes[Pick(Random, kHostileBytes.size())];
      return "set@" + std::to_string(P);
    }
    case 3: {  // duplicate a line
      const std::vector<size_t> Starts = LineStarts(S);
      const size_t L = Pick(Random, Starts.size());
      S.insert(Starts[L], std::string(LineAt(S, Starts, L)));
      return "dupline" + std::to_string(L);
    }
    case 4: {  // drop a line
      const std::vector<size_t> Starts = LineStarts(S);
      const size_t L = Pick(Random, Starts.size());
      S.erase(Starts[L], LineAt(S, Starts, L).size());
      return "dropline" + std::to_string(L);
    }
    case 5: {  // swap two lines
      const std::vector<size_t> Starts = LineStarts(S);
      size_t A = Pick(Random, Starts.size()), B = Pick(Random, Starts.size());
      if (A == B) break;
      if (A > B) std::swap(A, B);
      const std::string LineA(LineAt(S, Starts, A)), LineB(LineAt(S, Starts, B));
      S.replace(Starts[B], LineB.size(), LineA);
      S.replace(Starts[A], LineA.size(), LineB);
      return "swaplines" + std::to_string(A) + "," + std::to_string(B);
    }
    default: {  // copy a slice of the input elsewhere
      const size_t From = Pick(Random, S.size() + 1);
      const size_t Length = Pick(Random, std::min<size_t>(S.size() - From, 64) + 1);
      S.insert(At, S.substr(From, Length));
      return "splice" + std::to_string(From) + "+" + std::to_string(Length) + "@" + std::to_string(At);
    }
  }
  S.insert(At, 1, '\0');
  return "nul@" + std::to_string(At);
}

}  // namespace detail

// Variants of Valid, the same for the same Seed: truncations at about
// Truncations evenly spaced positions, RandomCount variants with one to
// three random damages each, and a few extremes (NUL bytes, invalid UTF-8
// sequences, a UTF-16 byte-order mark on 8-bit text, CR-only line ends, a
// very long line, the input many times over).
inline std::vector<TVariant> DamagedVariants(std::string_view Valid, uint32_t Seed, int RandomCount,
                                             size_t Truncations = 48) {
  std::vector<TVariant> Out;
  const size_t Step = std::max<size_t>(1, Valid.size() / std::max<size_t>(Truncations, 1));
  for (size_t At = 0; At < Valid.size(); At += Step)
    Out.push_back({"cut@" + std::to_string(At), std::string(Valid.substr(0, At))});

  std::mt19937 Random(Seed);
  for (int I = 0; I < RandomCount; ++I) {
    TVariant V{"random" + std::to_string(I) + ":", std::string(Valid)};
    for (int N = 1 + static_cast<int>(Random() % 3); N > 0; --N) V.Name += " " + detail::Damage(V.Bytes, Random);
    Out.push_back(std::move(V));
  }

  const std::vector<size_t> Starts = detail::LineStarts(Valid);
  const auto AtLineStarts = [&](std::string_view Insert) {
    std::string S(Valid);
    for (size_t L = Starts.size(); L-- > 0;) S.insert(Starts[L], Insert);
    return S;
  };
  std::string EveryFifthNul(Valid);
  for (size_t P = EveryFifthNul.size() / 5 * 5; P > 0; P -= 5) EveryFifthNul.insert(P, 1, '\0');
  std::string CrOnly(Valid);
  std::erase(CrOnly, '\r');
  std::replace(CrOnly.begin(), CrOnly.end(), '\n', '\r');
  std::string LongLine(Valid);
  LongLine.insert(Starts[Starts.size() / 2], std::string(200000, 'A'));
  std::string Repeated;
  for (int I = 0; I < 50; ++I) Repeated += Valid;
  Out.push_back({"all NUL", std::string(Valid.size(), '\0')});
  Out.push_back({"NUL every 5 bytes", EveryFifthNul});
  Out.push_back({"bad UTF-8 at line starts", AtLineStarts("\xC3\x28\xE2\x82\xF0\x9F\x98\xED\xA0\x80\xC0\xAF\xFF")});
  Out.push_back({"UTF-8 mark, bad UTF-8", "\xEF\xBB\xBF" + AtLineStarts("\xC3\x28\xFF")});
  Out.push_back({"UTF-16 LE mark, odd length", "\xFF\xFE" + std::string(Valid) + (Valid.size() % 2 ? "" : "x")});
  Out.push_back({"UTF-16 BE mark", "\xFE\xFF" + std::string(Valid)});
  Out.push_back({"CR line ends", CrOnly});
  Out.push_back({"long line", LongLine});
  Out.push_back({"50 times", Repeated});
  return Out;
}

// The text as UTF-16 LE bytes with a byte-order mark (each byte of an 8-bit
// text becomes one code unit).
inline std::string AsUtf16Le(std::string_view Text) {
  std::string Out = "\xFF\xFE";
  for (const char C : Text) {
    Out += C;
    Out += '\0';
  }
  return Out;
}

// Runs Read on every variant. A variant read without an exception or
// rejected with kiv::EKivError (or a descendant) passes; any other exception
// fails the test with the variant's name. A variant that runs longer than
// Limit writes its name to stderr and ends the process: a hang is a fault,
// and this names it without waiting for the test runner's own timeout.
template <class TRead>
void ExpectReadOrEngineError(const std::vector<TVariant>& Variants, TRead&& Read,
                             std::chrono::seconds Limit = std::chrono::seconds(60)) {
  using TClock = std::chrono::steady_clock;
  std::atomic<size_t> Current{0};
  std::atomic<TClock::rep> Started{TClock::now().time_since_epoch().count()};
  std::mutex Lock;
  std::condition_variable_any Wake;
  std::jthread Watchdog([&](std::stop_token Stop) {
    std::unique_lock Guard(Lock);
    while (!Stop.stop_requested()) {
      Wake.wait_for(Guard, Stop, std::chrono::milliseconds(200), [] { return false; });
      const TClock::duration Ran = TClock::now().time_since_epoch() - TClock::duration(Started.load());
      if (Ran > Limit) {
        std::fprintf(stderr, "Input variant \"%s\" still runs after %lld s: it hangs\n",
                     Variants[Current.load()].Name.c_str(), static_cast<long long>(Limit.count()));
        std::abort();
      }
    }
  });
  for (size_t I = 0; I < Variants.size(); ++I) {
    Started = TClock::now().time_since_epoch().count();
    Current = I;
    try {
      Read(Variants[I].Bytes);
    } catch (const kiv::EKivError&) {
    } catch (const std::exception& E) {
      ADD_FAILURE() << Variants[I].Name << ": " << typeid(E).name() << ": " << E.what();
    } catch (...) {
      ADD_FAILURE() << Variants[I].Name << ": an exception of an unknown type";
    }
  }
}

}  // namespace kivtest
