// One libcurl transfer set up the way every transfer of the client runs: the user's proxy settings,
// HTTP and HTTPS only (redirects, where followed, to HTTPS only), certificates and host names always
// verified, bounded connect time, and the bounds of its kind.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "platform/internet_session.h"

namespace freshen::platform {

// Starts libcurl once per process, from any thread; false when it could not be started.
bool StartLibcurl();

// A web-service call (small answers) ends after a total time and when no byte moves for the stall
// time. A download ends when its rate stays below the minimum for the rate window, silence included.
enum class TransferKind { Call, Download };

// A download still running has written to its file within this many seconds: the connect time and
// twice the rate window, within which a download below the minimum rate has ended.
long DownloadSilenceLimitSeconds();

class CurlEasy {
 public:
  // Handle() is null when libcurl could not be started or had no memory.
  explicit CurlEasy(TransferKind kind);
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* Handle() const { return mHandle; }
  // Sets the address of the next transfer and the proxy for it: the environment's when a variable
  // names one, else the desktop's for this address (desktop_proxy.h). May block for the lookup.
  bool SetUrl(const std::string& url);
  // Adds one request header line ("Name: value", or "Name:" to leave out one libcurl would send).
  bool AddHeader(const char* line);

 private:
  CURL* mHandle = nullptr;
  curl_slist* mHeaders = nullptr;
  std::string mTestCaFile;
};

// The Internet layer's error for a transfer that ended with `result`.
InternetError InternetErrorOf(CURL* handle, CURLcode result);

// The Internet layer's error with its number and message.
InternetError InternetErrorFor(std::int32_t code);

}  // namespace freshen::platform
