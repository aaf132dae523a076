#include "plugin/VersionCheck.h"

#include <charconv>
#include <system_error>

#include "foundation/TextRoutines.h"
#include "foundation/FileVersion.h"
#include "platform/Environment.h"
#include "platform/Utf.h"
#include "plugin/SimpleThread.h"
#include "plugin/ToolsApi.h"

namespace kiv {

namespace {

// The page length rules count characters as the class library does: in
// UTF-16 code units.
std::size_t TextLength(std::string_view S) {
  return plat::AsciiPrefixLength(S) == S.size() ? S.size() : plat::Utf8ToUtf16(S).size();
}

// A whole number; 0 for anything else.
int32_t PieceValue(std::string_view Piece) {
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Piece.data(), Piece.data() + Piece.size(), Value);
  return Error == std::errc() && End == Piece.data() + Piece.size() ? Value : 0;
}

constexpr std::size_t kPageLengthLimit = 100;

}  // namespace

std::string VersionPageUrl() {
  std::string Url = plat::GetEnvironmentVariableText(kVersionUrlVariable);
  return Url.empty() ? std::string(kDefaultVersionUrl) : Url;
}

TVersionNumbers ParseVersionText(std::string_view Text) {
  TVersionNumbers Numbers{};
  std::string_view Rest = Text;
  for (std::size_t I = 0; I < 3; ++I) {
    const std::size_t Dot = Rest.find('.');
    Numbers[I] = PieceValue(Rest.substr(0, Dot));
    Rest = Dot == std::string_view::npos ? std::string_view() : Rest.substr(Dot + 1);
  }
  Numbers[3] = PieceValue(Rest);
  return Numbers;
}

bool IsVersionText(std::string_view Text) {
  std::size_t Pieces = 0;
  std::size_t Digits = 0;
  for (const char C : Text) {
    if (C >= '0' && C <= '9') {
      if (++Digits > 9) return false;
    } else if (C == '.' && Digits > 0 && Pieces < 3) {
      ++Pieces;
      Digits = 0;
    } else {
      return false;
    }
  }
  return Pieces == 3 && Digits > 0;
}

bool IsNewerVersion(const TVersionNumbers& A, const TVersionNumbers& B) { return A > B; }

std::optional<std::string> ExtractVersionText(std::string_view Page) {
  std::string_view Text = Page;
  if (TextLength(Page) > kPageLengthLimit) {
    constexpr std::string_view Open = "<body>";
    const std::size_t Start = Page.find(Open);
    const std::size_t End = Page.find("</body>");
    if (Start != std::string_view::npos && End != std::string_view::npos) {
      const std::size_t First = Start + Open.size();
      Text = End > First ? Page.substr(First, End - First) : std::string_view();
    }
  }
  if (Text.empty() || TextLength(Text) >= kPageLengthLimit) return std::nullopt;
  Text = TrimView(Text);
  if (!IsVersionText(Text)) return std::nullopt;
  return std::string(Text);
}

void GetWebVersion(std::string_view Url, TVersionNumbers& Numbers, std::string& VersionText,
                   const THttpRequestOptions& Options) {
  Numbers = {};
  VersionText.clear();
  std::string Page;
  std::optional<std::string> Found;
  if (HttpGetText(Url, Page, Options)) Found = ExtractVersionText(Page);
  if (!Found) throw EVersionInfoError("Could not get version info from " + std::string(Url));
  VersionText = std::move(*Found);
  Numbers = ParseVersionText(VersionText);
}

bool IsNewerVersionAvailable(std::string_view Url, const TVersionNumbers& Own, bool RaiseErrors,
                             std::string& VersionText, const THttpRequestOptions& Options) {
  VersionText.clear();
  try {
    TVersionNumbers Web{};
    GetWebVersion(Url, Web, VersionText, Options);
    return IsNewerVersion(Web, Own);
  } catch (const EVersionInfoError& Error) {
    VersionText.clear();
    if (RaiseErrors) throw EVersionInfoError(Error.what());
    return false;
  }
}

std::string GetNewerVersion(std::string_view Url, bool RaiseErrors, const THttpRequestOptions& Options) {
  return GetNewerVersion(Url, RaiseErrors, GetModuleVersion(), Options);
}

std::string GetNewerVersion(std::string_view Url, bool RaiseErrors, std::string_view OwnVersion,
                            const THttpRequestOptions& Options) {
  std::string VersionText;
  if (IsNewerVersionAvailable(Url, ParseVersionText(OwnVersion), RaiseErrors, VersionText, Options))
    return VersionText;
  return {};
}

std::string NewerVersionMessage(std::string_view WebVersion, std::string_view OwnVersion) {
  std::string Text = "There is a newer version ";
  Text += WebVersion;
  Text += " available at our web site.\r\nYour current version is ";
  Text += OwnVersion;
  return Text;
}

void ShowNewerVersionMessage(std::string_view VersionText) {
  if (!VersionText.empty()) ShowInformation(NewerVersionMessage(VersionText, GetModuleVersion()));
}

TNewerVersionOutcome DecideNewerVersion(std::string_view Found, std::string_view LastInformedVersion) {
  if (Found.empty() || SameText(Found, LastInformedVersion)) return {};
  return {std::string(Found), true};
}

TNewerVersionCheck::TNewerVersionCheck(TVersionCheckSettings Settings, TOnFound OnFound)
    : FSettings(std::move(Settings)), FOnFound(std::move(OnFound)) {
  if (FSettings.OwnVersion.empty()) FSettings.OwnVersion = GetModuleVersion();
  try {
    FThread = RunInThread([this](std::stop_token Stop) { Run(std::move(Stop)); });
  } catch (const std::system_error&) {
    // No thread, no check: the user is not troubled with it.
  }
}

TNewerVersionCheck::~TNewerVersionCheck() { Stop(); }

void TNewerVersionCheck::Stop() noexcept {
  if (!FThread) return;
  FThread->RequestStop();
  FThread->WaitFor();
}

bool TNewerVersionCheck::Finished() const noexcept { return !FThread || FThread->Finished(); }

void TNewerVersionCheck::Run(std::stop_token Stop) noexcept {
  try {
    THttpRequestOptions Http = FSettings.Http;
    Http.Stop = Stop;
    std::string Found = GetNewerVersion(FSettings.Url, false, FSettings.OwnVersion, Http);
    if (Found.empty() || Stop.stop_requested()) return;
    if (FOnFound) FOnFound(Found);
  } catch (...) {
    // A failed check finds nothing; the user is not troubled with it.
  }
}

}  // namespace kiv
