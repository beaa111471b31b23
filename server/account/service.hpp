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
#include <optional>
#include <string>
#include <string_view>

#include "protocol/value.hpp"
#include "server/common/store.hpp"

namespace duskmoor::server {

inline constexpr std::size_t MAX_REQUEST_BODY = 16 * 1024;
inline constexpr std::uint16_t DEFAULT_WORLD_PORT = 7172;

struct Answer {
  int status = 200;
  std::optional<Value> body;  // nothing: no body (204)
  std::string allow;          // the Allow header of a 405
};

Answer error_answer(int status, std::string text);

class AccountService {
 public:
  explicit AccountService(Store& store) : store_(store) {}
  Answer handle(std::string_view method, std::string_view path, std::string_view authorization,
                std::string_view body);

 private:
  Answer login(std::string_view body);
  Answer logout(std::string_view token);
  Answer characters(std::string_view token);
  Answer worlds(std::string_view token);
  Answer ticket(std::string_view token, std::string_view body);
  // The session's account, or the 401 answer.
  std::optional<Answer> authorise(std::string_view token, std::int64_t& account_id);

  Store& store_;
};

// The token of "Bearer <token>" (scheme compared without case), else empty.
std::string_view bearer_token(std::string_view authorization);

}  // namespace duskmoor::server
