#pragma once
// The account service on HTTP (plain HTTP: meant for loopback and
// development; the client accepts http:// login URLs). Requests are served by
// a pool of threads that share the one `Store`.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "protocol/result.hpp"
#include "server/account/service.hpp"

namespace httplib {
class Server;
}

namespace duskmoor::server {

class AccountServer {
 public:
  explicit AccountServer(Store& store);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Binds (port 0: any free port) and starts serving; gives the bound port.
  Result<std::uint16_t> start(const std::string& host, std::uint16_t port);
  // Stops accepting, finishes the requests in progress, returns when done.
  void stop();

 private:
  AccountService service_;
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
};

}  // namespace duskmoor::server
