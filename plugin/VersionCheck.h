#pragma once
// The new-version check: the number of the newest released version is read
// from the maker's version page, compared with the plug-in's own file
// version, and a newer one is told to the user once.
//
// A version is four whole numbers written with dots between them
// ("9.21.3.0"); versions compare piece by piece from the first. The version
// page holds either the version text alone or an HTML page whose body is
// the version text. Every failure of the check is silent: it simply finds
// nothing. The check runs on a thread of its own (TNewerVersionCheck); its
// result goes to the main thread, which alone touches the options.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/EngineErrors.h"
#include "plugin/HttpClient.h"

namespace kiv {

class TSimpleThread;

// The four numbers of a version, major first.
using TVersionNumbers = std::array<int32_t, 4>;

// The version page used unless the environment variable below names another.
inline constexpr std::string_view kDefaultVersionUrl = "https://www.quibrex.com/KivV2.htm";
inline constexpr std::string_view kVersionUrlVariable = "KIV_VERSION_URL";

// The URL of the version page: KIV_VERSION_URL when set and not empty, else
// kDefaultVersionUrl.
std::string VersionPageUrl();

// Raised when the version page gives no usable version.
class EVersionInfoError : public EKivError {
 public:
  using EKivError::EKivError;
};

// The four dot-separated pieces of Text: the pieces before the first three
// dots and all that follows the third dot. A piece that is not a whole
// number, and a piece that is missing, is 0.
TVersionNumbers ParseVersionText(std::string_view Text);

// Whether Text is a version of exactly four pieces of 1 to 9 decimal digits.
bool IsVersionText(std::string_view Text);

// True when A is greater than B, piece by piece from the first.
bool IsNewerVersion(const TVersionNumbers& A, const TVersionNumbers& B);

// The version text of a version page: a page of more than 100 characters
// whose first "<body>" and first "</body>" (exact case) are both present
// gives the text between them, any other page gives itself; that text must
// be shorter than 100 characters and, without leading and trailing blanks
// and line breaks, a version (IsVersionText). Nothing otherwise.
std::optional<std::string> ExtractVersionText(std::string_view Page);

// Fetches Url and extracts its version: the trimmed version text and its
// numbers. Raises EVersionInfoError "Could not get version info from <Url>"
// when the request fails or the page holds no version.
void GetWebVersion(std::string_view Url, TVersionNumbers& Numbers, std::string& VersionText,
                   const THttpRequestOptions& Options = {});

// True with the web version's text when the version at Url is greater than
// Own. A failure gives False and an empty text, or, with RaiseErrors, raises
// EVersionInfoError with the failure's message.
bool IsNewerVersionAvailable(std::string_view Url, const TVersionNumbers& Own, bool RaiseErrors,
                             std::string& VersionText, const THttpRequestOptions& Options = {});

// The version text at Url when it is newer than OwnVersion (by default the
// plug-in's file version), else the empty text.
std::string GetNewerVersion(std::string_view Url, bool RaiseErrors, const THttpRequestOptions& Options = {});
std::string GetNewerVersion(std::string_view Url, bool RaiseErrors, std::string_view OwnVersion,
                            const THttpRequestOptions& Options);

// The text of the box that tells the user about WebVersion.
std::string NewerVersionMessage(std::string_view WebVersion, std::string_view OwnVersion);

// Shows NewerVersionMessage with the plug-in's file version in an
// information box (main thread only); nothing for an empty VersionText.
void ShowNewerVersionMessage(std::string_view VersionText);

// What the main thread does with a version the check found.
struct TNewerVersionOutcome {
  // The version to tell at the next analysis command; empty when none.
  std::string NewerVersion;
  // When set, the stored LastInformedVersion becomes NewerVersion and the
  // options are marked modified (so they are written when the plug-in ends);
  // no other option changes.
  bool ChangesLastInformed = false;
};

// The outcome for Found against the stored LastInformedVersion: nothing for
// an empty Found or one already told (equal ignoring case), else Found, to
// tell and to store.
TNewerVersionOutcome DecideNewerVersion(std::string_view Found, std::string_view LastInformedVersion);

struct TVersionCheckSettings {
  std::string Url = VersionPageUrl();
  // The version compared with the web version.
  std::string OwnVersion;  // empty: the plug-in's file version
  THttpRequestOptions Http;  // Http.Stop is the check's own; any set here is ignored
};

// One background check: started by the constructor on a thread of its own,
// it fetches the version page once and keeps a newer version for the main
// thread. Destroying the check (or Stop) abandons a request still waiting
// for the server and waits for the thread, so no code of the check runs
// afterwards.
class TNewerVersionCheck {
 public:
  // Called on the check's thread, once, with a newer version when one was
  // found and the check was not stopped; it may hand the version to the
  // main thread, but must not wait for it (the main thread may be waiting
  // in Stop).
  using TOnFound = std::function<void(const std::string& Version)>;

  // Starts the check; when no thread can be made there is simply no check.
  explicit TNewerVersionCheck(TVersionCheckSettings Settings, TOnFound OnFound = {});
  ~TNewerVersionCheck();
  TNewerVersionCheck(const TNewerVersionCheck&) = delete;
  TNewerVersionCheck& operator=(const TNewerVersionCheck&) = delete;

  // Abandons the request and waits for the thread; OnFound never runs after
  // it returns. Idempotent.
  void Stop() noexcept;
  // True once the check's thread has ended.
  bool Finished() const noexcept;

 private:
  void Run(std::stop_token Stop) noexcept;

  TVersionCheckSettings FSettings;
  TOnFound FOnFound;
  std::unique_ptr<TSimpleThread> FThread;  // last: started after the fields it uses
};

}  // namespace kiv
