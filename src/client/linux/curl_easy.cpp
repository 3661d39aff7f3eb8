#include "linux/curl_easy.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "build_settings.h"
#include "linux/desktop_proxy.h"
#include "test_hooks.h"

namespace freshen::platform {
namespace {

constexpr char kUserAgent[] = "TessikFreshen";
constexpr long kConnectSeconds = 30;
// A call that moves no byte for this long ends with the timeout error.
constexpr long kStallSeconds = 60;
// libcurl takes its times and rates as long.
constexpr std::uint64_t kLongMax = static_cast<std::uint64_t>(std::numeric_limits<long>::max());

// A build setting, or the test hook's number that replaces it.
long TestableSetting(std::optional<std::uint64_t> hook, long setting) {
  return hook ? static_cast<long>(std::min(*hook, kLongMax)) : setting;
}

// A CA trusted in addition to the system's store: the build's own (a private update server), or in the
// test build the test CA.
std::string TestCaFile() { return test_hooks::CaFile().value_or(build::kExtraCaFile); }

CURLcode AddTestCa(CURL*, void* sslContext, void* file) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (X509_STORE_load_file(store, static_cast<const std::string*>(file)->c_str()) == 1) return CURLE_OK;
  ERR_clear_error();
  return CURLE_SSL_CACERT_BADFILE;
}

std::int32_t CertificateFailure(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_UNSPECIFIED:  // libcurl checks the host name itself and then reports this
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return internet_error::kCertificateNameInvalid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return internet_error::kCertificateDateInvalid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return internet_error::kCertificateAuthorityInvalid;
    default:
      return internet_error::kCertificateInvalid;
  }
}

long DownloadRateWindowSeconds() {
  return TestableSetting(test_hooks::DownloadRateWindowSeconds(), build::kDownloadRateWindowSeconds);
}

}  // namespace

long DownloadSilenceLimitSeconds() { return kConnectSeconds + 2 * DownloadRateWindowSeconds(); }

bool StartLibcurl() {
  // Thread-safe through the static's initialisation; libcurl stays up until the process ends.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

CurlEasy::CurlEasy(TransferKind kind) {
  if (!StartLibcurl()) return;
  mHandle = curl_easy_init();
  if (!mHandle) return;
  // Any thread may run a transfer: no signals (the resolver runs in a thread of its own).
  curl_easy_setopt(mHandle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(mHandle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(mHandle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect that a transfer follows never leads to plain HTTP.
  curl_easy_setopt(mHandle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(mHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(mHandle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(mHandle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(mHandle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  if (kind == TransferKind::Call) {
    // A service that answers a byte at a time must not hold the check: the whole call is bounded.
    curl_easy_setopt(mHandle, CURLOPT_TIMEOUT,
                     TestableSetting(test_hooks::CallTimeoutSeconds(), build::kCallTimeoutSeconds));
    curl_easy_setopt(mHandle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(mHandle, CURLOPT_LOW_SPEED_TIME,
                     TestableSetting(test_hooks::StallSeconds(), kStallSeconds));
  } else {
    // A file may take long, but not at a trickle.
    curl_easy_setopt(mHandle, CURLOPT_LOW_SPEED_LIMIT,
                     TestableSetting(test_hooks::DownloadMinRate(), build::kDownloadMinRate));
    curl_easy_setopt(mHandle, CURLOPT_LOW_SPEED_TIME, DownloadRateWindowSeconds());
  }
  mTestCaFile = TestCaFile();
  if (!mTestCaFile.empty()) {
    // A store of its own per transfer, so the test CA never lands in a shared cached one.
    curl_easy_setopt(mHandle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(mHandle, CURLOPT_SSL_CTX_FUNCTION, &AddTestCa);
    curl_easy_setopt(mHandle, CURLOPT_SSL_CTX_DATA, &mTestCaFile);
  }
  // Proxies: libcurl reads the user's http_proxy, https_proxy, all_proxy and no_proxy itself; SetUrl
  // adds the desktop's. A proxy never relaxes the checks of the server's certificate above.
}

CurlEasy::~CurlEasy() {
  if (mHandle) curl_easy_cleanup(mHandle);
  curl_slist_free_all(mHeaders);
}

bool CurlEasy::SetUrl(const std::string& url) {
  const std::string proxy = ProxyFor(url);
  // No proxy of its own: libcurl takes the environment's, no_proxy included.
  return curl_easy_setopt(mHandle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(mHandle, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str()) == CURLE_OK;
}

bool CurlEasy::AddHeader(const char* line) {
  curl_slist* headers = curl_slist_append(mHeaders, line);
  if (!headers) return false;
  mHeaders = headers;
  return curl_easy_setopt(mHandle, CURLOPT_HTTPHEADER, mHeaders) == CURLE_OK;
}

InternetError InternetErrorOf(CURL* handle, CURLcode result) {
  long osError = 0;
  long verifyResult = X509_V_OK;
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return InternetErrorFor(internet_error::kTimeout);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return InternetErrorFor(internet_error::kInvalidUrl);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return InternetErrorFor(internet_error::kNameNotResolved);
    case CURLE_COULDNT_CONNECT:
      return InternetErrorFor(internet_error::kCannotConnect);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return InternetErrorFor(internet_error::kConnectionAborted);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
      return InternetErrorFor(osError == ECONNRESET || osError == EPIPE ? internet_error::kConnectionReset
                                                                        : internet_error::kConnectionAborted);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_TOO_MANY_REDIRECTS:
      return InternetErrorFor(internet_error::kInvalidServerResponse);
    case CURLE_PEER_FAILED_VERIFICATION:
      curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
      return InternetErrorFor(CertificateFailure(verifyResult));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return InternetErrorFor(internet_error::kSecureChannelError);
    default:
      return InternetErrorFor(internet_error::kInternalError);
  }
}

InternetError InternetErrorFor(std::int32_t code) {
  const char16_t* text = u"An internal error occurred in the Internet layer.";
  switch (code) {
    case internet_error::kTimeout:
      text = u"The operation timed out.";
      break;
    case internet_error::kInvalidUrl:
      text = u"The address is not valid.";
      break;
    case internet_error::kNameNotResolved:
      text = u"The server name could not be resolved.";
      break;
    case internet_error::kCannotConnect:
      text = u"A connection with the server could not be established.";
      break;
    case internet_error::kConnectionAborted:
      text = u"The connection with the server was terminated abnormally.";
      break;
    case internet_error::kConnectionReset:
      text = u"The connection with the server was reset.";
      break;
    case internet_error::kCertificateDateInvalid:
      text = u"The server's certificate has expired or is not valid yet.";
      break;
    case internet_error::kCertificateNameInvalid:
      text = u"The server's certificate was issued for another host name.";
      break;
    case internet_error::kCertificateAuthorityInvalid:
      text = u"The server's certificate was issued by an authority that is not trusted.";
      break;
    case internet_error::kInvalidServerResponse:
      text = u"The server returned an invalid or unrecognized response.";
      break;
    case internet_error::kSecureChannelError:
      text = u"A secure channel with the server could not be established.";
      break;
    case internet_error::kCertificateInvalid:
      text = u"The server's certificate is invalid.";
      break;
    default:
      code = internet_error::kInternalError;
      break;
  }
  return InternetError{code, text};
}

}  // namespace freshen::platform
