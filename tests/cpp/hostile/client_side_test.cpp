// The client's side against hostile servers: the HTTP service facing a
// login server that answers huge, slow, truncated, non-JSON or redirecting,
// and the world link facing a state bomb. Each ends in a record the scripts
// turn into a Portuguese status, within a bounded time, and memory stays
// bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <zlib.h>

#include "../net/tls_peer.hpp"
#include "engine/net.hpp"
#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "protocol/state.hpp"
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

// A raw deflate stream of `bytes`.
duskmoor::protocol::Bytes deflated(const duskmoor::protocol::Bytes& bytes) {
  z_stream z{};
  duskmoor::protocol::Bytes out;
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  out.resize(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A world server whose every state adds a member holding four million empty
// arrays: 4 KiB on the wire, some hundred MiB once decoded, and without a
// limit the client's state would grow by that much each frame.
TEST(HostileClient, StateBombEndsTheLinkWithAPortugueseText) {
  using duskmoor::engine::world_net::WorldLink;
  namespace protocol = duskmoor::protocol;
  net_test::TlsPeer peer([](SSL* ssl, int) {
    (void)net_test::TlsPeer::read_frame(ssl);  // Hello
    net_test::TlsPeer::write(ssl, net_test::TlsPeer::frame(protocol::Welcome{5, 0, 50}));
    for (int i = 0; i < 20; ++i) {
      const std::uint32_t count = protocol::STATE_MAX_BYTES - 16;
      protocol::Bytes mp = {0x81, 0xA2, 'k', static_cast<std::uint8_t>('a' + i), 0xDD,
                            static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
      mp.resize(mp.size() + count, 0x90);
      protocol::Bytes packed{protocol::STATE_COMPRESSED};
      const auto body = deflated(mp);
      packed.insert(packed.end(), body.begin(), body.end());
      if (!net_test::TlsPeer::write(ssl, net_test::TlsPeer::frame(protocol::State{packed}))) return;
    }
    std::this_thread::sleep_for(milliseconds(500));
  });
  const long before_kb = own_rss_kb();
  long peak_kb = before_kb;
  auto link = WorldLink::connect("127.0.0.1", peer.port(), "", peer.fingerprint(), {});
  std::string closed;
  for (auto until = Clock::now() + std::chrono::seconds(20); closed.empty() && Clock::now() < until;) {
    while (auto e = link.poll()) {
      const Value* kind = e->find("event");
      if (kind && kind->is_string() && kind->as_string() == "closed") closed = e->find("message")->as_string();
    }
    peak_kb = std::max(peak_kb, own_rss_kb());
    std::this_thread::sleep_for(milliseconds(10));
  }
  std::printf("bomba de estado: RSS do cliente %ld KiB -> pico %ld KiB\n", before_kb, peak_kb);
  EXPECT_EQ(closed, duskmoor::engine::world_net::MSG_STATE_TOO_LARGE);
  // One decoded frame, never twenty.
  EXPECT_LT(peak_kb - before_kb, 512 * 1024);
}

}  // namespace
