// Http: the request checks, the response records, and the worker against a
// scripted HTTP peer and against the local account service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "engine/net.hpp"
#include "protocol/json.hpp"
#include "server/account/http_server.hpp"
#include "support.hpp"

using namespace duskmoor;
using namespace duskmoor::engine::net;
using net_test::member;
using net_test::wait_for;

namespace {

// A literal that does not parse is reported with its text and becomes a null value, so the test
// can go on.
Value json(const char* text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(v).value() : Value();
}

// ---------------------------------------------------------------- pure rules

TEST(HttpRules, PathAndMethodChecks) {
  struct Row {
    const char* request;
    const char* error;  // nullptr: accepted
  };
  // The path must begin with "/v1/", slash included, and may not contain ".." anywhere, not even
  // inside a name such as "a..b". Methods are compared with case, so "get" is refused.
  const Row rows[] = {
      {R"({"path": "/v1/sessions"})", nullptr},
      {R"({"path": "/v1/"})", nullptr},
      {R"({"path": "/v1"})", ROUTE_REFUSED},
      {R"({"path": "/v2/sessions"})", ROUTE_REFUSED},
      {R"({"path": "/v1/a/../b"})", ROUTE_REFUSED},
      {R"({"path": "/v1/a..b"})", ROUTE_REFUSED},
      {R"({"path": "v1/sessions"})", ROUTE_REFUSED},
      {R"({"path": 5})", ROUTE_REFUSED},
      {R"({})", ROUTE_REFUSED},
      {R"({"path": "/v1/x", "method": "PUT"})", METHOD_REFUSED},
      {R"({"path": "/v1/x", "method": "get"})", METHOD_REFUSED},
      // The path is checked before the method.
      {R"({"path": "/x", "method": "get"})", ROUTE_REFUSED},
      {R"({"path": "/v1/x", "method": "DELETE"})", nullptr},
      // A method that is not a text is the default GET.
      {R"({"path": "/v1/x", "method": 7})", nullptr},
  };
  for (const Row& row : rows) {
    // Nothing is sent here: prepare_request only builds the request or refuses it, so the address
    // need not answer.
    auto prepared = prepare_request("http://127.0.0.1:1", json(row.request));
    if (row.error == nullptr) {
      EXPECT_TRUE(prepared.ok()) << row.request;
    } else {
      ASSERT_FALSE(prepared.ok()) << row.request;
      EXPECT_EQ(prepared.message(), row.error) << row.request;
    }
  }
}

// All the slashes at the end of the base are dropped and a path in the base is kept, so the joined
// address has exactly one slash between the two.
TEST(HttpRules, UrlHeadersAndBody) {
  EXPECT_EQ(join_url("https://a.example/", "/v1/sessions"), "https://a.example/v1/sessions");
  EXPECT_EQ(join_url("https://a.example///", "/v1/x"), "https://a.example/v1/x");
  EXPECT_EQ(join_url("https://a.example/base", "/v1/x"), "https://a.example/base/v1/x");

  auto get = prepare_request("http://h/", json(R"({"path": "/v1/x", "body": {"a": 1}, "token": 5})"));
  ASSERT_TRUE(get.ok());
  EXPECT_EQ(get->method, "GET");
  EXPECT_EQ(get->url, "http://h/v1/x");
  EXPECT_FALSE(get->body.has_value());           // GET sends no body
  EXPECT_FALSE(get->authorization.has_value());  // a token that is not a text is ignored

  auto post = prepare_request("http://h", json(R"({"path": "/v1/x", "method": "POST", "token": "abc"})"));
  ASSERT_TRUE(post.ok());
  // A POST without a body member sends the JSON text null, not an empty body.
  EXPECT_EQ(post->body.value_or(""), "null");
  EXPECT_EQ(post->authorization.value_or(""), "Bearer abc");
}

TEST(HttpRules, ResponseRecords) {
  Value id = json(R"({"n": 1})");
  struct Row {
    const char* body_text;
    bool kept;
  };
  // The body is kept only when it parses and is not null. The "0" row makes sure that a value
  // which is merely zero is not dropped as well.
  const Row rows[] = {{"", false}, {"null", false}, {"não é json", false}, {"[1,2]", true}, {"{\"a\":1}", true},
                      {"0", true}};
  for (const Row& row : rows) {
    Value r = response_record(id, 401, row.body_text);
    EXPECT_EQ(member(r, "type"), Value("response"));
    EXPECT_EQ(member(r, "id"), id);
    EXPECT_EQ(member(r, "status"), Value(401));
    EXPECT_EQ(r.find("body") != nullptr, row.kept) << row.body_text;
    // Even a 401 has no error member: an answer with a status came from the server, while an error
    // member means that none arrived. The client tells the two apart by this.
    EXPECT_EQ(r.find("error"), nullptr);
  }
  Value e = error_record(Value(), "falhou");
  EXPECT_TRUE(member(e, "id").is_null());
  EXPECT_EQ(member(e, "error"), Value("falhou"));
  EXPECT_EQ(e.find("status"), nullptr);
}

// ------------------------------------------------------ a scripted HTTP peer

struct Seen {
  std::string method, path, body, content_type, authorization;
};

// A real HTTP server on a loopback port. Its handlers run on the library's threads while the test
// reads from its own, so seen_ is touched only under mutex_.
class ScriptedPeer {
 public:
  ScriptedPeer() {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The lock covers only the push, so the sleeping route does not block seen().
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                         req.get_header_value("Authorization")});
      }
      if (req.path == "/v1/unauthorised") {
        res.status = 401;
        res.set_content(R"({"error": "x"})", "application/json");
      } else if (req.path == "/v1/empty") {
        res.status = 204;
      } else if (req.path == "/v1/text") {
        res.set_content("oi", "text/plain");
      } else if (req.path == "/v1/slow") {
        // Long enough for a request sent just after it to overtake, if anything allowed that.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        res.set_content(R"({"slow": true})", "application/json");
      } else {
        res.set_content(R"({"ok": true})", "application/json");
      }
    };
    server_.Get(".*", record);
    server_.Post(".*", record);
    server_.Delete(".*", record);
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind return, and only then can the join finish. Destroying a thread
  // that was not joined would end the program.
  ~ScriptedPeer() {
    server_.stop();
    thread_.join();
  }
  // Ends in a slash on purpose, so the worker tests also cover the joining of base and path.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Returns a copy made under the lock, which the test can read while the server runs on.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Polls for up to 12 seconds and is empty if nothing came, so callers assert on it before they
