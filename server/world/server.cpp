/*
 * Runs the world as a single poll loop that takes TLS links through handshake, Hello and play,
 * feeds their input to the realm's scripts and sends each player a patch of their view at every
 * tick. start() has to succeed before run(); stop() wakes the loop, which then says goodbye, saves
 * and ends. Store lookups run on another thread and come back as continuations on the loop, which
 * find their link again by serial because it may be gone by then. Dropped links are marked dead
 * and freed at the end of the loop turn, so references to them hold until then.
 */
#include "server/world/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "protocol/frame.hpp"
#include "protocol/openssl_error.hpp"
#include "protocol/state.hpp"
#include "server/common/log.hpp"
#include "server/common/sockets.hpp"
#include "server/world/delta.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* LOG = "mundo";
// Client frames are small: a packed command is at most 1,536 bytes.
constexpr std::size_t CLIENT_FRAME_LIMIT = 4096;
// Also the cap on one SSL_write. It is the most plaintext one TLS record can carry, so a read can
// take a full record. With eight reads a turn, one link hands over at most 131,072 bytes.
constexpr std::size_t READ_CHUNK = 16384;
// Reads per connection per loop turn, so one flooding client cannot starve
// the others or the tick.
constexpr int READS_PER_TURN = 8;
// How long a link may take to accept its Close frame before check_deadlines drops it.
constexpr std::chrono::milliseconds CLOSE_GRACE{2000};
// Collection between ticks: each slice's length, and the time left free
// before the next tick.
constexpr auto IDLE_COLLECTION_SLICE = std::chrono::milliseconds(2);
constexpr auto IDLE_COLLECTION_MARGIN = std::chrono::milliseconds(2);
// A late tick never advances the realm by more than this.
constexpr std::int64_t MAX_TICK_MS = 250;
// Descriptors beyond the links: the database, its journal, the wake pipe,
// logs and whatever the realm's host opens.
constexpr std::size_t SPARE_DESCRIPTORS = 32;
// Bursts of joins wait in the kernel rather than being reset.
constexpr int LISTEN_BACKLOG = 1024;
// How long the listener is left out of the poll once descriptors or kernel memory run out.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
// Counted for each kind of message separately in log_throttled.
constexpr std::chrono::seconds LOG_INTERVAL{10};

// These texts travel in the Close frame to the client, and close_with writes them to the log as
// well.
constexpr const char* TEXT_SHUTDOWN = "O servidor do mundo foi encerrado.";
constexpr const char* TEXT_VERSION = "Versão do protocolo incompatível: atualize o jogo.";
constexpr const char* TEXT_MAP = "O mapa do jogo é diferente do mapa do mundo: atualize o jogo.";
constexpr const char* TEXT_TICKET = "Ticket inválido ou expirado. Entre novamente.";
constexpr const char* TEXT_REPLACED = "Este personagem entrou no mundo por outra conexão.";
constexpr const char* TEXT_JOIN = "Não foi possível entrar no mundo. Tente em instantes.";
constexpr const char* TEXT_INTERNAL = "Erro interno do mundo. Tente em instantes.";
constexpr const char* TEXT_ORDER = "Mensagem fora de ordem.";
constexpr const char* TEXT_HELLO_LATE = "O cliente não se apresentou a tempo.";
constexpr const char* TEXT_IDLE = "Conexão inativa por tempo demais.";
constexpr const char* TEXT_SLOW = "Conexão lenta demais: o cliente não acompanhou o mundo.";
constexpr const char* TEXT_INPUT = "Movimento inválido.";
constexpr const char* TEXT_COMMAND = "Comando inválido.";
constexpr const char* TEXT_STATE = "Estado grande demais para enviar.";

// accept_all cuts this text at its last colon to get the address back, so the port must stay last.
std::string peer_name(const sockaddr_storage& addr) {
  const PeerAddress peer = peer_address(addr);
  return peer.host + ":" + std::to_string(peer.port);
}

