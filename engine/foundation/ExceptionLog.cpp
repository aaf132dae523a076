#include "foundation/ExceptionLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/DateTime.h"
#include "foundation/ProductFolders.h"
#include "foundation/ThreadContext.h"
#include "platform/Paths.h"
#include "platform/Utf.h"

namespace kiv {

namespace {

constexpr std::string_view kSeparator = "=========================";
constexpr std::string_view kLineBreak = "\r\n";
// How many "_<n>" names are tried when the chosen name is taken.
constexpr int kMaxNameTries = 1000;

// Appends Text as lines: its own line breaks (CR LF, CR or LF) become CR LF,
// malformed UTF-8 becomes U+FFFD.
void AppendLines(std::string& Out, std::string_view Text) {
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const char C = Text[Pos];
    if (C == '\r' || C == '\n') {
      Out += kLineBreak;
      Pos += (C == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ? 2 : 1;
    } else {
      plat::AppendUtf8(Out, plat::NextUtf8Char(Text, Pos));
    }
  }
  Out += kLineBreak;
}

std::string LogContent(std::string_view Text) {
  std::string Out(kLineBreak);
  if (Text.empty()) return Out;
  Out += kSeparator;
  Out += kLineBreak;
  AppendLines(Out, Text);
  const std::string_view Context = GetThreadContextText();
  if (!Context.empty()) AppendLines(Out, Context);
  Out += kSeparator;
  Out += kLineBreak;
  Out += kLineBreak;
  return Out;
}

// The native name with "_<N>" before the extension of its file name.
std::string NumberedName(const std::string& Native, int N) {
  const std::size_t Slash = Native.rfind('/');
  const std::size_t Dot = Native.rfind('.');
  const std::size_t Cut = (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) ? Native.size() : Dot;
  return Native.substr(0, Cut) + "_" + std::to_string(N) + Native.substr(Cut);
}

bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t N = ::write(Fd, Bytes.data(), Bytes.size());
    if (N < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Bytes.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

}  // namespace

std::string WriteErrorLog(std::string_view Text, std::string_view FileName) noexcept {
  try {
    const std::string Content = LogContent(Text);
    plat::TPathResolver Resolver;
    const std::string Native = Resolver.ResolveForCreate(FileName);
    for (int Try = 1; Try <= kMaxNameTries; ++Try) {
      const std::string Name = Try == 1 ? Native : NumberedName(Native, Try);
      // A name taken under another letter case is taken too, as on Windows.
      if (Resolver.Resolve(Name)) continue;
      // The log can hold source text: it is its owner's alone.
      const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (Fd < 0) {
        if (errno == EEXIST) continue;  // written by someone else meanwhile
        return {};
      }
      const bool Written = WriteAll(Fd, Content);
      const bool Closed = ::close(Fd) == 0;
      if (Written && Closed) return Name;
      ::unlink(Name.c_str());
      return {};
    }
    return {};
  } catch (...) {
    return {};
  }
}

std::string WriteExceptionLog(std::string_view Text) noexcept {
  try {
    TProductFolders Folders;
    Folders.InitProductFolders("Quibrex", "Lintwright", "");
    return WriteErrorLog(Text, Folders.AppDataFolder() + "KIV" + FormatTimeStamp(LocalNow()) + ".txt");
  } catch (...) {
    return {};
  }
}

}  // namespace kiv
