// The account service's answers and the store's rules for sessions, tickets
// and passwords, without HTTP.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

#include "protocol/json.hpp"
#include "server/account/service.hpp"
#include "server/common/secrets.hpp"
#include "support.hpp"

using namespace duskmoor;
using namespace duskmoor::server;
using net_test::member;

namespace {

// A fresh database with two accounts of one character each, driven by a clock the test sets by
// hand. The clock callback captures this, so a Fixture must stay where it was built and never be
// copied or moved. Members are destroyed in reverse order: the service goes before the store it
// was built on, and the store before the clock and the directory.
struct Fixture {
  net_test::TempDir dir;
  // Milliseconds. The start value is 1000 seconds after the epoch, still 1 January 1970 in UTC,
  // which the lastPlayed check below relies on.
  std::int64_t clock = 1'000'000;
  std::unique_ptr<Store> store;
  std::unique_ptr<AccountService> service;
  std::int64_t brisa = 0;
  std::int64_t other = 0;

  Fixture() {
    // The lambda reads clock on each call, so a test that adds to f.clock moves the store's time
    // at once and needs no sleep.
    auto opened = Store::open((dir.path() / "db.sqlite").string(), {1000, [this] { return clock; }});
    EXPECT_TRUE(opened.ok()) << opened.message();
    store = std::move(opened).value();
    // Ana has to be created first: the Store tests below address her account by the id 1.
    EXPECT_TRUE(store->create_account("Ana", "segredo").ok());
    EXPECT_TRUE(store->create_account("Beto", "outra").ok());
    brisa = *store->create_character("Ana", "Brisa", "Duskmoor");
    other = *store->create_character("Beto", "Cardo", "Duskmoor");
    service = std::make_unique<AccountService>(*store);
  }