// The realm trims friend names the same way before it compares them.
std::string trim_spaces(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Wall-clock time, which can jump; it goes into Welcome and is not used for timeouts.
std::int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ------------------------------------------------------------ one connection

struct WorldServer::Connection {
  // Phases move forward and never back. A Close can come from Hello or Playing; a link still in
  // Handshake cannot carry a frame and is dropped instead.
  enum class Phase { Handshake, Hello, Playing, Closing };

  // Owned here together with the TLS session. drop() releases both early and resets them, so the
  // destructor does not do it twice.
  int fd = -1;
  SSL* ssl = nullptr;
  std::string peer;
  std::string address;  // the peer without its port
  Clock::time_point accepted;
  std::uint64_t serial = 0;  // names the connection in the store's answers
  bool joining = false;      // a Hello waits for the store
  Phase phase = Phase::Handshake;
  protocol::FrameDecoder frames{CLIENT_FRAME_LIMIT};
  // Encoded frames on their way out: the bytes before out_sent are written, the rest still wait.
  protocol::Bytes out;
  std::size_t out_sent = 0;
  // Length of an SSL_write that must be repeated after WANT_WRITE.
  int retry_length = 0;
  // Asks the poll for POLLOUT even with nothing in `out`, because a TLS handshake or read may
  // itself need to write.
  bool want_write = false;
  // Decrypted bytes wait inside TLS (the read budget ran out): poll will not
  // announce them, so the loop serves this connection again at once.
  bool read_again = false;
  // Set by drop(). The object stays in connections_ until the loop turn ends, since callers
  // further up may still hold a reference.
  bool dead = false;
  // Its meaning follows the phase: end of the handshake, of the wait for Hello, or of the Close
  // grace. While Playing, last_heard counts instead.
  Clock::time_point deadline;
  Clock::time_point last_heard;
  std::int64_t character_id = 0;
  std::string player_id;  // set while in the realm
  std::string name;
  // One encoder per link, as it mirrors what this client has been sent; a new link therefore
  // starts with the whole view.
  ViewEncoder view;

  ~Connection() {
    // SSL_set_fd leaves the descriptor with its owner, so freeing the session does not close the
    // socket.
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  std::string who() const { return name.empty() ? peer : peer + " (" + name + ")"; }
};

// ------------------------------------------------------------------ set-up

WorldServer::WorldServer(Store& store, runtime::Core& core, Value map, Value entities, TlsIdentity identity,
                         WorldOptions options)
    : store_(store),
      core_(core),
      realm_(core, options.realm_module),
      map_(std::move(map)),
      entities_(std::move(entities)),
      identity_(std::move(identity)),
      options_(std::move(options)) {
  // Taken from the member, because the `map` parameter has been moved from by now. Each Hello is
  // compared with this hash.
  map_hash_ = protocol::map_hash(map_);
  if (options_.public_host.empty()) options_.public_host = options_.listen_host;
  // Both ends are non-blocking: draining the pipe stops when it is empty, and a writer is never
  // held up by a full one. start() refuses to go on when the ends are -1.
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

WorldServer::~WorldServer() {
  // Frees the sessions and sockets. No player leaves the realm or is saved here; that belongs to
  // shut_down at the end of run().
  connections_.clear();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

// The world is published in the store after the port is listening and the realm exists, so a
// failed start announces nothing. The returned port is the one really bound.
Result<std::uint16_t> WorldServer::start() {
  if (wake_[0] < 0) return fail(std::string("pipe: ") + std::strerror(errno));
  // A client that vanishes mid-write must cost its own connection only (EPIPE),
  // never the whole process: TLS writes go through plain write(2), which would
  // raise SIGPIPE. The same holds when the server runs inside another program.
  std::signal(SIGPIPE, SIG_IGN);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr) return fail("TLS: " + protocol::openssl_error_text("falha ao criar o contexto"));
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // Clients cannot renegotiate, and a peer that closes without a TLS goodbye is treated like one
  // that said it, so read_from sees SSL_ERROR_ZERO_RETURN.
  SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // With partial writes SSL_write may take less than it was offered, and flush moves on by what it
  // took. The moving buffer is needed because queue() may reallocate `out` between a blocked write
  // and its repetition, which OpenSSL would otherwise refuse.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate(ctx_, identity_.certificate()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_, identity_.key()) != 1) {
    return fail("TLS: " + protocol::openssl_error_text("certificado ou chave recusados"));
  }

  // Every link is a descriptor: raise the soft limit to what the cap needs,
  // as far as the hard limit allows, and say so when it falls short.
  if (const auto budget = descriptor_budget(options_.max_connections, SPARE_DESCRIPTORS);
      budget.connections < options_.max_connections) {
    // The cap shrinks to fit, so accept never runs dry on links alone;
    // one address keeps at most a quarter of the slots while unproven.
    const std::size_t fit = budget.connections;
    log_line(LOG, "limite de descritores " + std::to_string(budget.limit) + " permite só " +
                      std::to_string(fit) + " conexões");
    // The options themselves are lowered, as accept_all checks new links against them.
    options_.max_connections = fit;
    options_.max_per_address = std::min(options_.max_per_address, fit);
    // With room for 100 links an address may have 25 unproven ones; with room for 3 the quarter
    // rounds to 0 and is raised to 1.
    options_.max_pending_per_address =
        std::min(options_.max_pending_per_address, std::max<std::size_t>(1, fit / 4));
  }

  addrinfo hints{};
  // Lets the host be IPv4 or IPv6. The first address found is the one used.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int gai = ::getaddrinfo(options_.listen_host.c_str(), std::to_string(options_.port).c_str(), &hints, &found);
  if (gai != 0 || found == nullptr) return fail("endereço " + options_.listen_host + ": " + gai_strerror(gai));
  // Frees the list on every return below, while `found` keeps pointing into it.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  listen_fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  // SO_REUSEADDR lets a restarted server bind although old connections on the port are still in
  // TIME_WAIT.
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_fd_, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listen_fd_, LISTEN_BACKLOG) != 0) {
    return fail("não foi possível escutar em " + options_.listen_host + ":" + std::to_string(options_.port) + ": " +
                std::strerror(errno));
  }
  // Read back from the socket because a configured port of 0 lets the kernel choose one.
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &len);
  std::uint16_t port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

  // Item uids stay unique in the world across restarts: new items start
  // above every uid a stored character holds.
  auto highest = store_.highest_item_uid(options_.name);
  if (!highest) return fail(highest.message());
  // If 41 is the highest stored uid, firstUid is 42.
  Object create{{"map", map_},
                {"entities", entities_},
                {"seed", Value(static_cast<long long>(options_.seed))},
                {"firstUid", Value(static_cast<long long>(*highest + 1))}};
  // Left out unless it is an object, so the scripts see no "rates" key rather than a null one.
  if (options_.rates.is_object()) create.set("rates", options_.rates);
  if (auto s = realm_.create(Value(std::move(create))); !s) return fail("reino: " + s.message());

  const std::string fingerprint = identity_.fingerprint();
  if (auto s = store_.set_world(options_.name, options_.public_host, port, fingerprint); !s) return fail(s.message());
  bound_port_ = port;
  // The callback's byte ends a sleeping poll, and the loop then runs the finished work. A write
  // that fails on a full pipe loses nothing: the bytes already there wake the loop.
  queue_ = std::make_unique<StoreQueue>(store_, [this] {
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
  });
  // Starting both here makes the first tick measure time since start, and puts the first autosave
  // a full interval away.
  last_tick_ = last_save_ = Clock::now();
  log_line(LOG, options_.name + " escutando em " + options_.listen_host + ":" + std::to_string(port) +
                    " (impressão digital " + fingerprint + ")");
  return port;
}

