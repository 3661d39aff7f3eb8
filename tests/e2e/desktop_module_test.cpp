// The window toolkit as a module: the client executable needs no GTK library, takes the module from
// beside itself when a run may show its window and shows the window through it, and refuses a module
// that anyone but root and the running user could have changed, running on without a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/client_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait_for.h"

extern char** environ;

namespace freshen {
namespace {

namespace fs = std::filesystem;
using test::QuickCheckResponse;

constexpr char kModuleName[] = "libfreshen-gtk.so";

const fs::path& BuiltModule() {
  static const fs::path module = fs::path(FRESHEN_CLIENT_PATH).parent_path() / kModuleName;
  return module;
}

// What readelf (binutils, which the build needs) prints about the file.
std::string Readelf(const std::string& option, const std::string& file) {
  const test::RunResult run = test::RunProgram({"/usr/bin/readelf", "-W", option, file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

// The libraries the file names in its dynamic section (DT_NEEDED).
std::vector<std::string> Needed(const std::string& file) {
  std::istringstream lines(Readelf("--dynamic", file));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find("(NEEDED)") == std::string::npos ? line.npos : line.find('[');
    if (open != line.npos) names.push_back(line.substr(open + 1, line.find(']', open) - open - 1));
  }
  return names;
}

// The file's dynamic symbols: those it defines as its own (global, not weak), all it defines, and
// those it needs.
struct DynamicSymbols {
  std::set<std::string> strong;
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

DynamicSymbols Symbols(const std::string& file) {
  std::istringstream lines(Readelf("--dyn-syms", file));
  DynamicSymbols symbols;
  for (std::string line; std::getline(lines, line);) {
    // "Num: Value Size Type Bind Vis Ndx Name"
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name)) continue;
    if (number.back() != ':') continue;
    if (index == "UND") {
      symbols.undefined.insert(name);
      continue;
    }
    symbols.defined.insert(name);
    if (bind == "GLOBAL") symbols.strong.insert(name);
  }
  return symbols;
}

// The window toolkit and what draws for it. GLib and GIO are not among them: the client asks GIO for
// the desktop's proxy.
bool IsToolkitLibrary(const std::string& name) {
  for (const char* prefix : {"libgtk", "libgdk", "libgmodule", "libpango", "libcairo", "libatk", "libharfbuzz",
                             "libX11", "libxkb", "libepoxy", "libfontconfig", "libfreetype"})
    if (name.starts_with(prefix)) return true;
  return false;
}

TEST(DesktopModuleFileTest, TheClientNeedsNoToolkitAndTheModuleUsesTheClientsOneCopyOfTheLayers) {
  const std::vector<std::string> client = Needed(FRESHEN_CLIENT_PATH);
  EXPECT_TRUE(std::any_of(client.begin(), client.end(), [](const auto& name) {
    return name.starts_with("libcurl");
  })) << "the reader found no library of the client";
  for (const std::string& name : client) EXPECT_FALSE(IsToolkitLibrary(name)) << name;
  const std::vector<std::string> module = Needed(BuiltModule());
  EXPECT_NE(std::find(module.begin(), module.end(), "libgtk-3.so.0"), module.end());

  // What the module takes from the layers, the client exports; what the client defines as its own,
  // the module does not define a second time (the log writer, the current backend, ...).
  const DynamicSymbols exported = Symbols(FRESHEN_CLIENT_PATH);
  const DynamicSymbols own = Symbols(BuiltModule());
  const auto ours = [](const std::string& name) { return name.find("7freshen") != std::string::npos; };
  std::size_t taken = 0;
  for (const std::string& name : own.undefined) {
    if (!ours(name)) continue;
    ++taken;
    EXPECT_TRUE(exported.defined.contains(name)) << name << " is not exported by the client";
  }
  EXPECT_GT(taken, 0u) << "the module takes nothing from the client";
  for (const std::string& name : own.strong)
    EXPECT_FALSE(ours(name) && exported.strong.contains(name)) << name << " is defined twice";
}

// The client program's check for the demo product that shows the offer of a newer build: unattended,
// the window shows itself once the offer is there.
std::vector<std::string> OfferRun(const std::string& program, const std::string& root) {
  return {program, "-ProgramName",       "Demo Tool",          "-ProgramVersion",
          "1.2.3", "-InstalledLocation", root + "/product",    "-Language",
          "1033",  "-QuickCheck",        "-UpdateCheckSilent", "-ForceUpdate"};
}

class DesktopModuleTest : public test::ClientFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Display().Name().empty()) << "Xvfb cannot be started (package xvfb)";
    mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("1.2.9", 0),
                               test::kAnyNumber);
  }

  static const test::VirtualDisplay& Display() {
    static const test::VirtualDisplay display;
    return display;
  }

  void ClearLogs() const {
    if (fs::is_directory(WorkFolder()))
      for (const auto& entry : fs::directory_iterator(WorkFolder()))
        if (entry.path().extension() == ".log") fs::remove(entry.path());
  }

  // A copy of the client in a folder of its own, with the module beside it as the case makes it.
  test::TempDir mCopy;
  const std::string mProgram = mCopy.Path() + "/tessik-freshen";

  test::ScopedEnv mDisplay{"DISPLAY", Display().Name()};
  test::ScopedEnv mGdkBackend{"GDK_BACKEND", std::string("x11")};
  test::ScopedEnv mNoBridge{"NO_AT_BRIDGE", std::string("1")};
  test::ScopedEnv mSettings{"GSETTINGS_BACKEND", std::string("memory")};
  test::ScopedEnv mNoWayland{"WAYLAND_DISPLAY", std::nullopt};
};

