// The service's command line and its configuration file: every setting of the file lands where
// the option would put it, the order of the two decides, and hostile lines stop the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_options.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

using service::ParseConfigText;
using service::ParseServiceOptions;
using service::ServiceOptions;

TEST(ServiceConfigTest, EverySettingOfTheFileIsApplied) {
  const std::string text =
      "\xEF\xBB\xBF# the service on every network\r\n"
      "  listen =  0.0.0.0  \r\n"
      "port = 9443\n"
      "\n"
      "; the catalogue\n"
      "catalogue = /etc/freshen-service/catalogue with blanks.ini\n"
      "files = /srv/files\n"
      "reports = /var/lib/freshen-service/reports.db\n"
      "base-path = /Updates\n"
      "port-file = /run/port\n"
      "cert = /etc/cert.pem\n"
      "key = /etc/key.pem\n"
      "workers = 64\n"
      "handshake-timeout = 5\n"
      "request-timeout = 15\n"
      "stop-timeout = 0\n"
      "quiet = yes";
  ServiceOptions options;
  std::string error;
  ASSERT_TRUE(ParseConfigText(text, options, error)) << error;
  EXPECT_EQ(options.listen, "0.0.0.0");
  EXPECT_EQ(options.port, 9443);
  EXPECT_EQ(options.catalogue, "/etc/freshen-service/catalogue with blanks.ini");
  EXPECT_EQ(options.files, "/srv/files");
  EXPECT_EQ(options.reports, "/var/lib/freshen-service/reports.db");
  EXPECT_EQ(options.basePath, "/Updates");
  EXPECT_EQ(options.portFile, "/run/port");
  EXPECT_EQ(options.cert, "/etc/cert.pem");
  EXPECT_EQ(options.key, "/etc/key.pem");
  EXPECT_EQ(options.workers, 64);
  EXPECT_EQ(options.handshakeSeconds, 5);
  EXPECT_EQ(options.requestSeconds, 15);
  EXPECT_EQ(options.stopSeconds, 0);
  EXPECT_TRUE(options.quiet);
  ASSERT_TRUE(ParseConfigText("quiet = no\n", options, error)) << error;
  EXPECT_FALSE(options.quiet);
}

TEST(ServiceConfigTest, HostileLinesAreRefusedWithTheirLine) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"unknown option", "port = 1\nverbose = yes\n", "line 2: unknown option \"verbose\""},
      {"option written with dashes", "--port = 1\n", "line 1: unknown option \"--port\""},
      {"a file naming another", "config = /tmp/other.conf\n", "line 1: unknown option \"config\""},
      {"help", "help = yes\n", "line 1: unknown option \"help\""},
      {"missing value", "\n\ncatalogue =   \n", "line 3: catalogue has no value"},
      {"no equals sign", "quiet\n", "line 1: expected \"key = value\""},
      {"a second option smuggled into a number", "port = 8443 --listen 0.0.0.0\n",
       "line 1: port needs a number from 0 to 65535, not 8443 --listen 0.0.0.0"},
      {"given twice", "port = 1\nport = 2\n", "line 2: port is given twice"},
      {"switch without yes or no", "quiet = 1\n", "line 1: quiet must be yes or no, not 1"},
      {"null byte", std::string("files = /srv\0/etc\n", 18), "line 1: the line holds a control character"},
      {"escape sequence", "listen = \x1b[2J127.0.0.1\n", "line 1: the line holds a control character"},
      {"number out of range", "workers = 100000\n", "line 1: workers needs a number from 1 to 4096"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceOptions options;
    std::string error;
    EXPECT_FALSE(ParseConfigText(c.text, options, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(options.listen, "127.0.0.1");
  }
}

TEST(ServiceConfigTest, AValueIsTakenWholeNeverAsFurtherOptions) {
  ServiceOptions options;
  std::string error;
  ASSERT_TRUE(ParseConfigText("catalogue = /x.ini --listen 0.0.0.0 --quiet\n", options, error)) << error;
  EXPECT_EQ(options.catalogue, "/x.ini --listen 0.0.0.0 --quiet");
  EXPECT_EQ(options.listen, "127.0.0.1");
  EXPECT_FALSE(options.quiet);
}

TEST(ServiceConfigTest, TheCommandLineAppliesTheFileWhereItStands) {
  const test::TempDir dir;
  const std::string file = dir.Path() + "/service.conf";
  test::WriteFile(file, "port = 9000\nlisten = ::1\n");
  const struct {
    std::vector<std::string> args;
    int port;
    std::string listen;
  } cases[] = {
      {{"--port", "1", "--config", file}, 9000, "::1"},
      {{"--config", file, "--port", "1"}, 1, "::1"},
      {{"--config", file, "--listen", "127.0.0.2"}, 9000, "127.0.0.2"},
  };
  for (const auto& c : cases) {
    ServiceOptions options;
    std::vector<std::string> args = {"--cert", "c.pem", "--key", "k.pem"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    ASSERT_TRUE(ParseServiceOptions(args, options, error)) << error;
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.listen, c.listen);
  }
  test::WriteFile(file, "port = 9000\nworkers = none\n");
  ServiceOptions options;
  std::string error;
  EXPECT_FALSE(ParseServiceOptions({"--config", file}, options, error));
  EXPECT_EQ(error, file + ", line 2: workers needs a number from 1 to 4096, not none");
  EXPECT_FALSE(ParseServiceOptions({"--config", dir.Path() + "/none.conf"}, options, error));
  EXPECT_EQ(error, "cannot read the configuration " + dir.Path() + "/none.conf");
}

}  // namespace
}  // namespace freshen