void WorldServer::stop() {
  // The flag goes up before the byte is written. The other way round, the loop could drain the
  // byte, find the flag still down and go back to sleep.
  stopping_ = true;
  if (wake_[1] >= 0) {
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
  }
}

WorldStats WorldServer::stats() const {
  // Each counter is loaded by itself, so the figures may come from slightly different moments.
  return WorldStats{accepted_.load(), player_count_.load(), deltas_.load(), state_bytes_.load(), ticks_.load()};
}

// -------------------------------------------------------------- main loop

Status WorldServer::run() {
  if (listen_fd_ < 0) return fail("o servidor do mundo não foi iniciado");
  std::vector<pollfd> fds;
  Clock::time_point next_tick = Clock::now() + options_.tick;
  bool collection_due = false;
  while (!stopping_) {
    // Rebuilt every turn with fixed places: 0 is the wake pipe, 1 the listener, i + 2 the link
    // connections_[i].
    fds.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    const bool accepting = Clock::now() >= accept_paused_until_;
    // poll ignores an entry with descriptor -1, so the slot stays and the offsets of the links do
    // not change during the pause.
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    for (const auto& c : connections_) {
      short events = POLLIN;
      // Asked for only when there is something to write: an idle socket is nearly always writable,
      // and the poll would return at once.
      if (c->want_write || c->out.size() > c->out_sent) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
    }
    auto now = Clock::now();
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now).count();
    for (const auto& c : connections_) {
      if (c->read_again) wait = 0;
    }
    // Collection is unfinished: look at the sockets without waiting, then go on with the next
    // slice.
    if (collection_due) wait = 0;
    // An overdue tick makes `wait` negative, which poll would take as "wait forever"; the clamp
    // turns it into 0.
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (stopping_) break;
    // Runs after the pipe is drained: work finishing later writes a new byte, which the next poll
    // sees.
    queue_->run_completions();
    if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) accept_all();
    // New connections were added after the polled ones: only those polled
    // have an entry in fds.
    std::size_t polled = fds.size() - 2;
    // Index i still matches fds[i + 2] because nothing has been erased since the poll; accept_all
    // appends and drop() just marks.
    for (std::size_t i = 0; i < polled && i < connections_.size(); ++i) {
      Connection& c = *connections_[i];
      short revents = fds[i + 2].revents;
      // Bytes held inside TLS do not show in poll, so the link is treated as readable.
      if (c.read_again) revents |= POLLIN;
      // A completion or another link's message may have dropped this one since the poll, hence the
      // check of `dead`.
      if (!c.dead && revents != 0) service(c, revents);
    }
    now = Clock::now();
    if (now >= next_tick) {
      tick(now);
      // Adding the interval keeps the rhythm when a tick is a little late. With 50 ms ticks, one
      // due at 1000 and run at 1020 is followed by 1050; run at 1230, it is followed by 1280.
      next_tick += options_.tick;
      // After a stall, start counting again rather than ticking in a burst.
      if (next_tick < now) next_tick = now + options_.tick;
    }
    if (now - last_save_ >= options_.autosave) autosave();
    check_deadlines(now);
    // Safe for players_, which holds bare pointers: drop() takes the link out of it before marking
    // it dead.
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->dead; });
    // Garbage is collected between ticks, in slices short enough that the
    // links are served between them, and never into the next tick.
    now = Clock::now();
    // The earlier limit wins. With 3 ms left to the next tick the slice may last 1 ms, not 2. A
    // true result makes the next poll return without waiting.
    collection_due = core_.collect_idle(std::min(now + IDLE_COLLECTION_SLICE, next_tick - IDLE_COLLECTION_MARGIN));
  }
  shut_down();
  return {};
}

// The first message of a kind is written at once. Later ones within the interval are counted, and
// the next one written after it reports how many were held back.
void WorldServer::log_throttled(const std::string& kind, const std::string& text) {
  Throttle& t = throttles_[kind];
  const auto now = Clock::now();
  if (t.last != Clock::time_point{} && now - t.last < LOG_INTERVAL) {
    ++t.suppressed;
    return;
  }
  log_line(LOG, t.suppressed == 0 ? text : text + " (e mais " + std::to_string(t.suppressed) + " desde o último aviso)");
  t.last = now;
  t.suppressed = 0;
}

