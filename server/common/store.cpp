/*
 * Keeps accounts, characters, sessions, tickets and worlds in SQLite. Once the store is open,
 * operations lock mutex_ for their database work, and writes then open a WriteTransaction, step
 * their statements and commit. Local objects unwind in reverse, so statements are finalised before
 * a rollback and the mutex is released last. A login yields an account id, a session token stands
 * for that id, and a ticket carries one character over to a world. mutex_ is not recursive, so a
 * method holding it must not call another that locks it.
 */
#include "server/common/store.hpp"

#include <sqlite3.h>

#include <chrono>
#include <ctime>

#include "protocol/json.hpp"
#include "protocol/utf8.hpp"
#include "server/common/secrets.hpp"

namespace duskmoor::server {

namespace {

// One prepared statement; finalised on every path out.
class Statement {
 public:
  // A failed prepare leaves stmt_ null; bind then does nothing and step returns SQLITE_ERROR, so
  // callers need only test the result of step.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as
  // the result of sha256_hex may be gone before step runs.
  Statement& bind(int index, std::string_view text) {
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, std::int64_t number) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  // The column readers count from 0 and are valid only while the last step returned SQLITE_ROW.
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string text(int column) const {
    const unsigned char* s = sqlite3_column_text(stmt_, column);
    // Asked after the text, so the count belongs to the UTF-8 form just returned; using it also
    // preserves embedded zero bytes.
    int n = sqlite3_column_bytes(stmt_, column);
    return s ? std::string(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)) : std::string();
  }
  std::string error() const { return sqlite3_errmsg(db_); }
  // Ends a read early: a statement left on a row keeps its read open, which
  // would keep the transaction it belongs to from committing cleanly.
  void reset() {
    if (stmt_) sqlite3_reset(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One short write transaction. BEGIN IMMEDIATE takes the write lock first,
// under the busy time-out: a deferred transaction that reads and then writes
// would have to upgrade its lock, and SQLite refuses such an upgrade at once
// ("database is locked") rather than wait when another connection writes.
// Rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) {
    open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteTransaction() {
    // Runs on early returns after a successful BEGIN. The returned error text is already built by
    // then, so the ROLLBACK cannot replace the message it reports.
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool ok() const { return open_; }
  bool commit() {
    if (!open_) return false;
    // A failed COMMIT, for instance on a busy database, leaves open_ true so that the destructor
    // still rolls back.
    open_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK;
    return !open_;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

Error db_error(sqlite3* db) { return fail(std::string("banco de dados: ") + sqlite3_errmsg(db)); }

// Milliseconds since 1970 as a UTC day: 86400000 becomes 86400 seconds and then "02/01/1970".
std::string date_text(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &utc);
  return text;
}

// Expects a statement on a row with the columns id, account_id, name, world, level, record in this
// order; a SELECT that feeds it must keep to that.
CharacterRow read_character(const Statement& s) {
  CharacterRow row;
  row.id = s.integer(0);
  row.account_id = s.integer(1);
  row.name = s.text(2);
  row.world = s.text(3);
  row.level = s.integer(4);
  auto record = parse_json(s.text(5));
  // A record that does not parse or is not an object becomes an empty one, so the character still
  // loads and as_object below has an object to work on.
  row.record = record.ok() && record->is_object() ? std::move(record).value() : Value(Object{});
  // The row names the character; a record saved under an older name never
  // renames it.
  row.record.as_object().set("name", Value(row.name));
  return row;
}

// IF NOT EXISTS lets this run at each start, but leaves existing tables as they are: a column
// added here does not reach an old database. NOCASE makes "Ana" and "ana" one account or character
// name, for UNIQUE and for plain lookups; world names stay case-sensitive.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS characters (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  world TEXT NOT NULL,
  level INTEGER NOT NULL DEFAULT 1,
  record TEXT NOT NULL,
  last_played INTEGER
);
CREATE INDEX IF NOT EXISTS characters_by_account ON characters(account_id);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tickets (
  ticket_hash TEXT PRIMARY KEY,
  character_id INTEGER NOT NULL REFERENCES characters(id) ON DELETE CASCADE,
  world TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS worlds (
  name TEXT PRIMARY KEY,
  host TEXT NOT NULL,
  port INTEGER NOT NULL,
  fingerprint TEXT NOT NULL DEFAULT ''
);
)sql";

}  // namespace

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME_BYTES) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    // Plain char may be signed; without the cast, the bytes of an accented letter could be
    // negative and fall under 0x20.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return protocol::valid_utf8(name);
}

Store::Store(sqlite3* db, StoreOptions options) : db_(db), options_(std::move(options)) {
  if (options_.password_iterations == 0) options_.password_iterations = DEFAULT_PASSWORD_ITERATIONS;
}

Store::~Store() { sqlite3_close(db_); }

Result<std::unique_ptr<Store>> Store::open(const std::string& path, StoreOptions options) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle. It holds the message, which is copied before the
    // handle is closed.
    std::string text = db ? sqlite3_errmsg(db) : "sem memória";
    sqlite3_close(db);
    return fail("banco de dados " + path + ": " + text);
  }
  // Before the first statement: opening and migrating already take locks
  // that another process may hold.
  sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
  // From here the Store owns db, so a failed migration closes it through the destructor.
  std::unique_ptr<Store> store(new Store(db, std::move(options)));
  if (auto s = store->migrate(); !s) return fail("banco de dados " + path + ": " + s.message());
  return store;
}

