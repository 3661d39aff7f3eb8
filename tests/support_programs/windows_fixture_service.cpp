// The loopback services of the Windows tests, which run under Wine on this machine and cannot host one
// themselves: one instance serves every test, each behaviour at a path of its own.
//   freshen-windows-fixture-service start FOLDER   starts the services in the background; returns once
//                                                  FOLDER/ports names their ports
//   freshen-windows-fixture-service stop FOLDER    stops them; fails when they saw a request that no
//                                                  behaviour wanted (FOLDER/service.log says which)
// FOLDER/requests lists every request as it arrives, one line each, tab-separated, each field in
// hexadecimal: service, method, target, header lines ("Name: value\r\n" each), body.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_service.h"

namespace {

using freshen::test::HttpAnswer;
using freshen::test::HttpRequest;
using freshen::test::LoopbackService;
using Misbehaviour = HttpAnswer::Misbehaviour;

constexpr auto kStartLimit = std::chrono::seconds(20);

std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = freshen::test::FillerByte(i);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

std::string Record(const std::string& service, const HttpRequest& request) {
  std::string headers;
  for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\r\n";
  return Hex(service) + '\t' + Hex(request.method) + '\t' + Hex(request.target) + '\t' + Hex(headers) + '\t' +
         Hex(request.body) + '\n';
}

// Writes the file whole under its name: a reader sees all of it or nothing.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Every behaviour of the web-service calls and the downloads, at the paths the Windows tests use.
void AddBehaviours(LoopbackService& service, int plainPort) {
  const int any = freshen::test::kAnyNumber;
  const std::string origin = "https://localhost:" + std::to_string(service.Port());
  // Calls. The answer's bytes include ones above 7F, which must come through unchanged.
  service.Expect("POST", "/echo", HttpAnswer{.body = "<answer>\xc3\xa4 \x01 ok</answer>"}, any);
  for (const int status : {302, 401, 404, 500}) {
    HttpAnswer answer{
        .status = status, .body = "status " + std::to_string(status), .contentType = "text/plain"};
    if (status == 302) answer.headers = {{"Location", origin + "/echo"}};
    service.Expect("POST", "/status/" + std::to_string(status), answer, any);
  }
  service.Expect("POST", "/stall", HttpAnswer{.misbehaviour = Misbehaviour::Stall}, any);
  // 40 bytes a second: no stall, only the call's total time ends it.
  service.Expect("POST", "/trickle",
                 HttpAnswer{.body = std::string(2000, 'x'), .misbehaviour = Misbehaviour::Trickle}, any);
  service.Expect("POST", "/answer/5000", HttpAnswer{.body = Filler(5000)}, any);
  service.Expect("POST", "/answer/endless",
                 HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = freshen::test::kEndless},
                 any);

  // Downloads.
  const auto file = [](std::string bytes) {
    return HttpAnswer{.body = std::move(bytes), .contentType = "application/octet-stream"};
  };
  service.Expect("GET", "/file/300000", file(Filler(300000)), any);
  service.Expect("GET", "/file/5000", file(Filler(5000)), any);
  service.Expect("GET", "/file/missing", HttpAnswer{.status = 404, .body = "no such file"}, any);
  service.Expect("GET", "/file/gone", HttpAnswer{.status = 410, .body = "gone"}, any);
  service.Expect("GET", "/file/private", HttpAnswer{.status = 401, .body = "who are you"}, any);
  service.Expect("GET", "/file/broken", HttpAnswer{.status = 500, .body = "broken"}, any);
  service.Expect(
      "GET", "/file/cut",
      HttpAnswer{.misbehaviour = Misbehaviour::LyingLength, .fillerBytes = 5000, .announcedLength = 100000},
      any);
  service.Expect(
      "GET", "/file/reset",
      HttpAnswer{.misbehaviour = Misbehaviour::Reset, .fillerBytes = 5000, .announcedLength = 100000}, any);
  service.Expect("GET", "/file/endless",
                 HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = freshen::test::kEndless},
                 any);
  service.Expect("GET", "/file/chunked-5000",
                 HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = 5000}, any);
  service.Expect("GET", "/file/stall", HttpAnswer{.misbehaviour = Misbehaviour::Stall}, any);
  // 40 bytes a second for 10 seconds.
  service.Expect("GET", "/file/trickle",
                 HttpAnswer{.body = Filler(400), .misbehaviour = Misbehaviour::Trickle}, any);
  const auto redirect = [](std::string location) {
    return HttpAnswer{.status = 302, .body = "moved", .headers = {{"Location", std::move(location)}}};
  };
  service.Expect("GET", "/redirect/same-server", redirect("/file/5000"), any);
  service.Expect("GET", "/redirect/plain",
                 redirect("http://localhost:" + std::to_string(plainPort) + "/file/5000"), any);
  service.Expect("GET", "/redirect/other-host",
                 redirect("https://127.0.0.1:" + std::to_string(service.Port()) + "/file/5000"), any);
  service.Expect("GET", "/redirect/loop", redirect("/redirect/loop"), any);
}

