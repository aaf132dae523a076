#pragma once
// The families of checks that have no header of their own: each binds its
// judging functions to the codes of the table (CheckTable.h) and adds them
// to a registry. The other families declare theirs in their own header.
namespace kiv {

class TCheckRegistry;

void AddStrongWarningChecks(TCheckRegistry& Registry);
void AddWarnMismatchChecks(TCheckRegistry& Registry);
void AddControlFlowChecks(TCheckRegistry& Registry);
void AddUnitChecks(TCheckRegistry& Registry);
void AddStatementsPerLineChecks(TCheckRegistry& Registry);
void AddDuplicateLineChecks(TCheckRegistry& Registry);
void AddClassLayoutChecks(TCheckRegistry& Registry);
void AddExpressionChecks(TCheckRegistry& Registry);
void AddMemoryChecks(TCheckRegistry& Registry);

}  // namespace kiv