Status Store::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return fail(text);
  }
  return {};
}

Status Store::migrate() {
  // WAL mode lets readers go on while another connection writes. foreign_keys holds per connection
  // and must be set at each open; with it off, ON DELETE CASCADE and the reference checks do
  // nothing. SQLite ignores that setting inside a transaction, so it stays outside one.
  if (auto s = exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !s) return s;
  return exec(SCHEMA);
}

// Wall-clock milliseconds since 1970, because stored expiry times must mean the same in both
// processes and after a restart. Takes no lock, so it may be called with mutex_ held.
std::int64_t Store::now() const {
  if (options_.now_ms) return options_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Call with mutex_ held and a write transaction open. The results are not checked: session_account
// and redeem_ticket test expiry themselves, so a leftover row is not accepted.
void Store::purge_expired() {
  Statement sessions(db_, "DELETE FROM sessions WHERE expires_at <= ?1");
  sessions.bind(1, now()).step();
  Statement tickets(db_, "DELETE FROM tickets WHERE expires_at <= ?1");
  tickets.bind(1, now()).step();
}

Result<std::int64_t> Store::create_account(std::string_view name, std::string_view password) {
  if (!valid_name(name)) return fail("Nome de conta inválido.");
  if (password.empty() || password.size() > MAX_PASSWORD_BYTES) return fail("Senha precisa ter de 1 a 128 bytes.");
  // Hashing is slow by design, so it happens before the lock; a duplicate name is found only by
  // the insert afterwards.
  auto hash = hash_password(password, options_.password_iterations);
  if (!hash) return hash.error();
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  Statement s(db_, "INSERT INTO accounts (name, password_hash, created_at) VALUES (?1, ?2, ?3)");
  s.bind(1, name).bind(2, *hash).bind(3, now());
  int rc = s.step();
  // The UNIQUE name decides, so no separate lookup is needed and two processes cannot both create
  // the account.
  if (rc == SQLITE_CONSTRAINT) return fail("Conta já existe.");
  if (rc != SQLITE_DONE) return db_error(db_);
  // This value belongs to the connection, so it is read before mutex_ lets another thread insert.
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return id;
}

Result<std::int64_t> Store::create_character(std::string_view account, std::string_view name, std::string_view world) {
  if (!valid_name(name)) return fail("Nome de personagem inválido.");
  if (!valid_name(world)) return fail("Nome de mundo inválido.");
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  // The lookup shares the transaction with the insert, so the account cannot vanish between them.
  // Case is ignored through the column's NOCASE.
  Statement find(db_, "SELECT id FROM accounts WHERE name = ?1");
  find.bind(1, account);
  int rc = find.step();
  if (rc == SQLITE_DONE) return fail("Conta não encontrada.");
  if (rc != SQLITE_ROW) return db_error(db_);
  std::int64_t account_id = find.integer(0);
  find.reset();
  // A new character is just its name: the realm fills in the rest at its
  // first join and saves the whole record when the character leaves.
  std::string record = to_json(Value(Object{{"name", Value(std::string(name))}}));
  Statement s(db_, "INSERT INTO characters (account_id, name, world, level, record) VALUES (?1, ?2, ?3, 1, ?4)");
  s.bind(1, account_id).bind(2, name).bind(3, world).bind(4, record);
  rc = s.step();
  if (rc == SQLITE_CONSTRAINT) return fail("Personagem já existe.");
  if (rc != SQLITE_DONE) return db_error(db_);
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return id;
}

Status Store::set_world(std::string_view name, std::string_view host, std::uint16_t port,
                        std::string_view fingerprint) {
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  // Adds the world or overwrites its row. An empty fingerprint is how a world is marked offline.
  Statement s(db_,
              "INSERT INTO worlds (name, host, port, fingerprint) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT(name) DO UPDATE SET host = ?2, port = ?3, fingerprint = ?4");
  s.bind(1, name).bind(2, host).bind(3, static_cast<std::int64_t>(port)).bind(4, fingerprint);
  if (s.step() != SQLITE_DONE) return db_error(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return {};
}

Result<std::optional<std::int64_t>> Store::verify_login(std::string_view name, std::string_view password) {
  std::string stored;
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, password_hash FROM accounts WHERE name = ?1");
    s.bind(1, name);
    int rc = s.step();
    if (rc == SQLITE_ROW) {
      id = s.integer(0);
      stored = s.text(1);
    } else if (rc != SQLITE_DONE) {
      return db_error(db_);
    }
  }
  // The slow hash runs outside the lock so logins do not queue behind it. An
  // unknown name costs the same hash, so timing does not tell which names
  // exist.
  if (stored.empty()) {
    // call_once guards decoy_, since threads arrive here without mutex_; once set, it is only
    // read.
    std::call_once(decoy_once_, [this] {
      auto hash = hash_password("", options_.password_iterations);
      if (hash) decoy_ = std::move(hash).value();
    });
    (void)verify_password(password, decoy_);
    return std::optional<std::int64_t>();
  }
  if (!verify_password(password, stored)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(id);
}

// Returns the plain token, which cannot be read back later. It lasts 12 hours, 43200000 ms, and
// use does not extend it. An account_id without an account fails on the foreign key.
Result<std::string> Store::open_session(std::int64_t account_id) {
  auto token = random_token();
  if (!token) return token.error();
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  purge_expired();
  Statement s(db_, "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)");
  s.bind(1, sha256_hex(*token)).bind(2, account_id).bind(3, now() + SESSION_TTL_MS);
  if (s.step() != SQLITE_DONE) return db_error(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return token;
}

Result<std::optional<std::int64_t>> Store::session_account(std::string_view token) {
  if (token.empty()) return std::optional<std::int64_t>();
  std::lock_guard lock(mutex_);
  // Expiry is part of the query because old rows stay until the next purge. A session ends at its
  // exact expires_at, matching the <= in purge_expired.
  Statement s(db_, "SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
  s.bind(1, sha256_hex(token)).bind(2, now());
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<std::int64_t>(s.integer(0));
  if (rc != SQLITE_DONE) return db_error(db_);
  return std::optional<std::int64_t>();
}

// An unknown or already closed token deletes no row and still succeeds, so closing twice gives no
// error.
Status Store::close_session(std::string_view token) {
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  Statement s(db_, "DELETE FROM sessions WHERE token_hash = ?1");
  s.bind(1, sha256_hex(token));
  if (s.step() != SQLITE_DONE) return db_error(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return {};
}

Result<Value> Store::characters(std::int64_t account_id) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT id, name, level, world, last_played FROM characters WHERE account_id = ?1 ORDER BY id");
  s.bind(1, account_id);
  Array list;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    Object c{{"id", Value(static_cast<long long>(s.integer(0)))},
             {"name", Value(s.text(1))},
             {"level", Value(static_cast<long long>(s.integer(2)))},
             {"world", Value(s.text(3))}};
    // last_played stays NULL until the first save_record, and the key is left out until then.
    if (!s.is_null(4)) c.set("lastPlayed", Value(date_text(s.integer(4))));
    list.emplace_back(std::move(c));
  }
  // The loop also ends on an error, and then the partial list is dropped.
  if (rc != SQLITE_DONE) return db_error(db_);
  return Value(std::move(list));
}

Result<Value> Store::worlds() {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT name, host, port, fingerprint FROM worlds ORDER BY name");
  Array list;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    list.emplace_back(Object{{"name", Value(s.text(0))},
                             {"host", Value(s.text(1))},
                             {"port", Value(static_cast<long long>(s.integer(2)))},
                             {"online", Value(!s.text(3).empty())}});
  }
  if (rc != SQLITE_DONE) return db_error(db_);
  return Value(std::move(list));
}

// Both ids must match, so a character of another account looks the same as one that does not
// exist.
Result<std::optional<CharacterRow>> Store::character(std::int64_t account_id, std::int64_t character_id) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT id, account_id, name, world, level, record FROM characters WHERE id = ?1 AND account_id = ?2");
  s.bind(1, character_id).bind(2, account_id);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<CharacterRow>(read_character(s));
  if (rc != SQLITE_DONE) return db_error(db_);
  return std::optional<CharacterRow>();
}

Result<std::optional<WorldRow>> Store::world(std::string_view name) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT name, host, port, fingerprint FROM worlds WHERE name = ?1");
  s.bind(1, name);
  int rc = s.step();
  if (rc == SQLITE_ROW) {
    WorldRow row{s.text(0), s.text(1), static_cast<std::uint16_t>(s.integer(2)), s.text(3)};
    return std::optional<WorldRow>(std::move(row));
  }
  if (rc != SQLITE_DONE) return db_error(db_);
  return std::optional<WorldRow>();
}

