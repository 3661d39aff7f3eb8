/*
 * Turns the command line, and the configuration files it names, into a ServiceOptions. Both
 * sources share two option tables: KindOf decides whether a name exists and takes a value, and
 * SetValue stores the value through the row's member pointer. Arguments are applied in order,
 * straight into the caller's object, so after a failure it may hold some of the new settings. The
 * checks that concern the whole set run after the last argument.
 */
#include "service_options.h"

#include <charconv>
#include <set>

#include "build_settings.h"
#include "setting_lines.h"

namespace freshen::service {
namespace {

// The whole text must be the number: "80x" stops at the "x" and fails, as do an empty text, a
// leading blank and a "+". The number is written before its range is checked, so for a port of
// "70000" the field holds 70000 although the result is false.
bool ParseNumber(std::string_view text, int lowest, int highest, int& number) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, number);
  return failure == std::errc() && stop == end && number >= lowest && number <= highest;
}

// Both bounds are allowed values.
struct NumberOption {
  const char* name;
  int ServiceOptions::*field;
  int lowest;
  int highest;
  bool testBuildOnly;
};

// A row here is enough to make an option known to the command line and the configuration file
// alike; only kUsage is kept by hand.
constexpr NumberOption kNumberOptions[] = {
    {"port", &ServiceOptions::port, 0, 65535, false},
    {"workers", &ServiceOptions::workers, 1, 4096, false},
    {"handshake-timeout", &ServiceOptions::handshakeSeconds, 1, 3600, false},
    {"request-timeout", &ServiceOptions::requestSeconds, 1, 3600, false},
    {"stop-timeout", &ServiceOptions::stopSeconds, 0, 3600, false},
    // Widens the window in which a stop meets a report being stored.
    {"test-store-delay", &ServiceOptions::storeDelayMs, 0, 10000, true},
};

struct TextOption {
  const char* name;
  std::string ServiceOptions::*field;
};

constexpr TextOption kTextOptions[] = {
    {"listen", &ServiceOptions::listen},
    {"cert", &ServiceOptions::cert},
    {"key", &ServiceOptions::key},
    {"catalogue", &ServiceOptions::catalogue},
    {"files", &ServiceOptions::files},
    {"reports", &ServiceOptions::reports},
    {"base-path", &ServiceOptions::basePath},
    {"port-file", &ServiceOptions::portFile},
};

// The base path always begins and ends with "/", so the method and file addresses can follow it.
std::string AsBasePath(std::string path) {
  // The first step leaves at least one character, which back() needs. An empty path becomes "/",
  // and "api" becomes "/api/".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path += '/';
  return path;
}

// On the command line a Valued option takes the next argument and a Switch stands alone; in a
// configuration file both have a value, "yes" or "no" for a Switch.
enum class Kind { Unknown, Switch, Valued };

// What the option `name` (without "--") takes.
Kind KindOf(std::string_view name) {
  // "config" is not known here, so a configuration file cannot name another one.
  if (name == "quiet") return Kind::Switch;
  for (const TextOption& option : kTextOptions) {
    if (name == option.name) return Kind::Valued;
  }
  for (const NumberOption& option : kNumberOptions) {
    // Without the test hooks a test option ends as Unknown and is refused like a misspelt one.
    if (name == option.name && (build::kTestHooks || !option.testBuildOnly)) return Kind::Valued;
  }
  return Kind::Unknown;
}

// Sets the valued option `name` (known to exist); `shown` is how the reason names it.
bool SetValue(std::string_view name, std::string_view value, const std::string& shown,
              ServiceOptions& options, std::string& error) {
  for (const TextOption& option : kTextOptions) {
    if (name == option.name) {
      options.*option.field = value;
      return true;
    }
  }
  for (const NumberOption& option : kNumberOptions) {
    if (name != option.name) continue;
    if (ParseNumber(value, option.lowest, option.highest, options.*option.field)) return true;
    error = shown + " needs a number from " + std::to_string(option.lowest) + " to " +
            std::to_string(option.highest) + ", not " + std::string(value);
    return false;
  }
  // Reached only for a name in neither table, which the callers rule out with KindOf; `error` is
  // not set here.
  return false;
}

