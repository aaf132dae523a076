#pragma once
// Reading source and include files into lines of UTF-8 text.
//
// A byte-order mark selects UTF-8, UTF-16 little endian or UTF-16 big
// endian (a UTF-32 mark is not taken for UTF-16). A file without a mark
// that is valid UTF-8 is read as UTF-8; any other file is ANSI text in the
// run's code page (Windows-1252 unless the run says otherwise), decoded
// with iconv. Lines end at CR, LF or CR LF; a final line break adds no empty
// line. A file is kept as one text with its lines as spans of it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/TextEncoding.h"

namespace plat {
class TPathResolver;
}

namespace kiv {

inline constexpr std::string_view DefaultAnsiCodePage = "CP1252";

// Decodes 8-bit text of one code page to UTF-8. One object serves one run
// on one thread.
class TAnsiDecoder {
 public:
  // Raises EKivError "Unknown code page <name>" when iconv does not know
  // the code page.
  explicit TAnsiDecoder(std::string_view CodePage = DefaultAnsiCodePage);
  ~TAnsiDecoder();
  TAnsiDecoder(const TAnsiDecoder&) = delete;
  TAnsiDecoder& operator=(const TAnsiDecoder&) = delete;

  // A byte the code page does not define becomes the character of the same
  // number (what Windows does with the five gaps of Windows-1252); a
  // multi-byte sequence cut off at the end becomes U+FFFD per byte.
  std::string Decode(std::string_view Bytes);

 private:
  std::string FCodePage;
  void* FConv;  // iconv_t
};

// One line of a text kept whole: its first byte and its length, without the
// line end. Texts of more than 4 GiB are refused where they are built.
struct TLineSpan {
  uint32_t Offset = 0;
  uint32_t Length = 0;
};
using TLineSpans = std::vector<TLineSpan>;

// The decoded text of one file, its lines as spans of it, and the encoding it
// was read in (Ansi for a file without a byte-order mark that holds only
// ASCII characters). Shared read-only (the include-file cache hands the same
// object to every module that includes the file).
struct TSourceFileText {
  std::string Text;
  TLineSpans Lines;
  TTextEncoding Encoding = TTextEncoding::Ansi;

  size_t LineCount() const { return Lines.size(); }
  std::string_view Line(size_t Index) const {
    const TLineSpan& S = Lines[Index];
    return std::string_view(Text).substr(S.Offset, S.Length);
  }
};
using TSourceFileTextPtr = std::shared_ptr<const TSourceFileText>;

// Decodes the bytes of a file into UTF-8 Text and answers the encoding.
// Raises EEncodingError when a UTF-8 mark is followed by invalid UTF-8.
TTextEncoding DecodeSourceBytes(std::string_view Bytes, TAnsiDecoder& Ansi, std::string& Text);

// Appends the lines of Text to Lines, as spans of Text (Text must be shorter
// than 4 GiB) or as copies.
void SplitSourceLines(std::string_view Text, TLineSpans& Lines);
void SplitSourceLines(std::string_view Text, std::vector<std::string>& Lines);

// Reads a file (three attempts 30 ms apart; the error of the last one
// reaches the caller) and decodes it. A UTF-8 mark before invalid UTF-8
// raises EKivError "An encoding error occurred in <FileName>. Please check
// the file for any invalid characters.".
TSourceFileTextPtr LoadSourceFile(std::string_view FileName, plat::TPathResolver& Resolver, TAnsiDecoder& Ansi);

}  // namespace kiv
