#pragma once
// TObjectHandler: the one place where the code parser makes declared
// elements. Each operation takes the next element of the right class from
// the run's pools, names and places it, gives it the scope of the
// declarations being read, files it in the run's symbol list of its class
// and, by kind, declares its name in the current scope and records it as an
// interface-level element of the module. Going through here keeps those
// registrations in step for every kind of element.
//
// Invariants:
// - One factory per code parser; it keeps no element (the pools own them)
//   and holds no state of its own beyond the pointers below, so two parsers
//   of one run never share anything through it. What must count across the
//   modules of a run (the number of the next "@Direct" type) lives in the
//   run's globals.
// - Every operation files exactly one new element in exactly one symbol
//   list; none fails on valid arguments (the pools grow).
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/Elements.h"
#include "model/ParserServices.h"
#include "model/Locations.h"

namespace kiv {

class TAnalysisGlobals;
class TParserContext;
class TSourceModule;
class TSymbolFinder;

// The error AddObject raises for an element class it cannot make. Not an
// input error: the run's top level reports it.
class EAddObjectError : public EKivError {
 public:
  EAddObjectError() : EKivError("ERROR in AddObject") {}
};

class TObjectHandler : public IObjectHandler {
 public:
  TObjectHandler(TAnalysisGlobals& AGlobals, TParserContext* AContext, TSourceModule* AModule,
                 TSymbolFinder* AFinder)
      : Globals(AGlobals), Context(AContext), Module(AModule), Finder(AFinder) {}

  TAnalysisGlobals& Globals;
  TParserContext* Context;  // the parser's context: current token, scope, declaration kinds
  TSourceModule* Module;    // the module being parsed (nil: no module switches apply)
  TSymbolFinder* Finder;    // the parser's symbol finder

  // A constant named after the current token, of unknown type kind; owned
  // constants (nested in a class or record) are neither declared nor
  // interface elements.
  TPascalConstant* AddConstant(const TLoc& Loc, TAbsBaseElement* Owner, bool ResourceString);
  // A value of an enumeration type, named after the current token; its name
  // is bound unless scoped enumerations are on at its line.
  TPascalConstant* AddEnumValue(const TLoc& Loc, TAbsBaseElement* EnumType);
  // Members: class methods when the word `class` preceded them.
  TPascalConstructor* AddConstructor(std::string_view Name, const TLoc& Loc, int Visibility);
  TPascalDestructor* AddDestructor(std::string_view Name, const TLoc& Loc, int Visibility);
  TPascalField* AddField(const TLoc& Loc, std::string_view Name, int Visibility, bool ClassVar);
  TPascalStrucFunction* AddMethodFunction(std::string_view Name, const TLoc& Loc, int Visibility, bool NoResult);
  TPascalStrucProcedure* AddMethodProcedure(std::string_view Name, const TLoc& Loc, int Visibility);
  // An operator; the operators of one record type are chained as overloads
  // of each other in declaration order, and each chained operator is
  // appended once to List (when given).
  TPascalOperator* AddOperator(std::string_view Name, const TLoc& Loc, std::vector<TAbsSubprog*>* List,
                               TAbsBaseElement* OwnerType, int Visibility);
  // Kept without a product caller: its tests check the class's behaviour through it.
  TPascalProperty* AddProperty(std::string_view Name, const TLoc& Loc, int Visibility);
  // Plain routines, declared in the current scope: bound at once outside a
  // routine, in the open routine's scope (its pending declarations) inside one.
  TPascalFunction* AddFunction(std::string_view Name, const TLoc& Loc);
  TPascalProcedure* AddProcedure(std::string_view Name, const TLoc& Loc);
  // A type of unknown kind; the type rules declare it themselves.
  TPascalType* AddType(std::string_view Name, TAbsBaseElement* Owner, const TLoc& Loc);
  // A type without a name in the source, named "@Direct" and the run's next number.
  TPascalType* AddAnonymousType(const TLoc& Loc);
  // Named after the current token and declared in the current scope.
  TPascalVariable* AddVariable(const TLoc& Loc);
  // Declared only when InOpenRoutine: the parameters of a heading without a
  // body here (an interface heading, a method declared in a type, a
  // procedural type) are visible nowhere.
  TPascalParameter* AddParameter(const TLoc& Loc, int ParamKind, bool InOpenRoutine);
  // A parameter read before its routine was known joins the run's parameters.
  void FileParameter(TPascalParameter* Param);
  TJumpLabel* AddLabel(const TLoc& Loc, std::string_view Name);
  // ModuleKind is the module flag (Program_Module, Package_Module, Library, Unit).
  TModule* AddModule(std::string_view Name, const TLoc& Loc, int ModuleKind);

  // Makes a member of the given class for a copy of a generic type's
  // members: Scope is the member's own scope, InterfaceOwner tells that it
  // belongs to an interface type (its functions get no Result variable).
  // The element is filed but not declared: the copy becomes a member of its
  // instance, not a name of the current scope. Raises EAddObjectError for a
  // class that is never a member.
  TAbsBaseElement* AddObject(TElemClass Class, std::string_view Name, const TLoc& Loc, int Scope,
                             bool InterfaceOwner) override;

 private:
  // The scope new declarations get (the context's).
  int CurrentScope() const;
  // Text of the current token.
  std::string_view CurrentText() const;
  bool InDeclarationKind(uint8_t Kind) const;
  void PopDeclKindThrough(uint8_t Kind);
  // Declares the element in the current scope (a routine's locals in
  // Local_Scope, the symbol finder's bindings elsewhere).
  void Declare(TAbsBaseElement* Element);
  // Binds the element's name in the symbol finder at once.
  void Bind(TAbsBaseElement* Element);
  void AddInterfaceElement(TAbsBaseElement* Element);
  // Files the element in a symbol list of the run.
  void File(int List, TAbsElement* Element);
  // `class` was read before the member (and is consumed by it).
  bool TakeClassMemberKind();
};

}  // namespace kiv
