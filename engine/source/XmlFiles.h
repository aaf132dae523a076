#pragma once
// Reading XML project files: TXmlFileSimpleReader gives the lines of a file
// (for the line-oriented reading of .bdsproj files), LoadXmlDocument parses
// a whole file into a pugixml document (for .dproj files).
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "foundation/EngineErrors.h"
#include "foundation/StringLists.h"

namespace plat {
class TPathResolver;
}

namespace kiv {

// A file that is not well-formed XML: "Error in <file> at line <n>, column
// <c>: <reason>".
class EXmlError : public EKivError {
 public:
  using EKivError::EKivError;
};

// The lines of an XML file, read when the object is created: a byte-order
// mark selects the encoding; without one the XML declaration's encoding, and
// without that UTF-8, as the XML rules have it (single-byte encodings, and
// undeclared bytes that are not UTF-8, are read in the ANSI code page). The
// file name is a Windows or native path, found ignoring case. Raises
// EFOpenError, EReadError, and EKivError naming the file when it does not
// decode in the encoding its byte-order mark names.
class TXmlFileSimpleReader : public TStringList {
 public:
  explicit TXmlFileSimpleReader(std::string_view FileName, plat::TPathResolver* Resolver = nullptr);
};

// Parses the file into Document. EFOpenError/EReadError when it cannot be
// read, EXmlError when it is not well-formed.
void LoadXmlDocument(std::string_view FileName, pugi::xml_document& Document,
                     plat::TPathResolver* Resolver = nullptr);

}  // namespace kiv
