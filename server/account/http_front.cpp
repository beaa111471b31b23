/*
 * Accepts TCP connections on one poll thread, cuts their bytes into whole HTTP requests and runs
 * the handler on a pool of worker threads. Each connection is a Conn held by unique_ptr that moves
 * from conns to jobs, to a worker, into returned and back to conns, so one thread at a time owns
 * it; the mutex guards just the two queues and workers_stop. The poll thread also applies limits
 * and deadlines and sends the refusals. stop() joins the poll thread before the workers, so no job
 * arrives after they leave.
 */
#include "server/account/http_front.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/common/log.hpp"
#include "server/common/sockets.hpp"

namespace duskmoor::server {

namespace {

constexpr const char* LOG = "conta";
using Clock = std::chrono::steady_clock;
// After a refusal the connection's input is read and discarded this long,
// so the answer is not destroyed by a reset while the client still sends.
constexpr std::chrono::milliseconds DRAIN_TIME{1000};
// When accept runs out of descriptors it rests this long instead of spinning,
// and says so at most once per interval.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
constexpr std::chrono::seconds ACCEPT_LOG_INTERVAL{10};
// Descriptors kept for everything but connections: the database and its
// journal, the wake pipe, the listening socket, standard streams.
constexpr std::size_t SPARE_DESCRIPTORS = 32;

const char* reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

std::string refusal_bytes(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}


// Sends every byte within the deadline (the socket is non-blocking).
bool send_all(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket buffer is full: waits for room and tries again. A single wait lasts at most one
    // second, then the remaining time is worked out anew.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct HttpFront::State {
  // A connection stays in Body while a worker has it, and to_idle resets it on return. When the
  // deadline passes, Head and Body are answered with 408, Idle and Draining are closed silently.
  enum class Phase { Idle, Head, Body, Draining };

  struct Conn {
    int fd = -1;
    std::string ip;
    int port = 0;
    std::string buffer;
    Phase phase = Phase::Idle;
    // Set when a phase begins and not moved by arriving bytes, so sending slowly gains a client no
    // time.
    Clock::time_point deadline;
    std::size_t need = 0;  // head and body, once the head is read
    bool expect_continue = false;
    std::size_t served = 0;
    bool close_after = false;  // set by the worker
    std::string request;       // handed to the worker
  };
  using ConnPtr = std::unique_ptr<Conn>;

  FrontLimits limits;
  FrontHandler handler;
  FrontRefusalBody refusal_body;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::thread poller;
  std::vector<std::thread> workers;

  // Poll thread only.
  std::vector<ConnPtr> conns;
  // Open connections per IP text, raised in accept_all and lowered in close_conn. An address
  // leaves the map when its count reaches zero, so the map does not outgrow the open connections.
  std::unordered_map<std::string, std::size_t> per_address;
  std::size_t open_count = 0;  // in the loop and with the workers
  Clock::time_point accept_paused_until{};
  Clock::time_point last_accept_log{};
  std::uint64_t accept_failures = 0;

  // Shared with the workers.
  std::mutex mutex;
  std::condition_variable jobs_ready;
  std::deque<ConnPtr> jobs;
  std::vector<ConnPtr> returned;
  bool workers_stop = false;

  // Matters mostly when start() failed after opening the pipe or the socket: stop() returns early
  // then, because no poll thread runs.
  ~State() {
    for (auto& c : conns) close_conn(c);
    for (auto& c : returned) close_conn(c);
    for (auto& c : jobs) close_conn(c);
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake[0] >= 0) ::close(wake[0]);
    if (wake[1] >= 0) ::close(wake[1]);
  }

  // The pipe is non-blocking, so a full one drops the byte. Nothing is lost, because a full pipe
  // already makes poll return.
  void poke() {
    char byte = 1;
    (void)!::write(wake[1], &byte, 1);
  }

  // Closes the descriptor, takes back the two counts made in accept_all and empties the pointer,
  // so poll_loop can sweep the slot. The counts have no lock: call this on the poll thread, or
  // once that thread is gone.
  void close_conn(ConnPtr& c) {
    if (!c) return;
    if (c->fd >= 0) ::close(c->fd);
    if (auto it = per_address.find(c->ip); it != per_address.end() && --it->second == 0) per_address.erase(it);
    if (open_count > 0) --open_count;
    c.reset();
  }

  // Sends the answer, closes the sending side only and leaves the connection in Draining until the
  // client closes or DRAIN_TIME passes. It still counts toward the limits meanwhile.
  void refuse(ConnPtr& c, int status) {
    const std::string bytes = refusal_bytes(status, refusal_body(status));
    // Best effort and never blocking: the socket buffer takes a small answer.
    (void)!::send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    log_line(LOG, c->ip + ":" + std::to_string(c->port) + " recusado: " + std::to_string(status));
    ::shutdown(c->fd, SHUT_WR);
    c->phase = Phase::Draining;
    c->buffer.clear();
    c->buffer.shrink_to_fit();
    c->deadline = Clock::now() + DRAIN_TIME;
  }

