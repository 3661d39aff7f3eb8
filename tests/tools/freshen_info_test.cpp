// Runs freshen-info and its stub build as support staff would, against isolated stores.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/isolated_store.h"
#include "support/run_process.h"

namespace freshen {
namespace {

// Runs the program and turns its "Name: value" lines into a map. When a name is printed more than
// once, the later line replaces the earlier.
std::map<std::string, std::string> Info(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const test::RunResult run = test::RunProgram(argv);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first colon followed by a space, so "A: b: c" gives the name A and the value
    // "b: c". Lines without that pair are passed over.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return values;
}

TEST(FreshenInfo, StubBuildNamesItsProduct) {
  test::IsolatedStore store;
  // The stub is given a location on the command line, and the last check shows that it does not
  // take it over.
  auto values = Info(FRESHEN_INFO_STUB_PATH, {"-InstalledLocation", "/opt/ignored"});
  EXPECT_EQ(values["ProgramName"], "Sample Tool");
  EXPECT_EQ(values["ProgramVersion"], "14.1.234");
  EXPECT_EQ(values["Language"], "1031");
  EXPECT_EQ(values["IsStubExe"], "1");
  EXPECT_EQ(values["InstalledLocation"], "");
}

TEST(FreshenInfo, ClientBuildAdoptsACompleteCommandLine) {
  test::IsolatedStore store;
  auto values = Info(FRESHEN_INFO_PATH,
                     {"-ProgramName", "Paint Premium", "-ProgramVersion", "5.0.1", "-InstalledLocation",
                      "/opt/paint", "-Language", "1041", "-FileList", "a.bin; b.bin"});
  EXPECT_EQ(values["ProgramName"], "Paint Premium");
  EXPECT_EQ(values["ProgramTitle"], "Paint Premium Edition");
  // The slash is added; the argument had none.
  EXPECT_EQ(values["InstalledLocation"], "/opt/paint/");
  EXPECT_EQ(values["Language"], "1041");
  EXPECT_EQ(values["IsStubExe"], "0");
  EXPECT_EQ(values["File"], "b.bin");  // the last of the two lines
  // These two depend on the machine running the test, so either known word will do.
  EXPECT_TRUE(values["OsProductType"] == "WorkStation" || values["OsProductType"] == "Server");
  EXPECT_TRUE(values["Architecture"] == "64" || values["Architecture"] == "32");
}

}  // namespace
}  // namespace freshen
