// Memory of the element model per source line, on the largest project of the
// shared corpus (DUnitX). There is no parser to build the model from, so the
// program builds a synthetic one from the real token stream:
//
// - the modules' text is loaded as a run loads it (LoadSourceFile);
// - one element of the fitting class per declared name: names before ':' in
//   var / const / threadvar sections, parameter lists and class or record
//   bodies (variables, constants, parameters, fields), routine headings
//   (procedures, functions, constructors, destructors; methods inside a
//   type body), and "X = class / record / interface / object" types;
// - one reference per later occurrence of a declared name, recorded on the
//   latest element of that name through AddReference (Set before ":=",
//   Read otherwise);
// - the occurrences a parser would tag (inside call arguments or typecasts,
//   either side of ":=", after ".Create") get a tag, so the references carry
//   the same share of tags as the real ones would.
//
// It prints the heap the model holds (mallinfo2, text and model apart), the
// bytes per source line, and the share of tagged references. Corpus folder:
// the first argument, else $KIV_CORPUS, else the nearest "shared/corpus" in
// a parent folder of the working directory.
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/ReferenceList.h"
#include "platform/Paths.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/SourceFiles.h"

namespace {

using namespace kiv;
namespace fs = std::filesystem;

size_t HeapInUse() {
  const struct mallinfo2 M = mallinfo2();
  return M.uordblks + M.hblkhd;
}

fs::path CorpusFolder(int Argc, char** Argv) {
  if (Argc > 1) return Argv[1];
  if (const char* Env = std::getenv("KIV_CORPUS")) return Env;
  for (fs::path P = fs::current_path(); !P.empty(); P = P.parent_path()) {
    if (fs::is_directory(P / "shared" / "corpus")) return P / "shared" / "corpus";
    if (P == P.root_path()) break;
  }
  return {};
}

bool IsSourceFile(const fs::path& P) {
  std::string Ext = P.extension().string();
  for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Ext == ".pas" || Ext == ".dpr" || Ext == ".inc";
}

struct TTok {
  TToken Kind;
  bool Word;  // an identifier (a word that is not reserved)
  uint8_t Keyword;
  int32_t Line;
  std::string Text;  // lower-cased
};

std::vector<TTok> Tokens(const TSourceFileText& File, TAnsiTokenizer& Tokenizer, const TKeywords& Keywords) {
  std::string Text;
  for (size_t I = 0; I < File.LineCount(); ++I) {
    Text += File.Line(I);
    Text += '\n';
  }
  std::vector<TTok> Result;
  Tokenizer.SetSource(std::string_view(Text));
  TToken Kind = toNone;
  uint8_t Id = 0;
  std::string Tok;
  try {
    for (;;) {
      Tokenizer.NextToken(Kind, Id, Tok);
      if (Kind == toEndOfFile) break;
      if (Kind == toComment || Kind == toSlashComment) continue;
      TTok T{Kind, false, 0, Tokenizer.Line(), Tok};
      if (Kind == toSymbol) {
        for (char& C : T.Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        T.Keyword = Keywords.ReservedWordIdOf(T.Text);
        T.Word = T.Keyword == 0;
      }
      Result.push_back(std::move(T));
    }
  } catch (const EKivError&) {
    // A line too long ends the file here, as it ends the module's parse.
  }
  return Result;
}

struct TModel {
  TAnalysisGlobals& G;
  std::unordered_map<std::string, TAbsBaseElement*> ByName;
  int64_t Elements = 0;
  int64_t Refs = 0;
  int64_t TaggedRefs = 0;
  int64_t MultiTagRefs = 0;
  int64_t ElementsOfClass[kElemClassCount] = {};

  void Declare(TAbsBaseElement* E, const std::string& Name) {
    ByName[Name] = E;
    ++Elements;
    ++ElementsOfClass[static_cast<int>(E->ElemClass())];
  }
};

// Per token: it lies in a statement that assigns (":=" outside brackets).
// Statements end at ";" and at the words that start or end a statement part.
std::vector<bool> AssignmentStatements(const std::vector<TTok>& T) {
  std::vector<bool> Result(T.size(), false);
  size_t Start = 0;
  int Depth = 0;
  bool Assigns = false;
  auto Close = [&](size_t End) {
    if (Assigns)
      for (size_t J = Start; J < End; ++J) Result[J] = true;
    Start = End + 1;
    Assigns = false;
    Depth = 0;
  };
  for (size_t I = 0; I < T.size(); ++I) {
    const TTok& K = T[I];
    if (K.Kind == toLeftPar || K.Kind == toLeftBrack)
      ++Depth;
    else if ((K.Kind == toRightPar || K.Kind == toRightBrack) && Depth > 0)
      --Depth;
    else if (K.Kind == toAssignment && Depth == 0)
      Assigns = true;
    else if (K.Kind == toSemicolon && Depth == 0)
      Close(I);
    else if (K.Kind == toSymbol && !K.Word) {
      switch (K.Keyword) {
        case kwBegin: case kwEnd: case kwThen: case kwElse: case kwDo: case kwTry: case kwFinally:
        case kwExcept: case kwRepeat: case kwUntil: case kwOf: case kwIf: case kwWhile: case kwFor:
        case kwWith: case kwCase: case kwTo: case kwDownto: case kwOn:
          Close(I);
          break;
        default:
          break;
      }
    }
  }
  Close(T.size());
  return Result;
}

enum class TSection { None, Var, Const, Type };

// Walks one module's tokens: declares, then records references.
void BuildModule(TModel& M, TModIndex Mod, const std::vector<TTok>& T) {
  TSection Section = TSection::None;
  int CodeDepth = 0;      // begin/try/case/asm nesting inside routine bodies
  int BodyDepth = 0;      // class / record / interface bodies
  int HeadingParen = -1;  // paren depth of a routine heading's parameter list
  TPascalType* BodyType = nullptr;
  std::vector<uint8_t> Parens;  // per open paren: 0 other, 1 call arguments, 2 typecast
  std::vector<size_t> Pending;
  const std::vector<bool> InAssignment = AssignmentStatements(T);
  const TRefFlags Read = MakeRefFlags({TRefFlag::Read});
  const TRefFlags Set = MakeRefFlags({TRefFlag::Set});
  auto Loc = [&](const TTok& K) { return TLoc{Mod, K.Line}; };
  for (size_t I = 0; I < T.size(); ++I) {
    const TTok& K = T[I];
    const TTok* Next = I + 1 < T.size() ? &T[I + 1] : nullptr;
    const TTok* Prev = I > 0 ? &T[I - 1] : nullptr;
    if (K.Kind == toSymbol && !K.Word) {
      switch (K.Keyword) {
        case kwVar:
        case kwThreadvar:
          if (HeadingParen < 0) Section = TSection::Var;
          break;
        case kwConst:
        case kwResourcestring:
          if (HeadingParen < 0) Section = TSection::Const;
          break;
        case kwType:
          Section = TSection::Type;
          break;
        case kwBegin:
        case kwTry:
        case kwAsm:
          ++CodeDepth;
          Section = TSection::None;
          break;
        case kwCase:
          if (CodeDepth > 0) ++CodeDepth;
          break;
        case kwEnd:
          if (CodeDepth > 0)
            --CodeDepth;
          else if (BodyDepth > 0 && --BodyDepth == 0)
            BodyType = nullptr;
          break;
        case kwRecord:
        case kwClass:
        case kwInterface:
        case kwObject:
        case kwDispinterface:
          if (Section == TSection::Type && Prev && (Prev->Kind == toEquals || Prev->Keyword == kwPacked) &&
              !(Next && (Next->Keyword == kwOf || Next->Kind == toSemicolon))) {
            size_t N = I - 1;
            while (N > 0 && T[N].Kind != toSymbol) --N;
            if (T[N].Word && K.Keyword != kwInterface) {
              const uint8_t Kind = K.Keyword == kwRecord ? ktRecord : K.Keyword == kwObject ? ktOldObject : ktClass;
              BodyType = M.G.Pools.TakePascalType(T[N].Text, Loc(T[N]), efInterfaced_Scope, Kind, 0);
              M.Declare(BodyType, T[N].Text);
              ++BodyDepth;
            } else if (T[N].Word) {
              BodyType = M.G.Pools.TakePascalType(T[N].Text, Loc(T[N]), efInterfaced_Scope, ktInterface, 0);
              M.Declare(BodyType, T[N].Text);
              ++BodyDepth;
            }
          }
          break;
        case kwProcedure:
        case kwFunction:
        case kwConstructor:
        case kwDestructor:
        case kwOperator: {
          if (!Next || !Next->Word) break;  // procedural type
          size_t N = I + 1;
          while (N + 2 < T.size() && T[N + 1].Kind == toDot && T[N + 2].Word) N += 2;
          const bool Qualified = N != I + 1;
          const std::string& Name = T[N].Text;
          if (Qualified && M.ByName.count(Name)) {
            I = N;
          } else {
            const TLoc L = Loc(T[N]);
            const bool Member = BodyDepth > 0;
            TAbsBaseElement* E = nullptr;
            if (K.Keyword == kwConstructor)
              E = M.G.Pools.TakePascalConstructor(Name, L, efInterfaced_Scope, false, efPublic);
            else if (K.Keyword == kwDestructor)
              E = M.G.Pools.TakePascalDestructor(Name, L, efInterfaced_Scope, false, efPublic);
            else if (K.Keyword == kwOperator)
              E = M.G.Pools.TakePascalOperator(Name, L, efInterfaced_Scope, efPublic, 0);
            else if (K.Keyword == kwFunction)
              E = Member ? static_cast<TAbsBaseElement*>(
                               M.G.Pools.TakePascalStrucFunction(Name, L, efInterfaced_Scope, false, efPublic, 0, false))
                         : M.G.Pools.TakePascalFunction(Name, L, efInterfaced_Scope, 0);
            else
              E = Member ? static_cast<TAbsBaseElement*>(
                               M.G.Pools.TakePascalStrucProcedure(Name, L, efInterfaced_Scope, false, efPublic, 0))
                         : M.G.Pools.TakePascalProcedure(Name, L, efInterfaced_Scope, 0);
            if (Member && BodyType) E->SetOwner(BodyType);
            M.Declare(E, Name);
            I = N;
          }
          if (I + 1 < T.size() && T[I + 1].Kind == toLeftPar) HeadingParen = static_cast<int>(Parens.size());
          Pending.clear();
          continue;
        }
        default:
          break;
      }
    }
    switch (K.Kind) {
      case toLeftPar:
      case toLeftBrack: {
        const bool Call = CodeDepth > 0 && K.Kind == toLeftPar && Prev &&
                          (Prev->Word || Prev->Kind == toRightPar || Prev->Kind == toRightBrack);
        auto Callee = Call && Prev->Word ? M.ByName.find(Prev->Text) : M.ByName.end();
        const bool Cast = Callee != M.ByName.end() && Callee->second->IsType();
        Parens.push_back(Cast ? 2 : Call ? 1 : 0);
        Pending.clear();
        continue;
      }
      case toRightPar:
      case toRightBrack:
        if (!Parens.empty()) Parens.pop_back();
        if (HeadingParen >= 0 && static_cast<int>(Parens.size()) == HeadingParen) HeadingParen = -1;
        continue;
      case toSemicolon:
        Pending.clear();
        continue;
      case toComma:
        continue;
      case toAssignment:
        Pending.clear();
        continue;
      case toColon:
        if (CodeDepth == 0 && !Pending.empty()) {
          const bool InHeading = HeadingParen >= 0;
          for (size_t P : Pending) {
            const TTok& D = T[P];
            TAbsBaseElement* E = nullptr;
            if (InHeading)
              E = M.G.Pools.TakePascalParameter(D.Text, Loc(D), efLocal_Scope, efValParam);
            else if (BodyDepth > 0 && BodyType) {
              E = M.G.Pools.TakePascalField(D.Text, Loc(D), efInterfaced_Scope, efPublic, false);
              E->SetOwner(BodyType);
            } else if (Section == TSection::Const)
              E = M.G.Pools.TakePascalConstant(D.Text, Loc(D), efInterfaced_Scope, ktUnknown);
            else if (Section == TSection::Var)
              E = M.G.Pools.TakePascalVariable(D.Text, Loc(D), efInterfaced_Scope);
            if (E) M.Declare(E, D.Text);
          }
        }
        Pending.clear();
        continue;
      default:
        break;
    }
    if (!K.Word) {
      if (K.Kind != toDot) Pending.clear();
      continue;
    }
    // An identifier: a name of a declaration list, or a reference.
    const bool ListPosition = CodeDepth == 0 && (!Prev || Prev->Kind == toComma || Prev->Kind == toSemicolon ||
                                                 Prev->Kind == toLeftPar || (!Prev->Word && Prev->Kind == toSymbol));
    if (ListPosition && Next && (Next->Kind == toColon || Next->Kind == toComma)) {
      Pending.push_back(I);
      continue;
    }
    if (CodeDepth == 0 && Section == TSection::Const && Next && Next->Kind == toEquals && ListPosition &&
        BodyDepth == 0) {
      TPascalConstant* C = M.G.Pools.TakePascalConstant(K.Text, Loc(K), efInterfaced_Scope, ktUnknown);
      M.Declare(C, K.Text);
      continue;
    }
    auto Hit = M.ByName.find(K.Text);
    if (Hit == M.ByName.end()) continue;
    TAbsBaseElement* E = Hit->second;
    const bool Target = Next && Next->Kind == toAssignment;
    E->AddReference(Loc(K), Target ? Set : Read, nullptr);
    ++M.Refs;
    const bool InCall = !Parens.empty() && Parens.back() == 1;
    const bool InCast = !Parens.empty() && Parens.back() == 2;
    const bool Created = Next && I + 2 < T.size() && Next->Kind == toDot && T[I + 2].Text == "create";
    // The recorder links assignment sides only outside call arguments.
    const bool Assign = InAssignment[I] && !InCall;
    const int Tags = (InCall ? 1 : 0) + (InCast ? 1 : 0) + (Assign ? 1 : 0) + (Created ? 1 : 0);
    if (CodeDepth > 0 && Tags > 0) {
      ++M.TaggedRefs;
      if (Tags > 1) ++M.MultiTagRefs;
      TRef R = E->GetLastRef();
      // Any one tag costs the same; the argument's parameter is unknown here.
      if (InCall || Assign) R.SetTag4(E);
      if (InCast) R.SetTag1(E);
      if (Created) R.SetTag2(E);
      E->ReplaceLastRef(R);
    }
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  const fs::path Corpus = CorpusFolder(Argc, Argv);
  const fs::path Project = Corpus / "DUnitX";
  if (Corpus.empty() || !fs::is_directory(Project)) {
    std::fprintf(stderr, "no corpus: pass its folder or set KIV_CORPUS (the folder holding DUnitX)\n");
    return 1;
  }
  std::vector<std::string> Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Project))
    if (Entry.is_regular_file() && IsSourceFile(Entry.path())) Files.push_back(Entry.path().string());
  std::sort(Files.begin(), Files.end());

  const TCompilerTarget Target = 119;
  const TKeywords Keywords(Target);
  const auto Tokenizer = CreateTokenizer(Target, Keywords);
  plat::TPathResolver Resolver;
  TAnsiDecoder Ansi;

  // The token streams are scaffolding: made before the measurement starts.
  std::vector<std::vector<TTok>> Streams;
  {
    for (const std::string& F : Files) {
      TSourceFileTextPtr Text = LoadSourceFile(F, Resolver, Ansi);
      Streams.push_back(Tokens(*Text, *Tokenizer, Keywords));
    }
  }

  auto G = std::make_unique<TAnalysisGlobals>();
  G->ResetObjectPools();
  G->Collected.CollectReferenced = false;

  const size_t Heap0 = HeapInUse();
  std::vector<TSourceFileTextPtr> Texts;
  int64_t Lines = 0;
  for (const std::string& F : Files) {
    Texts.push_back(LoadSourceFile(F, Resolver, Ansi));
    Lines += static_cast<int64_t>(Texts.back()->LineCount());
  }
  const size_t Heap1 = HeapInUse();

  TModel M{*G, {}};
  M.ByName.reserve(1 << 16);
  const size_t Heap2 = HeapInUse();
  for (size_t F = 0; F < Streams.size(); ++F) BuildModule(M, static_cast<TModIndex>(F + 2), Streams[F]);
  const size_t Heap3 = HeapInUse();
  // The name map is scaffolding of this program, not of the model.
  const size_t MapBytes = M.ByName.bucket_count() * sizeof(void*) + M.ByName.size() * 64;

  const double TextBytes = static_cast<double>(Heap1 - Heap0);
  // The pools hand out slots of memory they took at their reset (before the
  // measurement), so the elements count by the slots they fill.
  static constexpr size_t kClassSizes[kElemClassCount] = {
      sizeof(TDfmObject),          sizeof(TModule),           sizeof(TJumpLabel),
      sizeof(TPascalType),         sizeof(TPascalVariable),   sizeof(TPascalFieldInstance),
      sizeof(TPascalPropertyInstance), sizeof(TPascalField), sizeof(TPascalProperty),
      sizeof(TPascalParameter),    sizeof(TPascalConstant),   sizeof(TModuleBlock),
      sizeof(TPascalProcedure),    sizeof(TPascalStrucProcedure), sizeof(TPascalFunction),
      sizeof(TPascalStrucFunction), sizeof(TPascalOperator),  sizeof(TPascalConstructor),
      sizeof(TPascalDestructor)};
  double SlotBytes = 0;
  for (int C = 0; C < kElemClassCount; ++C)
    SlotBytes += static_cast<double>(M.ElementsOfClass[C]) * static_cast<double>(kClassSizes[C]);
  const double HeapBytes = static_cast<double>(Heap3 - Heap2) - static_cast<double>(MapBytes);
  const double ModelBytes = SlotBytes + HeapBytes;
  std::printf("files %zu, lines %lld, elements %lld, references %lld (tagged %lld, %.1f%%)\n", Files.size(),
              static_cast<long long>(Lines), static_cast<long long>(M.Elements), static_cast<long long>(M.Refs),
              static_cast<long long>(M.TaggedRefs),
              M.Refs ? 100.0 * static_cast<double>(M.TaggedRefs) / static_cast<double>(M.Refs) : 0.0);
  std::printf("references with more than one tag %lld (%.1f%%)\n", static_cast<long long>(M.MultiTagRefs),
              M.Refs ? 100.0 * static_cast<double>(M.MultiTagRefs) / static_cast<double>(M.Refs) : 0.0);
  std::printf("elements by class:");
  for (int C = 0; C < kElemClassCount; ++C)
    if (M.ElementsOfClass[C]) std::printf(" %s %lld", ElemClassName(static_cast<TElemClass>(C)),
                                          static_cast<long long>(M.ElementsOfClass[C]));
  std::printf("\n");
  std::printf("sizes: TRef %zu TRefList %zu TAbsElement %zu TAbsBaseElement %zu TJumpLabel %zu TPascalType %zu "
              "TPascalVariable %zu TPascalFieldInstance %zu TPascalPropertyInstance %zu TPascalField %zu "
              "TPascalProperty %zu TPascalParameter %zu TPascalConstant %zu TModuleBlock %zu TPascalProcedure %zu "
              "TPascalStrucProcedure %zu TPascalFunction %zu TPascalStrucFunction %zu TPascalOperator %zu "
              "TPascalConstructor %zu TPascalDestructor %zu\n",
              sizeof(TRef), sizeof(TRefList), sizeof(TAbsElement), sizeof(TAbsBaseElement), sizeof(TJumpLabel),
              sizeof(TPascalType), sizeof(TPascalVariable), sizeof(TPascalFieldInstance),
              sizeof(TPascalPropertyInstance), sizeof(TPascalField), sizeof(TPascalProperty), sizeof(TPascalParameter),
              sizeof(TPascalConstant), sizeof(TModuleBlock), sizeof(TPascalProcedure), sizeof(TPascalStrucProcedure),
              sizeof(TPascalFunction), sizeof(TPascalStrucFunction), sizeof(TPascalOperator),
              sizeof(TPascalConstructor), sizeof(TPascalDestructor));
  std::printf("text  %10.0f bytes  %6.1f bytes/line\n", TextBytes, TextBytes / static_cast<double>(Lines));
  std::printf("element slots %10.0f bytes  %6.1f bytes/line\n", SlotBytes, SlotBytes / static_cast<double>(Lines));
  std::printf("model heap    %10.0f bytes  %6.1f bytes/line (references, lists, names)\n", HeapBytes,
              HeapBytes / static_cast<double>(Lines));
  std::printf("model %10.0f bytes  %6.1f bytes/line\n", ModelBytes, ModelBytes / static_cast<double>(Lines));
  std::printf("total %10.0f bytes  %6.1f bytes/line\n", TextBytes + ModelBytes,
              (TextBytes + ModelBytes) / static_cast<double>(Lines));
  return 0;
}
