#pragma once
// Warnings about members that hide what an ancestor or a helped type
// declares, and about elements that are no objects but go to FreeAndNil.
namespace kiv {

class TAbsBaseElement;
class TCheckRegistry;

void AddWarnAncestorChecks(TCheckRegistry& Registry);

// A member that redeclares a member of an ancestor (a message method in
// place of an ancestor's message method does not; nor does an overload that
// adds to the inherited ones) or a method named like a member of the type
// its helper helps.
bool RedeclaresAncestorMember(const TAbsBaseElement* Element);

}  // namespace kiv
