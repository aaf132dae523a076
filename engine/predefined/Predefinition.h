#pragma once
// The predefinition step of a run: once per analysis, before the first module
// is parsed, the run declares what the analysed compiler predeclares for its
// compiler target, in this order: the basic types with the constants False
// and True, the intrinsic routines, the generic placeholder "T", the System
// unit, the base types of the standard pointer types and the variable "Self".
// The three dispatchers pick the table of the target in each family; a target
// without a table in a family declares nothing there. Targets 0 to 12 (and
// any above 127) have no tables at all, and their step ends with the error
// "Predefined type "TObject" missing" when "Self" is declared.
//
// Everything the step fills belongs to the run's globals: the symbol lists,
// PredefinedElements, PredefinedTypeRegister and RoutineSlots.
#include <cstdint>

#include "predefined/DeclarationBuilder.h"

namespace kiv {

class TAnalysisGlobals;

// What each family's table declared in a run.
struct TPredefinitionStats {
  TBuilderCounts Basic;      // the basic types (without False and True)
  TBuilderCounts Intrinsic;  // the intrinsic routine table
  TBuilderCounts System;     // the System-unit table
  bool HasBasicTypes = false;
  bool HasIntrinsicRoutines = false;
  bool HasSystemUnit = false;
};

class TPredefinition {
 public:
  // Trace, when given, sees every declaration of the step in order.
  explicit TPredefinition(TAnalysisGlobals& Globals, TPredefinedTrace Trace = nullptr);

  // The whole step. Raises EPredefinedTypeMissing for a target without basic
  // types, after False, True and "T" are declared.
  void BuildPredefinedDeclarations();

  // The step's parts, as the whole step runs them.
  void DeclareBasicTypes();
  void DeclareIntrinsicRoutines();
  void DeclareSystemUnit();
  void SetPredefinedPointerBaseTypes();
  TPascalVariable* DeclareSelf();

  TPredefinedBuilder& Builder() { return FBuilder; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  const TPredefinitionStats& Stats() const { return FStats; }

 private:
  void TraceStepDeclaration(std::string_view Op, std::string_view Name, std::string_view TypeName,
                            TAbsElement* Element);
  // Runs the target's table of Family; Found tells whether there is one,
  // Counts what it declared (left as it is without a table).
  void RunFamilyTable(TTableFamily Family, bool& Found, TBuilderCounts& Counts);

  TAnalysisGlobals& FGlobals;
  TPredefinedBuilder FBuilder;
  TPredefinedTrace FTrace;
  TPredefinitionStats FStats;
};

// The step for the run of Globals, for its compiler target.
void BuildPredefinedDeclarations(TAnalysisGlobals& Globals);

// Clears the run's type register (basic types, root types, TMethod,
// TInterfacedObject, "Self", the placeholder and the recorded class types).
void ResetBasicTypeGlobals(TAnalysisGlobals& Globals);
// Clears every routine slot of the run.
void ResetIntrinsicRoutineGlobals(TAnalysisGlobals& Globals);

// The targets whose pointer types "plongint" and "plongword" get the 64-bit
// base kinds: the 64-bit targets that are not Win64 targets.
bool HasLongPointerBase64(int Target);

}  // namespace kiv