// Takes links until the backlog is empty. Each refusal below just leaves the loop body, and the
// unique_ptr then cleans up.
void WorldServer::accept_all() {
  while (true) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call, or a peer that gave up while waiting, says nothing about the links
      // behind it.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors (or kernel memory): the connection stays in the
      // backlog and poll would report it again at once; rest instead of
      // spinning, and let closing links free descriptors meanwhile.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        accept_paused_until_ = Clock::now() + ACCEPT_PAUSE;
      }
      log_throttled("accept", std::string("accept: ") + std::strerror(errno));
      return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = peer_name(addr);
    // Cut at the last colon, since an IPv6 address has colons of its own.
    c->address = c->peer.substr(0, c->peer.rfind(':'));
    // Dead links not yet erased still count here, though the address check below skips them.
    if (connections_.size() >= options_.max_connections) {
      log_throttled("full", c->peer + " recusado: conexões demais");
      continue;  // the destructor closes the socket
    }
    std::size_t from_address = 0;
    std::size_t pending = 0;
    for (const auto& other : connections_) {
      if (other->dead || other->address != c->address) continue;
      ++from_address;
      // Pending means not yet in the realm: these links have shown no valid ticket, so they get a
      // tighter limit of their own.
      if (other->phase == Connection::Phase::Handshake || other->phase == Connection::Phase::Hello) ++pending;
    }
    if (from_address >= options_.max_per_address || pending >= options_.max_pending_per_address) {
      log_throttled("address", c->peer + " recusado: conexões demais deste endereço");
      continue;
    }
    // Patches are small and go out at every tick; without TCP_NODELAY the kernel could hold one
    // back until the previous one is acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c->ssl = SSL_new(ctx_);
    if (c->ssl == nullptr || SSL_set_fd(c->ssl, fd) != 1) {
      log_line(LOG, c->peer + " recusado: " + protocol::openssl_error_text("falha ao criar a sessão TLS"));
      continue;
    }
    SSL_set_accept_state(c->ssl);
    c->accepted = Clock::now();
    // A fresh number for each link, so a late store answer cannot land on a newer connection.
    c->serial = next_serial_++;
    // The unauthenticated time runs from the accept and covers handshake and Hello together, so
    // the handshake may not outlast it either.
    c->deadline = std::min(c->accepted + options_.handshake_timeout, c->accepted + options_.unauthenticated_timeout);
    c->last_heard = Clock::now();
    ++accepted_;
    log_line(LOG, c->peer + " conectou");
    connections_.push_back(std::move(c));
  }
}

void WorldServer::service(Connection& c, short revents) {
  if (c.phase == Connection::Phase::Handshake) {
    // SSL_get_error also looks at the thread's error queue, where an entry left by another link
    // would be taken for this one's failure.
    ERR_clear_error();
    int rc = SSL_do_handshake(c.ssl);
    if (rc != 1) {
      int error = SSL_get_error(c.ssl, rc);
      // POLLIN is asked for on every link in each turn, so there is nothing to set.
      if (error == SSL_ERROR_WANT_READ) return;
      if (error == SSL_ERROR_WANT_WRITE) {
        c.want_write = true;
        return;
      }
      drop(c, "handshake TLS falhou: " + protocol::openssl_error_text(error == SSL_ERROR_SYSCALL ? "conexão encerrada" : "erro de TLS"));
      return;
    }
    c.want_write = false;
    c.phase = Connection::Phase::Hello;
    // Suppose the handshake ends 6 s after the accept, hello_timeout is 5 s and the total is 8 s:
    // the deadline is at 8 s, not 11.
    c.deadline = std::min(Clock::now() + options_.hello_timeout, c.accepted + options_.unauthenticated_timeout);
  }
  // The Hello may have arrived with the last handshake bytes and already sit inside TLS, where
  // poll does not show it, so this phase reads whatever the events say. Hang-ups and errors are
  // read too, so that SSL_read brings out the cause.
  if ((revents & (POLLIN | POLLHUP | POLLERR)) || c.phase == Connection::Phase::Hello) read_from(c);
  // Answers queued while reading leave in the same turn.
  if (!c.dead) flush(c);
}

