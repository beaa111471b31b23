/*
 * Runs one scripted conversation on a thread of its own, so a test can decide byte by byte what a
 * client meets. The constructor makes a certificate, listens on a port the kernel picks and starts
 * the thread; the thread accepts a connection, does the TLS handshake if asked and calls the
 * script. The static helpers read, write and build frames for scripts to use. Destruction waits
 * for the thread, so whatever a script captures by reference has to outlive the peer.
 */
#pragma once
// A scripted world server for the link's edge cases: it accepts one
// connection on loopback, optionally completes TLS with a fresh
// certificate, and runs the test's script against it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "protocol/frame.hpp"
#include "protocol/types.hpp"
#include "server/world/certificate.hpp"

namespace net_test {

class TlsPeer {
 public:
  using Script = std::function<void(SSL* ssl, int fd)>;

  // tls false: accept the TCP connection and run the script without TLS.
  TlsPeer(Script script, bool tls = true) : script_(std::move(script)), tls_(tls) {
    identity_ = std::move(duskmoor::server::TlsIdentity::generate()).value();
    // The address below leaves the port at 0, which asks the kernel for a free one; getsockname
    // then tells which it was.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the identity, the listener and the port are set, since the thread reads
    // the first two without a lock.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes an accept still waiting for a client return, so the join can end; the
  // descriptor is closed after the thread has stopped using it.
  ~TlsPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  std::string fingerprint() const { return identity_.fingerprint(); }

  // One frame's payload, or empty on failure.
  static duskmoor::protocol::Bytes read_frame(SSL* ssl) {
    std::uint8_t prefix[2];
    if (!read_exact(ssl, prefix, 2)) return {};
    // The length is little-endian: the bytes 02 01 mean 0x0102, 258 bytes. A frame of length zero
    // also comes back empty.
    duskmoor::protocol::Bytes payload(static_cast<std::size_t>(prefix[0] | (prefix[1] << 8)));
    if (!read_exact(ssl, payload.data(), payload.size())) return {};
    return payload;
  }
  static bool write(SSL* ssl, const duskmoor::protocol::Bytes& bytes) {
    return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  static duskmoor::protocol::Bytes frame(const duskmoor::protocol::ServerMessage& m) {
    return std::move(duskmoor::protocol::encode_frame(m)).value();
  }

 private:
  static bool read_exact(SSL* ssl, std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    // SSL_read may hand over fewer bytes than asked for, so it is called until n have come.
    while (got < n) {
      int r = SSL_read(ssl, out + got, static_cast<int>(n - got));
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  void serve() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    // Bounds each wait for a silent client, in the handshake as well, so the destructor's join is
    // not held up for good.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (!tls_) {
      script_(nullptr, fd);
      ::close(fd);
      return;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, identity_.certificate());
    SSL_CTX_use_PrivateKey(ctx, identity_.key());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // A handshake that fails skips the script, and the connection is just closed.
    if (SSL_accept(ssl) == 1) script_(ssl, fd);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  }

  Script script_;
  bool tls_;
  duskmoor::server::TlsIdentity identity_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace net_test
