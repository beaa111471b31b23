// The account service as its own process under hostile clients: every attack
// must be refused or bounded while a well-behaved client keeps being served
// within a second, and the server's memory must come back near its start.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>

#include "protocol/json.hpp"
#include "server/common/store.hpp"
#include "support.hpp"

using namespace hostile;
using duskmoor::server::Store;

namespace {

constexpr milliseconds SERVED_WITHIN{1000};

// A running account server with one account, one character and a logged-in token. The members are
// destroyed in reverse order, so the child goes before the directory that holds its database and
// log.
struct AccountProcess {
  TempDir dir;
  std::string db;
  std::unique_ptr<Child> child;
  std::uint16_t port = 0;
  std::string token;

  explicit AccountProcess(rlim_t descriptors = 0) {
    // This process holds the client end of the connections, up to a thousand of them in one test,
    // so its own limit must not be what stops the attack.
    raise_own_descriptor_limit();
    db = (dir.path() / "contas.db").string();
    {
      // Cheap hashes: the attacks are on the service, not on PBKDF2.
      auto store = Store::open(db, {1000, {}});
      EXPECT_TRUE(store.ok()) << store.message();
      EXPECT_TRUE((*store)->create_account("ana", "segredo").ok());
      EXPECT_TRUE((*store)->create_character("ana", "Brisa", "Duskmoor").ok());
    }
    // The block above ends the store's lifetime before the server opens the same file. Port 0 lets
    // the system choose a free port, so servers running side by side do not collide.
    child = std::make_unique<Child>(
        std::vector<std::string>{program("DUSKMOOR_HOSTILE_ACCOUNT_SERVER", DUSKMOOR_ACCOUNT_SERVER), "--db", db, "--port", "0"}, dir.path() / "conta.log",
        descriptors);
    // The log line gives the chosen port and also shows that the server is listening. A
    // constructor cannot use ASSERT, so on failure the port stays 0 and the object still exists.
    auto bound = child->wait_for_log(R"(escutando em http://127\.0\.0\.1:(\d+))");
    EXPECT_TRUE(bound.has_value()) << child->log();
    if (bound) port = static_cast<std::uint16_t>(std::stoi(*bound));
    HttpAnswer login = http(port, "POST", "/v1/sessions", "", R"({"name":"ana","password":"segredo"})");
    EXPECT_EQ(login.status, 200) << login.text;
    auto parsed = duskmoor::parse_json(body_of(login.text));
    if (parsed.ok() && parsed->find("token")) token = parsed->find("token")->as_string();
  }

