#include "source/PSourceFile.h"

#include <cerrno>
#include <iconv.h>

#include "foundation/Quibrex.FileUtils.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

const iconv_t kNoConv = reinterpret_cast<iconv_t>(-1);

bool IsAscii(std::string_view S) {
  for (char C : S) {
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  }
  return true;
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
  if (IsAscii(Bytes)) {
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

void SplitSourceLines(std::string_view Text, std::vector<std::string>& Lines) {
  size_t Start = 0;
  const size_t N = Text.size();
  while (Start < N) {
    size_t End = Start;
    while (End < N && Text[End] != '\n' && Text[End] != '\r') ++End;
    Lines.emplace_back(Text.substr(Start, End - Start));
    if (End < N && Text[End] == '\r' && End + 1 < N && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
}

TSourceFileTextPtr LoadSourceFile(std::string_view FileName, plat::TPathResolver& Resolver, TAnsiDecoder& Ansi) {
  std::string Bytes;
  LoadStreamWithRetry(FileName, Bytes, &Resolver);
  auto Result = std::make_shared<TSourceFileText>();
  std::string Text;
  try {
    Result->Encoding = DecodeSourceBytes(Bytes, Ansi, Text);
  } catch (const EEncodingError&) {
    throw EKivError("An encoding error occurred in " + std::string(FileName) +
                    ". Please check the file for any invalid characters.");
  }
  Bytes.clear();
  Bytes.shrink_to_fit();
  SplitSourceLines(Text, Result->Lines);
  return Result;
}

}  // namespace kiv