// dereference it.
std::optional<Value> next_response(Http& http) {
  return wait_for([&] { return http.poll(); }, std::chrono::milliseconds(12000));
}

// All four requests are queued before the first answer is read. The records are compared whole, so
// an unexpected member fails too.
TEST(HttpWorker, StatusesBodiesAndWhatTheServerReceives) {
  ScriptedPeer peer;
  Http http(peer.url());
  http.send(json(R"({"id": 1, "method": "POST", "path": "/v1/sessions", "token": "abc"})"));
  http.send(json(R"({"id": 2, "path": "/v1/unauthorised"})"));
  http.send(json(R"({"id": 3, "method": "DELETE", "path": "/v1/empty"})"));
  http.send(json(R"({"id": 4, "path": "/v1/text"})"));

  auto r1 = next_response(http);
  ASSERT_TRUE(r1);
  EXPECT_EQ(*r1, json(R"({"type": "response", "id": 1, "status": 200, "body": {"ok": true}})"));
  auto r2 = next_response(http);
  ASSERT_TRUE(r2);
  EXPECT_EQ(*r2, json(R"({"type": "response", "id": 2, "status": 401, "body": {"error": "x"}})"));
  auto r3 = next_response(http);
  ASSERT_TRUE(r3);
  // With status 204 there is no text to parse, so the record has no body member.
  EXPECT_EQ(*r3, json(R"({"type": "response", "id": 3, "status": 204})"));
  auto r4 = next_response(http);
  ASSERT_TRUE(r4);
  // The peer answered "oi", which is not JSON: the body is dropped, but the status still arrives.
  EXPECT_EQ(*r4, json(R"({"type": "response", "id": 4, "status": 200})"));

  auto seen = peer.seen();
  // Asserted and not merely expected, because the lines below index into the list.
  ASSERT_EQ(seen.size(), 4u);
  // The login URL's trailing slash does not double up.
  EXPECT_EQ(seen[0].path, "/v1/sessions");
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "null");
  EXPECT_EQ(seen[0].content_type, JSON_CONTENT_TYPE);
  EXPECT_EQ(seen[0].authorization, "Bearer abc");
  EXPECT_EQ(seen[1].method, "GET");
  // httplib gives an empty text for a header that was not sent.
  EXPECT_EQ(seen[1].authorization, "");
  EXPECT_EQ(seen[2].method, "DELETE");
  EXPECT_EQ(seen[2].body, "");
}

