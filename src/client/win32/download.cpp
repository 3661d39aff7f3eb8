#include "platform/download.h"

#include <urlmon.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "build_settings.h"
#include "log/log.h"
#include "test_hooks.h"
#include "text/ascii_case.h"
#include "win32/transfer_times.h"
#include "win32/wide_string.h"

namespace freshen::platform {

const std::uint32_t kInvalidParameterError = ERROR_INVALID_PARAMETER;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
// The certificate failure some Internet layers report in place of the security problem.
constexpr std::uint32_t kInvalidCertificate = 0x800C0019u;

std::int32_t FileFailure(DWORD error) {
  return kDownloadFileErrorBase | static_cast<std::int32_t>(error & 0xffffu);
}

std::int32_t StatusFailure(DWORD status) {
  switch (status) {
    case 404:
    case 410:
      return kDownloadNotFound;
    case 401:
    case 407:
      return kDownloadAuthenticationRequired;
    default:
      return kDownloadFailure;
  }
}

// An error of the Internet layer that reached the download as a system error.
std::int32_t InternetFailure(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      return kDownloadTimeout;
    case ERROR_INTERNET_INVALID_URL:
      return kDownloadInvalidUrl;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return kDownloadNotFound;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return kDownloadCannotConnect;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
      return kDownloadSecurityProblem;
    default:
      return kDownloadFailure;
  }
}

// The download's code for the result of the download service.
std::int32_t ResultFailure(HRESULT result) {
  const auto code = static_cast<std::uint32_t>(result);
  switch (code) {
    case static_cast<std::uint32_t>(INET_E_INVALID_URL):
      return kDownloadInvalidUrl;
    case static_cast<std::uint32_t>(INET_E_NO_SESSION):
    case static_cast<std::uint32_t>(INET_E_CANNOT_CONNECT):
      return kDownloadCannotConnect;
    case static_cast<std::uint32_t>(INET_E_RESOURCE_NOT_FOUND):
    case static_cast<std::uint32_t>(INET_E_OBJECT_NOT_FOUND):
      return kDownloadNotFound;
    case static_cast<std::uint32_t>(INET_E_DATA_NOT_AVAILABLE):
      return kDownloadNoData;
    case static_cast<std::uint32_t>(INET_E_AUTHENTICATION_REQUIRED):
      return kDownloadAuthenticationRequired;
    case static_cast<std::uint32_t>(INET_E_CONNECTION_TIMEOUT):
      return kDownloadTimeout;
    case static_cast<std::uint32_t>(INET_E_UNKNOWN_PROTOCOL):
      return kDownloadUnknownProtocol;
    case static_cast<std::uint32_t>(INET_E_SECURITY_PROBLEM):
    case kInvalidCertificate:
      return kDownloadSecurityProblem;
    case static_cast<std::uint32_t>(INET_E_REDIRECT_FAILED):
    case static_cast<std::uint32_t>(INET_E_REDIRECT_TO_DIR):
      return kDownloadRedirectFailed;
    case static_cast<std::uint32_t>(E_OUTOFMEMORY):
      return kDownloadOutOfMemory;
    default:
      break;
  }
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
    const DWORD error = HRESULT_CODE(result);
    return error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST ? InternetFailure(error)
                                                                        : FileFailure(error);
  }
  return kDownloadFailure;
}

// Scheme, host (A-Z lowered) and port of an absolute URL, the port filled in from the scheme.
struct Origin {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  std::u16string host;
  INTERNET_PORT port = 0;
};

