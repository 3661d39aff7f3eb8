// The desktop's proxy: what the resolver answers is judged as data, a resolver that never answers is
// given up, and the service call and the downloads go through the proxy the desktop's settings name
// for their address unless the environment names one. The settings are GNOME's, kept in memory by
// this process (never the user's), read by GIO's resolver for the desktop as on a GNOME desktop.
#include "linux/desktop_proxy.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/connect_proxy.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/download_file.h"
#include "transfer/http_wrapper.h"

namespace freshen {
namespace {

using platform::ChooseProxy;
using platform::LookUpProxies;
using platform::WithoutCredentials;
using test::ConnectProxy;
using test::HttpAnswer;
using test::LoopbackService;
using test::ScopedEnv;

// Before this process first uses GIO: the resolver GIO uses on a GNOME desktop, over settings in memory.
class DesktopSettingsInMemory : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
  }
};
[[maybe_unused]] ::testing::Environment* const kDesktopSettings =
    ::testing::AddGlobalTestEnvironment(new DesktopSettingsInMemory);

constexpr char kUrl[] = "https://update.example/Freshen/files/worker.bin";

TEST(ChooseProxyTest, TakesTheFirstUsableAnswer) {
  const struct {
    std::vector<std::string> answers;
    std::string proxy;
  } cases[] = {
      {{}, ""},
      {{"direct://"}, ""},
      {{"http://127.0.0.1:3128"}, "http://127.0.0.1:3128"},
      {{"http://127.0.0.1:3128/"}, "http://127.0.0.1:3128"},
      {{"HTTPS://proxy.example:3129"}, "https://proxy.example:3129"},
      {{"http://[::1]:3128"}, "http://[::1]:3128"},
      // Names resolve at a SOCKS proxy: SOCKS 5 and the desktop's plain "socks" become socks5h.
      {{"socks://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {{"socks5://proxy.example:1080", "socks4a://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {{"socks4a://proxy.example:1080"}, "socks4a://proxy.example:1080"},
      {{"socks4://proxy.example:1080"}, "socks4://proxy.example:1080"},
      {{"http://user:secret@proxy.example:8080"}, "http://user:secret@proxy.example:8080"},
      // A refused answer is passed over; the order of the others stands.
      {{"file:///etc/passwd", "http://proxy.example:8080"}, "http://proxy.example:8080"},
      {{"ftp://proxy.example:21", "direct://", "http://proxy.example:8080"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseProxy(kUrl, c.answers), c.proxy) << testing::PrintToString(c.answers);
  }
}

TEST(ChooseProxyTest, RefusesAnythingButAProxyWithHostAndPortAndLogsItWithoutCredentials) {
  const struct {
    std::string answer;
    std::string logged;  // how the log names it
  } cases[] = {
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"http://user:secret@proxy.example", "http://***@proxy.example"},
      {"socks5://user:secret@proxy.example", "socks5://***@proxy.example"},
      {"http://us/er:secret@proxy.example:8080", "http://***@proxy.example:8080"},
      {"http://proxy.example:8080 x", "http://proxy.example:8080 x"},
      {"http://proxy.example:8080\r\nX-Injected: 1", "http://proxy.example:8080\\r\\nX-Injected: 1"},
      {"http://proxy%0d%0aX-Injected:8080", "http://proxy%0d%0aX-Injected:8080"},
      {"ftp://proxy.example:21", "ftp://proxy.example:21"},
      {"http://proxy.example:8080/pac", "http://proxy.example:8080/pac"},
      {"http://proxy.example:8080?q", "http://proxy.example:8080?q"},
      {"http://proxy.example:8080#f", "http://proxy.example:8080#f"},
      {"http://proxy.example:0", "http://proxy.example:0"},
      {"http://proxy.example:99999", "http://proxy.example:99999"},
      {"http://:8080", "http://:8080"},
      {"proxy.example:8080", "proxy.example:8080"},
      {"use-proxy:", "use-proxy:"},
      {"http://file:///etc/passwd:3128", "http://file:///etc/passwd:3128"},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    EXPECT_EQ(ChooseProxy(kUrl, {c.answer}), "") << c.answer;
    EXPECT_TRUE(log.Contains("Proxy '" + c.logged + "' for '" + kUrl +
                             "' ignored: only an HTTP, HTTPS or SOCKS proxy with host and port is used"))
        << log.Text();
    EXPECT_EQ(log.Text().find("secret"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("\nX-Injected"), std::string::npos) << log.Text();
  }
}

TEST(ChooseProxyTest, CredentialsNeverReachTheLog) {
  EXPECT_EQ(WithoutCredentials("http://user:secret@proxy.example:8080"), "http://***@proxy.example:8080");
  EXPECT_EQ(WithoutCredentials("user:secret@proxy.example:8080"), "***@proxy.example:8080");
  EXPECT_EQ(WithoutCredentials("http://a@b:c@proxy.example:1/x@y"), "http://***@y");
  EXPECT_EQ(WithoutCredentials("http://proxy.example:8080"), "http://proxy.example:8080");
}

// A resolver that takes every lookup and never answers, as a PAC script that runs without end.
GCancellable* gStalledLookup = nullptr;

void StallingLookupAsync(GProxyResolver*, const gchar*, GCancellable* cancellable, GAsyncReadyCallback,
                         gpointer) {
  gStalledLookup = G_CANCELLABLE(g_object_ref(cancellable));
}

gchar** StallingLookupFinish(GProxyResolver*, GAsyncResult*, GError**) { return nullptr; }

void InitStallingResolver(gpointer iface, gpointer) {
  auto* resolver = static_cast<GProxyResolverInterface*>(iface);
  resolver->lookup_async = &StallingLookupAsync;
  resolver->lookup_finish = &StallingLookupFinish;
}

GType StallingResolverType() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(sizeof(GObjectClass));
    info.instance_size = static_cast<guint16>(sizeof(GObject));
    const GType registered =
        g_type_register_static(G_TYPE_OBJECT, "FreshenStallingResolver", &info, GTypeFlags{});
    const GInterfaceInfo resolver{&InitStallingResolver, nullptr, nullptr};
    g_type_add_interface_static(registered, G_TYPE_PROXY_RESOLVER, &resolver);
    return registered;
  }();
  return type;
}

TEST(LookUpProxiesTest, AResolverThatNeverAnswersIsCancelledAtTheLimit) {
  test::LogCapture log;
  GObject* resolver =
      static_cast<GObject*>(g_object_new_with_properties(StallingResolverType(), 0, nullptr, nullptr));
  const auto start = std::chrono::steady_clock::now();

  EXPECT_EQ(LookUpProxies(G_PROXY_RESOLVER(resolver), kUrl, std::chrono::milliseconds(300)), std::nullopt);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a hang guard
  ASSERT_NE(gStalledLookup, nullptr);
  EXPECT_TRUE(g_cancellable_is_cancelled(gStalledLookup));
  EXPECT_TRUE(log.Contains(std::string("Proxy lookup for '") + kUrl + "' gave no answer within 300 ms"))
      << log.Text();
  g_object_unref(gStalledLookup);
  g_object_unref(resolver);
}

TEST(LookUpProxiesTest, GivesTheResolversAnswerInItsOrder) {
  const gchar* ignored[] = {"localhost", nullptr};
  GProxyResolver* resolver =
      g_simple_proxy_resolver_new("http://127.0.0.1:3128", const_cast<gchar**>(ignored));

  EXPECT_EQ(LookUpProxies(resolver, kUrl, std::chrono::seconds(20)),
            std::vector<std::string>{"http://127.0.0.1:3128"});
  EXPECT_EQ(LookUpProxies(resolver, "https://localhost:4443/x", std::chrono::seconds(20)),
            std::vector<std::string>{"direct://"});
  g_object_unref(resolver);
}

// What the desktop's settings say for HTTPS addresses.
enum class Desktop { Proxy, ProxyIgnoringLocalhost, HostileHost };
// What the environment adds: nothing, https_proxy naming a second proxy, or no_proxy naming the host.
enum class Environment { None, HttpsProxy, NoProxyForHost };

struct RoadCase {
  const char* name;
  Desktop desktop;
  Environment environment;
  int desktopTunnels;       // through the desktop's proxy: the call and the download, or neither
  int environmentTunnels;   // through the environment's proxy
  bool desktopProxyLogged;  // the log names the desktop's proxy for both addresses
  std::string logged;       // a further line the log has ("" for none); "<port>" stands for the proxy's
};

void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.name; }