// The built client, and a copy moved with its module to another folder: the offer shows, and the run
// waits for the user with the module and GTK loaded.
TEST_F(DesktopModuleTest, TheOfferShowsThroughTheModuleBesideTheProgram) {
  fs::copy_file(FRESHEN_CLIENT_PATH, mProgram);
  fs::copy_file(BuiltModule(), mCopy.Path() + "/" + kModuleName);
  for (const std::string& program : {std::string(FRESHEN_CLIENT_PATH), mProgram}) {
    SCOPED_TRACE(program);
    ClearLogs();
    std::vector<std::string> args = OfferRun(program, mStore.Root());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    const bool shown =
        test::WaitFor([&] { return Log().find("SetEvent \"Demo Tool is visible\"") != std::string::npos; },
                      std::chrono::seconds(60));
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    const std::string maps = running ? test::ReadFile("/proc/" + std::to_string(pid) + "/maps") : "";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(shown) << Log();
    EXPECT_TRUE(running) << "the run ended by itself:\n" << Log();
    const std::string module = (fs::path(program).parent_path() / kModuleName).string();
    EXPECT_NE(maps.find(" " + module + "\n"), std::string::npos) << maps;
    EXPECT_NE(maps.find("/libgtk-3.so"), std::string::npos) << maps;
    EXPECT_EQ(Log().find("No display to show the window on"), std::string::npos) << Log();
  }
}

// A module that someone else could have changed, or that is no plain file, is never loaded: the run
// says why and goes on as a run without a display, ending with the offer's code.
TEST_F(DesktopModuleTest, AModuleOthersCouldChangeIsRefusedAndTheRunEndsWithoutAWindow) {
  fs::copy_file(FRESHEN_CLIENT_PATH, mProgram);
  const std::string module = mCopy.Path() + "/" + kModuleName;
  const auto copy = [&](fs::perms mode) {
    fs::copy_file(BuiltModule(), module);
    fs::permissions(module, mode);
  };
  const fs::perms plain = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  const std::string refused = "The window module " + module + " is refused ";
  const std::string byOthers = refused + "(writable by others than root and the running user)";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string line;  // the line logged at level 2
  };
  std::vector<Case> cases = {
      {"writable by all", [&] { copy(fs::perms::all); }, byOthers},
      {"writable by its group", [&] { copy(plain | fs::perms::group_write); }, byOthers},
      {"in a folder writable by all",
       [&] {
         copy(plain);
         fs::permissions(mCopy.Path(), fs::perms::all);
       },
       byOthers},
      {"a link to the built module", [&] { fs::create_symlink(BuiltModule(), module); },
       refused + "(a link)"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(module.c_str(), 0755), 0); }, refused + "(not a regular file)"},
      {"missing", [] {}, std::string("No window module ") + kModuleName + " beside the program or in "},
  };
  if (geteuid() == 0) {
    cases.push_back({"owned by another user",
                     [&] {
                       copy(plain);
                       ASSERT_EQ(chown(module.c_str(), 65534, 65534), 0);
                     },
                     byOthers});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(mCopy.Path(), fs::perms::owner_all);
    fs::remove(module);
    c.make();
    ClearLogs();
    const test::RunResult run = test::RunProgram(OfferRun(mProgram, mStore.Root()));
    EXPECT_EQ(run.exitCode, END_UPDATE_AVAILABLE) << run.err;
    const std::string log = Log();
    const std::size_t at = log.find(c.line);
    ASSERT_NE(at, std::string::npos) << log;
    const std::size_t lineStart = log.rfind('\n', at) + 1;  // npos + 1: the first line
    EXPECT_NE(log.substr(lineStart, at - lineStart).find(" ERR: Tesfr:"), std::string::npos)
        << log.substr(lineStart);
    EXPECT_NE(log.find("No display to show the window on: the run ends with 2"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace freshen
