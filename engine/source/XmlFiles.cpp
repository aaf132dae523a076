#include "source/XmlFiles.h"

#include <algorithm>
#include <cctype>

#include "foundation/FilePaths.h"
#include "foundation/TextEncoding.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

// The encoding of an XML file without a byte-order mark: the one its
// declaration names, else UTF-8 (the XML rules). A declared single-byte
// encoding, and bytes that are not UTF-8 where nothing says which encoding
// they are in, are read in the ANSI code page.
TTextEncoding XmlEncodingWithoutBom(std::string_view Bytes) {
  std::string_view Declared;
  if (Bytes.starts_with("<?xml")) {
    const std::string_view Declaration = Bytes.substr(0, Bytes.find("?>"));
    if (const std::size_t Key = Declaration.find("encoding"); Key != std::string_view::npos) {
      const std::size_t Open = Declaration.find_first_of("\"'", Key);
      if (Open != std::string_view::npos) {
        const std::size_t Close = Declaration.find(Declaration[Open], Open + 1);
        if (Close != std::string_view::npos) Declared = Declaration.substr(Open + 1, Close - Open - 1);
      }
    }
  }
  if (Declared.empty()) return plat::IsValidUtf8(Bytes) ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
  std::string Name(Declared);
  std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Name == "utf-8" || Name == "utf8" ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
}

}  // namespace

TXmlFileSimpleReader::TXmlFileSimpleReader(std::string_view FileName, plat::TPathResolver* Resolver) {
  std::string Bytes;
  LoadStreamWithRetry(FileName, Bytes, Resolver);
  std::size_t BomLength = 0;
  TTextEncoding Encoding = DetectBom(Bytes, BomLength);
  if (Encoding == TTextEncoding::None) Encoding = XmlEncodingWithoutBom(Bytes);
  try {
    SetText(DecodeText(std::string_view(Bytes).substr(BomLength), Encoding));
  } catch (const EEncodingError&) {
    throw EKivError("An encoding error occurred in " + std::string(FileName) +
                    ". Please check the file for any invalid characters.");
  }
}

void LoadXmlDocument(std::string_view FileName, pugi::xml_document& Document, plat::TPathResolver* Resolver) {
  std::string Bytes;
  LoadStreamWithRetry(FileName, Bytes, Resolver);
  // The encoding comes from the byte-order mark or the declaration (UTF-8
  // when there is neither).
  const pugi::xml_parse_result Result =
      Document.load_buffer(Bytes.data(), Bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (Result) return;
  // Line and column of the error offset (bytes, 1-based).
  const size_t Offset = Result.offset < 0 ? 0 : std::min(static_cast<size_t>(Result.offset), Bytes.size());
  size_t Line = 1;
  size_t LineStart = 0;
  for (size_t i = 0; i < Offset; ++i)
    if (Bytes[i] == '\n') {
      ++Line;
      LineStart = i + 1;
    }
  throw EXmlError("Error in " + std::string(FileName) + " at line " + std::to_string(Line) + ", column " +
                  std::to_string(Offset - LineStart + 1) + ": " + Result.description());
}

}  // namespace kiv
