/*
 * Turns one parsed HTTP request into an Answer, without touching sockets or the HTTP library.
 * handle picks the route by path and method; the routes other than login and logout first pass
 * authorise, which maps the bearer token to an account id, and then work through store_. Login is
 * guarded by failures_, a table under failures_mutex_ that counts failed logins per account name
 * and per client address: login asks it for a remaining wait before checking the password and
 * updates it afterwards.
 */
#include "server/account/service.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "protocol/json.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* BAD_BODY = "Corpo da requisição inválido.";
constexpr const char* NEED_CREDENTIALS = "Informe conta e senha.";
constexpr const char* WRONG_CREDENTIALS = "Conta ou senha incorretos.";
constexpr const char* SESSION_EXPIRED = "Sessão expirada. Entre novamente.";
constexpr const char* BAD_CHARACTER = "Personagem inválido.";
constexpr const char* NO_CHARACTER = "Personagem não encontrado.";
constexpr const char* NO_ROUTE = "Rota não encontrada.";
constexpr const char* BAD_METHOD = "Método não permitido.";
constexpr const char* TOO_LARGE = "Requisição grande demais.";
// Used as a snprintf format with one long long argument, so any new wording must keep exactly one
// %lld.
constexpr const char* TOO_MANY_ATTEMPTS = "Muitas tentativas de entrar. Tente de novo em %lld s.";
constexpr const char* INTERNAL = "Erro interno do servidor. Tente em instantes.";

Answer internal_error() { return error_answer(500, INTERNAL); }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::optional<Value> json_object(std::string_view body) {
  if (body.size() > MAX_REQUEST_BODY) return std::nullopt;
  auto parsed = parse_json(body);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  return std::move(parsed).value();
}

// A character id as the client sends it back: the integer of the list, or
// the same digits as a text.
std::optional<std::int64_t> character_id(const Value* v) {
  if (v == nullptr) return std::nullopt;
  std::int64_t id = 0;
  // A float such as 3.0 is not an integer here and is refused, and so is an unsigned value above
  // the int64 range.
  if (v->is_integer()) {
    if (v->get_int64(id) && id > 0) return id;
    return std::nullopt;
  }
  if (v->is_string()) {
    const std::string& s = v->as_string();
    // The whole text must be the number: "42" gives 42, while "42x" stops early, " 42" and "" do
    // not parse, and "-5" fails the id > 0 test.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    if (ec == std::errc() && end == s.data() + s.size() && id > 0) return id;
  }
  return std::nullopt;
}

}  // namespace

Answer error_answer(int status, std::string text) {
  return Answer{status, Value(Object{{"error", Value(std::move(text))}}), {}};
}

// The result is a view into authorization and lives no longer than it. "BEARER  abc " gives "abc";
// another scheme or a missing header gives an empty token.
std::string_view bearer_token(std::string_view authorization) {
  if (authorization.size() < 7 || !ascii_iequal(authorization.substr(0, 7), "bearer ")) return {};
  std::string_view token = authorization.substr(7);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return token;
}

