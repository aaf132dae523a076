/*
 * Fetches one small text over HTTP with curl and reports every failure as False. HttpGetText has
 * ClassifyUrl sort the URL, starts curl once per process, then hands the URL and its kind to
 * Fetch, which limits curl to that one scheme. Fetch uses curl's multi interface so that a stop
 * token can interrupt the wait. The body gathers in a TBody and reaches the caller only after a
 * complete 200 answer.
 */
#include "plugin/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace kiv {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* H) const { curl_url_cleanup(H); }
};
struct TEasyDeleter {
  void operator()(CURL* H) const { curl_easy_cleanup(H); }
};
struct TMultiDeleter {
  void operator()(CURLM* H) const { curl_multi_cleanup(H); }
};
struct TCurlTextDeleter {
  void operator()(char* S) const { curl_free(S); }
};
using TCurlText = std::unique_ptr<char, TCurlTextDeleter>;

enum class TUrlKind { Refused, Https, LoopbackHttp };

// The match is exact; curl returns an IPv6 host inside its brackets, hence "[::1]".
bool IsLoopbackHost(std::string_view Host) {
  return Host == "127.0.0.1" || Host == "[::1]" || Host == "localhost";
}

TUrlKind ClassifyUrl(std::string_view Url) {
  std::unique_ptr<CURLU, TUrlDeleter> Parsed(curl_url());
  if (!Parsed) return TUrlKind::Refused;
  // An embedded zero byte would cut the text curl sees.
  if (Url.find('\0') != std::string_view::npos) return TUrlKind::Refused;
  const std::string Text(Url);
  // With no flags curl assumes no scheme, so a URL without one fails here, as does a scheme this
  // curl does not support.
  if (curl_url_set(Parsed.get(), CURLUPART_URL, Text.c_str(), 0) != CURLUE_OK) return TUrlKind::Refused;
  char* Raw = nullptr;
  if (curl_url_get(Parsed.get(), CURLUPART_SCHEME, &Raw, 0) != CURLUE_OK) return TUrlKind::Refused;
  const TCurlText Scheme(Raw);
  Raw = nullptr;
  if (curl_url_get(Parsed.get(), CURLUPART_HOST, &Raw, 0) != CURLUE_OK) return TUrlKind::Refused;
  const TCurlText Host(Raw);
  const std::string_view SchemeText(Scheme.get());  // curl gives it in lower case
  if (SchemeText == "https") return TUrlKind::Https;
  if (SchemeText == "http" && IsLoopbackHost(Host.get())) return TUrlKind::LoopbackHttp;
  return TUrlKind::Refused;
}

// The result of the single attempt is kept: after a failed start each later call returns False
// without trying again.
bool InitCurl() {
  static std::once_flag Once;
  static bool Ready = false;
  std::call_once(Once, [] { Ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return Ready;
}

// Text never grows past Max, so the subtraction in WriteBody cannot wrap. With Max 65536 and 65000
// bytes held, a block of 536 still fits and one of 537 is refused.
struct TBody {
  std::string Text;
  std::size_t Max = 0;
};

std::size_t WriteBody(char* Data, std::size_t Size, std::size_t Count, void* User) {
  auto& Body = *static_cast<TBody*>(User);
  const std::size_t Length = Size * Count;
  // A short count makes curl abandon the transfer.
  if (Length > Body.Max - Body.Text.size()) return 0;
  Body.Text.append(Data, Length);
  return Length;
}

bool Fetch(const std::string& Url, TUrlKind Kind, std::string& Text, const THttpRequestOptions& Options) {
  std::unique_ptr<CURL, TEasyDeleter> Easy(curl_easy_init());
  std::unique_ptr<CURLM, TMultiDeleter> Multi(curl_multi_init());
  if (!Easy || !Multi) return false;
  // curl takes a total time-out of 0 as no limit, so smaller values are raised to 1.
  const long TimeoutMs = Options.TimeoutMs < 1 ? 1L : static_cast<long>(Options.TimeoutMs);
  TBody Body;
  Body.Max = Options.MaxBodyBytes;
  CURL* E = Easy.get();
  bool Set = curl_easy_setopt(E, CURLOPT_URL, Url.c_str()) == CURLE_OK &&
             // The scheme checked above is the only one curl may speak, and
             // a redirect is an answer like any other that is not 200.
             curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, Kind == TUrlKind::Https ? "https" : "http") == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_TIMEOUT_MS, TimeoutMs) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Body.Max)) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_WRITEDATA, &Body) == CURLE_OK &&
             curl_easy_setopt(E, CURLOPT_USERAGENT, "Lintwright") == CURLE_OK;
  // A local server is reached directly, whatever proxy the environment names.
  if (Set && Kind == TUrlKind::LoopbackHttp) Set = curl_easy_setopt(E, CURLOPT_NOPROXY, "*") == CURLE_OK;
  if (!Set || curl_multi_add_handle(Multi.get(), E) != CURLM_OK) return false;

  bool Ok = false;
  {
    // Wakes the wait below at once when stop is requested.
    CURLM* M = Multi.get();
    // The wakeup is the one multi call curl allows from another thread. Leaving the block destroys
    // Wake, which waits for a callback still running, so M is not used after its handle is gone.
    const std::stop_callback Wake(Options.Stop, [M] { curl_multi_wakeup(M); });
    int Running = 1;
    while (!Options.Stop.stop_requested()) {
      if (curl_multi_perform(M, &Running) != CURLM_OK) break;
      if (Running == 0) {
        // Running at 0 says only that the transfer ended; how it ended is in the message queue.
        int Left = 0;
        for (CURLMsg* Msg = curl_multi_info_read(M, &Left); Msg; Msg = curl_multi_info_read(M, &Left)) {
          if (Msg->msg == CURLMSG_DONE && Msg->easy_handle == E && Msg->data.result == CURLE_OK) {
            long Status = 0;
            Ok = curl_easy_getinfo(E, CURLINFO_RESPONSE_CODE, &Status) == CURLE_OK && Status == 200;
          }
        }
        break;
      }
      // curl shortens the wait to its own time-outs.
      if (curl_multi_poll(M, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
  }
  // E must leave Multi before the two owners clean up their handles.
  curl_multi_remove_handle(Multi.get(), E);
  if (Ok) Text = std::move(Body.Text);
  return Ok;
}

}  // namespace

bool IsAllowedHttpUrl(std::string_view Url) { return ClassifyUrl(Url) != TUrlKind::Refused; }

bool HttpGetText(std::string_view Url, std::string& Text, const THttpRequestOptions& Options) {
  // Url must not be a view into Text, which is emptied before Url is read.
  Text.clear();
  try {
    const TUrlKind Kind = ClassifyUrl(Url);
    if (Kind == TUrlKind::Refused || Options.Stop.stop_requested() || !InitCurl()) return false;
    return Fetch(std::string(Url), Kind, Text, Options);
  } catch (...) {
    Text.clear();
    return false;
  }
}

}  // namespace kiv
