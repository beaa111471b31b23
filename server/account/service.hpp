#pragma once
// The account service's API, free of any HTTP library: one request in
// (method, path, the Authorization header, the body text), one answer out.
// Every refusal is a status with the body {"error": "<texto para o jogador>"}.
//
//   POST   /v1/sessions    {name, password}  -> 200 {token}
//   DELETE /v1/sessions                      -> 204
//   GET    /v1/characters                    -> 200 [{id, name, level, world, lastPlayed?}]
//   GET    /v1/worlds                        -> 200 [{name, host, port, online}]
//   POST   /v1/tickets     {characterId}     -> 200 {ticket, character, world {name, host, port, fingerprint}}
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "protocol/value.hpp"
#include "server/common/store.hpp"

namespace duskmoor::server {

inline constexpr std::size_t MAX_REQUEST_BODY = 16 * 1024;
inline constexpr std::uint16_t DEFAULT_WORLD_PORT = 7172;

struct Answer {
  int status = 200;
  std::optional<Value> body;  // nothing: no body (204)
  std::string allow;          // the Allow header of a 405
  int retry_after = 0;        // seconds, the Retry-After header of a 429
};

// Login back-off: after `free_failures` wrong passwords for one account name
// (or `address_free_failures` from one address), each further failure makes
// that key wait `first_delay`, doubled per failure, at most `max_delay`.
// Attempts during the wait get 429 without checking the password. A success
// clears both keys; `forget_after` without failures clears a key too. Names
// never seen count like known ones, so the answer does not tell them apart.
struct LoginLimits {
  int free_failures = 5;
  int address_free_failures = 10;
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds max_delay{60000};
  std::chrono::milliseconds forget_after{15 * 60 * 1000};
  std::size_t max_tracked = 10000;
};

Answer error_answer(int status, std::string text);

class AccountService {
 public:
  explicit AccountService(Store& store, LoginLimits limits = {}) : store_(store), limits_(limits) {}
  // `client`: the peer's address, for the login back-off.
  Answer handle(std::string_view method, std::string_view path, std::string_view authorization,
                std::string_view body, std::string_view client = {});

 private:
  struct Failures {
    int count = 0;
    std::int64_t wait_until = 0;  // ms on the store's clock
    std::int64_t last = 0;
  };
  Answer login(std::string_view body, std::string_view client);
  // Milliseconds the account or the address must still wait; 0 for none.
  std::int64_t login_wait(const std::string& account_key, const std::string& address_key, std::int64_t now);
  void login_failed(const std::string& key, int free_failures, std::int64_t now);
  void login_succeeded(const std::string& account_key, const std::string& address_key);
  Answer logout(std::string_view token);
  Answer characters(std::string_view token);
  Answer worlds(std::string_view token);
  Answer ticket(std::string_view token, std::string_view body);
  // The session's account, or the 401 answer.
  std::optional<Answer> authorise(std::string_view token, std::int64_t& account_id);

  Store& store_;
  LoginLimits limits_;
  std::mutex failures_mutex_;
  std::unordered_map<std::string, Failures> failures_;  // "conta:<name>", "endereço:<address>"
};

// The token of "Bearer <token>" (scheme compared without case), else empty.
std::string_view bearer_token(std::string_view authorization);

}  // namespace duskmoor::server
