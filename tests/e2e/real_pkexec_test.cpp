// The elevated start with the real pkexec and polkitd: a user whom a polkit rule allows the launcher
// gets the signed worker run as root from the launcher's copy, with its exit code passed through; a
// user whom the rule refuses gets access denied. Needs root, pkexec, polkitd and dbus, and no system
// bus running yet (it starts its own and stops it); it skips otherwise. The launcher runs with
// pkexec's cleared environment, so the build's own trust store, signer and folder for the copies
// apply: the test puts a test CA at the trust store's place and signs the worker as that signer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "build_settings.h"
#include "support/file_bytes.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;

constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr char kPolkitd[] = "/usr/lib/polkit-1/polkitd";
constexpr char kBusSocket[] = "/run/dbus/system_bus_socket";
constexpr char kRulesFile[] = "/etc/polkit-1/rules.d/49-tessik-freshen-test.rules";
constexpr uid_t kNobody = 65534;

// What the test adds to the machine, removed again in reverse order.
class MachineChanges {
 public:
  ~MachineChanges() {
    if (mPolkitd > 0) kill(mPolkitd, SIGTERM);
    if (mBus > 0) kill(mBus, SIGTERM);
    for (auto it = mCreated.rbegin(); it != mCreated.rend(); ++it) fs::remove_all(*it);
  }
  // Creates the path's missing folders (and the file, when given), noting what it created.
  void CreateFolders(const fs::path& folder) {
    if (fs::exists(folder)) return;
    CreateFolders(folder.parent_path());
    fs::create_directory(folder);
    mCreated.push_back(folder);
  }
  void WriteFile(const fs::path& file, const std::string& bytes) {
    CreateFolders(file.parent_path());
    test::WriteFile(file.string(), bytes);
    mCreated.push_back(file);
  }
  void Note(const fs::path& path) { mCreated.push_back(path); }
  pid_t mBus = 0;
  pid_t mPolkitd = 0;

 private:
  std::vector<fs::path> mCreated;
};

pid_t SpawnDaemon(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

TEST(RealPkexecTest, AnAllowedUserGetsTheCheckedCopyRunAsRootAndOthersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "starting polkitd and acting as another user needs root";
  for (const char* program : {kPkexec, kPolkitd, "/usr/bin/dbus-daemon", "/usr/bin/openssl"})
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
  if (fs::exists(kBusSocket)) GTEST_SKIP() << "a system bus runs already";
  if (fs::exists(build::kWorkerTrustStore)) GTEST_SKIP() << build::kWorkerTrustStore << " exists already";
  const fs::path copies = FRESHEN_LAUNCH_FOLDER;
  if (fs::exists(copies)) GTEST_SKIP() << copies << " exists already";

  MachineChanges machine;
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);

  // The worker, signed as the build's signer by a certificate of the test CA.
  const std::string key = dir.Path() + "/signer.key", request = dir.Path() + "/signer.csr",
                    certificate = dir.Path() + "/signer.pem", extensions = dir.Path() + "/signer.ext",
                    worker = dir.Path() + "/TessikFreshenWorker.exe";
  test::WriteFile(extensions, "keyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n");
  const std::string subject = "/CN=" + ToUtf8(build::kWorkerSigner);
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"/usr/bin/openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", subject,
            "-out", request},
           {"/usr/bin/openssl", "x509", "-req", "-in", request, "-CA", test::TestPkiFile("ca.pem"), "-CAkey",
            test::TestPkiFile("ca.key"), "-set_serial", "4711", "-days", "1", "-extfile", extensions, "-out",
            certificate},
           {FRESHEN_SIGN_PATH, "--cert", certificate, "--key", key, FRESHEN_SIGNED_DEMO_WORKER_PATH, worker}}) {
    const test::RunResult run = test::RunProgram(argv);
    ASSERT_EQ(run.exitCode, 0) << argv[1] << ": " << run.err;
  }
  ASSERT_EQ(chmod(worker.c_str(), 0755), 0);
  machine.WriteFile(build::kWorkerTrustStore, test::ReadFile(test::TestPkiFile("ca.pem")));
  machine.CreateFolders(copies.parent_path());

  // The system bus, polkitd, and a rule: nobody may run the launcher through pkexec, nothing else.
  const test::RunResult bus = test::RunProgram({"/usr/bin/dbus-daemon", "--system", "--fork", "--print-pid"});
  ASSERT_EQ(bus.exitCode, 0) << bus.err;
  machine.mBus = static_cast<pid_t>(std::stoi(bus.out));
  machine.Note(kBusSocket);
  machine.Note("/run/dbus/pid");
  machine.WriteFile(kRulesFile,
                    "polkit.addRule(function(action, subject) {\n"
                    "  if (action.id == \"org.freedesktop.policykit.exec\" && subject.user == \"nobody\") {\n"
                    "    return action.lookup(\"program\") == \"" FRESHEN_WORKER_LAUNCHER_PATH "\" ?\n"
                    "        polkit.Result.YES : polkit.Result.NO;\n"
                    "  }\n"
                    "});\n");
  machine.mPolkitd = SpawnDaemon({kPolkitd, "--no-debug"});
  ASSERT_GT(machine.mPolkitd, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));

  test::ScopedEnv helper("FRESHEN_TEST_ELEVATION_HELPER", std::nullopt);
  test::RunOptions asNobody;
  asNobody.user = kNobody;
  auto start = [&](const std::string& launcher, const char* mode, const char* exitCode) {
    test::ScopedEnv launcherEnv("FRESHEN_TEST_WORKER_LAUNCHER", launcher);
    test::ScopedEnv code("FRESHEN_DEMO_WORKER_EXIT_CODE", exitCode);
    return test::RunProgram({FRESHEN_TEST_START_PATH, "elevated", mode, worker, "-ProgramName", "Demo Tool"},
                            asNobody);
  };
  const std::string arguments = (copies / "arguments.txt").string();

  // pkexec clears the environment, so the worker's exit code comes from its default: 0.
  test::RunResult run = start(FRESHEN_WORKER_LAUNCHER_PATH, "wait", "7");
  EXPECT_EQ(run.out, "result 0 exit 0\n") << run.err;
  EXPECT_EQ(test::ReadFile(arguments), "-ProgramName\nDemo Tool\n");
  struct stat info {};
  ASSERT_EQ(stat(arguments.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);  // the worker ran as root
  ASSERT_EQ(stat(copies.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, 0u);
  fs::remove(arguments);

  run = start(FRESHEN_WORKER_LAUNCHER_PATH, "nowait", "0");
  EXPECT_EQ(run.out, "result 0 exit 0\n") << run.err;
  test::WaitFor([&arguments] { return fs::exists(arguments); });
  EXPECT_EQ(test::ReadFile(arguments), "-ProgramName\nDemo Tool\n");

  // Another program than the launcher is not authorised: access denied, and pkexec says so.
  run = start("/bin/true", "wait", "0");
  EXPECT_EQ(run.out, "result 13 exit 0\n") << run.err;
  EXPECT_NE(run.err.find("Not authorized"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace freshen