  // The well-behaved client: the world list, answered whole.
  HttpAnswer worlds(const char* source = "127.0.0.1") const { return http(port, "GET", "/v1/worlds", token, "", source); }
};

// Runs `well_behaved` every 200 ms while `attack_running` holds; every call
// must succeed within a second. Gives how many were made.
template <class Check>
int keep_serving(const std::atomic<bool>& attack_running, Check well_behaved, milliseconds at_most) {
  int served = 0, failed = 0;
  long slowest = 0;
  // The flag and the deadline are checked between calls, so a call already started is finished and
  // counted. The deadline ends the loop if an attack thread hangs.
  for (auto until = Clock::now() + at_most; attack_running && Clock::now() < until;) {
    HttpAnswer a = well_behaved();
    EXPECT_EQ(a.status, 200) << a.text;
    EXPECT_LT(a.took.count(), SERVED_WITHIN.count()) << "resposta " << served;
    // The comparison adds 1 for a failure. Failed calls still count in the returned total.
    failed += a.status != 200;
    slowest = std::max<long>(slowest, a.took.count());
    ++served;
    std::this_thread::sleep_for(milliseconds(200));
  }
  std::printf("cliente comportado: %d pedidos, %d sem resposta, o mais lento %ld ms\n", served, failed, slowest);
  return served;
}

// Samples the server's memory while the attack runs; gives the peak.
struct RssPeak {
  std::atomic<long> peak{0};
  std::atomic<bool> run{true};
  std::thread sampler;
  explicit RssPeak(const Child& child) {
    sampler = std::thread([this, &child] {
      while (run) {
        peak = std::max(peak.load(), child.rss_kb());
        std::this_thread::sleep_for(milliseconds(50));
      }
    });
  }
  long stop() {
    run = false;
    sampler.join();
    return peak;
  }
};

TEST(HostileAccount, HeadLimitsAnswerTheirStatus) {
  AccountProcess server;
  std::string many_headers;
  for (int i = 0; i < 101; ++i) many_headers += "X-" + std::to_string(i) + ": a\r\n";
  struct Row {
    const char* what;
    std::string request;
    int status;
  } rows[] = {
      {"linha de pedido longa", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"101 cabeçalhos", "GET /v1/worlds HTTP/1.1\r\n" + many_headers + "\r\n", 431},
      {"um cabeçalho de 17 KiB", "GET /v1/worlds HTTP/1.1\r\nX-a: " + std::string(17 * 1024, 'b') + "\r\n\r\n", 431},
      {"corpo declarado grande", "POST /v1/sessions HTTP/1.1\r\nContent-Length: 20000\r\n\r\n", 413},
      {"corpo em pedaços", "POST /v1/sessions HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
      {"tamanho inválido", "POST /v1/sessions HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
  };
  // Each row gets a fresh connection, so one refusal cannot influence the next request. The body
  // must also carry a JSON error, not just the status.
  for (const Row& row : rows) {
    int fd = connect_from(server.port);
    ASSERT_GE(fd, 0);
    send_bytes(fd, row.request);
    std::string answer = receive(fd, milliseconds(3000));
    ::close(fd);
    EXPECT_EQ(status_of(answer), row.status) << row.what << ": " << answer.substr(0, 200);
    EXPECT_NE(body_of(answer).find("\"error\""), std::string::npos) << row.what;
  }
  // Pipelined keep-alive requests are each answered, in order.
  int fd = connect_from(server.port);
  const std::string one = "GET /v1/worlds HTTP/1.1\r\nAuthorization: Bearer " + server.token + "\r\n\r\n";
  // The last request asks for the connection to close, which lets receive() end without waiting
  // out its time limit.
  send_bytes(fd, one + one + "GET /nada HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::string answers = receive(fd, milliseconds(3000));
  ::close(fd);
  std::vector<int> statuses;
  // Statuses are collected by scanning for status lines. The marker is 9 characters long, so the
  // digits start at offset 9, and searching on from at + 1 keeps the order of the answers.
  for (auto at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(std::atoi(answers.c_str() + at + 9));
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 404}));
}

TEST(HostileAccount, HeaderFloodIsRefusedAndMemoryStaysBounded) {
  AccountProcess server;
  const long start_kb = server.child->rss_kb();
  RssPeak peak(*server.child);
  std::atomic<bool> running{true};
  // Each of 4 flooders sends a million small headers (about 9 MB) on one
  // connection, reading what the server answers as it comes, and starts
  // again on a new connection when refused, for 3 s.
  std::vector<int> floods(4, 0), refused(4, 0);
  std::vector<std::thread> flooders;
  for (int f = 0; f < 4; ++f) {
    flooders.emplace_back([&, f] {
      std::string chunk;
      for (int i = 0; i < 8000; ++i) chunk += "X-a: b\r\n";
      for (auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;) {
        int fd = connect_from(server.port);
        if (fd < 0) continue;
        ++floods[f];
        std::string got;
        send_bytes(fd, "GET /v1/worlds HTTP/1.1\r\n");
        // 125 rounds of 8000 headers make the million. A status of 0 means no status line has
        // arrived yet, and the 1 ms read in each round lets the flooder notice a refusal while it
        // is still sending.
        for (int round = 0; round < 125 && status_of(got) == 0; ++round) {
          if (!send_bytes(fd, chunk, milliseconds(500))) break;
          got += receive(fd, milliseconds(1), 4096);
        }
        // A send can fail before the refusal has been read, so a late answer gets two more
        // seconds.
        if (status_of(got) == 0) got += receive(fd, milliseconds(2000), 4096);
        refused[f] += status_of(got) == 431;
        ::close(fd);
      }
    });
  }
  // Joining on a separate thread leaves the main one free to play the well-behaved client, and
  // clearing the flag ends that loop when the last flooder is done.
  std::thread done([&] {
    for (auto& t : flooders) t.join();
    running = false;
  });
  const int served = keep_serving(running, [&] { return server.worlds(); }, milliseconds(15000));
  done.join();
  const long peak_kb = peak.stop();
  // Memory is compared after a pause, giving the server time to let go of the last connections.
  std::this_thread::sleep_for(milliseconds(1500));
  const long end_kb = server.child->rss_kb();
  for (int f = 0; f < 4; ++f) {
    EXPECT_GE(floods[f], 1);
    // A connection that is merely cut does not count: each flood must have received its 431.
    EXPECT_EQ(refused[f], floods[f]) << "inundação " << f << ": só " << refused[f] << " de " << floods[f] << " com 431";
  }
  EXPECT_GE(served, 5);
  // Values are in KiB, so the bound is 16 MiB. Four floods of a million 8-byte headers come to
  // about 30 MiB, so a server that stored them whole would exceed it.
  EXPECT_LT(peak_kb - start_kb, 16 * 1024) << "pico " << peak_kb << " KiB, início " << start_kb << " KiB";
  EXPECT_LT(end_kb - start_kb, 8 * 1024) << "fim " << end_kb << " KiB, início " << start_kb << " KiB";
  std::printf("inundação de cabeçalhos: %d conexões, RSS início %ld KiB, pico %ld KiB, fim %ld KiB\n",
              floods[0] + floods[1] + floods[2] + floods[3], start_kb, peak_kb, end_kb);
}

TEST(HostileAccount, SlowAndIdleClientsHoldNoWorker) {
  AccountProcess server;
  const long start_kb = server.child->rss_kb();
  // 70 clients sending their head a byte a second, 5 sending a body a byte a
  // second, and 70 idle after one kept-alive request: more than the workers.
  std::vector<int> slow_head, slow_body, idle;
  // The head has 34 characters and no closing blank line. Twelve rounds of one byte send 12 of
  // them, so no slow client ever completes its request.
  const std::string head = "GET /v1/worlds HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 70; ++i) slow_head.push_back(connect_from(server.port));
  for (int i = 0; i < 5; ++i) {
    slow_body.push_back(connect_from(server.port));
    // 40 bytes are declared and at most 12 arrive, so the body stays incomplete as well.
    send_bytes(slow_body.back(), "POST /v1/sessions HTTP/1.1\r\nContent-Length: 40\r\n\r\n");
  }
  // The dribble starts at once: a connection's first byte comes within a
  // second, and then one more every second.
  std::atomic<bool> running{true};
  // Filled by the dribble thread alone and read by the main thread after the join, so it needs no
  // lock.
  std::map<int, std::string> answers;
  std::thread dribble([&] {
    for (int second = 0; second < 12; ++second) {
      for (std::size_t i = 0; i < slow_head.size(); ++i) {
        if (second < static_cast<int>(head.size())) send_bytes(slow_head[i], head.substr(static_cast<std::size_t>(second), 1), milliseconds(10));
      }
      for (int fd : slow_body) send_bytes(fd, "{", milliseconds(10));
      // Answers are gathered in every round, since a timeout reply may come long before the
      // dribble ends.
      for (int fd : slow_head) answers[fd] += receive(fd, milliseconds(1), 4096);
      for (int fd : slow_body) answers[fd] += receive(fd, milliseconds(1), 4096);
      std::this_thread::sleep_for(milliseconds(1000));
    }
    running = false;
  });
  // The slow clients get a head start, so the 70 requests below arrive while those connections are
  // already open.
  std::this_thread::sleep_for(milliseconds(1500));
  const std::string kept = "GET /v1/worlds HTTP/1.1\r\nAuthorization: Bearer " + server.token + "\r\n\r\n";
  int idle_served = 0;
  for (int i = 0; i < 70; ++i) {
    idle.push_back(connect_from(server.port));
    send_bytes(idle.back(), kept);
    // These requests do not ask to close, so the connection stays open after the answer and turns
    // into an idle one.
    idle_served += status_of(receive_answer(idle.back(), milliseconds(1000))) == 200;
  }
  EXPECT_EQ(idle_served, 70);
  std::printf("durante o gotejamento: %d de 70 pedidos servidos\n", idle_served);
  // The 20 s limit is longer than the dribble's 12 rounds of about a second, so normally the flag
  // ends this loop.
  keep_serving(running, [&] { return server.worlds(); }, milliseconds(20000));
  dribble.join();
  int head_timeouts = 0, body_timeouts = 0;
  for (int fd : slow_head) head_timeouts += status_of(answers[fd]) == 408;
  for (int fd : slow_body) body_timeouts += status_of(answers[fd]) == 408;
  std::printf("lentos: %d de 70 cortados no cabeçalho, %d de 5 no corpo\n", head_timeouts, body_timeouts);
  // Being dropped silently is not enough: each slow client must have been told 408.
  EXPECT_EQ(head_timeouts, 70);
  EXPECT_EQ(body_timeouts, 5);
  // The idle connections were let go after their keep-alive time.
  for (int fd : idle) EXPECT_TRUE(closed_by_peer(fd));
  for (auto* list : {&slow_head, &slow_body, &idle}) {
    for (int fd : *list) ::close(fd);
  }
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_LT(server.child->rss_kb() - start_kb, 8 * 1024);
}

TEST(HostileAccount, BurstOfLoginsIsServedWhole) {
  AccountProcess server;
  constexpr int COUNT = 200;
  const std::string body = R"({"name":"ana","password":"segredo"})";
  const std::string request = "POST /v1/sessions HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<int> fds;
  // The connections are opened first, then the requests are sent, then the answers are read, so
  // the logins overlap. A connection that failed is skipped later and leaves the total short of
  // COUNT.
  for (int i = 0; i < COUNT; ++i) fds.push_back(connect_from(server.port, "127.0.0.1", milliseconds(3000)));
  for (int fd : fds) {
    if (fd >= 0) send_bytes(fd, request);
  }
  int ok = 0;
  for (int fd : fds) {
    if (fd < 0) continue;
    // Answers are read in order, and one that is ready early waits in its socket buffer. The 10 s
    // apply to each read, not to the whole burst.
    ok += status_of(receive(fd, milliseconds(10000))) == 200;
    ::close(fd);
  }
  std::printf("rajada: %d de %d logins servidos\n", ok, COUNT);
  EXPECT_EQ(ok, COUNT);
}

TEST(HostileAccount, WrongPasswordsBackOffAndTheRightOneWorksAfterTheWait) {
  AccountProcess server;
  const std::string wrong = R"({"name":"ana","password":"errada"})";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(http(server.port, "POST", "/v1/sessions", "", wrong).status, 401) << i;
  // The password is right this time. It must still be refused, which shows that the wait is
  // checked regardless of the password.
  HttpAnswer refused = http(server.port, "POST", "/v1/sessions", "", R"({"name":"ana","password":"segredo"})");
  std::printf("sexta tentativa depois de 5 senhas erradas: %d\n", refused.status);
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.text.find("Retry-After: 1"), std::string::npos) << refused.text;
  EXPECT_EQ(body_of(refused.text), R"({"error":"Muitas tentativas de entrar. Tente de novo em 1 s."})");
  // The announced wait is 1 s, and the extra 100 ms keeps the retry clear of the boundary.
  std::this_thread::sleep_for(milliseconds(1100));
  EXPECT_EQ(http(server.port, "POST", "/v1/sessions", "", R"({"name":"ana","password":"segredo"})").status, 200);
}

TEST(HostileAccount, OneAddressCannotTakeEveryConnection) {
  AccountProcess server;
  const long start_kb = server.child->rss_kb();
  // A thousand silent sockets from 127.0.0.2.
  std::vector<int> silent;
  // At 300 ms for each failed connect, a thousand could take five minutes. Stopping early shows up
  // in the size check below.
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 1000 && Clock::now() < give_up; ++i) {
    silent.push_back(connect_from(server.port, "127.0.0.2", milliseconds(300)));
  }
  std::this_thread::sleep_for(milliseconds(300));
  int refused = 0;
  // A socket counts as refused if it could not connect or if it was answered 429. Silent sockets
  // that were accepted yield no status.
  for (int fd : silent) refused += fd < 0 || status_of(receive(fd, milliseconds(1), 4096)) == 429;
  EXPECT_EQ(silent.size(), 1000u);
  // At least 744 refusals means that one address holds at most 256 connections.
  EXPECT_GE(refused, 1000 - 256);
  // Others are served meanwhile.
  for (int i = 0; i < 3; ++i) {
    HttpAnswer a = server.worlds("127.0.0.3");
    std::printf("1000 soquetes calados: %d recusados; outro endereço: %d em %lld ms\n", refused, a.status,
                static_cast<long long>(a.took.count()));
    EXPECT_EQ(a.status, 200);
    EXPECT_LT(a.took.count(), SERVED_WITHIN.count());
  }
  // The ones kept are let go at the head deadline (5 s).
  std::this_thread::sleep_for(milliseconds(5500));
  int still_open = 0;
  for (int fd : silent) {
    if (fd < 0) continue;
    // Refused ones hold their 429 first.
    receive(fd, milliseconds(0), 4096);
    // The wait above passes the 5 s deadline by half a second, so by now a kept socket must have
    // been closed from the server's side.
    still_open += !closed_by_peer(fd, milliseconds(0));
    ::close(fd);
  }
  EXPECT_EQ(still_open, 0);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_LT(server.child->rss_kb() - start_kb, 8 * 1024);
}

