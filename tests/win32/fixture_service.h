// The Linux-side loopback services of the Windows tests (tests/support_programs/windows_fixture_service.cpp,
// started by CTest before these tests): their addresses, and every request they have seen. Each
// behaviour has its own path; a test makes its requests its own with a query no other test sends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/ascii_case.h"
#include "text/convert.h"
#include "text/hex_digits.h"

namespace freshen::test {

// The bytes the services send as generated filler: byte i of a body is 'a' + i % 26.
inline std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// True when the tests run under Wine, where some system calls answer otherwise than Windows does.
inline bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct SeenRequest {
  std::string service;  // "trusted", "untrusted" or "plain"
  std::string method;
  std::string target;   // as sent, with the query
  std::string headers;  // "Name: value\r\n" each
  std::string body;

  // The value of the first header with this name, compared without regard to case; none if absent.
  std::optional<std::string> Header(std::string_view name) const {
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos && EqualsIgnoringAsciiCase(line.substr(0, colon), name)) {
        return line.substr(colon + 2, line.size() - colon - 2 - (line.ends_with('\r') ? 1 : 0));
      }
    }
    return std::nullopt;
  }
};

class FixtureService {
 public:
  // Reads the ports from the folder that FRESHEN_WINDOWS_FIXTURE names; a test fails without them.
  FixtureService() {
    const char* folder = std::getenv("FRESHEN_WINDOWS_FIXTURE");
    if (!folder || !*folder) {
      ADD_FAILURE() << "FRESHEN_WINDOWS_FIXTURE is not set: run the test through CTest";
      return;
    }
    mFolder = folder;
    std::ifstream ports(mFolder + "/ports");
    for (std::string line; std::getline(ports, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) mPorts[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    if (mPorts.size() != 3) ADD_FAILURE() << "no ports of the fixture service in " << mFolder;
  }

  int Port(const std::string& service) const {
    const auto found = mPorts.find(service);
    return found == mPorts.end() ? 0 : found->second;
  }

  // "localhost:<port>" of a service.
  std::u16string Server(const std::string& service) const {
    return FromUtf8("localhost:" + std::to_string(Port(service)));
  }

  // The path with a query that makes the request this test's own.
  static std::string Unique(const std::string& path) {
    static int sCount = 0;
    return path + "?run=" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) +
           "-" + std::to_string(++sCount);
  }

  // The address of a path (with its query) on a service.
  std::u16string Url(const std::string& service, const std::string& pathAndQuery) const {
    return FromUtf8((service == "plain" ? "http://" : "https://") + ToUtf8(Server(service)) + pathAndQuery);
  }

  // Every request the services have logged so far.
  std::vector<SeenRequest> Requests() const {
    std::vector<SeenRequest> requests;
    std::ifstream log(mFolder + "/requests", std::ios::binary);
    for (std::string line; std::getline(log, line);) {
      std::vector<std::string> fields;
      for (std::size_t start = 0;;) {
        const std::size_t end = line.find('\t', start);
        fields.push_back(Unhex(line.substr(start, end - start)));  // an empty body is an empty field
        if (end == std::string::npos) break;
        start = end + 1;
      }
      if (fields.size() == 5) requests.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return requests;
  }

  // The request with this target, once the service has logged it (a moment after it answered).
  std::optional<SeenRequest> WaitForRequest(const std::string& target) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      for (const SeenRequest& request : Requests()) {
        if (request.target == target) return request;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

 private:
  static std::string Unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
      bytes += static_cast<char>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1]));
    return bytes;
  }

  std::string mFolder;
  std::map<std::string, int> mPorts;
};

}  // namespace freshen::test