Answer AccountService::handle(std::string_view method, std::string_view path, std::string_view authorization,
                              std::string_view body, std::string_view client) {
  // Routes match the bare path exactly: "/v1/worlds?x=1" becomes "/v1/worlds", while "/v1/worlds/"
  // ends in the 404.
  if (auto q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
  if (body.size() > MAX_REQUEST_BODY) return error_answer(413, TOO_LARGE);
  std::string_view token = bearer_token(authorization);
  auto refuse_method = [](const char* allow) {
    Answer a = error_answer(405, BAD_METHOD);
    a.allow = allow;
    return a;
  };
  if (path == "/v1/sessions") {
    if (method == "POST") return login(body, client);
    if (method == "DELETE") return logout(token);
    return refuse_method("POST, DELETE");
  }
  if (path == "/v1/characters") {
    if (method == "GET") return characters(token);
    return refuse_method("GET");
  }
  if (path == "/v1/worlds") {
    if (method == "GET") return worlds(token);
    return refuse_method("GET");
  }
  if (path == "/v1/tickets") {
    if (method == "POST") return ticket(token, body);
    return refuse_method("POST");
  }
  return error_answer(404, NO_ROUTE);
}

// The result reads in reverse: nullopt means go on, with account_id set; otherwise it holds the
// answer to send. A failed store call gives 500, a token without a session 401.
std::optional<Answer> AccountService::authorise(std::string_view token, std::int64_t& account_id) {
  auto account = store_.session_account(token);
  if (!account) return internal_error();
  if (!account->has_value()) return error_answer(401, SESSION_EXPIRED);
  account_id = **account;
  return std::nullopt;
}

std::int64_t AccountService::login_wait(const std::string& account_key, const std::string& address_key,
                                       std::int64_t now) {
  std::lock_guard lock(failures_mutex_);
  // Starting at 0 drops waits that are already over, so the result is the longer remaining wait of
  // the two keys and never negative.
  std::int64_t wait = 0;
  for (const std::string* key : {&account_key, &address_key}) {
    auto it = failures_.find(*key);
    if (it != failures_.end()) wait = std::max(wait, it->second.wait_until - now);
  }
  return wait;
}

void AccountService::login_failed(const std::string& key, int free_failures, std::int64_t now) {
  std::lock_guard lock(failures_mutex_);
  const std::int64_t forget = limits_.forget_after.count();
  // Only a key not yet in the table triggers the cleanup, since counting a known one adds no
  // entry.
  if (failures_.size() >= limits_.max_tracked && failures_.find(key) == failures_.end()) {
    // Full (someone tries many names): keep only the keys still waiting or
    // recently failed; failing that, start over rather than grow.
    std::erase_if(failures_, [&](const auto& entry) { return entry.second.wait_until <= now && now - entry.second.last >= forget; });
    if (failures_.size() >= limits_.max_tracked) {
      std::erase_if(failures_, [&](const auto& entry) { return entry.second.wait_until <= now; });
    }
    if (failures_.size() >= limits_.max_tracked) failures_.clear();
  }
  Failures& f = failures_[key];
  // After a quiet spell of forget_after the count and the wait start over, so old mistakes do not
  // add to new ones.
  if (f.count > 0 && now - f.last >= forget) f = Failures{};
  ++f.count;
  f.last = now;
  if (f.count >= free_failures) {
    // With free_failures 5 and a first delay of 1000 ms, failure 5 waits 1000, failure 6 waits
    // 2000 and failure 8 waits 8000, up to max_delay. The cap of 30 bounds the shift, which would
    // otherwise grow with the count until it overflowed.
    const int doublings = std::min(f.count - free_failures, 30);
    const std::int64_t delay =
        std::min<std::int64_t>(limits_.first_delay.count() << doublings, limits_.max_delay.count());
    f.wait_until = now + delay;
  }
}

void AccountService::login_succeeded(const std::string& account_key, const std::string& address_key) {
  std::lock_guard lock(failures_mutex_);
  failures_.erase(account_key);
  failures_.erase(address_key);
}

Answer AccountService::login(std::string_view body, std::string_view client) {
  auto request = json_object(body);
  if (!request) return error_answer(400, BAD_BODY);
  const Value* name = request->find("name");
  const Value* password = request->find("password");
  if (name == nullptr || password == nullptr || !name->is_string() || !password->is_string() ||
      name->as_string().empty() || password->as_string().empty()) {
    return error_answer(400, NEED_CREDENTIALS);
  }
  // Over-long input cannot match a stored account; refusing it early keeps
  // the slow hash from running on megabytes.
  if (name->as_string().size() > MAX_NAME_BYTES || password->as_string().size() > MAX_PASSWORD_BYTES) {
    return error_answer(401, WRONG_CREDENTIALS);
  }
  // Account names compare without ASCII case, as the store does.
  std::string account_key = "conta:" + name->as_string();
  // "Ana" and "ANA" both become "conta:ana" and share one count; without this each spelling would
  // get its own.
  for (char& ch : account_key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  // The prefixes keep an account named like an address apart from that address in the shared
  // table.
  const std::string address_key = "endereço:" + std::string(client);
  // Checked before verify_login, so a refused attempt runs no password check and does not lengthen
  // the wait.
  if (const std::int64_t wait = login_wait(account_key, address_key, store_.now()); wait > 0) {
    // Rounded up so that a client waiting this long is not early: 1 ms gives 1 s, 1500 ms gives 2
    // s.
    const long long seconds = (wait + 999) / 1000;
    char text[128];
    std::snprintf(text, sizeof text, TOO_MANY_ATTEMPTS, seconds);
    Answer refused = error_answer(429, text);
    refused.retry_after = static_cast<int>(seconds);
    return refused;
  }
  auto account = store_.verify_login(name->as_string(), password->as_string());
  if (!account) return internal_error();
  if (!account->has_value()) {
    const std::int64_t now = store_.now();
    login_failed(account_key, limits_.free_failures, now);
    // Without a known address no address failure is counted, or all such clients would share one
    // count.
    if (!client.empty()) login_failed(address_key, limits_.address_free_failures, now);
    return error_answer(401, WRONG_CREDENTIALS);
  }
  login_succeeded(account_key, address_key);
  auto token = store_.open_session(**account);
  if (!token) return internal_error();
  return Answer{200, Value(Object{{"token", Value(std::move(token).value())}}), {}};
}

Answer AccountService::logout(std::string_view token) {
  // Idempotent: an unknown or expired token is already logged out.
  if (!token.empty()) {
    if (!store_.close_session(token)) return internal_error();
  }
  return Answer{204, std::nullopt, {}};
}

Answer AccountService::characters(std::string_view token) {
  std::int64_t account_id = 0;
  if (auto refused = authorise(token, account_id)) return *refused;
  auto list = store_.characters(account_id);
  if (!list) return internal_error();
  return Answer{200, std::move(list).value(), {}};
}

Answer AccountService::worlds(std::string_view token) {
  std::int64_t account_id = 0;
  if (auto refused = authorise(token, account_id)) return *refused;
  auto list = store_.worlds();
  if (!list) return internal_error();
  return Answer{200, std::move(list).value(), {}};
}

Answer AccountService::ticket(std::string_view token, std::string_view body) {
  std::int64_t account_id = 0;
  // The token is checked before the body, so a caller without a session gets 401 even for
  // malformed JSON.
  if (auto refused = authorise(token, account_id)) return *refused;
  auto request = json_object(body);
  if (!request) return error_answer(400, BAD_BODY);
  auto id = character_id(request->find("characterId"));
  if (!id) return error_answer(400, BAD_CHARACTER);
  auto character = store_.character(account_id, *id);
  if (!character) return internal_error();
  // Another account's character reads as missing: ids reveal nothing.
  if (!character->has_value()) return error_answer(404, NO_CHARACTER);
  // Refers into character, which must stay alive until the answer is built.
  const CharacterRow& row = **character;
  auto world = store_.world(row.world);
  // Only a failed lookup is an error; a world with no row goes on with the defaults below.
  if (!world) return internal_error();
  // A world that never started is offline: the client says so itself when
  // the fingerprint is empty.
  WorldRow w = world->value_or(WorldRow{row.world, "127.0.0.1", DEFAULT_WORLD_PORT, ""});
  // Issued after the session, body, character and world checks, so a request refused by them
  // leaves no ticket behind.
  auto ticket = store_.issue_ticket(row.id, row.world);
  if (!ticket) return internal_error();
  Object world_body{{"name", Value(w.name)},
                    {"host", Value(w.host)},
                    {"port", Value(static_cast<unsigned>(w.port))},
                    {"fingerprint", Value(w.fingerprint)}};
  return Answer{200,
                Value(Object{{"ticket", Value(std::move(ticket).value())},
                             {"character", Value(row.name)},
                             {"world", Value(std::move(world_body))}}),
                {}};
}

}  // namespace duskmoor::server
