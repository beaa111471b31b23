#pragma once
// A small static HTTP/1.1 server for the update tests: it serves a release
// folder (v1/client/<platform>/manifest.json, manifest.sig, objects/<sha256>)
// over plain HTTP on 127.0.0.1, one connection at a time, and can be told to
// answer a path with a redirect or to send bodies slowly. It records every
// request so a test can see what the client asked for and with which token.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/result.hpp"

namespace duskmoor::server::update {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string authorization;  // the Authorization header, empty when absent
};

class StaticServer {
 public:
  // Port 0 picks a free one.
  static Result<std::unique_ptr<StaticServer>> start(std::filesystem::path root, std::uint16_t port = 0);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Answers `path` with 302 and this Location from now on (an empty one ends that).
  void redirect(const std::string& path, const std::string& location);
  // Bodies go out in pieces of `piece` bytes with `pause_ms` between them.
  void throttle(std::size_t piece, int pause_ms);
  std::vector<SeenRequest> requests() const;

  // Serves until stopped; the destructor stops it.
  void stop();

 private:
  StaticServer(std::filesystem::path root, int listener, std::uint16_t port);
  void serve();
  void answer(int fd);

  std::filesystem::path root_;
  int listener_;
  std::uint16_t port_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> redirects_;
  std::size_t piece_ = 65536;
  int pause_ms_ = 0;
  std::vector<SeenRequest> requests_;
  std::thread thread_;
};

}  // namespace duskmoor::server::update
