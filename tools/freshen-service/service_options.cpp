#include "service_options.h"

#include <charconv>

namespace freshen::service {
namespace {

bool ParseNumber(const std::string& text, int lowest, int highest, int& number) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, number);
  return failure == std::errc() && stop == end && number >= lowest && number <= highest;
}

struct NumberOption {
  const char* name;
  int ServiceOptions::*field;
  int lowest;
  int highest;
};

constexpr NumberOption kNumberOptions[] = {
    {"--port", &ServiceOptions::port, 0, 65535},
    {"--workers", &ServiceOptions::workers, 1, 4096},
    {"--handshake-timeout", &ServiceOptions::handshakeSeconds, 1, 3600},
    {"--request-timeout", &ServiceOptions::requestSeconds, 1, 3600},
};

const NumberOption* FindNumberOption(const std::string& name) {
  for (const NumberOption& option : kNumberOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The base path always begins and ends with "/", so the method and file addresses can follow it.
std::string AsBasePath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace

const char kUsage[] =
    "Usage: freshen-service --cert PEM --key PEM [--listen ADDR] [--port N] [--catalogue FILE]\n"
    "                       [--files DIR] [--reports DB] [--base-path PATH] [--port-file FILE]\n"
    "                       [--workers N] [--handshake-timeout SECONDS] [--request-timeout SECONDS]\n"
    "                       [--quiet]\n";

bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    std::string* text = nullptr;
    const NumberOption* number = FindNumberOption(name);
    if (name == "--listen") {
      text = &options.listen;
    } else if (name == "--cert") {
      text = &options.cert;
    } else if (name == "--key") {
      text = &options.key;
    } else if (name == "--catalogue") {
      text = &options.catalogue;
    } else if (name == "--files") {
      text = &options.files;
    } else if (name == "--reports") {
      text = &options.reports;
    } else if (name == "--base-path") {
      text = &options.basePath;
    } else if (name == "--port-file") {
      text = &options.portFile;
    } else if (!number) {
      error = "unknown option " + name;
      return false;
    }
    if (i + 1 == args.size()) {
      error = name + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    if (number) {
      if (!ParseNumber(value, number->lowest, number->highest, options.*number->field)) {
        error = name + " needs a number from " + std::to_string(number->lowest) + " to " +
                std::to_string(number->highest) + ", not " + value;
        return false;
      }
      continue;
    }
    *text = value;
  }
  if (options.help) return true;
  if (options.cert.empty() || options.key.empty()) {
    error = "--cert and --key are required";
    return false;
  }
  if (options.listen.empty()) {
    error = "--listen needs an address";
    return false;
  }
  options.basePath = AsBasePath(options.basePath);
  return true;
}

}  // namespace freshen::service