TEST(HostileAccount, FewDescriptorsNeitherSpinNorStarveOthers) {
  AccountProcess server(64);
  // Without a port the later figures would say nothing about the limit, so the test ends here.
  ASSERT_NE(server.port, 0);
  const long cpu_before = server.child->cpu_ms();
  std::vector<int> held;
  for (int i = 0; i < 80; ++i) held.push_back(connect_from(server.port, "127.0.0.2", milliseconds(300)));
  std::this_thread::sleep_for(milliseconds(2000));
  HttpAnswer a = server.worlds();
  const long cpu = server.child->cpu_ms() - cpu_before;
  EXPECT_EQ(a.status, 200) << server.child->log().substr(0, 2000);
  EXPECT_LT(a.took.count(), SERVED_WITHIN.count());
  // An accept loop retrying without pause would use close to 2000 ms of CPU during the 2 s wait.
  // The bound of 500 ms leaves room for starting connections and for the request above.
  EXPECT_LT(cpu, 500) << "o servidor girou sem trabalho";
  for (int fd : held) {
    if (fd >= 0) ::close(fd);
  }
  const std::string log = server.child->log();
  std::size_t accept_lines = 0;
  for (auto at = log.find("accept:"); at != std::string::npos; at = log.find("accept:", at + 1)) ++accept_lines;
  std::printf("64 descritores, 80 conexões: CPU %ld ms em 2 s, %zu linhas de accept, pedido %d em %lld ms\n", cpu,
              accept_lines, a.status, static_cast<long long>(a.took.count()));
  // Running out of descriptors may be logged, but not once per failed attempt.
  EXPECT_LE(accept_lines, 2u);
}

