#pragma once
// The members of an enumeration selector that a case statement can meet:
// the tests around it (an if it stands in the then part of, a while it
// stands in the body of, a branch of a case of the same selector) and the
// ifs before it that leave where the selector is one of some members rule
// the others out. Only a test that names the selector as the case does
// counts, and nothing may write a variable selector between the test and
// the case.
//
// Bounds: each question reads the run's if structures once for each block
// around the case.
#include <vector>

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
class TCaseStructure;
class TCodeStructures;
class TPascalType;

// Per member of Enum, the selector type of C: whether the case can meet it.
std::vector<bool> PossibleMembers(const TCaseStructure& C, const TPascalType& Enum, const TCodeStructures& Rec,
                                  const TAnalysisGlobals& Globals);

// Member is one of Enum that Possible (from PossibleMembers) rules out;
// false for nil and for what is no member of Enum.
bool MemberRuledOut(const TPascalType& Enum, const std::vector<bool>& Possible, const TAbsElement* Member);

// No value the selector can have at the case passes every label: the case
// covers every value of its selector (CoversEverySelectorValue), or every
// member of its enumeration that no label names is ruled out.
bool CoversEveryPossibleValue(const TCaseStructure& C, const TCodeStructures& Rec, const TAnalysisGlobals& Globals);

}  // namespace kiv