  // Gives the session token, or an empty text when the answer has none. A status other than 200 is
  // recorded as a failure here, but the calling test goes on.
  std::string login(const char* name = "Ana", const char* password = "segredo") {
    Answer a = service->handle("POST", "/v1/sessions", "",
                               to_json(Value(Object{{"name", name}, {"password", password}})));
    EXPECT_EQ(a.status, 200);
    // The body is optional, so it is tested before it is dereferenced.
    return a.body && member(*a.body, "token").is_string() ? member(*a.body, "token").as_string() : "";
  }
  Answer get(const char* path, const std::string& token) {
    return service->handle("GET", path, "Bearer " + token, "");
  }
  Answer ticket(const std::string& token, const std::string& body) {
    return service->handle("POST", "/v1/tickets", "Bearer " + token, body);
  }
};

// An answer without a body, or whose error is not a text, gives an empty text, so a comparison
// fails with a readable message instead of dereferencing an empty body.
std::string error_of(const Answer& a) {
  return a.body && member(*a.body, "error").is_string() ? member(*a.body, "error").as_string() : "";
}

TEST(AccountService, RefusalsCarryStatusAndPortugueseText) {
  Fixture f;
  std::string token = f.login();
  struct Row {
    const char* method;
    const char* path;
    // An owned string, because several rows build it by joining a prefix and the token; a pointer
    // into that temporary would dangle.
    std::string auth;
    std::string body;
    int status;
    const char* error;
  };
  // One byte over the limit. Spaces alone are not valid JSON either, so getting 413 and not 400
  // shows that the size is checked before the body is parsed.
  const std::string big(MAX_REQUEST_BODY + 1, ' ');
  // The rows also fix the order of the checks. An unknown name and a wrong password get the same
  // 401, so the answer does not tell which accounts exist. The last three rows carry no session
  // and still get 404 or 405, so the route and the method are judged before the session. A valid
  // token under "Basic" is refused: the scheme counts too.
  const Row rows[] = {
      {"POST", "/v1/sessions", "", "{", 400, "Corpo da requisição inválido."},
      {"POST", "/v1/sessions", "", "[1]", 400, "Corpo da requisição inválido."},
      {"POST", "/v1/sessions", "", R"({"name": "Ana"})", 400, "Informe conta e senha."},
      {"POST", "/v1/sessions", "", R"({"name": "Ana", "password": 1})", 400, "Informe conta e senha."},
      {"POST", "/v1/sessions", "", R"({"name": "Ana", "password": "x"})", 401, "Conta ou senha incorretos."},
      {"POST", "/v1/sessions", "", R"({"name": "Ninguém", "password": "x"})", 401, "Conta ou senha incorretos."},
      {"POST", "/v1/sessions", "", big, 413, "Requisição grande demais."},
      {"GET", "/v1/characters", "", "", 401, "Sessão expirada. Entre novamente."},
      {"GET", "/v1/characters", "Bearer 00", "", 401, "Sessão expirada. Entre novamente."},
      {"GET", "/v1/worlds", "Basic " + token, "", 401, "Sessão expirada. Entre novamente."},
      {"POST", "/v1/tickets", "Bearer " + token, R"({})", 400, "Personagem inválido."},
      {"POST", "/v1/tickets", "Bearer " + token, R"({"characterId": -3})", 400, "Personagem inválido."},
      {"POST", "/v1/tickets", "Bearer " + token, R"({"characterId": 999})", 404, "Personagem não encontrado."},
      {"GET", "/v1/nada", "", "", 404, "Rota não encontrada."},
      {"GET", "/v1/sessions", "", "", 405, "Método não permitido."},
      {"PUT", "/v1/tickets", "", "", 405, "Método não permitido."},
  };
  for (const Row& row : rows) {
    Answer a = f.service->handle(row.method, row.path, row.auth, row.body);
    // Only the first 40 bytes of the body are printed, which keeps the oversized one out of the
    // failure message.
    EXPECT_EQ(a.status, row.status) << row.method << " " << row.path << " " << row.body.substr(0, 40);
    EXPECT_EQ(error_of(a), row.error) << row.method << " " << row.path;
  }
  // A 405 answer also names the methods its path does accept.
  EXPECT_EQ(f.service->handle("GET", "/v1/sessions", "", "").allow, "POST, DELETE");
}

// The token is Ana's and f.other is Beto's. The status equals the one for the unused id 999 above,
// so a caller cannot learn that the character exists.
TEST(AccountService, AnotherAccountsCharacterReadsAsMissing) {
  Fixture f;
  std::string token = f.login();
  Answer a = f.ticket(token, to_json(Value(Object{{"characterId", Value(static_cast<long long>(f.other))}})));
  EXPECT_EQ(a.status, 404);
  // The id as a text of digits is the same character.
  Answer own = f.ticket(token, to_json(Value(Object{{"characterId", Value(std::to_string(f.brisa))}})));
  EXPECT_EQ(own.status, 200);
}

TEST(AccountService, SessionsExpireAndLogoutEndsThem) {
  Fixture f;
  std::string token = f.login();
  EXPECT_EQ(f.get("/v1/characters", token).status, 200);
  // Moves to exactly the lifetime, not past it: a session is already over at the instant its time
  // is up.
  f.clock += SESSION_TTL_MS;
  EXPECT_EQ(f.get("/v1/characters", token).status, 401);

  std::string second = f.login();
  EXPECT_NE(second, token);
  // The scheme is in lower case on purpose. It must be matched without case, or the session would
  // survive and the request for the worlds below would not get 401.
  Answer out = f.service->handle("DELETE", "/v1/sessions", "bearer " + second, "");
  EXPECT_EQ(out.status, 204);
  EXPECT_FALSE(out.body.has_value());
  EXPECT_EQ(f.get("/v1/worlds", second).status, 401);
  // Logging out twice, or without a session, is still fine.
  EXPECT_EQ(f.service->handle("DELETE", "/v1/sessions", "", "").status, 204);
}

TEST(AccountService, OfflineWorldGetsAnEmptyFingerprint) {
  Fixture f;
  std::string token = f.login();
  Answer a = f.ticket(token, to_json(Value(Object{{"characterId", Value(static_cast<long long>(f.brisa))}})));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(member(*a.body, "world"),
            Value(Object{{"name", "Duskmoor"}, {"host", "127.0.0.1"}, {"port", 7172}, {"fingerprint", ""}}));
}

// redeem_ticket answers on two levels: ok() tells whether the store could do the work, and the
// optional inside is empty when the ticket is refused. A refusal is therefore not a store error.
TEST(Store, TicketsAreSingleUseShortLivedAndBoundToTheirWorld) {
  Fixture f;
  auto once = f.store->issue_ticket(f.brisa, "Duskmoor");
  ASSERT_TRUE(once.ok());
  auto redeemed = f.store->redeem_ticket(*once, "Duskmoor");
  ASSERT_TRUE(redeemed.ok());
  ASSERT_TRUE(redeemed->has_value());
  EXPECT_EQ((*redeemed)->name, "Brisa");
  // A character that was never saved has a record with only its name.
  EXPECT_EQ((*redeemed)->record, Value(Object{{"name", "Brisa"}}));
  EXPECT_FALSE(f.store->redeem_ticket(*once, "Duskmoor")->has_value());

  auto late = f.store->issue_ticket(f.brisa, "Duskmoor");
  // The same edge as for sessions: at exactly the lifetime the ticket no longer counts.
  f.clock += TICKET_TTL_MS;
  EXPECT_FALSE(f.store->redeem_ticket(*late, "Duskmoor")->has_value());

  auto elsewhere = f.store->issue_ticket(f.brisa, "Duskmoor");
  EXPECT_FALSE(f.store->redeem_ticket(*elsewhere, "Outro")->has_value());
  // A failed attempt still uses the ticket up.
  EXPECT_FALSE(f.store->redeem_ticket(*elsewhere, "Duskmoor")->has_value());
  EXPECT_FALSE(f.store->redeem_ticket("", "Duskmoor")->has_value());
}

// The list takes the level from the saved record and the date from the store's clock at the save.
TEST(Store, SavedRecordsComeBackWithLevelAndLastPlayed) {
  Fixture f;
  Value record = Value(Object{{"name", "Brisa"}, {"level", 7}, {"experience", 4200}});
  ASSERT_TRUE(f.store->save_record(f.brisa, record).ok());
  // The first argument is the owning account: Ana, the first one created.
  auto row = f.store->character(1, f.brisa);
  ASSERT_TRUE(row.ok() && row->has_value());
  EXPECT_EQ((*row)->record, record);
  auto list = f.store->characters(1);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(member(list->as_array().at(0), "level"), Value(7));
  EXPECT_EQ(member(list->as_array().at(0), "lastPlayed"), Value("01/01/1970"));
  // A record that is an array and not an object is refused.
  EXPECT_FALSE(f.store->save_record(f.brisa, Value(Array{})).ok());
}

// Both lookups for duplicates ignore case: "ana" collides with "Ana", and "BRISA" with "Brisa".
TEST(Store, NamesAndDuplicates) {
  Fixture f;
  EXPECT_EQ(f.store->create_account("ana", "x").message(), "Conta já existe.");
  EXPECT_EQ(f.store->create_character("Ana", "BRISA", "Duskmoor").message(), "Personagem já existe.");
  EXPECT_EQ(f.store->create_character("Zé", "Novo", "Duskmoor").message(), "Conta não encontrada.");
  // In order: empty, a space in front, a space at the end, a control character, a UTF-8 lead byte
  // with nothing after it, and 33 characters.
  for (const char* bad : {"", " Ana", "Ana ", "a\nb", "\xC3", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(valid_name(bad)) << bad;
  }
  // Accented letters and spaces between words are allowed.
  EXPECT_TRUE(valid_name("João da Silva"));
}

TEST(Store, ParallelCreationsOnSeparateConnectionsAllSucceed) {
  // Fifty connections, as fifty command-line processes would open, create a
  // character each at the same moment; a read kept open while writing would
  // make most of them fail with "database is locked".
  net_test::TempDir dir;
  const std::string path = (dir.path() / "db.sqlite").string();
  {
    // This store is destroyed at the end of the block, before the threads open theirs.
    auto store = Store::open(path, {1000, {}});
    ASSERT_TRUE(store.ok()) << store.message();
    ASSERT_TRUE((*store)->create_account("Ana", "segredo").ok());
  }
  constexpr int COUNT = 50;
  // Sized up front so that each thread writes only its own element; that needs no lock, while
  // growing the vector would. An empty text means success.
  std::vector<std::string> failures(COUNT);
  std::latch ready(COUNT);
  std::vector<std::thread> threads;
  for (int i = 0; i < COUNT; ++i) {
    // The index is captured by value because the loop changes it. The rest is captured by
    // reference, which holds because the threads are joined before those locals go away.
    threads.emplace_back([&, i] {
      auto store = Store::open(path, {1000, {}});
      // Every thread must arrive, even one whose open failed, so this comes before the check of
      // store. Returning earlier would leave the other threads waiting at the latch for ever.
      ready.arrive_and_wait();
      if (!store) {
        failures[i] = store.message();
        return;
      }
      auto id = (*store)->create_character("Ana", "Heroi" + std::to_string(i), "Duskmoor");
      if (!id) failures[i] = id.message();
    });
  }
  // The join also makes the threads' writes to failures visible to the loop that reads them.
  for (auto& t : threads) t.join();
  for (int i = 0; i < COUNT; ++i) EXPECT_EQ(failures[i], "") << "criação " << i;
  auto store = Store::open(path, {1000, {}});
  ASSERT_TRUE(store.ok());
  // The login is used here to get the account's id, which characters() needs.
  auto account = (*store)->verify_login("Ana", "segredo");
  ASSERT_TRUE(account.ok() && account->has_value());
  EXPECT_EQ((*store)->characters(**account)->as_array().size(), static_cast<std::size_t>(COUNT));
}

TEST(AccountService, LoginBacksOffPerAccountAndPerAddress) {
  Fixture f;
  LoginLimits limits;  // 5 free failures per account, 10 per address, 1 s doubling
  // A new service over the same store, so no earlier attempt counts. The waits follow f.clock as
  // well.
  f.service = std::make_unique<AccountService>(*f.store, limits);
  auto attempt = [&](const char* name, const char* password, const char* address) {
    return f.service->handle("POST", "/v1/sessions", "",
                             to_json(Value(Object{{"name", name}, {"password", password}})), address);
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("ana", "errada", "10.0.0.1").status, 401) << i;
  // The sixth try waits a second, even with the right password and from
  // another address; the account's name is compared without case.
  Answer refused = attempt("Ana", "segredo", "10.0.0.2");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(error_of(refused), "Muitas tentativas de entrar. Tente de novo em 1 s.");
  EXPECT_EQ(refused.retry_after, 1);
  f.clock += 1000;
  // The wait ends at exactly 1000 ms. The refused try was not counted as a failure: this sixth
  // real one takes the delay from 1 s to 2 s, not to 4 s.
  EXPECT_EQ(attempt("Ana", "errada", "10.0.0.1").status, 401);
  EXPECT_EQ(attempt("Ana", "segredo", "10.0.0.1").retry_after, 2);  // doubled
  f.clock += 2000;
  EXPECT_EQ(attempt("Ana", "segredo", "10.0.0.1").status, 200);  // the wait is over, and cleared
  // Shows the count was cleared by the success. If it still stood at six, this failure would be
  // the seventh and the next try would have to wait 4 s.
  EXPECT_EQ(attempt("Ana", "errada", "10.0.0.1").status, 401);
  EXPECT_EQ(attempt("Ana", "segredo", "10.0.0.1").status, 200);

  // One address trying many names waits too, whatever the name; another
  // address does not.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(attempt(("nome" + std::to_string(i)).c_str(), "x", "10.0.0.9").status, 401) << i;
  }
  // Each of the ten names failed only once, far below the limit per account, so this refusal comes
  // from the address alone, even though the password is right.
  EXPECT_EQ(attempt("Beto", "outra", "10.0.0.9").status, 429);
  EXPECT_EQ(attempt("Beto", "outra", "10.0.0.8").status, 200);
  // The delay stops growing at the cap.
  for (int i = 0; i < 12; ++i) {
    // A minute passes before each failure, as long as the longest wait, so every try is judged and
    // gets 401. The fifth failure sets 1 s, the tenth 32 s, and the eleventh would set 64 s:
    // without the cap the twelfth try would get 429.
    f.clock += 60'000;
    EXPECT_EQ(attempt("Beto", "errada", "10.0.0.7").status, 401);
  }
  EXPECT_EQ(attempt("Beto", "outra", "10.0.0.7").retry_after, 60);
}

TEST(Secrets, PasswordsAreStoredOnlyAsSaltedHashes) {
  auto a = hash_password("segredo", 1000);
  auto b = hash_password("segredo", 1000);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);  // salted
  // With position 0, rfind can match only at the start, so this tests a prefix. The 1000 is the
  // cost passed to hash_password, kept in the text so that verify_password needs no other source
  // for it.
  EXPECT_EQ(a->rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(verify_password("segredo", *a));
  EXPECT_FALSE(verify_password("Segredo", *a));
  // Stored text that cannot be used counts as a mismatch: empty, a field that is not hex, another
  // scheme, a zero count, and a count too large for 32 bits.
  for (const char* broken : {"", "pbkdf2-sha256$1000$zz$00", "md5$1$00$00", "pbkdf2-sha256$0$00$00",
                             "pbkdf2-sha256$99999999999$00$00"}) {
    EXPECT_FALSE(verify_password("segredo", broken)) << broken;
  }

  // Nothing in the database file holds the password or a live token.
  Fixture f;
  std::string token = f.login();
  std::ifstream in(f.dir.path() / "db.sqlite", std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream wal(f.dir.path() / "db.sqlite-wal", std::ios::binary);
  // In SQLite's write-ahead mode recent changes can sit in the -wal file until a checkpoint, so
  // both files are searched while the store is still open.
  bytes.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("segredo"), std::string::npos);
  EXPECT_EQ(bytes.find(token), std::string::npos);
  // Finding the token's hash proves that the session's bytes were really read; without it the two
  // searches above would also pass on an empty file.
  EXPECT_NE(bytes.find(sha256_hex(token)), std::string::npos);
}

}  // namespace
