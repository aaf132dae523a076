// Reading a module's form file.
#include <string>
#include <string_view>

#include "foundation/EngineErrors.h"
#include "foundation/FilePaths.h"
#include "platform/FormBinary.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The length of a byte-order mark at the start of Bytes, with the encoding it names.
size_t ByteOrderMark(std::string_view Bytes, TTextEncoding& Encoding) {
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    Encoding = TTextEncoding::Utf8;
    return 3;
  }
  if (Bytes.substr(0, 2) == "\xFF\xFE") {
    Encoding = TTextEncoding::Unicode;
    return 2;
  }
  if (Bytes.substr(0, 2) == "\xFE\xFF") {
    Encoding = TTextEncoding::BigEndianUnicode;
    return 2;
  }
  Encoding = TTextEncoding::Ansi;
  return 0;
}

// A text form starts, after blanks, with the word of an entry.
bool IsTextForm(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t' || Text[I] == '\r' || Text[I] == '\n')) ++I;
  size_t J = I;
  while (J < Text.size() && ((Text[J] | 0x20) >= 'a' && (Text[J] | 0x20) <= 'z')) ++J;
  std::string Word(Text.substr(I, J - I));
  for (char& C : Word) C = static_cast<char>(C | 0x20);
  return Word == "object" || Word == "inherited" || Word == "inline";
}

}  // namespace

void TSourceModule::LoadForm(const std::string& FileName) {
  try {
    std::string Bytes;
    LoadStreamWithRetry(FileName, Bytes, &FModules->Resolver);
    const size_t Mark = ByteOrderMark(Bytes, FormEncoding);
    Message("Loading ", ExtractFileName(FileName));
    const std::string_view Body = std::string_view(Bytes).substr(Mark);
    if (plat::IsBinaryForm(Body)) {
      const plat::TFormTextResult Text = plat::BinaryFormToText(Body);
      if (!Text.Ok) throw EOwnHandledError(Text.Error);
      // The converted text is UTF-8: its mark makes the lines read it so.
      FormLines.LoadFromStream("\xEF\xBB\xBF" + Text.Text);
      FormIsBinary = true;
    } else if (FormEncoding != TTextEncoding::Ansi || IsTextForm(Body)) {
      FormLines.LoadFromStream(Bytes);
    } else {
      throw EOwnHandledError("");
    }
    FormLines.ResetFileInfo(0);
  } catch (const std::exception&) {
    throw EOwnHandledError("Error loading " + plat::ToNativePath(FileName));
  }
  FormLoaded = true;
}

}  // namespace kiv