int Serve(const std::string& folder) {
  // SIGTERM ends the service: blocked here, in every thread the services start, and taken below.
  testing::InitGoogleTest();  // its failures print to the service log
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  {
    LoopbackService plain(LoopbackService::Certificate::None);
    LoopbackService trusted;
    LoopbackService untrusted(LoopbackService::Certificate::Untrusted);  // no request ever gets through
    plain.Expect("GET", "/file/5000", HttpAnswer{.body = Filler(5000)}, freshen::test::kAnyNumber);
    AddBehaviours(trusted, plain.Port());
    const std::vector<std::pair<std::string, const LoopbackService*>> services = {
        {"trusted", &trusted}, {"untrusted", &untrusted}, {"plain", &plain}};
    std::string ports;
    for (const auto& [name, service] : services) ports += name + "=" + std::to_string(service->Port()) + "\n";
    if (!WriteWhole(folder + "/pid", std::to_string(getpid()) + "\n") ||
        !WriteWhole(folder + "/ports", ports)) {
      std::fprintf(stderr, "windows-fixture-service: cannot write into %s\n", folder.c_str());
      return 1;
    }
    std::ofstream log(folder + "/requests", std::ios::binary | std::ios::app);
    std::vector<std::size_t> logged(services.size(), 0);
    const timespec poll{.tv_sec = 0, .tv_nsec = 10'000'000};
    for (;;) {
      for (std::size_t i = 0; i < services.size(); ++i) {
        const std::vector<HttpRequest> requests = services[i].second->Requests();
        for (; logged[i] < requests.size(); ++logged[i])
          log << Record(services[i].first, requests[logged[i]]);
      }
      log.flush();
      if (sigtimedwait(&stop, nullptr, &poll) > 0) break;
    }
  }  // the services stop here and report what they saw amiss
  const bool failed = testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
  WriteWhole(folder + "/stopped", failed ? "problems\n" : "ok\n");
  return failed ? 1 : 0;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

int Stop(const std::string& folder);

int Start(const std::string& folder) {
  mkdir(folder.c_str(), 0700);
  // A service that an interrupted run left behind ends first.
  if (Exists(folder + "/pid")) Stop(folder);
  for (const char* name : {"ports", "pid", "requests", "stopped", "service.log"})
    unlink((folder + "/" + name).c_str());
  const pid_t child = fork();
  if (child < 0) {
    std::perror("windows-fixture-service: fork");
    return 1;
  }
  if (child == 0) {
    // Detached from the caller: no terminal, no output pipe kept open.
    setsid();
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log = open((folder + "/service.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (null < 0 || log < 0 || dup2(null, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(1);
    _exit(Serve(folder));
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!Exists(folder + "/ports")) {
    if (std::chrono::steady_clock::now() > deadline || Exists(folder + "/stopped")) {
      std::fprintf(stderr, "windows-fixture-service: the services did not start (see %s/service.log)\n",
                   folder.c_str());
      kill(child, SIGTERM);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream ports(folder + "/ports");
  std::printf("windows-fixture-service: %s", std::string(std::istreambuf_iterator<char>(ports), {}).c_str());
  return 0;
}

int Stop(const std::string& folder) {
  std::ifstream pidFile(folder + "/pid");
  pid_t pid = 0;
  if (!(pidFile >> pid) || pid <= 0) {
    std::fprintf(stderr, "windows-fixture-service: no service runs for %s\n", folder.c_str());
    return 1;
  }
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!Exists(folder + "/stopped") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream stopped(folder + "/stopped");
  std::string outcome;
  stopped >> outcome;
  unlink((folder + "/pid").c_str());
  if (outcome == "ok") return 0;
  std::ifstream log(folder + "/service.log");
  std::fprintf(stderr, "windows-fixture-service: %s\n%s",
               outcome.empty() ? "the services did not stop" : "the services saw problems:",
               std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "start") == 0) return Start(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return Stop(argv[2]);
  std::fprintf(stderr, "usage: freshen-windows-fixture-service start|stop FOLDER\n");
  return 2;
}
