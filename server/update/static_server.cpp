/*
 * Answers HTTP requests from a folder on one background thread. start binds the socket and
 * launches serve, which accepts a connection, lets answer read and reply to a single request, and
 * closes it before taking the next. Redirects, throttle settings and the request record are shared
 * with callers on other threads and are touched only under mutex_. stopping_ is atomic, so the
 * loops can check it without the lock.
 */
#include "static_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "protocol/ascii.hpp"

namespace duskmoor::server::update {

namespace fs = std::filesystem;

namespace {

#ifdef MSG_NOSIGNAL
// Where the flag exists, a send to a closed peer fails with an error instead of raising SIGPIPE;
// elsewhere serve sets SO_NOSIGPIPE if the platform has it.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

// send may take only part of the data, so the loop moves on by what was accepted. An interrupted
// call is retried; any other error gives up.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, SEND_FLAGS);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_text(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

void send_status(int fd, const std::string& status) {
  send_text(fd, "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Only plain relative segments reach the disk.
bool safe_request_path(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  std::size_t start = 1;
  // The bound includes the size itself so that a trailing slash yields one last empty segment and
  // is refused: "/a/" fails, "/a/b" passes, and so does "/" fail.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string::npos) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<StaticServer>> StaticServer::start(fs::path root, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return fail(std::string("bind: ") + std::strerror(err));
  }
  // With port 0 the system picks the port at bind, so the real number is read back here before the
  // object stores it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::unique_ptr<StaticServer> server(new StaticServer(std::move(root), fd, ntohs(addr.sin_port)));
  // The thread holds a bare pointer to the server, which stays valid because the destructor joins
  // the thread before the object goes.
  server->thread_ = std::thread([s = server.get()] { s->serve(); });
  return server;
}

StaticServer::StaticServer(fs::path root, int listener, std::uint16_t port)
    : root_(std::move(root)), listener_(listener), port_(port) {}

StaticServer::~StaticServer() { stop(); }

// Joins before closing, so serve never polls a closed descriptor. A second call finds nothing to
// join or close, which lets the destructor follow an explicit stop.
void StaticServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}

void StaticServer::redirect(const std::string& path, const std::string& location) {
  std::lock_guard lock(mutex_);
  redirects_[path] = location;
}

void StaticServer::throttle(std::size_t piece, int pause_ms) {
  std::lock_guard lock(mutex_);
  // A piece of 0 would keep the sending loop in answer from advancing, so it falls back to 65536.
  piece_ = piece == 0 ? 65536 : piece;
  pause_ms_ = pause_ms;
}

std::vector<SeenRequest> StaticServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void StaticServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ even when nobody connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    // One silent client would block all others, so each receive gives up after 5 s.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#ifdef SO_NOSIGPIPE
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    answer(fd);
    ::close(fd);
  }
}

void StaticServer::answer(int fd) {
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the headers, or until 64 KiB have come in.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const std::size_t sp1 = line.find(' ');
  // If there is no first space, npos + 1 wraps to 0 and this search fails too; the check below
  // covers both.
  const std::size_t sp2 = line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return send_status(fd, "400 Bad Request");
  SeenRequest seen{line.substr(0, sp1), line.substr(sp1 + 1, sp2 - sp1 - 1), ""};
  // The query is cut before recording and lookup: "/a?x=1" counts as "/a".
  if (const auto q = seen.path.find('?'); q != std::string::npos) seen.path.resize(q);
  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    const std::string header = head.substr(at, end - at);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos && protocol::ascii_lower(header.substr(0, colon)) == "authorization") {
      std::size_t v = colon + 1;
      while (v < header.size() && header[v] == ' ') ++v;
      seen.authorization = header.substr(v);
    }
    at = end + 2;
  }
  std::string location;
  std::size_t piece = 0;
  int pause_ms = 0;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the method and path checks, so requests answered with 405 or 404 appear too.
    // The throttle values are copied here, so a later change affects only later requests.
    requests_.push_back(seen);
    if (auto it = redirects_.find(seen.path); it != redirects_.end()) location = it->second;
    piece = piece_;
    pause_ms = pause_ms_;
  }
  if (seen.method != "GET") return send_status(fd, "405 Method Not Allowed");
  if (!location.empty()) {
    send_text(fd, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (!safe_request_path(seen.path)) return send_status(fd, "404 Not Found");
  const fs::path file = root_ / seen.path.substr(1);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return send_status(fd, "404 Not Found");
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!send_text(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n")) {
    return;
  }
  // Checks stopping_ before each piece, so a slow body does not hold up stop until its end.
  for (std::size_t at = 0; at < body.size() && !stopping_; at += piece) {
    if (at > 0 && pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    if (!send_all(fd, body.data() + at, std::min(piece, body.size() - at))) return;
  }
}

}  // namespace duskmoor::server::update
