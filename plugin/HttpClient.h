#pragma once
// One HTTP GET of a small text resource, for the plug-in's new-version check.
//
// Only HTTPS is spoken, except to a loopback host (127.0.0.1, ::1,
// localhost), where plain HTTP is allowed too so that a local server can
// stand in for the real one. Redirects are not followed; only a 200 answer
// counts; the answer's size and the request's duration are bounded; the
// request can be abandoned through a stop token at any moment. Nothing
// fetched is ever run or stored: the caller gets text.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace kiv {

// The longest a request of the builds with the Indy-style client may take.
inline constexpr int32_t kIndyHttpTimeoutMs = 4000;
// The same for the builds with the class library's client, which sets none
// of its own: a request must still end.
inline constexpr int32_t kDefaultHttpTimeoutMs = 15000;
// Answers above this size are refused.
inline constexpr std::size_t kMaxHttpBodyBytes = 64 * 1024;

// The time-out of a build's HTTP client.
constexpr int32_t HttpTimeoutForClient(bool IndyClient) {
  return IndyClient ? kIndyHttpTimeoutMs : kDefaultHttpTimeoutMs;
}

struct THttpRequestOptions {
  // The longest the whole request (connection and answer) may take; values
  // below 1 count as 1.
  int32_t TimeoutMs = kDefaultHttpTimeoutMs;
  // Larger answers are refused.
  std::size_t MaxBodyBytes = kMaxHttpBodyBytes;
  // When stop is requested the request is abandoned at once (no result).
  std::stop_token Stop;
};

// Whether Url may be fetched: an https URL, or an http URL whose host is a
// loopback name or address. A malformed URL is not allowed.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsAllowedHttpUrl(std::string_view Url);

// One GET of Url. True with the answer's body (bytes as sent, taken as UTF-8
// text) when the server answered 200 in time with a body within the limit;
// otherwise False with empty Text: a refused URL, no connection, a time-out,
// a stop, a redirect or any other status, an oversized answer. Never throws.
bool HttpGetText(std::string_view Url, std::string& Text, const THttpRequestOptions& Options = {});

}  // namespace kiv
