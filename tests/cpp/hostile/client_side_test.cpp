// The client's side against hostile servers: the HTTP service facing a
// login server that answers huge, slow, truncated, non-JSON or redirecting,
// and the world link facing a state bomb. Each ends in a record the scripts
// turn into a Portuguese status, within a bounded time, and memory stays
// bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "engine/net.hpp"
#include "protocol/json.hpp"
#include "support.hpp"

using namespace hostile;
using duskmoor::Value;
namespace net = duskmoor::engine::net;

namespace {

// Accepts connections on loopback for as long as it lives; each one has its
// request read and then gets `answer` run on its socket.
class HostileHttpPeer {
 public:
  using Answer = std::function<void(int fd)>;
  explicit HostileHttpPeer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        ++connections_;
        receive(fd, milliseconds(500), 1);  // the request (small, one read)
        answer_(fd);
        ::close(fd);
      }
    });
  }
  ~HostileHttpPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  bool stopping() const { return stop_; }

 private:
  Answer answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

long own_rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The one response record of a GET of the world list, and how long it took.
std::pair<std::optional<Value>, milliseconds> ask(const std::string& url) {
  const auto began = Clock::now();
  net::Http http(url);
  http.send(std::move(duskmoor::parse_json(R"({"id": 1, "path": "/v1/worlds"})")).value());
  std::optional<Value> record;
  for (auto until = began + milliseconds(net::REQUEST_TIMEOUT_MS + 3000); !record && Clock::now() < until;) {
    record = http.poll();
    if (!record) std::this_thread::sleep_for(milliseconds(5));
  }
  return {record, std::chrono::duration_cast<milliseconds>(Clock::now() - began)};
}

TEST(HostileClient, LoginServerAnswersEndInOneRecord) {
  const std::string head_200 = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  struct Row {
    const char* what;
    HostileHttpPeer::Answer answer;
    const char* error;  // the record's error text; nullptr: a status instead
    long status;
  } rows[] = {
      {"corpo enorme",
       [&](int fd) {
         // 64 MiB announced and sent as fast as the client reads.
         send_bytes(fd, head_200 + "Content-Length: 67108864\r\n\r\n");
         const std::string chunk(1 << 16, ' ');
         for (int i = 0; i < 1024 && send_bytes(fd, chunk, milliseconds(2000)); ++i) {
         }
       },
       net::RESPONSE_TOO_LARGE, 0},
      {"truncado",
       [&](int fd) { send_bytes(fd, head_200 + "Content-Length: 1000\r\n\r\n[{\"name\":"); },
       "", 0},
      {"não é JSON", [&](int fd) { send_bytes(fd, head_200 + "Content-Length: 6\r\n\r\n<html>"); }, nullptr, 200},
      {"redireciona",
       [&](int fd) {
         send_bytes(fd, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/v1/worlds\r\nContent-Length: 0\r\n\r\n");
       },
       nullptr, 302},
  };
  for (const Row& row : rows) {
    HostileHttpPeer peer(row.answer);
    const long before_kb = own_rss_kb();
    auto [record, took] = ask(peer.url());
    ASSERT_TRUE(record.has_value()) << row.what;
    EXPECT_LT(own_rss_kb() - before_kb, 16 * 1024) << row.what;
    EXPECT_LT(took.count(), 3000) << row.what;
    const Value* error = record->find("error");
    if (row.error != nullptr) {
      ASSERT_NE(error, nullptr) << row.what << ": " << duskmoor::to_json(*record);
      if (*row.error != '\0') {
        EXPECT_EQ(error->as_string(), row.error) << row.what;
      }
    } else {
      EXPECT_EQ(error, nullptr) << row.what;
      ASSERT_NE(record->find("status"), nullptr) << row.what;
      std::int64_t status = 0;
      EXPECT_TRUE(record->find("status")->get_int64(status) && status == row.status) << row.what;
      // Not JSON: no body, so the screen shows its own text.
      EXPECT_EQ(record->find("body"), nullptr) << row.what;
    }
    EXPECT_EQ(peer.connections(), 1) << row.what << ": um redirecionamento não é seguido";
  }
}

TEST(HostileClient, SlowLoginServerEndsAtTheRequestTimeLimit) {
  HostileHttpPeer peer([](int fd) {
    send_bytes(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    for (int i = 0; i < 30; ++i) {
      if (!send_bytes(fd, "[", milliseconds(500))) return;
      std::this_thread::sleep_for(milliseconds(500));
    }
  });
  auto [record, took] = ask(peer.url());
  ASSERT_TRUE(record.has_value());
  EXPECT_NE(record->find("error"), nullptr);
  EXPECT_LT(took.count(), net::REQUEST_TIMEOUT_MS + 2000);
}

}  // namespace
