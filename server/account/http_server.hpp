#pragma once
// The account service on HTTP (plain HTTP: meant for loopback and
// development; the client accepts http:// login URLs). Our front
// (http_front.hpp) accepts and reads each request whole under its limits; the
// HTTP library parses and routes it on one of the front's workers, which
// share the one `Store`.
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/result.hpp"
#include "server/account/http_front.hpp"
#include "server/account/service.hpp"

namespace duskmoor::server {

class AccountServer {
 public:
  explicit AccountServer(Store& store, FrontLimits limits = {}, LoginLimits login_limits = {});
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Binds (port 0: any free port) and starts serving; gives the bound port.
  Result<std::uint16_t> start(const std::string& host, std::uint16_t port);
  // Stops accepting, finishes the requests in progress, returns when done.
  void stop();

 private:
  class Library;
  AccountService service_;
  std::unique_ptr<Library> library_;
  HttpFront front_;
};

}  // namespace duskmoor::server