// The command line's writes, fifty processes at once, and the same cut short
// by kill -9: all succeed, or leave a sound database with every reported
// creation in it.
std::vector<std::unique_ptr<Child>> creations(const AccountProcess& server, int count) {
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < count; ++i) {
    // The processes are started without waiting for one another, against the same database the
    // server has open. Distinct names rule out a clash between characters, and separate logs show
    // what each process reported.
    children.push_back(std::make_unique<Child>(
        std::vector<std::string>{program("DUSKMOOR_HOSTILE_ACCOUNT_SERVER", DUSKMOOR_ACCOUNT_SERVER), "--db", server.db, "create-character", "ana",
                                 "Heroi" + std::to_string(i)},
        server.dir.path() / ("criar" + std::to_string(i) + ".log")));
  }
  return children;
}

TEST(HostileAccount, ParallelCharacterCreationsAllSucceed) {
  AccountProcess server;
  auto children = creations(server, 50);
  int succeeded = 0;
  for (auto& c : children) {
    const int status = c->stop(0);  // signal 0: just wait
    // The exit code means something only after a normal exit, so a process ended by a signal
    // counts as failed.
    succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // SQLite reports a lost wait for the write lock as "database is locked". Fifty writers must
    // queue for it without that error reaching the user.
    EXPECT_EQ(c->log().find("locked"), std::string::npos) << c->log();
  }
  std::printf("criações paralelas: %d de 50\n", succeeded);
  EXPECT_EQ(succeeded, 50);
}

