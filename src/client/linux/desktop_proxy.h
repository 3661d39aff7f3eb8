// The desktop's proxy for one request, from GIO's proxy resolver (the desktop's settings, and PAC
// where the desktop provides it). The environment's proxy variables, which libcurl reads itself, win:
// the desktop is asked only when none of them names a proxy. The resolver's answer is data: only an
// HTTP, HTTPS or SOCKS proxy with a host and a port is used; anything else is logged and passed over.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

typedef struct _GProxyResolver GProxyResolver;

namespace freshen::platform {

// Longest a lookup may take (a PAC script that never ends must not hold the transfer).
inline constexpr std::chrono::milliseconds kProxyLookupLimit{5000};

// The proxy for `url` in libcurl's form; empty for libcurl's own choice: the environment's proxy when
// a variable names one, no proxy otherwise. Blocks at most kProxyLookupLimit; any thread.
std::string ProxyFor(const std::string& url);

// True when one of the variables libcurl takes a proxy from (http_proxy, https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY) is set and not empty.
bool EnvironmentNamesProxy();

// The resolver's proxies for `url`, best first; nullopt when it failed or gave no answer within
// `limit` (the lookup is then cancelled). Logs why it gave none.
std::optional<std::vector<std::string>> LookUpProxies(GProxyResolver* resolver, const std::string& url,
                                                      std::chrono::milliseconds limit);

// The first of the resolver's answers that is usable: "direct://" (empty result) or a proxy of the
// schemes http, https, socks4, socks4a, socks5, socks5h or socks with a host, a port and nothing
// more. SOCKS 5 and the plain "socks" of the desktop become "socks5h": names resolve at the proxy,
// as the desktop's own programs do. Others are logged, without credentials, and passed over; empty
// when none is usable.
std::string ChooseProxy(const std::string& url, const std::vector<std::string>& answers);

// A proxy address as it may appear in the log: user name and password cut out.
std::string WithoutCredentials(std::string_view address);

}  // namespace freshen::platform
