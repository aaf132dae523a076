#include "source/SourceFiles.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "foundation/FilePaths.h"
#include "platform/ByteScan.h"
#include "platform/Paths.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

const iconv_t kNoConv = reinterpret_cast<iconv_t>(-1);


// Calls Add(Start, Length) for every line of Text. The line ends (CR and
// LF) are found sixteen bytes at a time and taken from the bit mask in
// order: an LF right after a CR closes no line of its own.
template <typename TAdd>
void ForEachLine(std::string_view Text, TAdd&& Add) {
  const size_t N = Text.size();
  const char* const Data = Text.data();
  size_t Start = 0;
  const auto AtEnd = [&](size_t End) {
    if (!(Data[End] == '\n' && End > 0 && Data[End - 1] == '\r')) Add(Start, End - Start);
    Start = End + 1;
  };
  size_t I = 0;
  for (; I + plat::kScanBlock <= N; I += plat::kScanBlock)
    for (unsigned Mask = plat::MatchMask16(Data + I, "\n\r"); Mask != 0; Mask &= Mask - 1)
      AtEnd(I + plat::LowestBit(Mask));
  for (; I < N; ++I)
    if (Data[I] == '\n' || Data[I] == '\r') AtEnd(I);
  if (Start < N) Add(Start, N - Start);
}

// How the bytes of a file become its text, as DecodeSourceBytes decides it:
// as they are (no byte-order mark, and ASCII or valid UTF-8), through the
// ANSI code page (no mark, not UTF-8), or by DecodeSourceBytes itself (the
// first byte may begin a mark).
enum class TDecodeWay : uint8_t { AsTheyAre, Ansi, ByMark };

TDecodeWay DecodeWayOf(std::string_view Bytes, TTextEncoding& Encoding) {
  if (!Bytes.empty()) {
    const auto First = static_cast<unsigned char>(Bytes[0]);
    if (First == 0xEF || First == 0xFF || First == 0xFE || First == 0) return TDecodeWay::ByMark;
  }
  const size_t Ascii = plat::AsciiPrefixLength(Bytes);
  if (Ascii == Bytes.size()) {
    Encoding = TTextEncoding::Ansi;
    return TDecodeWay::AsTheyAre;
  }
  if (plat::IsValidUtf8(Bytes.substr(Ascii))) {
    Encoding = TTextEncoding::Utf8;
    return TDecodeWay::AsTheyAre;
  }
  Encoding = TTextEncoding::Ansi;
  return TDecodeWay::Ansi;
}

}  // namespace

TAnsiDecoder::TAnsiDecoder(std::string_view CodePage) : FCodePage(CodePage) {
  iconv_t Conv = iconv_open("UTF-8", FCodePage.c_str());
  if (Conv == kNoConv) throw EKivError("Unknown code page " + FCodePage);
  FConv = Conv;
}

TAnsiDecoder::~TAnsiDecoder() { iconv_close(static_cast<iconv_t>(FConv)); }

std::string TAnsiDecoder::Decode(std::string_view Bytes) {
  iconv_t Conv = static_cast<iconv_t>(FConv);
  iconv(Conv, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string Out;
  Out.resize(Bytes.size() * 2 + 16);
  char* In = const_cast<char*>(Bytes.data());
  size_t InLeft = Bytes.size();
  size_t Done = 0;
  while (InLeft > 0) {
    char* OutPtr = Out.data() + Done;
    size_t OutLeft = Out.size() - Done;
    const size_t Rc = iconv(Conv, &In, &InLeft, &OutPtr, &OutLeft);
    Done = Out.size() - OutLeft;
    if (Rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      Out.resize(Out.size() * 2);
    } else if (errno == EILSEQ) {
      // A byte the code page does not define: its own number.
      std::string Ch;
      plat::AppendUtf8(Ch, static_cast<unsigned char>(*In));
      Out.replace(Done, Ch.size(), Ch);
      Done += Ch.size();
      if (Out.size() - Done < 16) Out.resize(Out.size() * 2);
      ++In;
      --InLeft;
      iconv(Conv, nullptr, nullptr, nullptr, nullptr);
    } else {
      // EINVAL: a sequence cut off at the end.
      std::string Tail;
      for (; InLeft > 0; --InLeft) plat::AppendUtf8(Tail, plat::kReplacementChar);
      Out.resize(Done);
      Out += Tail;
      return Out;
    }
  }
  Out.resize(Done);
  return Out;
}

TTextEncoding DecodeSourceBytes(std::string_view Bytes, TAnsiDecoder& Ansi, std::string& Text) {
  const bool Utf32Mark = Bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4)) ||
                         Bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4));
  size_t BomLength = 0;
  const TTextEncoding Bom = Utf32Mark ? TTextEncoding::None : DetectBom(Bytes, BomLength);
  if (Bom != TTextEncoding::None) {
    Text = DecodeText(Bytes.substr(BomLength), Bom);
    return Bom;
  }
  if (plat::IsAscii(Bytes)) {
    Text.assign(Bytes);
    return TTextEncoding::Ansi;
  }
  if (plat::IsValidUtf8(Bytes)) {
    Text.assign(Bytes);
    return TTextEncoding::Utf8;
  }
  Text = Ansi.Decode(Bytes);
  return TTextEncoding::Ansi;
}

void SplitSourceLines(std::string_view Text, TLineSpans& Lines) {
  ForEachLine(Text, [&](size_t Start, size_t Length) {
    Lines.push_back(TLineSpan{static_cast<uint32_t>(Start), static_cast<uint32_t>(Length)});
  });
}

void SplitSourceLines(std::string_view Text, std::vector<std::string>& Lines) {
  ForEachLine(Text, [&](size_t Start, size_t Length) { Lines.emplace_back(Text.substr(Start, Length)); });
}

TSourceFileTextPtr LoadSourceFile(std::string_view FileName, plat::TPathResolver& Resolver, TAnsiDecoder& Ansi) {
  // Lines are spans with 32-bit offsets: a file that large is refused by its
  // size before it is read.
  const auto TooLarge = [&FileName] { return EKivError("File too large: " + plat::ToNativePath(FileName)); };
  std::string Bytes;
  try {
    LoadStreamWithRetry(FileName, Bytes, &Resolver, UINT32_MAX - 1);
  } catch (const EFileTooLarge&) {
    throw TooLarge();
  }
  auto Result = std::make_shared<TSourceFileText>();
  const TDecodeWay Way = DecodeWayOf(Bytes, Result->Encoding);
  if (Way == TDecodeWay::AsTheyAre) {
    Result->Text = std::move(Bytes);
  } else if (Way == TDecodeWay::Ansi) {
    Result->Text = Ansi.Decode(Bytes);
  } else {
    try {
      Result->Encoding = DecodeSourceBytes(Bytes, Ansi, Result->Text);
    } catch (const EEncodingError&) {
      throw EKivError("An encoding error occurred in " + plat::ToNativePath(FileName) +
                      ". Please check the file for any invalid characters.");
    }
    Bytes.clear();
    Bytes.shrink_to_fit();
  }
  if (Result->Text.size() >= UINT32_MAX) throw TooLarge();
  // About one line per 32 bytes of source: one allocation for most files.
  Result->Lines.reserve(Result->Text.size() / 32 + 16);
  SplitSourceLines(Result->Text, Result->Lines);
  Result->Lines.shrink_to_fit();
  return Result;
}

}  // namespace kiv
