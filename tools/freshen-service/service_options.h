// The command line of freshen-service.
#pragma once

#include <string>
#include <vector>

namespace freshen::service {

struct ServiceOptions {
  std::string listen = "127.0.0.1";
  int port = 8443;  // 0: any free port
  std::string cert;
  std::string key;
  std::string catalogue;  // empty: every product is unknown and no worker is named
  std::string files;      // empty: no file is served
  std::string reports;    // empty: status reports are logged, not stored
  std::string basePath = "/Freshen/";
  std::string portFile;
  int workers = 128;          // connections served at once; more wait for a free worker
  int handshakeSeconds = 10;  // from taking a connection to the end of its TLS handshake
  int requestSeconds = 20;    // from the end of the handshake until the whole request has arrived
  bool quiet = false;
  bool help = false;
};

// Reads the arguments after the program name. False with a one-line reason when they cannot be
// understood or the certificate or key is missing (unless help was asked for).
bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options, std::string& error);

extern const char kUsage[];

}  // namespace freshen::service