TEST(HttpWorker, AnswersComeBackInTheOrderSent) {
  ScriptedPeer peer;
  Http http(peer.url());
  // The first is slow: a second worker or a reordering would overtake it.
  http.send(json(R"({"id": "a", "path": "/v1/slow"})"));
  http.send(json(R"({"id": "b", "path": "/v1/fast"})"));
  auto first = next_response(http);
  auto second = next_response(http);
  ASSERT_TRUE(first && second);
  // The ids are texts here and numbers elsewhere; they come back just as they were sent.
  EXPECT_EQ(member(*first, "id"), Value("a"));
  EXPECT_EQ(member(*second, "id"), Value("b"));
}

TEST(HttpWorker, RefusedRequestsMakeNoTraffic) {
  // A bare listening socket: any connection attempt would be waiting in its
  // accept queue.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // Zeroed, so the port is 0 and the system picks a free one, which getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // From here on the system completes connections by itself, without a call to accept, so even an
  // attempt nobody serves leaves a trace.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  {
    Http http("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    http.send(json(R"({"id": 1, "path": "/v1/../admin"})"));
    http.send(json(R"({"id": 2, "path": "/v1/sessions", "method": "PATCH"})"));
    auto r1 = next_response(http);
    auto r2 = next_response(http);
    ASSERT_TRUE(r1 && r2);
    // The id is kept in a refusal, so the client can match it to its request.
    EXPECT_EQ(*r1, json(R"({"type": "response", "id": 1, "error": "rota não permitida"})"));
    EXPECT_EQ(*r2, json(R"({"type": "response", "id": 2, "error": "método não permitido"})"));
  }
  // A listening socket becomes readable when a connection is waiting. Both answers are already in,
  // so 50 ms of silence, for which poll returns 0, shows that none was made.
  pollfd p{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0) << "a refused request reached the network";
  ::close(listener);
}

TEST(HttpWorker, TransportFailureIsAnErrorText) {
  // Take a free port and release it: nothing listens there.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound but never listening: this only finds out a port number that was free a moment ago.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(s);
  Http http("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  http.send(json(R"({"id": 9, "path": "/v1/worlds"})"));
  auto r = next_response(http);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("status"), nullptr);
  ASSERT_TRUE(member(*r, "error").is_string());
  // The wording depends on the cause and the system, so only its presence is checked.
  EXPECT_FALSE(member(*r, "error").as_string().empty());
}

// ------------------------------------------------ against the account service