// The ticket lasts 60 seconds: issued at 1000000 ms, it is refused from 1060000 ms on. The world
// is stored with it for redeem_ticket to compare.
Result<std::string> Store::issue_ticket(std::int64_t character_id, std::string_view world) {
  auto ticket = random_token();
  if (!ticket) return ticket.error();
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  purge_expired();
  Statement s(db_, "INSERT INTO tickets (ticket_hash, character_id, world, expires_at) VALUES (?1, ?2, ?3, ?4)");
  s.bind(1, sha256_hex(*ticket)).bind(2, character_id).bind(3, world).bind(4, now() + TICKET_TTL_MS);
  if (s.step() != SQLITE_DONE) return db_error(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return ticket;
}

// Takes the ticket and commits, then judges it, then loads the character. nullopt stands for an
// empty, unknown, used, expired or wrong-world ticket, or for a character that is gone.
Result<std::optional<CharacterRow>> Store::redeem_ticket(std::string_view ticket, std::string_view world) {
  if (ticket.empty()) return std::optional<CharacterRow>();
  std::lock_guard lock(mutex_);
  const std::string hash = sha256_hex(ticket);
  std::int64_t character_id = 0;
  std::string ticket_world;
  std::int64_t expires_at = 0;
  {
    WriteTransaction tx(db_);
    if (!tx.ok()) return db_error(db_);
    // Deleting first makes the ticket single-use even if two worlds race for it.
    Statement take(db_, "DELETE FROM tickets WHERE ticket_hash = ?1 RETURNING character_id, world, expires_at");
    take.bind(1, hash);
    int rc = take.step();
    if (rc == SQLITE_DONE) return std::optional<CharacterRow>();
    if (rc != SQLITE_ROW) return db_error(db_);
    character_id = take.integer(0);
    ticket_world = take.text(1);
    expires_at = take.integer(2);
    // Runs the statement to SQLITE_DONE, so an error while it finishes is seen before the commit.
    while ((rc = take.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return db_error(db_);
    take.reset();
    if (!tx.commit()) return db_error(db_);
  }
  // Tested after the commit, so a ticket shown to the wrong world or too late is used up as well.
  if (ticket_world != world || expires_at <= now()) return std::optional<CharacterRow>();
  int rc = 0;
  // Same query as character_by_id, which cannot be called here: it would lock mutex_ a second
  // time.
  Statement s(db_, "SELECT id, account_id, name, world, level, record FROM characters WHERE id = ?1");
  s.bind(1, character_id);
  rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<CharacterRow>(read_character(s));
  if (rc != SQLITE_DONE) return db_error(db_);
  return std::optional<CharacterRow>();
}

Result<std::optional<CharacterRow>> Store::character_by_id(std::int64_t character_id) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT id, account_id, name, world, level, record FROM characters WHERE id = ?1");
  s.bind(1, character_id);
  int rc = s.step();
  if (rc == SQLITE_ROW) return std::optional<CharacterRow>(read_character(s));
  if (rc != SQLITE_DONE) return db_error(db_);
  return std::optional<CharacterRow>();
}

Result<bool> Store::character_named(std::string_view world, std::string_view name) {
  if (!valid_name(name)) return false;
  std::lock_guard lock(mutex_);
  // Names compare as the accounts do: NOCASE folds ASCII letters only.
  Statement s(db_, "SELECT 1 FROM characters WHERE world = ?1 AND name = ?2 COLLATE NOCASE");
  s.bind(1, world).bind(2, name);
  int rc = s.step();
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) return db_error(db_);
  return false;
}

namespace {

// Raises best when v has a larger integer uid; a missing or non-integer one leaves it alone.
void highest_uid(const Value& v, std::int64_t& best) {
  std::int64_t uid = 0;
  if (const Value* u = v.find("uid"); u != nullptr && u->get_int64(uid) && uid > best) best = uid;
}

}  // namespace

// Walks the saved records of one world. Malformed records and entries are skipped and do not stop
// the search; best starts at 0, so negative uids never count.
Result<std::int64_t> Store::highest_item_uid(std::string_view world) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT record FROM characters WHERE world = ?1");
  s.bind(1, world);
  std::int64_t best = 0;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    auto record = parse_json(s.text(0));
    if (!record.ok() || !record->is_object()) continue;
    const Value* items = record->find("items");
    if (items == nullptr || !items->is_array()) continue;
    for (const Value& entry : items->as_array()) {
      if (!entry.is_object()) continue;
      // The uid may sit on the entry or on its nested item, so both are looked at: 5 on the entry
      // and 9 on the item give 9.
      highest_uid(entry, best);
      if (const Value* item = entry.find("item"); item != nullptr && item->is_object()) highest_uid(*item, best);
    }
  }
  if (rc != SQLITE_DONE) return db_error(db_);
  return best;
}

Status Store::save_record(std::int64_t character_id, const Value& record) {
  if (!record.is_object()) return fail("registro de personagem não é objeto");
  std::int64_t level = 1;
  // get_int64 writes into level, so a failure or a value below 1 goes back to 1: 7 is kept, 0 or a
  // missing level becomes 1. The column copies the record's level, so listings need not parse the
  // record.
  if (const Value* l = record.find("level"); l && l->get_int64(level) && level >= 1) {
  } else {
    level = 1;
  }
  const std::string text = to_json(record);
  std::lock_guard lock(mutex_);
  WriteTransaction tx(db_);
  if (!tx.ok()) return db_error(db_);
  // The name and world columns stay untouched, whatever the record says; read_character puts the
  // column's name back on load.
  Statement s(db_, "UPDATE characters SET record = ?2, level = ?3, last_played = ?4 WHERE id = ?1");
  s.bind(1, character_id).bind(2, text).bind(3, level).bind(4, now());
  if (s.step() != SQLITE_DONE) return db_error(db_);
  s.reset();
  if (!tx.commit()) return db_error(db_);
  return {};
}

}  // namespace duskmoor::server
