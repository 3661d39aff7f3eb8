#include "linux/desktop_proxy.h"

#include <curl/curl.h>
#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

#include "log/log.h"
#include "text/ascii_case.h"
#include "text/convert.h"

namespace freshen::platform {
namespace {

// The resolver's scheme and the one libcurl is given for it.
struct ProxyScheme {
  std::string_view answered;
  std::string_view curl;
};
constexpr ProxyScheme kProxySchemes[] = {
    {"http", "http"},      {"https", "https"},     {"socks4", "socks4"}, {"socks4a", "socks4a"},
    {"socks5", "socks5h"}, {"socks5h", "socks5h"}, {"socks", "socks5h"},
};

// Visible ASCII only: no blank, no control character, nothing a header or a log line could be split at.
bool IsPlainAddress(std::string_view text) {
  for (const char c : text)
    if (c <= ' ' || c > '~') return false;
  return !text.empty();
}

// One part of a parsed address; false when it is absent or unreadable.
bool UrlPart(CURLU* parsed, CURLUPart which, std::string& value) {
  char* text = nullptr;
  const bool read = curl_url_get(parsed, which, &text, 0) == CURLUE_OK && text;
  if (read) value = text;
  curl_free(text);
  return read;
}

// The answer as libcurl's proxy ("scheme://[user[:password]@]host:port"), or empty when it is none
// that may be used.
std::string UsableProxy(const std::string& answer) {
  const std::size_t schemeEnd = answer.find("://");
  if (!IsPlainAddress(answer) || schemeEnd == std::string::npos) return {};
  std::string scheme = answer.substr(0, schemeEnd);
  for (char& c : scheme) c = AsciiLower(c);
  std::string_view curlScheme;
  for (const ProxyScheme& known : kProxySchemes)
    if (known.answered == scheme) curlScheme = known.curl;
  if (curlScheme.empty()) return {};

  CURLU* parsed = curl_url();
  if (!parsed) return {};
  std::string host, port, path, user, password, ignored;
  const bool usable =
      curl_url_set(parsed, CURLUPART_URL, answer.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      UrlPart(parsed, CURLUPART_HOST, host) && UrlPart(parsed, CURLUPART_PORT, port) && port != "0" &&
      (!UrlPart(parsed, CURLUPART_PATH, path) || path.empty() || path == "/") &&
      !UrlPart(parsed, CURLUPART_QUERY, ignored) && !UrlPart(parsed, CURLUPART_FRAGMENT, ignored) &&
      !UrlPart(parsed, CURLUPART_OPTIONS, ignored) && !UrlPart(parsed, CURLUPART_ZONEID, ignored);
  const bool hasUser = usable && UrlPart(parsed, CURLUPART_USER, user);
  const bool hasPassword = usable && UrlPart(parsed, CURLUPART_PASSWORD, password);
  curl_url_cleanup(parsed);
  if (!usable) return {};
  std::string proxy = std::string(curlScheme) + "://";
  if (hasUser) proxy += user + (hasPassword ? ":" + password : std::string()) + "@";
  return proxy + host + ":" + port;
}

// What one lookup left behind. Lives on the looking thread's stack: the resolver's answer comes only
// while that thread runs its own context, which nobody runs once it gave up.
struct Lookup {
  bool done = false;
  gchar** proxies = nullptr;
  GError* error = nullptr;
};

void LookupFinished(GObject* resolver, GAsyncResult* result, gpointer data) {
  auto* lookup = static_cast<Lookup*>(data);
  lookup->proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &lookup->error);
  lookup->done = true;
}

gboolean LookupTimedOut(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

bool EnvironmentNamesProxy() {
  // HTTP_PROXY in capitals is not one of them: libcurl leaves it alone, as a CGI program's request
  // header could set it.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string WithoutCredentials(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  const std::size_t start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(address);
  return std::string(address.substr(0, start)) + "***" + std::string(address.substr(at));
}

std::string ChooseProxy(const std::string& url, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    if (answer == "direct://") return {};
    std::string proxy = UsableProxy(answer);
    if (!proxy.empty()) return proxy;
    LogWarning(u"Proxy '%s' for '%s' ignored: only an HTTP, HTTPS or SOCKS proxy with host and port is used",
               FromUtf8(WithoutCredentials(answer)), FromUtf8(url));
  }
  return {};
}

std::optional<std::vector<std::string>> LookUpProxies(GProxyResolver* resolver, const std::string& url,
                                                      std::chrono::milliseconds limit) {
  // The answer comes through a context of this lookup's own, run here until it or the time limit is
  // reached: the resolver's synchronous lookup could block without end.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  Lookup lookup;
  bool late = false;
  g_proxy_resolver_lookup_async(resolver, url.c_str(), cancellable, &LookupFinished, &lookup);
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(timer, &LookupTimedOut, &late, nullptr);
  g_source_attach(timer, context);
  while (!lookup.done && !late) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  if (!lookup.done) g_cancellable_cancel(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(cancellable);

  if (!lookup.done) {
    LogWarning(u"Proxy lookup for '%s' gave no answer within %d ms", FromUtf8(url),
               static_cast<std::int32_t>(limit.count()));
    return std::nullopt;
  }
  if (!lookup.proxies) {
    LogWarning(u"Proxy lookup for '%s' failed: %s", FromUtf8(url),
               FromUtf8(lookup.error ? lookup.error->message : "no answer"));
    if (lookup.error) g_error_free(lookup.error);
    return std::nullopt;
  }
  std::vector<std::string> proxies;
  for (gchar** proxy = lookup.proxies; *proxy; ++proxy) proxies.emplace_back(*proxy);
  g_strfreev(lookup.proxies);
  if (lookup.error) g_error_free(lookup.error);
  return proxies;
}

std::string ProxyFor(const std::string& url) {
  if (EnvironmentNamesProxy()) return {};
  // The process's resolver, made on first use and kept by GIO.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  const auto answers = LookUpProxies(resolver, url, kProxyLookupLimit);
  if (!answers) return {};
  std::string proxy = ChooseProxy(url, *answers);
  if (!proxy.empty())
    LogInfo(u"Desktop proxy for '%s': %s", FromUtf8(url), FromUtf8(WithoutCredentials(proxy)));
  return proxy;
}

}  // namespace freshen::platform
