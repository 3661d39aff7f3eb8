// The service stops on SIGTERM without losing a report it acknowledged: new connections are
// refused at once, the requests under way are served to their end within the stop timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_env.h"
#include "support/wait_for.h"
#include "tools/report_rows.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

using namespace std::chrono_literals;
using test::Connection;
using test::RunningService;

TEST(FreshenServiceStopTest, EveryAcknowledgedReportIsStoredWhenStoppedMidStream) {
  // A report written to a connection the service dropped must fail, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  const test::TempDir dir;
  const std::string reports = dir.Path() + "/reports.db";
  // A slow store keeps reports in the middle of being stored when the signal comes.
  RunningService service({"--reports", reports, "--quiet", "--test-store-delay", "20"});
  std::mutex mutex;
  std::vector<int> acknowledged;
  std::atomic<int> nextId = 1;
  std::atomic<int> refused = 0;
  std::atomic<bool> stopSending = false;
  std::vector<std::thread> senders;
  for (int thread = 0; thread < 4; ++thread) {
    senders.emplace_back([&] {
      while (!stopSending) {
        const int id = nextId++;
        const auto client = test::RawClientOf(service.Port());
        client->set_connection_timeout(5s);
        const httplib::Result result = client->Post(test::kReportPath, test::ReportForm(-1, id),
                                                    "application/x-www-form-urlencoded");
        if (result && result->status == 200 && result->body == test::ServiceStringResult("")) {
          std::lock_guard lock(mutex);
          acknowledged.push_back(id);
        } else {
          ++refused;
        }
      }
    });
  }
  const auto acknowledgedCount = [&] {
    std::lock_guard lock(mutex);
    return acknowledged.size();
  };
  ASSERT_TRUE(test::WaitFor([&] { return acknowledgedCount() >= 20; }, 60s));
  service.Stop();
  // Reports still go out while the service is gone: they must all fail.
  std::this_thread::sleep_for(100ms);
  stopSending = true;
  for (std::thread& sender : senders) sender.join();

  EXPECT_GT(refused, 0) << "no report was sent after the stop";
  const std::vector<int> stored = test::StoredUpdateIds(reports);
  const std::set<int> storedIds(stored.begin(), stored.end());
  EXPECT_EQ(storedIds.size(), stored.size()) << "a report was stored twice";
  for (const int id : acknowledged) EXPECT_TRUE(storedIds.contains(id)) << "report " << id << " is lost";
}

TEST(FreshenServiceStopTest, ARequestUnderWayIsFinishedAndAStalledOneEndsAtTheStopTimeout) {
  const test::TempDir dir;
  const std::string reports = dir.Path() + "/reports.db";
  RunningService service({"--reports", reports, "--stop-timeout", "3"});
  const std::string body = test::ReportForm(2, 41);
  const std::string headers =
      test::CallHeaders("POST", test::kReportPath, "Content-Length: " + std::to_string(body.size()));
  Connection finishing(service.Port());
  Connection stalled(service.Port());
  for (Connection* peer : {&finishing, &stalled}) {
    ASSERT_TRUE(peer->StartTls());
    ASSERT_TRUE(peer->Send(headers + body.substr(0, body.size() / 2)));
  }

  const auto signalled = std::chrono::steady_clock::now();
  service.SendStop();
  // New connections are refused once the service has seen the signal.
  EXPECT_TRUE(test::WaitFor([&] { return !Connection(service.Port()).Connected(); }, 30s));
  // The rest of the request comes a while after the stop began, well within the stop timeout.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(finishing.Send(body.substr(body.size() / 2)));
  const std::string answer = finishing.Receive();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_NE(answer.find(test::ServiceStringResult("")), std::string::npos) << answer;
  // Ended at the stop timeout, with no success.
  EXPECT_FALSE(stalled.Receive().starts_with("HTTP/1.1 200 "));
  service.AwaitEnd();
  // A hang guard, not a measure of speed: the stalled client may not hold the service much longer.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 30s);
  EXPECT_EQ(test::StoredUpdateIds(reports), std::vector<int>{41});
}

}  // namespace
}  // namespace freshen
