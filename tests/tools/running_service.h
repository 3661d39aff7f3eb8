// The built reference service as a background process, and the ways its tests talk to it: the
// client's form, raw HTTPS requests, raw connections, and a look into its report database.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "transfer/http_wrapper.h"

extern char** environ;

namespace freshen::test {

using namespace std::chrono_literals;

constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

// The service as a background process: started on a free port with the test's server certificate,
// stopped with SIGTERM when the object goes (or before); it must then end by itself with exit code 0.
// Given a user id (a test running as root), it runs as that user through setpriv, with its own
// copy of the certificate and key and its folder given to the user.
class RunningService {
 public:
  explicit RunningService(const std::vector<std::string>& options, std::optional<uid_t> user = std::nullopt) {
    std::string cert = test::TestPkiFile("server.pem");
    std::string key = test::TestPkiFile("server.key");
    std::vector<std::string> args;
    if (user) {
      cert = mDir.Path() + "/server.pem";
      key = mDir.Path() + "/server.key";
      std::filesystem::copy_file(test::TestPkiFile("server.pem"), cert);
      std::filesystem::copy_file(test::TestPkiFile("server.key"), key);
      for (const std::string& path : {mDir.Path(), cert, key}) EXPECT_EQ(chown(path.c_str(), *user, *user), 0);
      args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*user), "--regid=" + std::to_string(*user),
              "--clear-groups"};
    }
    args.insert(args.end(), {FRESHEN_SERVICE_PATH, "--cert", cert, "--key", key, "--port", "0", "--port-file",
                             PortFile()});
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (mDir.Path() + "/out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&files, 2, ErrorFile().c_str(), O_WRONLY | O_CREAT, 0600);
    const int failure = posix_spawn(&mPid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failure != 0) {
      mPid = -1;
      ADD_FAILURE() << "cannot start " << argv[0];
      return;
    }
    WaitForPort();
  }

  ~RunningService() { Stop(); }

  // Sends SIGTERM and waits for the service to end, which must be with exit code 0 within a minute.
  void Stop() {
    SendStop();
    AwaitEnd();
  }
  void SendStop() const {
    if (mPid > 0) kill(mPid, SIGTERM);
  }
  void AwaitEnd() {
    if (mPid <= 0) return;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (waitpid(mPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
        ADD_FAILURE() << "the service did not stop on SIGTERM";
        mPid = -1;
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    mPid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the service ended with status " << status << ":\n"
        << Errors();
  }

  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  int Port() const { return mPort; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(mPort) + "/Freshen/"; }
  std::string Output() const { return test::ReadFile(mDir.Path() + "/out.txt"); }
  std::string Errors() const { return test::ReadFile(ErrorFile()); }
  // The service logs a request after answering it, so its line may come a moment later.
  bool LogsLine(const std::string& text) const {
    return test::WaitFor([&] { return Errors().find(text) != std::string::npos; });
  }

 private:
  std::string PortFile() const { return mDir.Path() + "/port"; }
  std::string ErrorFile() const { return mDir.Path() + "/err.txt"; }

  void WaitForPort() {
    int status = 0;
    const bool done = test::WaitFor(
        [&] {
          std::ifstream(PortFile()) >> mPort;
          return mPort > 0 || waitpid(mPid, &status, WNOHANG) == mPid;
        },
        60s);
    if (mPort > 0) return;
    if (done) {
      mPid = -1;
      ADD_FAILURE() << "the service ended at start with status " << status << ":\n" << Errors();
      return;
    }
    ADD_FAILURE() << "the service wrote no port file";
  }

  TempDir mDir;
  pid_t mPid = -1;
  int mPort = 0;
};

// A raw client of the service that trusts the test CA; it waits up to a minute for an answer.
inline std::unique_ptr<httplib::SSLClient> RawClientOf(int port) {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
  client->set_ca_cert_path(test::TestPkiFile("ca.pem").c_str());
  client->enable_server_certificate_verification(true);
  client->set_url_encode(false);
  client->set_connection_timeout(60s);
  client->set_read_timeout(60s);
  return client;
}

// The client's form: the document form-encoded twice.
inline std::string Form(const std::string& name, const std::string& document) {
  return name + "=" + ToLatin1(UrlEncode(UrlEncode(FromLatin1(document))));
}

// A status report as the client sends it, with this status and update id.
inline std::string ReportForm(int status, int updateId) {
  return Form("UpdateStatusXML", "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>0</IsStub><Status>" +
                                     std::to_string(status) + "</Status><UpdateId>" + std::to_string(updateId) +
                                     "</UpdateId></UpdateStatus>");
}

// A connection to the service on loopback; blocking, with a one-minute guard on every send and receive.
class Connection {
 public:
  explicit Connection(int port) : mSocket(socket(AF_INET, SOCK_STREAM, 0)) {
    // Writing to a connection the service dropped must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    const timeval guard{60, 0};
    setsockopt(mSocket, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof(guard));
    setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Connection() {
    if (mSsl) SSL_free(mSsl);
    if (mContext) SSL_CTX_free(mContext);
    close(mSocket);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connected() const { return mConnected; }

  // The client side of the TLS handshake (the service is not verified: these are attackers).
  bool StartTls() {
    mContext = SSL_CTX_new(TLS_client_method());
    mSsl = SSL_new(mContext);
    return mConnected && SSL_set_fd(mSsl, mSocket) == 1 && SSL_connect(mSsl) == 1;
  }

  // False once the service has dropped the connection.
  bool Send(std::string_view bytes) {
    return bytes.empty() || SSL_write(mSsl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }

  // Everything the service sends until it closes the connection (or the guard ends).
  std::string Receive() {
    std::string bytes;
    char buffer[4096];
    for (int count; (count = SSL_read(mSsl, buffer, sizeof(buffer))) > 0;) bytes.append(buffer, count);
    return bytes;
  }

  // Waits, without sending, until the service ends the connection; false when the guard ends first.
  bool EndedByService() {
    char byte = 0;
    const ssize_t count = recv(mSocket, &byte, 1, 0);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int mSocket;
  bool mConnected = false;
  SSL_CTX* mContext = nullptr;
  SSL* mSsl = nullptr;
};

inline std::string CallHeaders(const std::string& method, const std::string& path, const std::string& framing) {
  return method + " " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
         framing + "\r\n\r\n";
}

}  // namespace freshen::test
