// The command line of freshen-service, and the configuration file that --config names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freshen::service {

struct ServiceOptions {
  std::string listen = "127.0.0.1";
  int port = 8443;  // 0: any free port
  std::string cert;
  std::string key;
  std::string catalogue;  // empty: every product is unknown and no worker is named
  std::string files;      // empty: no file is served
  std::string reports;    // SQLite file or postgresql:// URI; empty: reports are logged, not stored
  std::string basePath = "/Freshen/";
  std::string portFile;
  int workers = 128;          // connections served at once; more wait for a free worker
  int handshakeSeconds = 10;  // from taking a connection to the end of its TLS handshake
  int requestSeconds = 20;    // from the end of the handshake until the whole request has arrived
  int stopSeconds = 10;       // after SIGTERM, for the connections already taken to finish
  int storeDelayMs = 0;       // test builds only: each report waits this long in the store
  bool quiet = false;
  bool help = false;
};

// Reads the arguments after the program name, in order: "--config FILE" applies the file's
// settings where it stands, so a later option replaces one of the file. False with a one-line
// reason when they cannot be understood or the certificate or key is missing (unless help was
// asked for).
bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error);

// Applies the "option = value" lines of a configuration file: an option's name without "--", a
// switch with "yes" or "no". False with "line N: reason" for an unknown or repeated option, a
// missing or unusable value, or a control character.
bool ParseConfigText(std::string_view text, ServiceOptions& options, std::string& error);

extern const char kUsage[];

}  // namespace freshen::service
