#pragma once
// The database both local servers share (SQLite, one file): accounts,
// characters with the record the realm saved for each, sessions, tickets and
// the worlds with the certificate fingerprint each world server published.
//
// One `Store` per process; its operations are serialised by a mutex, so the
// account service's request threads may share it. The two processes meet
// through SQLite's own locking (write-ahead log, busy time-out).
//
// Every write is one short BEGIN IMMEDIATE transaction, so a writer waits
// for another's lock under the busy time-out instead of failing at once.
//
// Errors carry a display text; "not found" and "refused" answers are values
// (nullopt, false), not errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

struct sqlite3;

namespace duskmoor::server {

inline constexpr std::int64_t SESSION_TTL_MS = 12LL * 60 * 60 * 1000;
inline constexpr std::int64_t TICKET_TTL_MS = 60LL * 1000;
inline constexpr std::size_t MAX_NAME_BYTES = 32;
inline constexpr std::size_t MAX_PASSWORD_BYTES = 128;
// How long a statement waits for another connection's lock before it fails.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

struct StoreOptions {
  std::uint32_t password_iterations = 0;  // 0: the default of secrets.hpp
  std::function<std::int64_t()> now_ms;   // empty: the system clock
};

struct CharacterRow {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::string name;
  std::string world;
  std::int64_t level = 1;
  Value record;  // the realm's saved character
};

struct WorldRow {
  std::string name;
  std::string host;
  std::uint16_t port = 0;
  std::string fingerprint;  // empty: the world is offline
};

class Store {
 public:
  static Result<std::unique_ptr<Store>> open(const std::string& path, StoreOptions options = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Administration (the servers' command line).
  Result<std::int64_t> create_account(std::string_view name, std::string_view password);
  Result<std::int64_t> create_character(std::string_view account, std::string_view name, std::string_view world);
  Status set_world(std::string_view name, std::string_view host, std::uint16_t port, std::string_view fingerprint);

  // Account service.
  Result<std::optional<std::int64_t>> verify_login(std::string_view name, std::string_view password);
  Result<std::string> open_session(std::int64_t account_id);
  Result<std::optional<std::int64_t>> session_account(std::string_view token);
  Status close_session(std::string_view token);
  // The account's characters as the client lists them: id, name, level,
  // world and, once played, lastPlayed.
  Result<Value> characters(std::int64_t account_id);
  // Every world: name, host, port, online.
  Result<Value> worlds();
  Result<std::optional<CharacterRow>> character(std::int64_t account_id, std::int64_t character_id);
  Result<std::optional<WorldRow>> world(std::string_view name);
  Result<std::string> issue_ticket(std::int64_t character_id, std::string_view world);

  // World server. A ticket opens the world once, before it expires, and only
  // the world it was issued for.
  Result<std::optional<CharacterRow>> redeem_ticket(std::string_view ticket, std::string_view world);
  Status save_record(std::int64_t character_id, const Value& record);
  // The character as stored now (after a save), whatever its account.
  Result<std::optional<CharacterRow>> character_by_id(std::int64_t character_id);
  // Whether a character of this name (ASCII letters without case) lives in
  // the world.
  Result<bool> character_named(std::string_view world, std::string_view name);
  // The highest item uid held by the world's stored characters; 0 for none.
  Result<std::int64_t> highest_item_uid(std::string_view world);

  std::int64_t now() const;

 private:
  Store(sqlite3* db, StoreOptions options);
  Status exec(const char* sql);
  Status migrate();
  void purge_expired();

  sqlite3* db_;
  StoreOptions options_;
  mutable std::mutex mutex_;
  // A hash of the same cost that no password matches, for unknown names.
  std::once_flag decoy_once_;
  std::string decoy_;
};

// Account and character names: 1 to 32 bytes of valid UTF-8, no control
// characters, no leading or trailing space.
bool valid_name(std::string_view name);

}  // namespace duskmoor::server
