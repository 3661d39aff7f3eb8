// freshen-service: the reference update web service. Answers the client's QuickCheck and
// ReportUpdateStatus calls over HTTPS from a product catalogue, serves the worker and the banners,
// and keeps the status reports in SQLite or PostgreSQL. Runs until SIGINT or SIGTERM, then stops taking
// connections, lets those it took finish (within --stop-timeout) and ends with exit code 0.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "deadline_server.h"
#include "report_store.h"
#include "service_options.h"
#include "service_routes.h"

namespace {

using freshen::service::ServiceOptions;

int Fail(const std::string& reason) {
  std::fprintf(stderr, "freshen-service: %s\n", reason.c_str());
  return 1;
}

std::string AddressForUrl(const std::string& listen) {
  return listen.find(':') == std::string::npos ? listen : "[" + listen + "]";
}

// Written whole under a temporary name first, so a script that sees the file reads the whole port.
bool WritePortFile(const std::string& path, int port) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << '\n';
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

// Blocks SIGINT and SIGTERM in every thread started from now on; one thread waits for them.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  ServiceOptions options;
  std::string error;
  if (!freshen::service::ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                             error)) {
    std::fprintf(stderr, "freshen-service: %s\n%s", error.c_str(), freshen::service::kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(freshen::service::kUsage, stdout);
    return 0;
  }
  // A client that goes away while its answer is written must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  // Texts keep their blanks exactly as sent, so product names compare exactly.
  TiXmlBase::SetCondenseWhiteSpace(false);

  freshen::service::ServiceContext context;
  context.basePath = options.basePath;
  context.quiet = options.quiet;
  if (!options.catalogue.empty() &&
      !freshen::service::LoadCatalogue(options.catalogue, context.catalogue, error)) {
    return Fail(error);
  }
  if (!options.files.empty()) {
    std::error_code failure;
    context.filesRoot = std::filesystem::canonical(options.files, failure);
    if (failure || !std::filesystem::is_directory(*context.filesRoot, failure))
      return Fail("--files " + options.files + " is not a folder");
  }
  std::unique_ptr<freshen::service::ReportStore> reports;
  if (!options.reports.empty()) {
    reports = freshen::service::OpenReportStore(options.reports, error);
    if (!reports) return Fail(error);
    reports->SetWriteDelay(std::chrono::milliseconds(options.storeDelayMs));
    context.reports = reports.get();
  }

  freshen::service::ConnectionLimits limits;
  limits.workers = static_cast<std::size_t>(options.workers);
  limits.handshake = std::chrono::seconds(options.handshakeSeconds);
  limits.request = std::chrono::seconds(options.requestSeconds);
  freshen::service::DeadlineServer server(options.cert.c_str(), options.key.c_str(), limits);
  if (!server.is_valid())
    return Fail("cannot use the certificate " + options.cert + " with the key " + options.key);
  server.set_payload_max_length(freshen::service::kMaxRequestBody);
  freshen::service::AddServiceRoutes(server, context);

  const int port = server.Bind(options.listen, options.port);
  if (port == 0) return Fail("cannot listen on " + options.listen + " port " + std::to_string(options.port));
  context.baseAddress =
      "https://" + AddressForUrl(options.listen) + ":" + std::to_string(port) + options.basePath;
  std::printf("Listening on %s\n", context.baseAddress.c_str());
  std::fflush(stdout);
  if (!options.portFile.empty() && !WritePortFile(options.portFile, port))
    return Fail("cannot write the port file " + options.portFile);

  const sigset_t signals = StopSignals();
  std::atomic<bool> listening = true;
  std::atomic<bool> stopRequested = false;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    stopRequested = true;
    // A signal may come before the server runs, when stopping it does nothing yet.
    while (listening && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.StopGracefully(std::chrono::seconds(options.stopSeconds));
  });
  // Returns once the connections already taken have been served or given up.
  const bool listened = server.listen_after_bind();
  listening = false;
  const bool stopped = stopRequested;
  // Wakes the waiting thread: sent to the process, the blocked signal stays pending for sigwait.
  if (!stopped) kill(getpid(), SIGTERM);
  stopper.join();
  return listened || stopped ? 0 : Fail("the server stopped");
}