// The desktop's settings in this process's memory, back to their defaults after each test.
class DesktopSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.system.proxy", TRUE) : nullptr;
    ASSERT_NE(schema, nullptr) << "the desktop's proxy settings need gsettings-desktop-schemas";
    g_settings_schema_unref(schema);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), "GProxyResolverGnome")
        << "the desktop's resolver comes with glib-networking";
    mSettings = g_settings_new("org.gnome.system.proxy");
    mHttps = g_settings_new("org.gnome.system.proxy.https");
  }
  void TearDown() override {
    if (!mSettings) return;
    for (const char* key : {"mode", "ignore-hosts"}) g_settings_reset(mSettings, key);
    for (const char* key : {"host", "port"}) g_settings_reset(mHttps, key);
    g_object_unref(mHttps);
    g_object_unref(mSettings);
  }

  // The desktop's manual proxy for HTTPS addresses, with the hosts it leaves out.
  void SetDesktopProxy(const std::string& host, int port, std::vector<const char*> ignoreHosts) {
    ignoreHosts.push_back(nullptr);
    g_settings_set_strv(mSettings, "ignore-hosts", ignoreHosts.data());
    g_settings_set_string(mHttps, "host", host.c_str());
    g_settings_set_int(mHttps, "port", port);
    g_settings_set_string(mSettings, "mode", "manual");
  }

  GSettings* mSettings = nullptr;
  GSettings* mHttps = nullptr;
  test::LogCapture mLog;
  test::TempDir mRoot;
  test::TrustTestCa mTrust;
};

