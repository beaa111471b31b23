// The world server against clients that misbehave: each loses only its own
// connection, with a Close that says why, and the others play on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/frame.hpp"
#include "world_fixture.hpp"

using namespace duskmoor;
using namespace std::chrono_literals;
using net_test::is_event;

namespace {

// A hand-driven client: TCP, optional TLS without any certificate check,
// raw bytes out, and every server message until the server hangs up.
class RawClient {
 public:
  // connected() is true when the TCP connection stands and, if TLS was asked for, its handshake is
  // done too. SSL_CTX_new leaves peer verification off by default, so the server's new certificate
  // is accepted.
  RawClient(std::uint16_t port, bool tls) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Ends a read after 5 s without data, which keeps drain() from waiting for ever on a server
    // that does not close.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connected_ && tls) {
      ctx_ = SSL_CTX_new(TLS_client_method());
      ssl_ = SSL_new(ctx_);
      SSL_set_fd(ssl_, fd_);
      connected_ = SSL_connect(ssl_) == 1;
    }
  }
  // SSL_free leaves the descriptor open, since SSL_set_fd does not hand over its ownership, so it
  // is closed here in both modes.
  ~RawClient() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  bool connected() const { return connected_; }

  void send(const protocol::Bytes& bytes) {
    if (ssl_) {
      SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    } else {
      (void)!::write(fd_, bytes.data(), bytes.size());
    }
  }
  // Frames a proper message. The overload for bytes sends them as they are, so the rows below can
  // also write broken frames.
  void send(const protocol::ClientMessage& m) { send(std::move(protocol::encode_frame(m)).value()); }

  // Server messages until the connection ends (or 5 s of silence).
  std::vector<protocol::ServerMessage> drain() {
    std::vector<protocol::ServerMessage> out;
    protocol::FrameDecoder frames;
    std::uint8_t buffer[4096];
    while (true) {
      int n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : static_cast<int>(::read(fd_, buffer, sizeof buffer));
      if (n <= 0) break;
      frames.push(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
      // One read may bring several frames or a piece of one, so complete frames are taken until
      // the decoder has no more; a piece stays in it for the next read.
      while (true) {
        auto f = frames.next_frame();
        if (!f || !f->has_value()) break;
        auto m = protocol::decode(**f);
        // A frame that does not decode is left out, so tests see just the messages that could be
        // read.
        if (m) out.push_back(std::move(m).value());
      }
    }
    return out;
  }

  // The Close message's text, or "" when none came.
  std::string close_text() {
    // drain() returns when the server has hung up or gone silent, so a text found here also means
    // that the wait for the end is over.
    for (auto& m : drain()) {
      if (auto* c = std::get_if<protocol::Close>(&m)) return c->message;
    }
    return "";
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

// Issues a new ticket on each call, because a ticket can be redeemed just once.
protocol::Hello hello_for(net_test::WorldFixture& world, std::int64_t character) {
  protocol::Hello h;
  h.map_hash = world.map_hash;
  h.ticket = world.ticket(character);
  return h;
}

TEST(WorldServer, BadClientsLoseOnlyTheirOwnConnection) {
  server::WorldOptions options;
  // Short, so that the row of the client that says nothing does not slow the test down.
  options.hello_timeout = 300ms;
  net_test::WorldFixture world(options);
  // A well-behaved player keeps playing through all of it.
  auto good = world.link(world.ticket(world.cardo));
  // Cardo is in the world before the first bad client arrives. The others come as Brisa, since a
  // second login of the same character would replace this link.
  ASSERT_FALSE(net_test::events_until(good, [](const Value& e) { return is_event(e, "state"); }).empty());

  using Setup = std::function<void(RawClient&)>;
  struct Row {
    const char* name;
    Setup setup;
    std::string close;
  };
  // The bad message follows the hello at once, without waiting for the welcome, so the server may
  // find both in one read.
  auto valid_hello = [&](RawClient& c) { c.send(protocol::ClientMessage(hello_for(world, world.brisa))); };
  // Each text is compared as a prefix. FF FF announces 65535 bytes and just one follows: the
  // refusal comes from the length and does not wait for the body. In MessagePack 0xC1 is a byte
  // that is never used, so that command cannot be read, while 0x80 is an empty map, which can be
  // read but has no "type".
  const Row rows[] = {
      {"garbage payload", [](RawClient& c) { c.send(protocol::Bytes{0x01, 0x00, 0xFF}); },
       "payload inválido: "},
      {"oversized frame", [](RawClient& c) { c.send(protocol::Bytes{0xFF, 0xFF, 0x00}); },
       "frame de 65535 bytes excede o limite de 4096"},
      {"empty frame", [](RawClient& c) { c.send(protocol::Bytes{0x00, 0x00}); }, "frame vazio"},
      {"ping before hello", [](RawClient& c) { c.send(protocol::ClientMessage(protocol::Ping{1})); },
       "Mensagem fora de ordem."},
      {"old protocol",
       [&](RawClient& c) {
         auto h = hello_for(world, world.brisa);
         // The ticket and the map are good, so the version is what the server refuses.
         h.protocol = 3;
         c.send(protocol::ClientMessage(h));
       },
       "Versão do protocolo incompatível: atualize o jogo."},
      {"silent after TLS", [](RawClient&) {}, "O cliente não se apresentou a tempo."},
      {"input out of range",
       [&](RawClient& c) {
         valid_hello(c);
         c.send(protocol::ClientMessage(protocol::Input{5, 0}));
       },
       "Movimento inválido."},
      {"command not MessagePack",
       [&](RawClient& c) {
         valid_hello(c);
         c.send(protocol::ClientMessage(protocol::GameCommand{{0xC1}}));
       },
       "Comando inválido."},
      {"command without type",
       [&](RawClient& c) {
         valid_hello(c);
         c.send(protocol::ClientMessage(protocol::GameCommand{{0x80}}));
       },
       "Comando inválido."},
      {"second hello",
       [&](RawClient& c) {
         valid_hello(c);
         // Brings a new and valid ticket, so the refusal is about the order of the messages and
         // not about the ticket.
         c.send(protocol::ClientMessage(hello_for(world, world.brisa)));
       },
       "Mensagem fora de ordem."},
  };
  for (const Row& row : rows) {
    RawClient client(world.port, true);
    ASSERT_TRUE(client.connected()) << row.name;
    row.setup(client);
    std::string text = client.close_text();
    // substr cuts the text to the length expected; an empty text, when no Close came, fails the
    // comparison.
    EXPECT_EQ(text.substr(0, row.close.size()), row.close) << row.name << ": " << text;
  }

  // Not even TLS: the server drops it without a word.
  {
    RawClient plain(world.port, false);
    // 300 equal bytes that do not start like a TLS handshake. drain() reads the raw socket here,
    // and any bytes sent back would have to form a whole message to be seen.
    plain.send(protocol::Bytes(300, 0x42));
    EXPECT_TRUE(plain.drain().empty());
  }

  auto later = net_test::events_until(good, [](const Value& e) { return is_event(e, "state") || is_event(e, "closed"); });
  ASSERT_FALSE(later.empty());
  EXPECT_TRUE(is_event(later.back(), "state")) << net_test::closed_message(later);
}

TEST(WorldServer, TooSlowClientsAreClosed) {
  server::WorldOptions options;
  options.max_output_bytes = 64;  // smaller than one view: the first one overflows
  net_test::WorldFixture world(options);
  auto link = world.link(world.ticket(world.brisa));
  // Whether a welcome comes first does not matter; the check looks at the last event.
  auto end = net_test::until_closed(link);
  EXPECT_EQ(net_test::closed_message(end), "Conexão lenta demais: o cliente não acompanhou o mundo.");
}

TEST(WorldServer, StoppingClosesLinksAndMarksTheWorldOffline) {
  auto world = std::make_unique<net_test::WorldFixture>();
  auto link = world->link(world->ticket(world->brisa));
  ASSERT_FALSE(net_test::events_until(link, [](const Value& e) { return is_event(e, "state"); }).empty());
  // The fixture still owns the store, which outlives the server's loop, so the pointer stays good
  // to the end of the test.
  auto* store = world->store.get();
  EXPECT_FALSE((*store->world("Duskmoor"))->fingerprint.empty());
  world->world->stop();
  auto end = net_test::until_closed(link);
  EXPECT_EQ(net_test::closed_message(end), "O servidor do mundo foi encerrado.");
  // Waits for run() to return, so that what the server writes while stopping is in the database
  // before the row is read.
  world->loop.join();
  EXPECT_TRUE((*store->world("Duskmoor"))->fingerprint.empty());
  // The fixture's destructor joins the loop once more, and joining a thread that was already
  // joined throws; a thread that does nothing takes its place.
  world->loop = std::thread([] {});
}

}  // namespace
