// The library-bound half of the world link: sockets, OpenSSL and the
// "world-net" thread.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/world_net.hpp"
#include "protocol/openssl_error.hpp"

namespace duskmoor::engine::world_net {

namespace {

// Carries one world link from name lookup to its closing event. `connect` makes two channels,
// keeps the main thread's ends and gives the others, with the arguments, to a heap-held `Link`
// that a detached thread then owns. That thread resolves the host, opens the socket, completes TLS
// against the pinned certificate, writes Hello, and then loops over queued messages, protocol
// ticks and short reads. A step that fails hands back a text, and `run` turns the one that ends
// the link into the last event. Once the thread runs, it alone uses the socket, TLS objects and
// pin result, so they need no lock.
struct Ends {
  Receiver<protocol::ClientMessage> outgoing;
  Sender<Value> events;
};

// Held by value, because the thread can outlive the call to `connect` and the strings passed to
// it.
struct Arguments {
  std::string host;
  std::uint16_t port;
  std::string ticket;
  std::string fingerprint;
  protocol::Hash32 map_hash;
  LinkTimeouts timeouts;
};

// ------------------------------------------------------------ owned handles

struct SocketFd {
  // -1 means no socket yet, so a link that ends during name lookup closes nothing.
  int fd = -1;
  ~SocketFd() {
    if (fd >= 0) ::close(fd);
  }
};

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct AddrFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

std::string system_text(int error) { return std::strerror(error); }

// Splits the limit into seconds and microseconds: 10000 ms gives 10 and 0, 5 ms gives 0 and 5000.
// A limit of zero would mean no time-out at all to the socket.
bool set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// ------------------------------------------------------------ pinned verifier

struct Pinned {
  std::string fingerprint;
  // Set by the verifier so that `handshake` can tell a refused certificate from other TLS
  // failures.
  bool mismatch = false;
};

// Replaces the whole chain verification: the end-entity certificate must hash
// to the expected fingerprint; chain, names and dates are not examined. The
// handshake signatures are still checked by TLS against this certificate's
// key, with OpenSSL's own algorithms.
int pinned_verify(X509_STORE_CTX* store, void* arg) {
  auto* pinned = static_cast<Pinned*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  // Null makes i2d_X509 allocate the buffer, which this function then owns and frees whether or
  // not the fingerprint matched.
  unsigned char* der = nullptr;
  // A missing certificate or a failed encoding leaves `ok` false, so both are refused like a wrong
  // fingerprint.
  int length = leaf ? i2d_X509(leaf, &der) : -1;
  bool ok = false;
  if (length > 0) {
    std::string actual =
        certificate_fingerprint(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)));
    ok = fingerprint_matches(pinned->fingerprint, actual);
  }
  OPENSSL_free(der);
  if (!ok) {
    pinned->mismatch = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- the thread

class Link {
 public:
  Link(Arguments args, Ends ends) : args_(std::move(args)), ends_(std::move(ends)) {}

  // The thread could not start: report it like any other end.
  void report_failed_start(std::string text) { ends_.events.send(closed_event(std::move(text))); }

  // The text from `connect_and_talk` decides the ending. Logout and close_notify must go out
  // before the `Link` is destroyed, and the closing event comes after them.
  void run() {
    std::string end = connect_and_talk();
    if (dropped_) {
      // Nobody listens any more; the player still leaves the world cleanly.
      (void)write_message(protocol::ClientMessage(protocol::Logout{}));
    }
    // close_notify only on a healthy link: after a TLS or socket failure
    // OpenSSL must not be driven further.
    if (ssl_ && (dropped_ || end == MSG_LOGGED_OUT)) SSL_shutdown(ssl_.get());
    ends_.events.send(closed_event(std::move(end)));
  }

 private:
  // Returns the text for the closing event. An empty text goes with `dropped_`, when there is no
  // receiver left to read it.
  std::string connect_and_talk() {
    // Checked before any network work: without a fingerprint there is nothing to identify the
    // server by.
    if (args_.fingerprint.empty()) return MSG_OFFLINE;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int gai = ::getaddrinfo(args_.host.c_str(), std::to_string(args_.port).c_str(), &hints, &found);
    // Takes the list before the checks below, so every return frees it.
    std::unique_ptr<addrinfo, AddrFree> addresses(found);
    // EAI_SYSTEM means the real cause is in errno; other codes have their own text.
    if (gai != 0) return std::string(MSG_ADDRESS) + (gai == EAI_SYSTEM ? system_text(errno) : gai_strerror(gai));
    if (found == nullptr) return MSG_NO_ADDRESS;

    if (auto connected = connect_tcp(*found); !connected) return std::string(MSG_UNAVAILABLE) + connected.message();
    // Small frames such as pings should leave at once instead of waiting to be merged. A failure
    // here only costs delay, so it is ignored.
    int one = 1;
    (void)::setsockopt(socket_.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!set_timeout(socket_.fd, SO_RCVTIMEO, args_.timeouts.handshake_read)) return system_text(errno);

    if (auto secured = handshake(); !secured) return secured.message();
    // From here a read must give up quickly, since the same thread also serves the outgoing queue
    // and the pings. With the default 5 ms, an idle link goes round the loop about every 5 ms.
    if (!set_timeout(socket_.fd, SO_RCVTIMEO, args_.timeouts.read)) return system_text(errno);

    LinkProtocol protocol(args_.ticket, args_.map_hash, Clock::now(), args_.timeouts.ping_interval);
    auto hello = protocol.hello();
    if (!hello) return hello.message();
    if (auto sent = write_all(*hello); !sent) return sent.message();

    std::vector<std::uint8_t> buffer(65536);
    while (true) {
      // Drained before the closed check, so messages found in the queue are written ahead of the
      // final Logout. A queued Logout ends the link at once and leaves anything behind it unsent.
      while (auto message = ends_.outgoing.try_recv()) {
        bool logout = std::holds_alternative<protocol::Logout>(*message);
        if (auto sent = write_message(*message); !sent) return sent.message();
        if (logout) return MSG_LOGGED_OUT;
      }
      if (ends_.outgoing.closed()) {
        (void)write_message(protocol::ClientMessage(protocol::Logout{}));
        return MSG_LOGGED_OUT;
      }
      auto tick = protocol.tick(Clock::now());
      // A failed emit has already set `dropped_`, so `run` sends the Logout.
      if (tick.event && !emit(std::move(*tick.event))) return "";
      if (tick.ping) {
        if (auto sent = write_all(*tick.ping); !sent) return sent.message();
      }

      // SSL_get_error also consults this thread's error queue, where a stale entry would make an
      // ordinary time-out look like a TLS failure.
      ERR_clear_error();
      int n = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()));
      if (n <= 0) {
        int error = SSL_get_error(ssl_.get(), n);
        int saved = errno;
        // The usual result of an idle read: the receive limit ran out with no data, so go round
        // again.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
        if (error == SSL_ERROR_ZERO_RETURN) return MSG_SERVER_CLOSED;
        if (error == SSL_ERROR_SYSCALL) {
          if (saved == EAGAIN || saved == EWOULDBLOCK || saved == EINTR) continue;
          if (saved == 0) return MSG_SERVER_CLOSED;
          return std::string(MSG_CONNECTION_LOST) + system_text(saved);
        }
        return std::string(MSG_CONNECTION_LOST) + protocol::openssl_error_text("erro de TLS");
      }
      auto received = protocol.receive(
          std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), Clock::now());
      // Events are emitted before `end` is examined, so whatever arrived ahead of the closing
      // frame still reaches the main thread first.
      for (Value& event : received.events) {
        if (!emit(std::move(event))) return "";
      }
      if (received.end) return *received.end;
    }
  }

  // Fails with the system's text.
  Status connect_tcp(const addrinfo& address) {
    socket_.fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (socket_.fd < 0) return fail(system_text(errno));
    // Non-blocking only while connecting, so that poll can bound the wait. The saved flags are put
    // back afterwards because the TLS calls rely on a blocking socket with a receive limit.
    int flags = ::fcntl(socket_.fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket_.fd, F_SETFL, flags | O_NONBLOCK) < 0) return fail(system_text(errno));
    if (::connect(socket_.fd, address.ai_addr, address.ai_addrlen) != 0) {
      if (errno != EINPROGRESS) return fail(system_text(errno));
      pollfd p{socket_.fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&p, 1, static_cast<int>(args_.timeouts.connect.count()));
      } while (ready < 0 && errno == EINTR);
      if (ready < 0) return fail(system_text(errno));
      // poll sets no errno when time runs out, so the text is taken from ETIMEDOUT.
      if (ready == 0) return fail(system_text(ETIMEDOUT));
      // A socket also becomes writable when its connection fails; SO_ERROR tells the two apart.
      int error = 0;
      socklen_t len = sizeof error;
      if (::getsockopt(socket_.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return fail(system_text(errno));
      if (error != 0) return fail(system_text(error));
    }
    if (::fcntl(socket_.fd, F_SETFL, flags) < 0) return fail(system_text(errno));
    return {};
  }

  // The context must be fully set up before SSL_new, which copies its settings into the session.
  Status handshake() {
    ERR_clear_error();
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) {
      return fail(std::string(MSG_UNAVAILABLE) + protocol::openssl_error_text("falha ao criar o contexto TLS"));
    }
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx_.get(), TLS1_3_VERSION);
    // A peer that vanishes without close_notify reads as "the server closed":
    // frames carry their own lengths, so nothing can be cut short unnoticed.
    SSL_CTX_set_options(ctx_.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    pinned_.fingerprint = args_.fingerprint;
    // With SSL_VERIFY_PEER a zero from the callback aborts the handshake; without it a client
    // would carry on.
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    // OpenSSL keeps this address, so the `Link` must not move afterwards; it stays in one heap
    // allocation for its whole life.
    SSL_CTX_set_cert_verify_callback(ctx_.get(), pinned_verify, &pinned_);
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) {
      return fail(std::string(MSG_UNAVAILABLE) + protocol::openssl_error_text("falha ao criar a sessão TLS"));
    }
    // SSL_set_tlsext_host_name without its C cast.
    SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(SERVER_NAME));
    // The descriptor still belongs to `socket_`; freeing the session does not close it.
    SSL_set_fd(ssl_.get(), socket_.fd);
    // Cleared so that a nonzero value after a failure comes from this handshake.
    errno = 0;
    int rc = SSL_connect(ssl_.get());
    if (rc == 1) return {};
    int error = SSL_get_error(ssl_.get(), rc);
    int saved = errno;
    // Tested first, because a refused certificate would otherwise surface as a general TLS error.
    if (pinned_.mismatch) {
      ERR_clear_error();
      return fail(std::string(MSG_UNAVAILABLE) + MSG_FINGERPRINT);
    }
    // The socket is blocking, so wanting more data here means the `handshake_read` limit ran out.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ||
        (error == SSL_ERROR_SYSCALL && (saved == EAGAIN || saved == EWOULDBLOCK))) {
      ERR_clear_error();
      return fail(std::string(MSG_HANDSHAKE_TIMEOUT));
    }
    // errno is used only when OpenSSL queued no reason of its own.
    if (error == SSL_ERROR_SYSCALL && saved != 0 && ERR_peek_error() == 0) {
      return fail(std::string(MSG_UNAVAILABLE) + system_text(saved));
    }
    return fail(std::string(MSG_UNAVAILABLE) +
                protocol::openssl_error_text("conexão encerrada durante o handshake"));
  }

  Status write_message(const protocol::ClientMessage& message) {
    auto frame = protocol::encode_frame(message);
    if (!frame) return fail(frame.message());
    return write_all(*frame);
  }

  // Blocking write of the whole buffer (OpenSSL writes all or fails). A read
  // time-out inside TLS bookkeeping shows up as WANT_READ: try again.
  Status write_all(const protocol::Bytes& bytes) {
    // Reached without a session only if a caller writes before `handshake` has created one.
    if (!ssl_) return fail("conexão não aberta");
    for (int attempt = 0;; ++attempt) {
      ERR_clear_error();
      int n = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
      if (n > 0) return {};
      int error = SSL_get_error(ssl_.get(), n);
      int saved = errno;
      // Each retry passes the same buffer, as OpenSSL requires. The bound stops endless retries:
      // 2000 waits of 5 ms come to about ten seconds.
      if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && attempt < 2000) continue;
      if (error == SSL_ERROR_SYSCALL && saved != 0) return fail(system_text(saved));
      return fail(protocol::openssl_error_text("falha ao enviar"));
    }
  }

  // A failed send means the handle is gone. Callers must stop on false and leave the goodbye to
  // `run`.
  bool emit(Value event) {
    if (ends_.events.send(std::move(event))) return true;
    dropped_ = true;
    return false;
  }

  Arguments args_;
  Ends ends_;
  // Members are destroyed in reverse order: the session, then the context, and the descriptor
  // after both, so it stays open while TLS objects refer to it.
  SocketFd socket_;
  Pinned pinned_;
  std::unique_ptr<SSL_CTX, CtxFree> ctx_;
  std::unique_ptr<SSL, SslFree> ssl_;
  bool dropped_ = false;
};

