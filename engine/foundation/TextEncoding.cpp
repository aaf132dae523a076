/*
 * Recognises byte-order marks, converts between file bytes and the UTF-8 used inside, and reads
 * and writes whole files through POSIX calls. The functions share no state and leave the joining
 * to the caller. To read, take the bytes from LoadFileBytes, pass them to DetectBom, cut off the
 * length it reports and give the rest to DecodeText, which does not skip a mark itself. To write,
 * put BomOf before the result of EncodeText and hand both to SaveFileBytes. Failures are raised as
 * exceptions.
 */
#include "foundation/TextEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "foundation/TextRoutines.h"
#include "platform/Utf.h"

namespace kiv {

EEncodingError::EEncodingError()
    : EKivError("No mapping for the Unicode character exists in the target multi-byte code page") {}

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";

std::string SystemReason(int Err) { return std::generic_category().message(Err); }

}  // namespace

TTextEncoding DetectBom(std::string_view Bytes, size_t& BomLength) {
  if (Bytes.starts_with(kBomUtf8)) {
    BomLength = kBomUtf8.size();
    return TTextEncoding::Utf8;
  }
  if (Bytes.starts_with(kBomUtf16LE)) {
    BomLength = kBomUtf16LE.size();
    return TTextEncoding::Unicode;
  }
  if (Bytes.starts_with(kBomUtf16BE)) {
    BomLength = kBomUtf16BE.size();
    return TTextEncoding::BigEndianUnicode;
  }
  BomLength = 0;
  return TTextEncoding::None;
}

std::string_view BomOf(TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::Utf8: return kBomUtf8;
    case TTextEncoding::Unicode: return kBomUtf16LE;
    case TTextEncoding::BigEndianUnicode: return kBomUtf16BE;
    default: return {};
  }
}

std::string DecodeText(std::string_view Bytes, TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::Utf8:
      if (!plat::IsValidUtf8(Bytes)) throw EEncodingError();
      return std::string(Bytes);
    case TTextEncoding::Unicode:
    case TTextEncoding::BigEndianUnicode: {
      bool Big = Encoding == TTextEncoding::BigEndianUnicode;
      // Five bytes give two units; the halving also keeps the index 2 * I + 1 inside Bytes.
      std::u16string Units(Bytes.size() / 2, u'\0');
      for (size_t I = 0; I < Units.size(); ++I) {
        // Through unsigned char, because a signed char of 0x80 or more would spread its sign bits
        // over the other half of the unit.
        auto B0 = static_cast<unsigned char>(Bytes[2 * I]);
        auto B1 = static_cast<unsigned char>(Bytes[2 * I + 1]);
        Units[I] = static_cast<char16_t>(Big ? (B0 << 8 | B1) : (B1 << 8 | B0));
      }
      return plat::Utf16ToUtf8(Units);
    }
    default:
      return plat::Cp1252ToUtf8(Bytes);
  }
}

std::string EncodeText(std::string_view Utf8, TTextEncoding Encoding) {
  switch (Encoding) {
    case TTextEncoding::Utf8:
      // Unlike decoding, malformed input does not raise here: SanitizeUtf8 re-encodes it into
      // valid UTF-8.
      return SanitizeUtf8(Utf8);
    case TTextEncoding::Unicode:
    case TTextEncoding::BigEndianUnicode: {
      bool Big = Encoding == TTextEncoding::BigEndianUnicode;
      std::u16string Units = plat::Utf8ToUtf16(Utf8);
      std::string Out;
      Out.reserve(Units.size() * 2);
      for (char16_t U : Units) {
        // U+20AC splits into 20 and AC, written as AC 20 for Unicode and 20 AC for
        // BigEndianUnicode.
        char Hi = static_cast<char>(U >> 8), Lo = static_cast<char>(U & 0xFF);
        Out.push_back(Big ? Hi : Lo);
        Out.push_back(Big ? Lo : Hi);
      }
      return Out;
    }
    default:
      return plat::Utf8ToCp1252(Utf8);
  }
}

std::string LoadFileBytes(const std::string& FileName, uint64_t MaxBytes) {
  const auto OpenError = [&](const std::string& Reason) {
    return EFOpenError("Cannot open file \"" + FileName + "\". " + Reason);
  };
  // Only regular files are read: a pipe or a device named in place of a file
  // would block the open or never end. The name is tested before the open
  // (opening a device can act on it) and the file opened after.
  const auto CheckKind = [&](const struct stat& St) {
    if (S_ISDIR(St.st_mode)) throw OpenError(SystemReason(EISDIR));
    if (!S_ISREG(St.st_mode)) throw OpenError("Not a regular file");
  };
  // A name with a NUL inside would open the file named by its first part.
  if (FileName.find('\0') != std::string::npos) throw OpenError(SystemReason(EINVAL));
  struct stat St {};
  // A failing stat is passed over, since the open below then reports the reason.
  if (::stat(FileName.c_str(), &St) == 0) CheckKind(St);
  // O_NONBLOCK matters if a pipe takes the name after the stat: the open returns at once and the
  // check on the descriptor rejects it.
  int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) throw OpenError(SystemReason(errno));
  struct FdCloser {
    int Fd;
    ~FdCloser() { ::close(Fd); }
  } Closer{Fd};
  if (::fstat(Fd, &St) != 0) throw OpenError(SystemReason(errno));
  CheckKind(St);
  if (St.st_size > 0 && static_cast<uint64_t>(St.st_size) > MaxBytes)
    throw EFileTooLarge("File too large: " + FileName);
  // Read straight into the result; one byte more than the size tells a file
  // that ends there (and one that grew since) without another call.
  std::string Bytes;
  // A 10-byte file gets 11 bytes of room: the first read can take 10, and the next, asking for 1,
  // returns 0 and ends the loop.
  Bytes.resize((St.st_size > 0 ? static_cast<size_t>(St.st_size) : 0) + 1);
  size_t Done = 0;
  for (;;) {
    // The room must not reach zero, because a read of zero bytes returns 0 and would pass for the
    // end of the file.
    if (Done == Bytes.size()) Bytes.resize(Bytes.size() + 65536);
    const ssize_t N = ::read(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N == 0) break;
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Stream read error");
    }
    Done += static_cast<size_t>(N);
  }
  Bytes.resize(Done);
  return Bytes;
}

void SaveFileBytes(const std::string& FileName, std::string_view Bytes) {
  int Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + SystemReason(errno));
  size_t Done = 0;
  // A write may take fewer bytes than offered, so the loop continues from Done. Empty Bytes skip
  // it and leave an empty file.
  while (Done < Bytes.size()) {
    ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      ::close(Fd);
      throw EWriteError("Stream write error");
    }
    Done += static_cast<size_t>(N);
  }
  // Some file systems report a failed write only on closing, so the save counts as done only after
  // this succeeds.
  if (::close(Fd) != 0) throw EWriteError("Stream write error");
}

}  // namespace kiv
