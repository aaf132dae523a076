#pragma once
// Text encodings of files and streams, and the stream errors of file access.
//
// Text is UTF-8 inside. Files come as UTF-8 or UTF-16 (either byte order)
// with a byte-order mark, or without one in the ANSI code page, which here is
// Windows-1252 (the code page of the machines the analysed sources come from;
// the conversions themselves are platform/Utf.h's).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/EngineErrors.h"

namespace kiv {

// The encoding a text was read in, or is to be written in. None: no text was
// loaded yet (writing then uses Ansi).
enum class TTextEncoding : uint8_t { None, Ansi, Utf8, Unicode, BigEndianUnicode };

// A text that does not decode in the encoding its byte-order mark names.
class EEncodingError : public EKivError {
 public:
  EEncodingError();
};

// File and stream errors. The messages name the file and the system's reason:
// "Cannot open file \"<name>\". <reason>", "Cannot create file \"<name>\". <reason>".
class EStreamError : public EKivError {
 public:
  using EKivError::EKivError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFileTooLarge : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// --- Byte-order marks ---------------------------------------------------

// The encoding named by the byte-order mark at the start of Bytes, and the
// mark's length; None and 0 when there is no mark.
TTextEncoding DetectBom(std::string_view Bytes, size_t& BomLength);

// The byte-order mark of an encoding (empty for None and Ansi).
std::string_view BomOf(TTextEncoding Encoding);

// --- Conversions ------------------------------------------------------------

// Decodes the bytes of a file after its byte-order mark into UTF-8.
// Utf8: invalid UTF-8 raises EEncodingError (a file that claims UTF-8 but is
// not). Unicode / BigEndianUnicode: a trailing odd byte is dropped, unpaired
// surrogates become U+FFFD. Ansi and None: Windows-1252.
std::string DecodeText(std::string_view Bytes, TTextEncoding Encoding);

// Encodes UTF-8 text in Encoding, without byte-order mark (None means Ansi).
std::string EncodeText(std::string_view Utf8, TTextEncoding Encoding);

// --- Files --------------------------------------------------------------------

// The whole content of a file. Raises EFOpenError when it cannot be opened
// or is not a regular file (a folder, pipe or device), EFileTooLarge before
// anything is read when it holds more than MaxBytes bytes, and EReadError
// when reading fails.
std::string LoadFileBytes(const std::string& FileName, uint64_t MaxBytes = UINT64_MAX);

// Replaces the file with Bytes. Raises EFCreateError when it cannot be
// created and EWriteError when writing fails.
void SaveFileBytes(const std::string& FileName, std::string_view Bytes);

}  // namespace kiv