bool ReadOrigin(std::u16string_view url, Origin& origin) {
  const std::wstring text = Wide(url);
  wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH + 1;
  if (text.empty() || !InternetCrackUrlW(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
    return false;
  origin.scheme = parts.nScheme;
  origin.host = AsciiLower(FromWide(std::wstring_view(host, parts.dwHostNameLength)));
  origin.port = parts.nPort;
  return !origin.host.empty();
}

// A redirect is followed only where the file stays as safe as it was: to HTTPS, and from an HTTPS
// address only to the same server (host and port). A plain-HTTP address may only move up to HTTPS.
bool MayFollow(std::u16string_view from, std::u16string_view to) {
  Origin source;
  Origin target;
  if (!ReadOrigin(from, source) || !ReadOrigin(to, target) || target.scheme != INTERNET_SCHEME_HTTPS)
    return false;
  return source.scheme != INTERNET_SCHEME_HTTPS || (source.host == target.host && source.port == target.port);
}

// The value of the first header line of this name (lower case) among the raw answer headers, A-Z
// lowered, without blanks around it; none when there is no such line.
std::optional<std::u16string> HeaderValue(const wchar_t* headers, std::u16string_view name) {
  if (!headers) return std::nullopt;
  const std::u16string lowered = AsciiLower(FromWide(headers));
  for (std::size_t lineStart = 0; lineStart < lowered.size();) {
    std::size_t lineEnd = lowered.find(u'\n', lineStart);
    if (lineEnd == std::u16string::npos) lineEnd = lowered.size();
    std::u16string_view line = std::u16string_view(lowered).substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    if (!line.starts_with(name) || line.substr(name.size(), 1) != u":") continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t'))
      line.remove_suffix(1);
    return std::u16string(line);
  }
  return std::nullopt;
}

// A decimal length of at most 19 digits; none for anything else.
std::optional<std::uint64_t> Length(const std::optional<std::u16string>& text) {
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t c : *text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The receiver of the download service's notifications: judges redirects, answers and sizes,
// passes the progress on, and ends a download that breaks a bound. The watchdog, a thread of its own,
// ends one whose service stays silent for the stall time before the answer (while it finds the
// server, connects, sends the request and waits, reconnections unseen included), and, once the
// answer has begun, one whose rate over the rate window stays below the minimum, silence included.
class BindCallback final : public IBindStatusCallback, public IHttpNegotiate, public IServiceProvider {
 public:
  BindCallback(std::u16string_view url, DownloadCallback* progress, std::uint64_t maxBytes)
      : mUrl(url), mProgress(progress), mMaxBytes(maxBytes) {}
  ~BindCallback() { StopWatchdog(); }
  BindCallback(const BindCallback&) = delete;
  BindCallback& operator=(const BindCallback&) = delete;

  // The result of the download, once the service has returned `result`.
  std::int32_t Outcome(HRESULT result) const {
    if (mRedirectRefused) return kDownloadRedirectFailed;
    if (mTooLarge) return kDownloadTooLarge;
    if (mTimedOut) return kDownloadTimeout;
    // An error status counts even where the service reports success with an empty file.
    if (mStatus != 0 && (mStatus < 200 || mStatus > 299)) return StatusFailure(mStatus);
    if (FAILED(result)) return ResultFailure(result);
    return 0;
  }
  std::optional<std::uint64_t> AnnouncedLength() const { return mLength; }
  // The address the file came from in the end, past the redirects followed.
  const std::u16string& FinalUrl() const { return mUrl; }

  void StartWatchdog() {
    const std::uint64_t minRate = DownloadMinRate();
    mWatchdog = std::thread([this, minRate] { Watch(minRate, DownloadRateWindow()); });
  }
  void StopWatchdog() {
    {
      std::lock_guard lock(mMutex);
      mFinished = true;
    }
    mWake.notify_all();
    if (mWatchdog.joinable()) mWatchdog.join();
  }

  // IUnknown. The receiver lives on the downloading thread's stack for the whole download.
  STDMETHODIMP QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
    } else if (IsEqualIID(id, IID_IHttpNegotiate)) {
      *object = static_cast<IHttpNegotiate*>(this);
    } else if (IsEqualIID(id, IID_IServiceProvider)) {
      *object = static_cast<IServiceProvider*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IServiceProvider: how the service asks for the answer's negotiator.
  STDMETHODIMP QueryService(REFGUID, REFIID id, void** object) override { return QueryInterface(id, object); }

  // IBindStatusCallback
  STDMETHODIMP OnStartBinding(DWORD, IBinding* binding) override {
    std::lock_guard lock(mMutex);
    if (binding) binding->AddRef();
    if (mBinding) mBinding->Release();
    mBinding = binding;
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) override {
    if (statusCode == BINDSTATUS_REDIRECTING) {
      StartPhase(true);
      if (!Follows(statusText ? FromWide(statusText) : std::u16string(), mRedirectsTold)) return Abort();
      return S_OK;
    }
    if (statusCode == BINDSTATUS_FINDINGRESOURCE || statusCode == BINDSTATUS_CONNECTING ||
        statusCode == BINDSTATUS_SENDINGREQUEST)
      StartPhase(true);
    if (statusCode == BINDSTATUS_SENDINGREQUEST) ++mRequestsSent;
    if (!FollowsCurrentUrl()) return Abort();
    if (statusCode == BINDSTATUS_BEGINDOWNLOADDATA || statusCode == BINDSTATUS_DOWNLOADINGDATA ||
        statusCode == BINDSTATUS_ENDDOWNLOADDATA) {
      if (progress > mMaxBytes || progressMax > mMaxBytes) {
        mTooLarge = true;
        return Abort();
      }
      if (progress > mReceived) {
        mReceived = progress;
        if (mProgress) mProgress->OnProgress(progress, progressMax);
      }
    }
    return mAborted ? E_ABORT : S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override {
    std::lock_guard lock(mMutex);
    if (mBinding) mBinding->Release();
    mBinding = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    *flags |= BINDF_GETNEWESTVERSION | BINDF_PRAGMA_NO_CACHE | BINDF_NO_UI | BINDF_SILENTOPERATION;
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  // IHttpNegotiate
  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders) override {
    // Every cache between here and the server is asked to pass the request on.
    static constexpr wchar_t kNoCache[] = L"Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    auto* headers = static_cast<wchar_t*>(CoTaskMemAlloc(sizeof kNoCache));
    if (!headers) return E_OUTOFMEMORY;
    std::copy(std::begin(kNoCache), std::end(kNoCache), headers);
    *additionalHeaders = headers;
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD status, LPCWSTR headers, LPCWSTR, LPWSTR* additionalHeaders) override {
    if (additionalHeaders) *additionalHeaders = nullptr;
    if (!FollowsCurrentUrl()) return Abort();
    mStatus = status;
    StartPhase(false);
    mLength = Length(HeaderValue(headers, u"content-length"));
    // A body that arrives encoded is stored decoded: its length is no longer the announced one.
    if (HeaderValue(headers, u"content-encoding").value_or(u"identity") != u"identity") mLength.reset();
    // A redirect that the service did not follow was refused on the way.
    if (status >= 300 && status < 400 && HeaderValue(headers, u"location")) mRedirectRefused = true;
    // No error page and no file announced larger than allowed is fetched at all.
    if (status < 200 || status > 299) return Abort();
    if (mLength && *mLength > mMaxBytes) {
      mTooLarge = true;
      return Abort();
    }
    return S_OK;
  }

 private:
  HRESULT Abort() {
    IBinding* binding = nullptr;
    {
      std::lock_guard lock(mMutex);
      mAborted = true;
      binding = mBinding;
      if (binding) binding->AddRef();
    }
    if (binding) {
      binding->Abort();
      binding->Release();
    }
    return E_ABORT;
  }

  // Judges a redirect to `target`, counted in `count`; false when it is refused.
  bool Follows(const std::u16string& target, int& count) {
    ++count;
    const int redirects = std::max({mRedirectsTold, mAddressChanges, mRequestsSent - 1});
    if (redirects > kMaxRedirects || !MayFollow(mUrl, target)) {
      mRedirectRefused = true;
      return false;
    }
    mUrl = target;
    return true;
  }

  // A redirect that the service followed by itself shows as a new address of the transfer; more
  // requests than redirects allowed count as well. False when one is refused.
  bool FollowsCurrentUrl() {
    if (mRequestsSent - 1 > kMaxRedirects) {
      mRedirectRefused = true;
      return false;
    }
    const std::optional<std::u16string> current = CurrentUrl();
    return !current || *current == mUrl || Follows(*current, mAddressChanges);
  }

  // The address the service fetches now, past the redirects it followed; none where it does not tell.
  std::optional<std::u16string> CurrentUrl() {
    IBinding* binding = nullptr;
    {
      std::lock_guard lock(mMutex);
      binding = mBinding;
      if (binding) binding->AddRef();
    }
    if (!binding) return std::nullopt;
    IWinInetHttpInfo* info = nullptr;
    std::optional<std::u16string> url;
    if (SUCCEEDED(binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info))) && info) {
      std::wstring buffer(INTERNET_MAX_URL_LENGTH + 1, L'\0');
      DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      if (info->QueryOption(INTERNET_OPTION_URL, buffer.data(), &size) == S_OK)
        url = FromWide(buffer.c_str());
      info->Release();
    }
    binding->Release();
    return url;
  }

  // The service has told of a step before the answer (true: the stall time bounds the silence from
  // here), or the answer has begun (false: the rate is measured from here).
  void StartPhase(bool beforeAnswer) {
    std::lock_guard lock(mMutex);
    mBeforeAnswer = beforeAnswer;
    mPhaseStart = Clock::now();
    mPhaseBytes = mReceived;
  }

  void Watch(std::uint64_t minRate, std::chrono::milliseconds window) {
    const auto seconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(window).count());
    std::unique_lock lock(mMutex);
    while (!mFinished && !mAborted) {
      mWake.wait_for(lock, std::chrono::milliseconds(100));
      if (mFinished || mAborted) return;
      const Clock::time_point now = Clock::now();
      if (now - mPhaseStart < (mBeforeAnswer ? CallStallTime() : window)) continue;
      if (!mBeforeAnswer && (minRate == 0 || mReceived - mPhaseBytes >= minRate * seconds)) {
        mPhaseStart = now;
        mPhaseBytes = mReceived;
        continue;
      }
      mTimedOut = true;
      lock.unlock();
      Abort();
      return;
    }
  }

  std::u16string mUrl;
  DownloadCallback* mProgress;
  std::uint64_t mMaxBytes;
  // Redirects followed: those the service told of, the changes of address it showed, and the
  // requests it sent after the first; the service tells of them in one of these ways or another.
  int mRedirectsTold = 0;
  int mAddressChanges = 0;
  int mRequestsSent = 0;
  DWORD mStatus = 0;
  std::optional<std::uint64_t> mLength;
  std::atomic<std::uint64_t> mReceived = 0;
  std::atomic<bool> mRedirectRefused = false;
  std::atomic<bool> mTooLarge = false;
  std::atomic<bool> mTimedOut = false;

  std::mutex mMutex;
  std::condition_variable mWake;
  IBinding* mBinding = nullptr;
  bool mAborted = false;
  bool mFinished = false;
  bool mBeforeAnswer = true;
  Clock::time_point mPhaseStart = Clock::now();
  std::uint64_t mPhaseBytes = 0;
  std::thread mWatchdog;
};

// COM for the calling thread while it lives; a thread that has COM in another apartment keeps it.
class ComScope {
 public:
  ComScope() : mResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(mResult)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Ready() const { return SUCCEEDED(mResult) || mResult == RPC_E_CHANGED_MODE; }

 private:
  HRESULT mResult;
};

// Removes the temporary files of earlier downloads of the same target that never ended (the process
// was ended during the download): plain files untouched for longer than any running download can be.
void RemoveAbandonedTemporaries(const std::wstring& folder, const std::wstring& prefix) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW((folder + prefix + L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  const auto limit = kConnectTime + 2 * DownloadRateWindow();
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // File times count 100 ns.
  const std::uint64_t oldest = ticks(now) - static_cast<std::uint64_t>(limit.count()) * 10000;
  do {
    const std::wstring_view name = found.cFileName;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (ticks(found.ftLastWriteTime) < oldest) DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Creates an empty file of a new name "<prefix>XXXXXX" in the folder; false when none could be made.
bool CreateTemporary(const std::wstring& folder, const std::wstring& prefix, std::wstring& path,
                     DWORD& error) {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + prefix;
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (std::size(kLetters) - 1)];
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// The downloaded file's size, once it is on disk; 0 with the system error when it is not readable.
DWORD FlushedSize(const std::wstring& path, std::uint64_t& size) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  LARGE_INTEGER length{};
  DWORD error = ERROR_SUCCESS;
  if (!GetFileSizeEx(file, &length) || !FlushFileBuffers(file)) error = GetLastError();
  CloseHandle(file);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return error;
}

}  // namespace

std::uint64_t MaxWorkerSize() { return test_hooks::MaxWorkerSize().value_or(build::kMaxWorkerSize); }

std::uint64_t MaxBannerSize() { return test_hooks::MaxBannerSize().value_or(build::kMaxBannerSize); }

std::int32_t DownloadToFile(std::u16string_view url, const std::u16string& target, DownloadCallback* progress,
                            std::uint64_t maxBytes) {
  // Only the web's own schemes: the download service would read a local file or a resource as well.
  const std::size_t schemeEnd = url.find(u':');
  if (schemeEnd == std::u16string_view::npos || schemeEnd == 0) return kDownloadInvalidUrl;
  const std::u16string scheme = AsciiLower(url.substr(0, schemeEnd));
  if (scheme != u"http" && scheme != u"https") return kDownloadUnknownProtocol;
  Origin origin;
  if (!ReadOrigin(url, origin)) return kDownloadInvalidUrl;

  ComScope com;
  if (!com.Ready()) return kDownloadFailure;
  const std::wstring address = Wide(url);
  if (!DeleteUrlCacheEntryW(address.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      LogWarning(u"delete Cache from '%s' failed with errorcode: %d", url, static_cast<std::int32_t>(error));
  }

  // A temporary file beside the target (so the final move stays on one volume), moved over the target
  // only when it is complete and on disk.
  const std::wstring targetPath = Wide(target);
  const std::size_t nameStart = targetPath.find_last_of(L"\\/") + 1;  // 0 without a folder
  const std::wstring folder = targetPath.substr(0, nameStart);
  const std::wstring prefix = L"." + targetPath.substr(nameStart) + L".";
  RemoveAbandonedTemporaries(folder, prefix);
  std::wstring temporary;
  DWORD error = ERROR_SUCCESS;
  if (!CreateTemporary(folder, prefix, temporary, error)) return FileFailure(error);

  BindCallback callback(url, progress, maxBytes);
  callback.StartWatchdog();
  const HRESULT downloaded = URLDownloadToFileW(nullptr, address.c_str(), temporary.c_str(), 0, &callback);
  callback.StopWatchdog();
  // The service keeps a copy in the Internet cache on the way; the file lives only where it was asked for.
  DeleteUrlCacheEntryW(address.c_str());
  DeleteUrlCacheEntryW(Wide(callback.FinalUrl()).c_str());
  std::int32_t result = callback.Outcome(downloaded);
  if (result == 0) {
    std::uint64_t size = 0;
    error = FlushedSize(temporary, size);
    if (error != ERROR_SUCCESS) {
      result = FileFailure(error);
    } else if (size > maxBytes) {
      result = kDownloadTooLarge;
    } else if (callback.AnnouncedLength() && size != *callback.AnnouncedLength()) {
      result = kDownloadFailure;  // cut off before the announced end
    }
  }
  if (result == 0 && !MoveFileExW(temporary.c_str(), targetPath.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = FileFailure(GetLastError());
  }
  if (result != 0) DeleteFileW(temporary.c_str());
  return result;
}

}  // namespace freshen::platform