TEST(HttpWorker, AccountServiceFlow) {
  // Declared first, so the directory outlives the store, the server and the client, which are
  // destroyed before it.
  net_test::TempDir dir;
  auto store = server::Store::open((dir.path() / "contas.db").string(), {1000, {}});
  ASSERT_TRUE(store.ok()) << store.message();
  ASSERT_TRUE((*store)->create_account("Ana", "segredo").ok());
  auto brisa = (*store)->create_character("Ana", "Brisa", "Duskmoor");
  ASSERT_TRUE(brisa.ok());
  // Gives the world a fingerprint and makes it count as online; both are checked below.
  ASSERT_TRUE((*store)->set_world("Duskmoor", "127.0.0.1", 7172, "ab12").ok());
  server::AccountServer service(**store);
  // Port 0 lets the system choose, and the result holds the port actually taken.
  auto port = service.start("127.0.0.1", 0);
  ASSERT_TRUE(port.ok()) << port.message();
  Http http("http://127.0.0.1:" + std::to_string(*port));

  // The name is in lower case while the account is "Ana". The right login follows without waiting:
  // a single failure causes no delay.
  http.send(json(R"({"id": 1, "method": "POST", "path": "/v1/sessions", "body": {"name": "ana", "password": "errada"}})"));
  http.send(json(R"({"id": 2, "method": "POST", "path": "/v1/sessions", "body": {"name": "ana", "password": "segredo"}})"));
  auto wrong = next_response(http);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(*wrong, json(R"({"type": "response", "id": 1, "status": 401, "body": {"error": "Conta ou senha incorretos."}})"));
  auto login = next_response(http);
  ASSERT_TRUE(login);
  ASSERT_EQ(member(*login, "status"), Value(200));
  const Value& token = member(member(*login, "body"), "token");
  ASSERT_TRUE(token.is_string());
  EXPECT_EQ(token.as_string().size(), 64u);

  // Builds a new request each time and adds the token, which is known only after the login.
  auto with_token = [&](const char* text) {
    Value v = json(text);
    v.as_object().set("token", token);
    return v;
  };
  http.send(with_token(R"({"id": 3, "path": "/v1/characters"})"));
  http.send(with_token(R"({"id": 4, "path": "/v1/worlds"})"));
  Value ticket_request = with_token(R"({"id": 5, "method": "POST", "path": "/v1/tickets"})");
  ticket_request.as_object().set("body", Value(Object{{"characterId", Value(static_cast<long long>(*brisa))}}));
  http.send(ticket_request);
  // Requests 3 to 7 are queued together, which works only because one worker handles them in
  // order. The logout must come after the ticket and before request 7, which uses the same token
  // and has to get 401.
  http.send(with_token(R"({"id": 6, "method": "DELETE", "path": "/v1/sessions"})"));
  http.send(with_token(R"({"id": 7, "path": "/v1/characters"})"));

  auto chars = next_response(http);
  ASSERT_TRUE(chars);
  // The first character gets id 1 and starts at level 1. It was never saved, so there is no
  // lastPlayed member.
  EXPECT_EQ(member(*chars, "body"), json(R"([{"id": 1, "level": 1, "name": "Brisa", "world": "Duskmoor"}])"));
  auto worlds = next_response(http);
  ASSERT_TRUE(worlds);
  // The list leaves out the fingerprint; the client gets it only with a ticket.
  EXPECT_EQ(member(*worlds, "body"),
            json(R"([{"host": "127.0.0.1", "name": "Duskmoor", "online": true, "port": 7172}])"));
  auto ticket = next_response(http);
  ASSERT_TRUE(ticket);
  EXPECT_EQ(member(*ticket, "status"), Value(200));
  EXPECT_EQ(member(member(*ticket, "body"), "character"), Value("Brisa"));
  EXPECT_EQ(member(member(*ticket, "body"), "world"),
            json(R"({"name": "Duskmoor", "host": "127.0.0.1", "port": 7172, "fingerprint": "ab12"})"));
  EXPECT_TRUE(member(member(*ticket, "body"), "ticket").is_string());
  auto logout = next_response(http);
  ASSERT_TRUE(logout);
  EXPECT_EQ(*logout, json(R"({"type": "response", "id": 6, "status": 204})"));
  auto after = next_response(http);
  ASSERT_TRUE(after);
  EXPECT_EQ(member(*after, "status"), Value(401));
  EXPECT_EQ(member(member(*after, "body"), "error"), Value("Sessão expirada. Entre novamente."));

  // Refused by the HTTP layer before the service sees it: still a JSON error.
  Value huge = json(R"({"id": 8, "method": "POST", "path": "/v1/sessions"})");
  // 20000 letters put the body over the server's limit. The status and the text must match what
  // the service itself gives for an oversized body.
  huge.as_object().set("body", Value(Object{{"name", Value(std::string(20000, 'a'))}}));
  http.send(huge);
  auto too_large = next_response(http);
  ASSERT_TRUE(too_large);
  EXPECT_EQ(*too_large,
            json(R"({"type": "response", "id": 8, "status": 413, "body": {"error": "Requisição grande demais."}})"));
}

}  // namespace

namespace {

TEST(HttpWorker, ManyClientsAtOnce) {
  net_test::TempDir dir;
  auto store = server::Store::open((dir.path() / "contas.db").string(), {1000, {}});
  ASSERT_TRUE(store.ok());
  ASSERT_TRUE((*store)->create_account("Ana", "segredo").ok());
  // All 24 logins use one account and one address, but with the right password, so the limits on
  // failures do not come into play.
  server::AccountServer service(**store);
  auto port = service.start("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  // Each Http has its own worker and connection: 24 logins and lists at once.
  std::vector<std::unique_ptr<Http>> clients;
  for (int i = 0; i < 24; ++i) {
    // Held by pointer, so the vector can grow without moving an Http.
    clients.push_back(std::make_unique<Http>("http://127.0.0.1:" + std::to_string(*port)));
    clients.back()->send(json(R"({"id": 1, "method": "POST", "path": "/v1/sessions", "body": {"name": "Ana", "password": "segredo"}})"));
    clients.back()->send(json(R"({"id": 2, "path": "/v1/worlds"})"));
  }
  // Answers are read only after every client has sent its requests, so the clients overlap instead
  // of running one by one.
  for (auto& client : clients) {
    auto login = next_response(*client);
    auto worlds = next_response(*client);
    ASSERT_TRUE(login && worlds);
    EXPECT_EQ(member(*login, "status"), Value(200));
    // The login before it succeeded on the same client, yet this is 401: Http does not remember a
    // token, and each request has to carry its own.
    EXPECT_EQ(member(*worlds, "status"), Value(401));  // no token sent
  }
}

}  // namespace
