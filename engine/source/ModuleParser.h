#pragma once
// The seam between a source module and the parser that reads it.
//
// A source module (SourceModules) owns one parser, made by the run's parser
// factory when the module is created, and drives it pass by pass: the
// heading and interface uses clause, the implementation uses clause, the
// heading and interface declarations, the implementation. Each pass gets
// the module's pre-scanned text afresh. The parser fills the module's uses
// lists (InterfaceUses and its companions, ImplementationUses and its
// companions) and its routine-body lists while it reads; between the passes
// the module writes the used modules' indexes into the entries of those
// lists and the namespace-qualified names into the unit-name lists.
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/EngineErrors.h"
#include "model/Locations.h"

namespace kiv {

class TCodeParser;
class TSourceModule;
// What the run's source-object registry keeps for a module; defined by the
// registry (no registry in this engine defines one yet: every entry is nil).
struct TSourceObjectEntry;

// A syntax error found by the parser. The module appends " in " and the
// module's name to the message and raises it again.
class EParserError : public EKivError {
 public:
  using EKivError::EKivError;
};

// The parser of one module, as the module drives it. Text is the module's
// pre-scanned text: UTF-8, every line ended by CR LF.
class IModuleParser {
 public:
  virtual ~IModuleParser() = default;

  // Duplicate-statement recording for the module (its Reported flag); set
  // once, before the first pass.
  virtual void SetRecording(bool On) = 0;

  // Reads the module heading. With HeadingOnly it stops after the interface
  // uses clause, having appended "System" (module index -1) and every
  // interface-used unit to the interface-uses lists; without, it reads on and
  // appends the implementation uses clause to the implementation-uses lists.
  // Sets the program, library and package flags from the heading keyword.
  virtual void ParseInterface(std::string_view Text, bool HeadingOnly, bool IsPackage, bool IsProgram) = 0;

  // Parses the heading and the interface part into code elements for module
  // index ModIdx (a program, library or package: the whole module).
  virtual void ParseProjectHeading(std::string_view Text, TModIndex ModIdx, bool IsPackage, bool IsProgram) = 0;

  // Parses the implementation part. Raises EOwnHandledError
  // "Implementation expected in <module>" when the part is missing.
  virtual void ParseImplementation(std::string_view Text) = 0;

  // Line position of the "implementation" keyword after ParseImplementation.
  virtual int32_t ImplementationPos() const = 0;

  // Drops the statement buffer after parsing.
  virtual void FreeStatementBuf() = 0;

  // The heading keyword read by the first pass.
  virtual bool IsProgram() const = 0;
  virtual bool IsLibrary() const = 0;
  virtual bool IsPackage() const = 0;
  bool IsProgramLibraryOrPackage() const { return IsProgram() || IsLibrary() || IsPackage(); }

  // A pass of this parser ended with an exception: the module's parse
  // stopped here, not in a unit it uses.
  virtual bool Stopped() const { return false; }
  // The code parser that reads the module, whose symbol table the module's
  // form is resolved against; nil for a parser that builds no code elements.
  virtual TCodeParser* CodeParser() const { return nullptr; }
};

// Makes the parser of a module; one factory serves a run.
// SourceObjectEntry is what the run's source-object registry answered for
// the module.
class IModuleParserFactory {
 public:
  virtual ~IModuleParserFactory() = default;
  virtual std::unique_ptr<IModuleParser> CreateParser(TSourceModule& Module, TSourceObjectEntry* SourceObjectEntry) = 0;
};

// Reads and parses the form file of a module once the module has located
// it (the module's FormFile holds the path): loads the form lines, reports
// "Parsing form file: ", parses them and sets the module's FormLoaded.
class IFormFileReader {
 public:
  virtual ~IFormFileReader() = default;
  virtual void LoadAndParseForm(TSourceModule& Module) = 0;
};

// The run's source-object registry: what the run keeps for a module before
// its parser is made. Nothing in the engine answers anything yet.
class IAllSourceObjects {
 public:
  virtual ~IAllSourceObjects() = default;
  virtual TSourceObjectEntry* ModuleEntry(std::string_view ModuleName, TModIndex ModIdx) = 0;
};

}  // namespace kiv