void WorldServer::read_from(Connection& c) {
  std::uint8_t buffer[READ_CHUNK];
  c.read_again = false;
  for (int turn = 0; turn < READS_PER_TURN && !c.dead && c.phase != Connection::Phase::Closing; ++turn) {
    ERR_clear_error();
    int n = SSL_read(c.ssl, buffer, sizeof buffer);
    if (n <= 0) {
      int error = SSL_get_error(c.ssl, n);
      // Kept before the logging and string work below can change errno.
      int saved = errno;
      if (error == SSL_ERROR_WANT_READ) return;
      if (error == SSL_ERROR_WANT_WRITE) {
        // TLS sometimes has to write before it can read on; the next turn then asks for POLLOUT.
        c.want_write = true;
        return;
      }
      if (error == SSL_ERROR_ZERO_RETURN) {
        drop(c, "encerrou a conexão");
      } else if (error == SSL_ERROR_SYSCALL && saved != 0) {
        drop(c, std::string("conexão perdida: ") + std::strerror(saved));
      } else {
        drop(c, "conexão perdida: " + protocol::openssl_error_text("conexão encerrada"));
      }
      return;
    }
    c.last_heard = Clock::now();
    // A read may end in the middle of a frame or hold several. The decoder keeps the unfinished
    // part, and the loop below takes out every complete frame.
    c.frames.push(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    // Tested again after each frame, because the message just handled may have closed or dropped
    // the link.
    while (!c.dead && c.phase != Connection::Phase::Closing) {
      auto next = c.frames.next_frame();
      if (!next) {
        // After a framing error the start of the next frame is unknown, so the link cannot go on.
        close_with(c, CloseReason::Protocol, next.message());
        return;
      }
      if (!next->has_value()) break;
      on_payload(c, **next);
    }
  }
  // Reached when the read budget ran out: the earlier returns mean that TLS had nothing more or
  // that the link failed.
  if (!c.dead && c.phase != Connection::Phase::Closing) c.read_again = SSL_pending(c.ssl) > 0;
}

// ------------------------------------------------------------ the messages

void WorldServer::on_payload(Connection& c, const protocol::Bytes& payload) {
  auto decoded = protocol::decode_client(payload);
  if (!decoded) {
    close_with(c, CloseReason::Protocol, decoded.message());
    return;
  }
  protocol::ClientMessage& message = *decoded;
  if (c.phase == Connection::Phase::Hello) {
    if (auto* hello = std::get_if<protocol::Hello>(&message)) {
      on_hello(c, *hello);
    } else if (auto* ping = std::get_if<protocol::Ping>(&message); ping != nullptr && c.joining) {
      // The client keeps its pings going while its Hello waits for the store.
      queue(c, protocol::ServerMessage(protocol::Pong{ping->counter}));
    } else {
      close_with(c, CloseReason::Protocol, TEXT_ORDER);
    }
    return;
  }
  if (std::holds_alternative<protocol::Hello>(message)) {
    close_with(c, CloseReason::Protocol, TEXT_ORDER);
  } else if (auto* ping = std::get_if<protocol::Ping>(&message)) {
    queue(c, protocol::ServerMessage(protocol::Pong{ping->counter}));
  } else if (std::holds_alternative<protocol::Logout>(message)) {
    // The player leaves and the save is queued at once. No Close frame follows, as it was the
    // client that asked to go.
    leave_realm(c);
    drop(c, "saiu do mundo");
  } else if (auto* input = std::get_if<protocol::Input>(&message)) {
    // Each axis is a step of -1, 0 or 1, so diagonals pass and a 2 on either axis closes the link.
    if (input->dx < -1 || input->dx > 1 || input->dy < -1 || input->dy > 1) {
      close_with(c, CloseReason::Protocol, TEXT_INPUT);
      return;
    }
    // A script error is logged and costs the player this one step, not the connection.
    if (auto s = realm_.intent(c.player_id, input->dx, input->dy); !s) log_line(LOG, c.who() + ": " + s.message());
  } else if (auto* command = std::get_if<protocol::GameCommand>(&message)) {
    on_command(c, *command);
  }
  // The shared protocol's other client messages mean nothing to this world.
}

void WorldServer::on_hello(Connection& c, const protocol::Hello& hello) {
  // The version is checked first, so a client with both the version and the map wrong is told
  // about the version.
  if (hello.protocol != protocol::PROTOCOL_VERSION) {
    close_with(c, CloseReason::Version, TEXT_VERSION);
    return;
  }
  if (hello.map_hash != map_hash_) {
    close_with(c, CloseReason::Map, TEXT_MAP);
    return;
  }
  if (c.joining) {
    close_with(c, CloseReason::Protocol, TEXT_ORDER);
    return;
  }
  // The ticket is redeemed on the store's thread; this link waits for it
  // alone while the world goes on.
  c.joining = true;
  // The lambdas carry the serial and not `c`, since the Connection may be freed before the answer
  // arrives.
  const std::uint64_t serial = c.serial;
  // The first lambda runs on the store's thread and uses just the store and its own copies. Links
  // and realm are touched in the continuation it returns, which the loop runs.
  queue_->lookup(
      [this, serial, ticket = hello.ticket, world = options_.name](Store& store) -> Result<StoreQueue::Continuation> {
        auto redeemed = store.redeem_ticket(ticket, world);
        if (!redeemed) return redeemed.error();
        return StoreQueue::Continuation(
            [this, serial, row = std::move(redeemed).value()]() mutable { on_redeemed(serial, std::move(row)); });
      },
      [this, serial](const std::string& error) {
        if (Connection* c = by_serial(serial)) {
          log_line(LOG, c->who() + ": " + error);
          close_with(*c, CloseReason::Protocol, TEXT_JOIN);
        }
      });
}

WorldServer::Connection* WorldServer::by_serial(std::uint64_t serial) {
  for (auto& c : connections_) {
    // Dead links count as gone, so callers need to test for null and nothing else.
    if (c->serial == serial) return c->dead ? nullptr : c.get();
  }
  return nullptr;
}

void WorldServer::on_redeemed(std::uint64_t serial, std::optional<CharacterRow> redeemed) {
  Connection* found = by_serial(serial);
  // The wait may have ended in a Close, for example after a second Hello; then the answer is
  // dropped.
  if (found == nullptr || found->phase != Connection::Phase::Hello) return;
  Connection& c = *found;
  // Welcome carries the id in 32 bits: 4294967295 is the highest that fits, and 4294967296 is
  // refused like an unknown ticket.
  if (!redeemed.has_value() || redeemed->id <= 0 || redeemed->id > 0xFFFFFFFFLL) {
    close_with(c, CloseReason::Ticket, TEXT_TICKET);
    return;
  }
  CharacterRow character = std::move(*redeemed);
  const std::string id = std::to_string(character.id);
  // When the character is already playing, the row in hand predates that session's save and must
  // not be used; it would undo what the player did since.
  auto it = players_.find(id);
  if (it == players_.end()) {
    enter_realm(c, std::move(character));
    return;
  }
  // The first connection's leave queues its save: join with the record that
  // save writes, which the store's thread reads only after writing it.
  close_with(*it->second, CloseReason::Replaced, TEXT_REPLACED);
  queue_->lookup(
      [this, serial, character_id = character.id](Store& store) -> Result<StoreQueue::Continuation> {
        auto fresh = store.character_by_id(character_id);
        if (!fresh) return fresh.error();
        return StoreQueue::Continuation([this, serial, row = std::move(fresh).value()]() mutable {
          // Looked up once more, because a second trip to the store gave the link another chance
          // to go away.
          Connection* again = by_serial(serial);
          if (again == nullptr || again->phase != Connection::Phase::Hello) return;
          if (!row.has_value()) {
            log_line(LOG, again->who() + ": personagem sumiu");
            close_with(*again, CloseReason::Protocol, TEXT_INTERNAL);
            return;
          }
          enter_realm(*again, std::move(*row));
        });
      },
      [this, serial](const std::string& error) {
        if (Connection* again = by_serial(serial)) {
          log_line(LOG, again->who() + ": " + error);
          close_with(*again, CloseReason::Protocol, TEXT_JOIN);
        }
      });
}

void WorldServer::enter_realm(Connection& c, CharacterRow character) {
  c.joining = false;
  const std::string id = std::to_string(character.id);
  // players_ is checked again here, since two links can wait for the same character at once; the
  // first to arrive keeps it.
  if (auto it = players_.find(id); it != players_.end()) {
    // Yet another link took the character meanwhile.
    close_with(c, CloseReason::Replaced, TEXT_REPLACED);
    return;
  }
  // Joins before anything is written to the link. If the realm refuses, player_id is still unset,
  // so the leave_realm inside close_with does nothing.
  if (auto s = realm_.join(id, character.record); !s) {
    log_line(LOG, c.who() + ": entrada recusada pelo reino: " + s.message());
    close_with(c, CloseReason::Protocol, TEXT_JOIN);
    return;
  }
  c.character_id = character.id;
  c.player_id = id;
  c.name = character.name;
  c.phase = Connection::Phase::Playing;
  // A bare pointer: leave_realm has to remove it before the Connection is freed, and both
  // close_with and drop see to that.
  players_[id] = &c;
  player_count_ = players_.size();
  // Queued before any State, since ticks serve links in Playing. No flush is needed here: run()
  // asks for POLLOUT while bytes wait.
  queue(c, protocol::ServerMessage(protocol::Welcome{static_cast<std::uint32_t>(character.id),
                                                     static_cast<std::uint64_t>(unix_ms()),
                                                     static_cast<std::uint16_t>(options_.tick.count())}));
  log_line(LOG, c.who() + " entrou no mundo (personagem " + id + ")");
}

void WorldServer::on_command(Connection& c, const protocol::GameCommand& command) {
  // Checked before decoding, so an oversized command costs no parsing.
  if (command.command.size() > protocol::COMMAND_MAX_BYTES) {
    close_with(c, CloseReason::Protocol, TEXT_COMMAND);
    return;
  }
  auto value = protocol::from_msgpack(command.command);
  const Value* type = value ? value->find("type") : nullptr;
  // run_command reads "type" without checking it, so nothing without a string there may get past
  // this point.
  if (!value || !value->is_object() || type == nullptr || !type->is_string()) {
    close_with(c, CloseReason::Protocol, TEXT_COMMAND);
    return;
  }
  // `verified` and `reason` are the host's word about a friend's name:
  // never taken from the network.
  Object& fields = value->as_object();
  fields.erase("verified");
  fields.erase("reason");
  if (type->as_string() == "friendAdd") {
    const Value* name = fields.find("name");
    if (name == nullptr || !name->is_string()) {
      // Without a usable name there is nothing to look up, but the realm still gets the command
      // and can refuse it itself.
      fields.set("verified", Value(false));
      run_command(c, std::move(value).value());
      return;
    }
    // Whether the name exists is the store's answer: asked on its thread,
    // the command runs when it comes back, if the player is still here.
    const std::uint64_t serial = c.serial;
    // Kept beside the serial because a closing link stays findable for a while with its player_id
    // cleared; the comparison in `finish` then drops the command.
    const std::string player = c.player_id;
    auto finish = [this, serial, player](Value command, bool known) {
      Connection* again = by_serial(serial);
      if (again == nullptr || again->player_id != player) return;
      command.as_object().set("verified", Value(known));
      run_command(*again, std::move(command));
    };
    queue_->lookup(
        [finish, command = *value, world = options_.name,
         wanted = trim_spaces(name->as_string())](Store& store) -> Result<StoreQueue::Continuation> {
          auto found = store.character_named(world, wanted);
          if (!found) return found.error();
          return StoreQueue::Continuation([finish, command, known = *found] { finish(command, known); });
        },
        [finish, command = *value](const std::string& error) {
          log_line(LOG, "friendAdd: " + error);
          // A failed lookup counts as an unknown name, so the command runs once either way.
          finish(command, false);
        },
        std::chrono::milliseconds(10000));
    return;
  }
  run_command(c, std::move(value).value());
}

void WorldServer::run_command(Connection& c, Value command) {
  const std::string type = command.find("type")->as_string();
  // The realm answers refusals as records; the player sees their effect in
  // the next view. A script error is this server's fault, not the client's.
  if (auto r = realm_.command(c.player_id, command); !r) {
    log_line(LOG, c.who() + ": comando " + type + " falhou: " + r.message());
  }
}

// --------------------------------------------------------- writing, closing

void WorldServer::queue(Connection& c, const protocol::ServerMessage& message) {
  if (c.dead) return;
  auto frame = protocol::encode_frame(message);
  if (!frame) {
    log_line(LOG, c.who() + ": " + frame.message());
    return;
  }
  bool closing = std::holds_alternative<protocol::Close>(message);
  // Counts unsent bytes plus the new frame: with 1,000 in the buffer, 400 of them sent, a 200-byte
  // frame makes 800. Close is exempt, because close_with calls queue before it changes the phase
  // and the two would otherwise call each other without end.
  if (!closing && c.out.size() - c.out_sent + frame->size() > options_.max_output_bytes) {
    close_with(c, CloseReason::Timeout, TEXT_SLOW);
    return;
  }
  // Moves the unsent tail to the front once over 64 KiB is spent and it is more than half the
  // buffer. 70,000 sent of 100,000 moves 30,000 bytes; 70,000 sent of 200,000 waits, as the move
  // would cost more than it frees.
  if (c.out_sent > 65536 && c.out_sent * 2 > c.out.size() && c.retry_length == 0) {
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.out_sent));
    c.out_sent = 0;
  }
  c.out.insert(c.out.end(), frame->begin(), frame->end());
}