TEST(HostileAccount, KillDuringCreationsLosesNoAcknowledgedWrite) {
  AccountProcess server;
  auto children = creations(server, 50);
  // A short delay, so that the kills land while creations are under way.
  std::this_thread::sleep_for(milliseconds(40));
  // Even indices are killed, 25 of the 50. The other 25 run to their end, which is where the lower
  // bound on reports comes from.
  for (std::size_t i = 0; i < children.size(); i += 2) children[i]->stop(SIGKILL);
  std::vector<std::string> reported;
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i]->stop(0);
    // The log line is the acknowledgement. A killed process may have stored its character without
    // reporting it, and that is accepted; a report without a stored row is not.
    if (children[i]->log().find("criado") != std::string::npos) reported.push_back("Heroi" + std::to_string(i));
  }
  EXPECT_GE(reported.size(), 25u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(server.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  // integrity_check gives a single row reading "ok" when it finds no damage, and otherwise rows
  // describing the problems.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  for (const std::string& name : reported) {
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM characters WHERE name = ?1", -1, &find, nullptr);
    sqlite3_bind_text(find, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    // The query returns a row if the name exists, so SQLITE_DONE here would mean that a reported
    // creation was lost.
    EXPECT_EQ(sqlite3_step(find), SQLITE_ROW) << name << " foi anunciado e não está no banco";
    sqlite3_finalize(find);
  }
  sqlite3_close(db);
}

}  // namespace