  void to_idle(Conn& c, Clock::time_point now) {
    c.phase = Phase::Idle;
    c.need = 0;
    c.expect_continue = false;
    c.deadline = now + limits.keep_alive_idle;
  }

  // What the buffered bytes allow: nothing yet, a refusal (status), or a whole
  // request (0 returned, `need` set).
  std::optional<int> examine(Conn& c, Clock::time_point now) {
    if (c.phase == Phase::Idle) {
      if (c.buffer.empty()) return std::nullopt;
      c.phase = Phase::Head;
      c.deadline = now + limits.head_deadline;
    }
    if (c.phase == Phase::Head) {
      std::string_view b(c.buffer);
      const std::size_t first_line = b.find('\n');
      // Until a line end arrives, everything buffered counts as the request line, so an endless
      // one is refused without waiting for its end.
      if ((first_line == std::string_view::npos ? b.size() : first_line) > limits.max_request_line) return 414;
      // The head ends at the first empty line (CRLF or a bare LF).
      std::size_t head_len = 0;
      // Looks at what follows each line feed. In A CR LF CR LF the first feed is at index 2 and is
      // followed by CR LF, so head_len is 2 + 3 = 5.
      for (std::size_t i = b.find('\n'); i != std::string_view::npos; i = b.find('\n', i + 1)) {
        if (i + 1 < b.size() && b[i + 1] == '\n') {
          head_len = i + 2;
          break;
        }
        if (i + 2 < b.size() && b[i + 1] == '\r' && b[i + 2] == '\n') {
          head_len = i + 3;
          break;
        }
      }
      const bool complete = head_len != 0;
      const std::string_view head = complete ? b.substr(0, head_len) : b;
      if (head.size() > limits.max_head_bytes) return 431;
      // Lines after the request line, the closing empty one excluded.
      const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
      // A request line, two headers and the empty line make 4 feeds, and 4 - 2 = 2. Before the
      // empty line arrives only the request line is taken off: 3 - 1 = 2. The min keeps the
      // unsigned subtraction from wrapping when no feed has come yet.
      const std::size_t headers = lines - std::min(lines, std::size_t{complete ? 2u : 1u});
      if (headers > limits.max_header_count) return 431;
      if (!complete) return std::nullopt;

      std::optional<std::size_t> length;
      std::size_t pos = first_line + 1;
      while (pos < head_len) {
        std::size_t eol = head.find('\n', pos);
        if (eol == std::string_view::npos) eol = head.size();
        std::string_view line = trim(head.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return 400;
        std::string_view name = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (ascii_iequal(name, "Content-Length")) {
          std::size_t n = 0;
          auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
          // The whole value must be digits: an empty one, "+5", "5,5" and a number too large for
          // size_t all give 400.
          if (ec != std::errc() || ptr != value.data() + value.size()) return 400;
          if (length && *length != n) return 400;
          length = n;
        } else if (ascii_iequal(name, "Transfer-Encoding")) {
          // The service's bodies are small JSON texts sent with their length.
          return 411;
        } else if (ascii_iequal(name, "Expect") && ascii_iequal(value, "100-continue")) {
          c.expect_continue = true;
        }
      }
      const std::size_t body = length.value_or(0);
      // Tested before the sum, so `need` is at most max_head_bytes + max_body, which stays below
      // the cap in read_some.
      if (body > limits.max_body) return 413;
      c.need = head_len + body;
      c.phase = Phase::Body;
      c.deadline = now + limits.body_deadline;
      if (c.expect_continue && c.buffer.size() < c.need) {
        static constexpr char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!::send(c.fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    if (c.phase == Phase::Body && c.buffer.size() >= c.need) return 0;
    return std::nullopt;
  }

  // Reads what is there, never more than one request's worth ahead.
  // Returns false when the connection is finished.
  bool read_some(Conn& c) {
    char chunk[4096];
    // One byte more than the largest request examine accepts, so a permitted request can be
    // completed before room reaches 0.
    const std::size_t cap = limits.max_head_bytes + limits.max_body + 1;
    while (true) {
      std::size_t room = c.phase == Phase::Draining ? sizeof chunk : std::min(sizeof chunk, cap - std::min(cap, c.buffer.size()));
      if (room == 0) return true;
      ssize_t n = ::recv(c.fd, chunk, room, 0);
      if (n > 0) {
        if (c.phase != Phase::Draining) c.buffer.append(chunk, static_cast<std::size_t>(n));
        // Enough for examine to judge the head. Stopping here lets it refuse or move on to Body
        // before more is taken in; unread bytes make poll report the socket again.
        if (c.phase != Phase::Draining && c.phase != Phase::Body && c.buffer.size() > limits.max_head_bytes) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;  // closed or failed
    }
  }

  // Acts on the buffer of a connection in the loop; may hand it to a worker.
  void advance(ConnPtr& c, Clock::time_point now) {
    if (c->phase == Phase::Draining) return;
    auto verdict = examine(*c, now);
    if (!verdict) return;
    if (*verdict != 0) {
      refuse(c, *verdict);
      return;
    }
    // Takes out exactly one request; pipelined bytes after it stay in the buffer until the worker
    // returns the connection.
    c->request = c->buffer.substr(0, c->need);
    c->buffer.erase(0, c->need);
    {
      std::lock_guard lock(mutex);
      // Leaves a null slot in conns, which poll_loop skips and erases at the end of its round. The
      // connection is not polled while a worker has it.
      jobs.push_back(std::move(c));
    }
    jobs_ready.notify_one();
  }

  void accept_all(Clock::time_point now) {
    while (open_count < limits.max_connections) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors (or kernel memory): the pending connection stays
        // in the backlog; rest instead of spinning on it.
        accept_paused_until = now + ACCEPT_PAUSE;
        ++accept_failures;
        if (now - last_accept_log >= ACCEPT_LOG_INTERVAL) {
          log_line(LOG, std::string("accept: ") + std::strerror(errno) + " (" + std::to_string(accept_failures) +
                            " vez(es) desde o último aviso); aceitação em pausa");
          last_accept_log = now;
          accept_failures = 0;
        }
        return;
      }
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      {
        const PeerAddress peer = peer_address(addr);
        c->ip = peer.host;
        c->port = peer.port;
      }
      ++open_count;
      std::size_t& mine = per_address[c->ip];
      ++mine;
      // The new connection is counted before the comparison, so with a limit of 4 the fifth is
      // refused and close_conn takes its counts back. This refusal skips Draining, which frees the
      // descriptor at once.
      if (mine > limits.max_per_address) {
        const std::string bytes = refusal_bytes(429, refusal_body(429));
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close_conn(c);
        continue;
      }
      // A new connection gets the head deadline at once: silence is not idling.
      c->phase = Phase::Head;
      c->deadline = now + limits.head_deadline;
      conns.push_back(std::move(c));
    }
  }

  void take_returned(Clock::time_point now) {
    std::vector<ConnPtr> back;
    {
      std::lock_guard lock(mutex);
      // Swapped out so the lock is released before the loop below: advance locks the same mutex
      // and would deadlock.
      back.swap(returned);
    }
    for (auto& c : back) {
      if (c->close_after) {
        close_conn(c);
        continue;
      }
      to_idle(*c, now);
      conns.push_back(std::move(c));
      // A pipelined request may already be whole.
      advance(conns.back(), now);
    }
  }

  void poll_loop() {
    std::vector<pollfd> fds;
    while (!stopping) {
      auto now = Clock::now();
      fds.clear();
      // Slot 0 is the wake pipe, slot 1 the listening socket, and conns[i] has slot i + 2. While
      // not accepting, slot 1 holds -1, which poll ignores, so the offsets stay the same.
      fds.push_back({wake[0], POLLIN, 0});
      const bool accepting = open_count < limits.max_connections && now >= accept_paused_until;
      fds.push_back({accepting ? listen_fd : -1, POLLIN, 0});
      Clock::time_point next = now + std::chrono::milliseconds(250);
      for (const auto& c : conns) {
        fds.push_back({c->fd, POLLIN, 0});
        next = std::min(next, c->deadline);
      }
      if (!accepting && accept_paused_until > now) next = std::min(next, accept_paused_until);
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 250)));
      if (ready < 0 && errno != EINTR) {
        log_line(LOG, std::string("poll: ") + std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      now = Clock::now();
      if (ready > 0 && fds[0].revents != 0) {
        char drain[64];
        // Emptied before take_returned looks at the queue: a worker that returns a connection
        // after that pokes again, so no wake-up is lost.
        while (::read(wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (stopping) break;
      // take_returned and accept_all append to conns, so they run after this loop, and nulls are
      // erased only at the end of the round. Earlier, either would break the match between
      // conns[i] and slot i + 2.
      const std::size_t polled = fds.size() - 2;
      for (std::size_t i = 0; i < polled; ++i) {
        ConnPtr& c = conns[i];
        if (!c || fds[i + 2].revents == 0) continue;
        if (!read_some(*c)) {
          close_conn(c);
          continue;
        }
        advance(c, now);
      }
      take_returned(now);
      if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) accept_all(now);
      // Runs after the reads, so a request completed in this round has already left for a worker.
      // A connection refused here gets a new deadline and is closed when that one passes.
      for (auto& c : conns) {
        if (!c || now < c->deadline) continue;
        // A connection that sent nothing since its last answer just goes;
        // one caught mid-request is told why.
        if (c->phase == Phase::Head || c->phase == Phase::Body) {
          refuse(c, 408);
        } else {
          close_conn(c);
        }
      }
      std::erase_if(conns, [](const ConnPtr& c) { return !c; });
    }
  }

  void worker_loop() {
    while (true) {
      ConnPtr c;
      {
        std::unique_lock lock(mutex);
        jobs_ready.wait(lock, [this] { return workers_stop || !jobs.empty(); });
        // Leaves only when the queue is empty, so requests already queued are still handled during
        // stop().
        if (jobs.empty()) return;
        c = std::move(jobs.front());
        jobs.pop_front();
      }
      FrontRequest request{std::move(c->request), c->ip, c->port};
      c->request.clear();
      const int fd = c->fd;
      const auto deadline = Clock::now() + limits.write_deadline;
      bool written = true;
      FrontWrite write = [&](const char* data, std::size_t size) {
        // After the first failure `written` stays false and later writes are not attempted.
        written = written && send_all(fd, data, size, deadline);
        return written;
      };
      bool keep = false;
      try {
        keep = handler(request, write);
      } catch (...) {
        keep = false;
      }
      ++c->served;
      // Has to be set before the push, since the poll thread may take the connection right after
      // it. With a limit of 100 requests, the 100th answer is the last.
      c->close_after = !keep || !written || c->served >= limits.max_requests_per_connection || stopping;
      {
        std::lock_guard lock(mutex);
        returned.push_back(std::move(c));
      }
      poke();
    }
  }
};

HttpFront::HttpFront(FrontLimits limits, FrontHandler handler, FrontRefusalBody refusal_body)
    : state_(std::make_unique<State>()) {
  state_->limits = limits;
  state_->handler = std::move(handler);
  state_->refusal_body = std::move(refusal_body);
}

HttpFront::~HttpFront() { stop(); }

Result<std::uint16_t> HttpFront::start(const std::string& host, std::uint16_t port) {
  State& s = *state_;
  // With fewer descriptors than the cap needs, the cap shrinks to fit, so
  // accept never runs dry on our own connections; one address keeps at most
  // a quarter of them.
  if (const std::size_t fit = descriptor_budget(s.limits.max_connections, SPARE_DESCRIPTORS).connections; fit < s.limits.max_connections) {
    log_line(LOG, "limite de descritores permite só " + std::to_string(fit) + " conexões");
    s.limits.max_connections = fit;
    // With fit = 40 one address keeps at most 10 connections; with fit = 3 the quarter rounds down
    // to 0 and is raised to 1.
    s.limits.max_per_address = std::min(s.limits.max_per_address, std::max<std::size_t>(1, fit / 4));
  }
  if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = host + ":" + std::to_string(port);
  int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0 || found == nullptr) return fail("não foi possível escutar em " + where + ": " + gai_strerror(gai));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  s.listen_fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.listen_fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(s.listen_fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(s.listen_fd, s.limits.backlog) != 0) {
    return fail("não foi possível escutar em " + where + ": " + std::strerror(errno));
  }
  // Asks the socket for its port, because binding to port 0 lets the kernel choose one.
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&bound), &len);
  const int bound_port = peer_address(bound).port;
  // Threads start last, once the limits and descriptors are settled, because they read them
  // without a lock. At least one worker runs even when `workers` is 0.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, s.limits.workers); ++i) {
    s.workers.emplace_back([&s] { s.worker_loop(); });
  }
  s.poller = std::thread([&s] { s.poll_loop(); });
  return static_cast<std::uint16_t>(bound_port);
}

void HttpFront::stop() {
  State& s = *state_;
  if (!s.poller.joinable()) return;
  s.stopping = true;
  s.poke();
  // Only the poll thread queues jobs, so after this join the queue can only shrink. The wake pipe
  // must stay open, because workers still poke it while they finish.
  s.poller.join();
  {
    std::lock_guard lock(s.mutex);
    // Set under the mutex so that a worker between testing the condition and going to sleep cannot
    // miss the notification.
    s.workers_stop = true;
  }
  s.jobs_ready.notify_all();
  for (auto& w : s.workers) w.join();
  s.workers.clear();
  for (auto& c : s.conns) s.close_conn(c);
  s.conns.clear();
  // Connections the workers handed back after the poll thread ended, with nobody else left to
  // collect them.
  for (auto& c : s.returned) s.close_conn(c);
  s.returned.clear();
  if (s.listen_fd >= 0) {
    ::close(s.listen_fd);
    s.listen_fd = -1;
  }
}

}  // namespace duskmoor::server