void WorldServer::flush(Connection& c) {
  while (!c.dead && c.out_sent < c.out.size()) {
    // A blocked write has to be repeated with the length it was first tried with, even if queue()
    // has added more since.
    int length = c.retry_length != 0
                     ? c.retry_length
                     : static_cast<int>(std::min<std::size_t>(c.out.size() - c.out_sent, READ_CHUNK));
    ERR_clear_error();
    int n = SSL_write(c.ssl, c.out.data() + c.out_sent, length);
    if (n <= 0) {
      int error = SSL_get_error(c.ssl, n);
      // Either way the rest stays in `out`. Input is polled for in any case, and service() calls
      // flush again after reading.
      if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
        c.retry_length = length;
        c.want_write = error == SSL_ERROR_WANT_WRITE;
        return;
      }
      int saved = errno;
      drop(c, error == SSL_ERROR_SYSCALL && saved != 0 ? std::string("falha ao enviar: ") + std::strerror(saved)
                                                       : "falha ao enviar: " + protocol::openssl_error_text("erro de TLS"));
      return;
    }
    c.retry_length = 0;
    c.out_sent += static_cast<std::size_t>(n);
  }
  if (c.dead) return;
  // Reached when everything is written, so the buffer can restart from zero.
  c.want_write = false;
  c.out.clear();
  c.out_sent = 0;
  // With the Close frame out, the link has done its job. SSL_shutdown sends the TLS goodbye and
  // the peer's answer is not waited for.
  if (c.phase == Connection::Phase::Closing) {
    SSL_shutdown(c.ssl);
    drop(c, "conexão fechada pelo servidor");
  }
}