// Takes ownership first, so the `Link` is freed when the thread ends.
void thread_main(Link* owned) {
  std::unique_ptr<Link> link(owned);
  pthread_setname_np(pthread_self(), "world-net");
  // A write to a peer that has gone must fail with EPIPE, not kill the
  // process: SIGPIPE is raised in the writing thread, so block it here.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  link->run();
  ERR_clear_error();
}

}  // namespace

WorldLink WorldLink::connect(std::string host, std::uint16_t port, std::string ticket, std::string fingerprint,
                             const protocol::Hash32& map_hash, LinkTimeouts timeouts) {
  auto [out_tx, out_rx] = make_channel<protocol::ClientMessage>();
  auto [event_tx, event_rx] = make_channel<Value>();
  Arguments args{std::move(host), port, std::move(ticket), std::move(fingerprint), map_hash, timeouts};
  auto link = std::make_unique<Link>(std::move(args), Ends{std::move(out_rx), std::move(event_tx)});
  // `link` keeps ownership until the thread has started; if starting throws, it is still valid for
  // the report below. After the start the thread may already have deleted the object, and release
  // only drops the pointer without touching it.
  Link* raw = link.get();
  try {
    // Detached: the thread owns the link and ends by itself once the handle
    // is gone (at most one handshake read later).
    std::thread(thread_main, raw).detach();
    (void)link.release();
  } catch (const std::system_error& e) {
    // The event waits in the channel, so the caller gets a normal handle and learns of the failure
    // through `poll`.
    link->report_failed_start(std::string(MSG_UNAVAILABLE) + e.what());
  }
  return WorldLink(std::move(out_tx), std::move(event_rx));
}

}  // namespace duskmoor::engine::world_net