bool ParseConfigLine(std::string_view line, ServiceOptions& options, std::set<std::string, std::less<>>& seen,
                     std::string& error) {
  // Checked before the split, since later reasons quote the name and the value and must stay one
  // line. The cast keeps UTF-8 bytes, negative where char is signed, from counting as below 0x20.
  for (const char c : line) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F') {
      error = "the line holds a control character";
      return false;
    }
  }
  std::string_view name, value;
  if (!SplitSetting(line, name, value, error)) return false;
  const std::string shown(name);
  const Kind kind = KindOf(name);
  if (kind == Kind::Unknown) {
    error = "unknown option \"" + shown + "\"";
    return false;
  }
  if (!seen.insert(shown).second) {
    error = shown + " is given twice";
    return false;
  }
  if (kind == Kind::Valued) return SetValue(name, value, shown, options, error);
  if (value != "yes" && value != "no") {
    error = shown + " must be yes or no, not " + std::string(value);
    return false;
  }
  // Unlike the command line, a file can also switch quiet off again.
  options.quiet = value == "yes";
  return true;
}

}  // namespace

const char kUsage[] =
    "Usage: freshen-service --cert PEM --key PEM [--listen ADDR] [--port N] [--catalogue FILE]\n"
    "                       [--files DIR] [--reports DB|URI] [--base-path PATH] [--port-file FILE]\n"
    "                       [--workers N] [--handshake-timeout SECONDS] [--request-timeout SECONDS]\n"
    "                       [--stop-timeout SECONDS] [--quiet] [--config FILE]\n"
    "       freshen-service --help\n"
    "The reference update web service: answers update checks from the catalogue, serves the files\n"
    "folder and stores status reports, over HTTPS. --reports takes an SQLite file or a\n"
    "postgresql:// connection URI. --config reads \"option = value\" lines.\n"
    "Exit codes: 0 stopped by SIGTERM or SIGINT, 1 cannot start, 2 wrong command line or configuration.\n"
    "See freshen-service(8).\n";

bool ParseConfigText(std::string_view text, ServiceOptions& options, std::string& error) {
  // Starts empty for each file, so only a repeat within one file is an error; a second file may
  // set the same option again.
  std::set<std::string, std::less<>> seen;
  return ReadSettingLines(
      text,
      [&](std::string_view line, std::string& problem) {
        return ParseConfigLine(line, options, seen, problem);
      },
      error);
}

bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // An argument without "--" gets an empty name, which no option has, and so is refused as
    // unknown.
    const std::string_view name =
        arg.starts_with("--") ? std::string_view(arg).substr(2) : std::string_view();
    const Kind kind = name == "config" ? Kind::Valued : KindOf(name);
    if (kind == Kind::Unknown) {
      error = "unknown option " + arg;
      return false;
    }
    if (kind == Kind::Switch) {
      // No name is compared because quiet is the only Switch; a second one would need a choice
      // here and in ParseConfigLine.
      options.quiet = true;
      continue;
    }
    if (i + 1 == args.size()) {
      error = arg + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like: "--listen --quiet" makes "--quiet"
    // the address.
    const std::string& value = args[++i];
    if (name != "config") {
      if (!SetValue(name, value, arg, options, error)) return false;
      continue;
    }
    std::string text;
    if (!ReadWholeFile(value, text)) {
      error = "cannot read the configuration " + value;
      return false;
    }
    if (!ParseConfigText(text, options, error)) {
      error = value + ", " + error;
      return false;
    }
  }
  // Help waives only the checks below; a bad argument before or after it has already failed in the
  // loop.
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