void WorldServer::close_with(Connection& c, CloseReason reason, const std::string& text) {
  // Makes a second close harmless: the first reason given is the one the client gets.
  if (c.dead || c.phase == Connection::Phase::Closing) return;
  // Comes first so that the save is queued before the function returns; on_redeemed relies on that
  // when it reads the record again.
  leave_realm(c);
  log_line(LOG, c.who() + " recebe Close: " + text);
  if (c.phase == Connection::Phase::Handshake) {
    drop(c, text);
    return;
  }
  queue(c, protocol::ServerMessage(protocol::Close{{static_cast<std::uint32_t>(reason)}, text}));
  // Set after the Close is queued and before the flush, which drops a Closing link once its buffer
  // is empty. `c` may therefore be dead when this function returns.
  c.phase = Connection::Phase::Closing;
  c.deadline = Clock::now() + CLOSE_GRACE;
  flush(c);
}

// Ends the link at once, without a frame, and can be called repeatedly. The object itself lives on
// until run() or shut_down() clears it.
void WorldServer::drop(Connection& c, const std::string& why) {
  if (c.dead) return;
  leave_realm(c);
  c.dead = true;
  log_line(LOG, c.who() + " desconectado: " + why);
  if (c.ssl != nullptr) {
    SSL_free(c.ssl);
    c.ssl = nullptr;
  }
  if (c.fd >= 0) {
    ::close(c.fd);
    c.fd = -1;
  }
}

void WorldServer::leave_realm(Connection& c) {
  // An empty player_id means the link is not in the realm, so close_with and drop can both call
  // this without a second leave or save.
  if (c.player_id.empty()) return;
  auto saved = realm_.leave(c.player_id);
  if (!saved) {
    log_line(LOG, c.who() + ": saída do reino falhou: " + saved.message());
  } else if (saved->is_object()) {
    // Only an object is stored; the null for a player the realm did not have leaves the record as
    // it is.
    queue_->save(c.character_id, std::move(saved).value());
  }
  // Removes the entry only if it belongs to this link, so another link's entry under the same id
  // would survive.
  if (auto it = players_.find(c.player_id); it != players_.end() && it->second == &c) players_.erase(it);
  player_count_ = players_.size();
  // Cleared last, as the steps above need it. `name` stays, so later log lines still tell who it
  // was.
  c.player_id.clear();
}

// ------------------------------------------------------------- the realm

namespace {

// Counts the calling thread's own CPU time. Set beside the elapsed time in the report, it shows
// how much of a tick was spent waiting. A clock failure gives 0.
std::chrono::nanoseconds thread_cpu() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

void WorldServer::tick(Clock::time_point now) {
  const auto began = Clock::now();
  const auto cpu_began = thread_cpu();
  std::int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_tick_).count();
  // Moved even if the tick fails below, so lost time is not handed to the next tick.
  last_tick_ = now;
  // After a 400 ms stall the realm advances by 250 ms and the other 150 are dropped.
  elapsed = std::clamp<std::int64_t>(elapsed, 0, MAX_TICK_MS);
  ++ticks_;
  auto views = realm_.tick(elapsed);
  if (!views) {
    log_line(LOG, "tick falhou: " + views.message());
    // The encoders have not been touched, so the next good tick compares with the views really
    // sent last.
    return;
  }
  // Copied first: a connection closed below leaves players_.
  std::vector<Connection*> playing;
  playing.reserve(players_.size());
  for (const auto& [id, c] : players_) playing.push_back(c);
  for (Connection* c : playing) {
    if (c->dead || c->phase != Connection::Phase::Playing) continue;
    Value* view = views->find(c->player_id);
    // A player without a view gets no patch this tick; the encoder keeps its state and the next
    // view is compared with the older one.
    if (view == nullptr || !view->is_object()) continue;
    // Each view is read once: the encoder keeps it as the one last sent.
    Value patch = c->view.next(std::move(*view));
    auto payloads = state_payloads(patch, protocol::MAX_FRAME_PAYLOAD);
    if (!payloads) {
      log_line(LOG, c->who() + ": " + payloads.message());
      // The encoder already holds this view as sent. Skipping the patch would leave the client out
      // of step with each later one, so the link has to end.
      close_with(*c, CloseReason::Protocol, TEXT_STATE);
      continue;
    }
    for (auto& payload : *payloads) {
      // Counts packed payload bytes, without the framing around them.
      state_bytes_ += payload.size();
      ++deltas_;
      queue(*c, protocol::ServerMessage(protocol::State{std::move(payload)}));
    }
    flush(*c);
  }
  record_tick(Clock::now() - began, thread_cpu() - cpu_began);
}

