#include "source/GXmlFile.h"

#include <algorithm>

#include "foundation/Quibrex.FileUtils.h"

namespace kiv {

TXmlFileSimpleReader::TXmlFileSimpleReader(std::string_view FileName, plat::TPathResolver* Resolver) {
  LoadStringsWithRetry(FileName, *this, Resolver);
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
