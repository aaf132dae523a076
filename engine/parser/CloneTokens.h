#pragma once
// The clone-token stream of a run: the tokens of the bodies of the reported
// routines, each reduced to a small code, in one array for the whole run,
// divided into modules, subprograms and statements by index ranges.
//
// The collector takes what it needs of the parser's state as arguments: the
// caller feeds AddToken only with tokens of a routine body of a reported
// module, and calls ReplaceIdentifierCode only for identifiers it fed.
// Any order of calls is safe: a statement start with no body open, an
// identifier resolved before any token, or a token with no module (index -1)
// or no subprogram (nullptr) is recorded or ignored, never a fault.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace kiv {

class TAbsElement;
class TAbsSubprog;
class TAnalysisGlobals;

// A statement: its first line and its range of tokens.
struct TCloneStatement {
  int32_t Line = 0;
  int32_t FirstToken = 0;
  int32_t LastToken = 0;  // filled when the next statement starts or the sub closes; 0 until then
};

// The tokens of one body (routine or module block) within a module.
struct TCloneSub {
  const TAbsSubprog* Subprog = nullptr;  // the routine or module block whose body the tokens belong to
  int32_t FirstToken = 0;
  int32_t LastToken = 0;
  int32_t FirstStatement = 0;  // index into Statements(); its statements run to the next sub's
};

// A run of consecutive tokens of one module; the parser's move to a used
// unit and back gives a new record.
struct TCloneModule {
  int32_t ModIdx = 0;
  int32_t FirstToken = 0;
  int32_t LastToken = 0;
  int32_t FirstSub = 0;  // index into Subs(); its subs run to the next module's
};

class TCloneCodeManager {
 public:
  // The stream grows by blocks of this many codes; a full block is never
  // moved, so appending costs one store.
  static constexpr int32_t kBlockSize = 25000;

  TCloneCodeManager() = default;
  TCloneCodeManager(const TCloneCodeManager&) = delete;
  TCloneCodeManager& operator=(const TCloneCodeManager&) = delete;

  // Appends the code of a token (kind, reserved-word id) of the body of
  // Subprog in module ModIdx, starting module, sub and statement records as
  // needed. Tokens without a code only clear the statement-start signal.
  void AddToken(int32_t ModIdx, int32_t Line, uint8_t KeywordId, uint8_t Kind, const TAbsSubprog* Subprog);
  // A body begins: its first collected token starts a statement.
  void StartSubprog() { FStatementStart = true; }
  // The statement parser's signal that the next collected token starts a
  // statement (or, with false, that it does not).
  void SetStatementStart(bool Flag) { FStatementStart = Flag; }
  // The identifier just collected (the last code, or the one before it)
  // resolved to Element: its code becomes the identity of what it stands for
  // (a field instance's field, a property instance's property, otherwise the
  // element's type; 0 when that is missing).
  void ReplaceIdentifierCode(const TAbsElement* Element);

  // The identity code of Target: the same element always gets the same
  // value, above every token code; nullptr gives 0.
  uint32_t IdentityCode(const void* Target);

  int32_t Count() const { return FCount; }
  uint32_t Code(int32_t Index) const { return FBlocks[Index / kBlockSize][Index % kBlockSize]; }
  // The queries from here to Pending have no caller in the product: nothing
  // reads the collected streams yet, and the tests read them through these.
  std::vector<uint32_t> Codes(int32_t First, int32_t Last) const;  // inclusive range, clipped

  const std::vector<TCloneModule>& Modules() const { return FModules; }
  const std::vector<TCloneSub>& Subs() const { return FSubs; }
  const std::vector<TCloneStatement>& Statements() const { return FStatements; }
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  std::span<const TCloneSub> SubsOf(int32_t ModuleIndex) const;
  std::span<const TCloneStatement> StatementsOf(int32_t SubIndex) const;

  // Kept without a product caller: its tests check the class's behaviour through it.
  bool StatementStart() const { return FStatementStart; }
  bool Pending() const { return FPending; }

  // Bytes held by the stream, its records and the identity table.
  // Kept without a product caller: its tests check the class's behaviour through it.
  size_t MemoryBytes() const;

 private:
  void Append(uint32_t Code);
  void CloseModule(int32_t Last);
  void CloseSub(int32_t Last);
  void CloseStatement(int32_t Last);
  bool HasModule() const { return !FModules.empty(); }
  bool HasSub() const { return HasModule() && static_cast<int32_t>(FSubs.size()) > FModules.back().FirstSub; }
  bool HasStatement() const {
    return HasSub() && static_cast<int32_t>(FStatements.size()) > FSubs.back().FirstStatement;
  }

  std::vector<std::unique_ptr<uint32_t[]>> FBlocks;
  int32_t FCount = 0;
  bool FStatementStart = false;
  bool FPending = false;
  std::vector<TCloneModule> FModules;
  std::vector<TCloneSub> FSubs;
  std::vector<TCloneStatement> FStatements;
  std::unordered_map<const void*, uint32_t> FIdentities;
};

}  // namespace kiv