void WorldServer::record_tick(Clock::duration took, std::chrono::nanoseconds cpu) {
  // A day of ticks at 20 a second fits; beyond that only the maximum grows.
  constexpr std::size_t MAX_SAMPLES = 2'000'000;
  auto micros = [](auto d) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    // Clamped rather than wrapped: a 32-bit count of microseconds ends after about 71 minutes.
    return static_cast<std::uint32_t>(std::clamp<long long>(us, 0, UINT32_MAX));
  };
  const std::uint32_t sample = micros(took);
  tick_max_us_ = std::max(tick_max_us_, sample);
  // Two million samples at 20 a second last 100,000 seconds, close to 28 hours. Both lists grow
  // together, so they cover the same ticks.
  if (tick_us_.size() < MAX_SAMPLES) {
    tick_us_.push_back(sample);
    tick_cpu_us_.push_back(micros(cpu));
  }
}

std::string WorldServer::tick_report() const {
  // Sorts a copy taken by value, so the recorded samples keep their order and the report can stay
  // const.
  auto percentiles = [](std::vector<std::uint32_t> sorted) {
    std::sort(sorted.begin(), sorted.end());
    return [sorted = std::move(sorted)](double p) -> double {
      if (sorted.empty()) return 0.0;
      // Rounds to the nearest sample: of five, p = 0.5 gives 0.5 * 4 + 0.5 = 2.5, cut to index 2,
      // the middle one.
      auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
      // Microseconds to milliseconds; the min keeps the index inside the list.
      return sorted[std::min(index, sorted.size() - 1)] / 1000.0;
    };
  };
  const auto at = percentiles(tick_us_);
  const auto cpu = percentiles(tick_cpu_us_);
  char text[320];
  std::snprintf(text, sizeof text,
                "ticks %llu; duração p50 %.3f ms, p99 %.3f ms, máx %.3f ms; estado %llu bytes; CPU p50 %.3f ms, "
                "p99 %.3f ms",
                static_cast<unsigned long long>(ticks_.load()), at(0.5), at(0.99), tick_max_us_ / 1000.0,
                static_cast<unsigned long long>(state_bytes_.load()), cpu(0.5), cpu(0.99));
  return text;
}

void WorldServer::autosave() {
  // Set before the attempt, so a failing save is tried again after a full interval and not on
  // every loop turn.
  last_save_ = Clock::now();
  auto saved = realm_.save_all();
  if (!saved) {
    log_line(LOG, "gravação automática falhou: " + saved.message());
    return;
  }
  if (!saved->is_object()) return;
  for (const auto& [id, record] : saved->as_object()) {
    auto it = players_.find(id);
    // Records without a connected player are passed over, since the character id to save under
    // comes from the link.
    if (it == players_.end() || !record.is_object()) continue;
    queue_->save(it->second->character_id, record);
  }
}

// Closing or dropping marks links without removing them, so the walk over connections_ is not
// disturbed.
void WorldServer::check_deadlines(Clock::time_point now) {
  for (auto& owned : connections_) {
    Connection& c = *owned;
    if (c.dead) continue;
    switch (c.phase) {
      case Connection::Phase::Handshake:
        if (now >= c.deadline) drop(c, "handshake TLS não concluído a tempo");
        break;
      case Connection::Phase::Hello:
        // A Hello waiting for the store is bounded by the store's own wait.
        if (now >= c.deadline && !c.joining) close_with(c, CloseReason::Timeout, TEXT_HELLO_LATE);
        break;
      case Connection::Phase::Playing:
        // Decrypted bytes of any kind refresh last_heard, so pings alone keep a quiet player
        // connected.
        if (now - c.last_heard >= options_.idle_timeout) close_with(c, CloseReason::Timeout, TEXT_IDLE);
        break;
      case Connection::Phase::Closing:
        if (now >= c.deadline) drop(c, "Close não entregue a tempo");
        break;
    }
  }
}

void WorldServer::shut_down() {
  for (auto& c : connections_) {
    // Also takes each player out of the realm, which queues the saves that the drain below waits
    // for.
    if (!c->dead) close_with(*c, CloseReason::Normal, TEXT_SHUTDOWN);
  }
  // A short grace for the Close frames to leave.
  auto until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < until) {
    bool pending = false;
    for (auto& c : connections_) {
      if (!c->dead) {
        flush(*c);
        // flush drops a link once its Close is fully sent, so those still alive here have bytes
        // left and get another try 5 ms later.
        pending |= !c->dead;
      }
    }
    if (!pending) break;
    ::usleep(5000);
  }
  // Cuts off whoever did not take the Close in time; for links already dead it does nothing.
  for (auto& c : connections_) drop(*c, TEXT_SHUTDOWN);
  connections_.clear();
  // Every save is written before the world says it is offline; a database
  // that stays locked gets half a minute, then the records go to the log.
  if (queue_) queue_->drain(std::chrono::milliseconds(30000));
  if (auto s = store_.set_world(options_.name, options_.public_host, bound_port_, ""); !s) {
    log_line(LOG, s.message());
  }
  log_line(LOG, options_.name + " encerrado: " + tick_report());
}

}  // namespace duskmoor::server
