// Command line of kantholz-server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kantholz::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string db = "sqlite:kantholz-server.db";
  std::string publicUrl;  // empty: http(s)://host:port
  std::string mail = "log";
  std::string tlsCert, tlsKey;
  bool trustProxy = false;
  std::size_t maxItemBytes = 2 * 1024 * 1024;
  std::string releases = "releases";
  std::string pages;  // empty: built-in texts
  // Each open connection holds a worker while its request is read: enough of
  // them that slow or idle clients leave room for the others.
  int threads = 256;
  int dbConnections = 0;  // 0: as many as threads, at most 16
  int limitAddress = 10;  // attempts per e-mail address per 15 minutes
  int limitClient = 60;   // attempts per client address per 15 minutes
  int sessionDays = 180;  // a session unused this long ends
  std::int64_t quotaBytes = std::int64_t{1} << 30;  // records and pictures per account
  std::int64_t quotaItems = 100000;                  // folders and files per account
  int pageItems = 1000;  // entries per page of the change list
  // The key of the hashes in the attempt counts; made on the first start.
  std::string secretFile = "kantholz-server.secret";
  bool help = false;
  bool version = false;
};

struct ReleaseAddOptions {
  std::string releases = "releases";
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string version;
  std::string file;
  std::string signature;
  std::string notes;
  std::string notesFile;
  std::string date;  // empty: now
};

// Throws std::invalid_argument with a German message naming the problem.
ServerOptions parseServerOptions(const std::vector<std::string>& args);
ReleaseAddOptions parseReleaseAddOptions(const std::vector<std::string>& args);

std::string helpText();

}  // namespace kantholz::server