class DesktopProxyRoadTest : public DesktopSettingsTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(DesktopProxyRoadTest, TheCallAndTheDownloadTakeTheProxyTheSettingsName) {
  const RoadCase& c = GetParam();
  ConnectProxy desktopProxy;
  ConnectProxy environmentProxy;
  switch (c.desktop) {
    case Desktop::Proxy:
      SetDesktopProxy("127.0.0.1", desktopProxy.Port(), {});
      break;
    case Desktop::ProxyIgnoringLocalhost:
      SetDesktopProxy("127.0.0.1", desktopProxy.Port(), {"localhost"});
      break;
    case Desktop::HostileHost:
      SetDesktopProxy("file:///etc/passwd", desktopProxy.Port(), {});
      break;
  }
  std::optional<ScopedEnv> environment;
  if (c.environment == Environment::HttpsProxy) environment.emplace("https_proxy", environmentProxy.Url());
  if (c.environment == Environment::NoProxyForHost) environment.emplace("no_proxy", "localhost");

  LoopbackService service;  // https://localhost:<port>/
  service.Expect("POST", "/Freshen/call", HttpAnswer{.body = "answered"});
  const std::string file = "the worker's bytes";
  service.ExpectFile("/files/worker.bin", file);

  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"a", u"1");
  std::u16string answer;
  EXPECT_EQ(wrapper.PostUrl(FromUtf8(service.BaseUrl() + "Freshen/call"), answer), 0);
  EXPECT_EQ(answer, u"answered");
  const std::string folder = mRoot.Path() + "/cache/";
  EXPECT_TRUE(
      DownloadFile(FromUtf8(folder), FromUtf8(service.BaseUrl() + "files/worker.bin"), u"worker.bin", true));
  EXPECT_EQ(test::ReadFile(folder + "worker.bin"), file);

  EXPECT_EQ(desktopProxy.Tunnels(), c.desktopTunnels);
  EXPECT_EQ(environmentProxy.Tunnels(), c.environmentTunnels);
  const std::string port = std::to_string(desktopProxy.Port());
  for (const char* path : {"Freshen/call", "files/worker.bin"}) {
    const std::string line = "Desktop proxy for '" + service.BaseUrl() + path + "': http://127.0.0.1:" + port;
    EXPECT_EQ(mLog.Contains(line), c.desktopProxyLogged) << mLog.Text();
  }
  std::string logged = c.logged;
  if (const std::size_t at = logged.find("<port>"); at != std::string::npos) logged.replace(at, 6, port);
  if (!logged.empty()) {
    EXPECT_TRUE(mLog.Contains(logged)) << mLog.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopProxyRoadTest,
    ::testing::Values(
        RoadCase{"DesktopProxy", Desktop::Proxy, Environment::None, 2, 0, true, ""},
        RoadCase{"HostLeftOutByTheDesktop", Desktop::ProxyIgnoringLocalhost, Environment::None, 0, 0, false,
                 ""},
        RoadCase{"EnvironmentProxyWins", Desktop::Proxy, Environment::HttpsProxy, 0, 2, false, ""},
        // The desktop is asked, and no_proxy still leaves the host out, as it does the environment's.
        RoadCase{"NoProxyVariableLeavesTheHostOut", Desktop::Proxy, Environment::NoProxyForHost, 0, 0, true,
                 ""},
        RoadCase{"HostileSettingIsRefused", Desktop::HostileHost, Environment::None, 0, 0, false,
                 "Proxy 'http://file:///etc/passwd:<port>' for 'https://localhost:"}),
    [](const ::testing::TestParamInfo<RoadCase>& param) { return std::string(param.param.name); });

// A proxy sees only the tunnel: the server's certificate is checked as on a direct connection.
TEST_F(DesktopSettingsTest, ThroughTheProxyTheServersCertificateIsStillChecked) {
  ConnectProxy proxy;
  SetDesktopProxy("127.0.0.1", proxy.Port(), {});
  LoopbackService service(LoopbackService::Certificate::Untrusted);

  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"a", u"1");
  std::u16string answer;
  EXPECT_EQ(wrapper.PostUrl(FromUtf8(service.BaseUrl() + "Freshen/call"), answer),
            internet_error::kCertificateAuthorityInvalid);
  EXPECT_FALSE(DownloadFile(FromUtf8(mRoot.Path() + "/cache/"),
                            FromUtf8(service.BaseUrl() + "files/worker.bin"), u"worker.bin", true));
  EXPECT_EQ(proxy.Tunnels(), 2);
  // Each a tunnel to the server itself, its TLS end to end.
  for (const std::string& head : proxy.Heads()) {
    EXPECT_TRUE(head.starts_with("CONNECT localhost:" + std::to_string(service.Port()) + " HTTP/1.1\r\n"))
        << head;
  }
}

}  // namespace
}  // namespace freshen
