/*
 * Makes a PostgreSQL cluster in a temporary folder, runs it through pg_ctl and queries it through
 * psql. The constructor goes step by step: the first step that fails leaves its reason in
 * mUnavailable and skips the rest, and a successful Start() clears that text. Run() starts the
 * server's tools, as an unprivileged user when the tests are root, while Query() runs psql as the
 * test's own user and logs in with the address from Uri().
 */
#include "support/postgres_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/file_bytes.h"
#include "support/run_process.h"

namespace freshen::test {
namespace {

namespace fs = std::filesystem;

// User and group id for the server's tools when the tests run as root, since initdb and pg_ctl
// refuse to work as root.
constexpr std::uint32_t kNobody = 65534;

// The newest installed server's programs; empty when there is none.
std::string PostgresBin() {
  std::vector<fs::path> found;
  std::error_code failure;
  // With the error code, a missing folder gives an empty range instead of an exception.
  for (const fs::directory_entry& version : fs::directory_iterator("/usr/lib/postgresql", failure)) {
    if (fs::exists(version.path() / "bin" / "pg_ctl", failure) &&
        fs::exists(version.path() / "bin" / "initdb", failure))
      found.push_back(version.path() / "bin");
  }
  // By number: 9.6 before 15.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stod(a.parent_path().filename().string()) < std::stod(b.parent_path().filename().string());
  });
  return found.empty() ? "" : found.back().string();
}

// A loopback port nobody listens on at this moment.
int FreePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  // Port 0 in the address lets the kernel choose a free port, which getsockname reads back. The
  // result stays 0 when either call fails.
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(socket);
  return port;
}

// Keeps ASCII letters and digits and writes each other byte as "%" and two hex digits, so a space
// becomes "%20" and a password cannot break the URI's syntax. The casts keep bytes above 0x7F from
// turning negative.
std::string PercentEncoded(const std::string& text) {
  std::string encoded;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof(escape), "%%%02X", static_cast<unsigned char>(c));
      encoded += escape;
    }
  }
  return encoded;
}

RunOptions ToolOptions(const std::string& folder) {
  RunOptions options;
  options.workingFolder = folder;
  if (geteuid() == 0) options.user = kNobody;
  return options;
}

}  // namespace

PostgresServer::PostgresServer() : mBin(PostgresBin()) {
  if (mBin.empty()) {
    mUnavailable =
        "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; Debian package postgresql)";
    return;
  }
  mPort = FreePort();
  // The temporary folder is open to its creator alone, so it must change hands before initdb runs
  // as nobody and creates the cluster in it.
  if (geteuid() == 0 && chown(mDir.Path().c_str(), kNobody, kNobody) != 0) {
    mUnavailable = "cannot give the server's folder to nobody";
    return;
  }
  WriteFile(mDir.Path() + "/password", mPassword + "\n");
  if (geteuid() == 0 && chown((mDir.Path() + "/password").c_str(), kNobody, kNobody) != 0) {
    mUnavailable = "cannot give the password file to nobody";
    return;
  }
  if (!Run("initdb", {"-D", mDir.Path() + "/data", "-U", "freshen", "--pwfile", mDir.Path() + "/password",
                      "--auth=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"}))
    return;
  // Appended lines override the ones initdb wrote, as the last setting of a name counts. The
  // temporary stream closes at the end of this statement, so the file is complete before Start()
  // reads it.
  std::ofstream(mDir.Path() + "/data/postgresql.conf", std::ios::app)
      << ("listen_addresses = '127.0.0.1'\nport = " + std::to_string(mPort) +
          "\nunix_socket_directories = '" + mDir.Path() + "'\nfsync = off\n");
  Start();
}

// Runs before mDir is destroyed, so the server is gone before its folder is removed. Immediate
// mode skips the final checkpoint, which data about to be deleted does not need.
PostgresServer::~PostgresServer() {
  if (!mBin.empty()) Run("pg_ctl", {"stop", "-D", mDir.Path() + "/data", "-m", "immediate", "-w"});
}

// The tool gets its full path because RunProgram does not search PATH. A failure replaces the text
// in mUnavailable.
bool PostgresServer::Run(const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), mBin + "/" + tool);
  const RunResult result = RunProgram(args, ToolOptions(mDir.Path()));
  if (result.exitCode == 0) return true;
  mUnavailable = tool + " failed (" + std::to_string(result.exitCode) + "): " + result.out + result.err;
  return false;
}

bool PostgresServer::Start() {
  if (!Run("pg_ctl",
           {"start", "-D", mDir.Path() + "/data", "-l", mDir.Path() + "/server.log", "-w", "-t", "60"})) {
    // pg_ctl itself says little about why a server did not start; the reason is in the server's
    // log.
    mUnavailable += ReadFile(mDir.Path() + "/server.log");
    return false;
  }
  mUnavailable.clear();
  return true;
}

bool PostgresServer::Stop() {
  return Run("pg_ctl", {"stop", "-D", mDir.Path() + "/data", "-m", "fast", "-w"});
}

std::string PostgresServer::Uri(const std::string& database) const {
  return "postgresql://freshen:" + PercentEncoded(mPassword) + "@127.0.0.1:" + std::to_string(mPort) + "/" +
         database;
}

std::string PostgresServer::NewDatabase() {
  const std::string name = "reports" + std::to_string(++mDatabases);
  // CREATE DATABASE needs a connection to an existing database, and initdb always makes
  // "postgres". Names count up from "reports1", so they do not repeat within one server.
  Query("postgres", "CREATE DATABASE " + name);
  return name;
}

std::vector<std::vector<std::string>> PostgresServer::Query(const std::string& database,
                                                            const std::string& sql) const {
  // The control characters 0x1F and 0x1E separate fields and rows, so commas, bars and line breaks
  // inside values do not split them. For example, "1\x1Fa\x1E2\x1Fb" becomes the rows {1, a} and
  // {2, b}.
  const RunResult result =
      RunProgram({mBin + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-P", "null=NULL", "-F",
                  "\x1f", "-R", "\x1e", "-d", Uri(database), "-c", sql});
  EXPECT_EQ(result.exitCode, 0) << sql << ": " << result.err;
  std::vector<std::vector<std::string>> rows;
  std::string text = result.out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\x1e', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    for (std::size_t field = start;;) {
      // The search may find a separator of a later row, or none (npos); the minimum stops the
      // field at this row's end in both cases.
      const std::size_t stop = std::min(text.find('\x1f', field), end);
      fields.push_back(text.substr(field, stop - field));
      if (stop == end) break;
      field = stop + 1;
    }
    rows.push_back(std::move(fields));
    start = end + 1;
  }
  return rows;
}

PostgresServer& SharedPostgresServer() {
  static PostgresServer server;
  return server;
}

}  // namespace freshen::test
