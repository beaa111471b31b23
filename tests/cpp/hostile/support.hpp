#pragma once
// The hostile-clients suite's tools: the real server programs started as
// child processes on loopback (their memory and CPU read from /proc), raw
// sockets that can come from another loopback address, and a small HTTP/1.1
// client whose every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hostile {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "duskmoor-hostile-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? fs::path(made) : fs::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The server program under test: the one built beside this suite, or the
// one an environment variable names (to measure another build the same way).
inline std::string program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process opens many sockets at once.
inline void raise_own_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A server program as a child process; its standard error goes to a file.
class Child {
 public:
  // `descriptors`: the child's hard and soft RLIMIT_NOFILE, or 0 to inherit.
  Child(const std::vector<std::string>& args, const fs::path& log, rlim_t descriptors = 0) : log_(log) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The limit is set in this process around the spawn, inherited by the
    // child, then put back.
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    if (descriptors != 0) {
      rlimit lowered{descriptors, saved.rlim_max};
      setrlimit(RLIMIT_NOFILE, &lowered);
    }
    if (posix_spawn(&pid_, copy[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    if (descriptors != 0) setrlimit(RLIMIT_NOFILE, &saved);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  std::string log() const { return read_file(log_); }

  // Waits (bounded) for the log to match; gives the first group.
  std::optional<std::string> wait_for_log(const std::string& pattern, milliseconds limit = milliseconds(20000)) const {
    const std::regex re(pattern);
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
      std::smatch m;
      const std::string text = log();
      if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      std::this_thread::sleep_for(milliseconds(20));
    }
    return std::nullopt;
  }

  // Kilobytes of a /proc/<pid>/status field such as "VmRSS:".
  long status_kb(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
  }
  long rss_kb() const { return status_kb("VmRSS:"); }

  // User and system CPU time so far, in milliseconds.
  long cpu_ms() const {
    std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::strtol(f.c_str(), nullptr, 10);
      if (i == 15) stime = std::strtol(f.c_str(), nullptr, 10);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
  }

  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Signals and reaps (bounded: SIGKILL after 10 s); gives the wait status.
  int stop(int signal = SIGTERM) {
    if (pid_ <= 0) return status_;
    kill(pid_, signal);
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return status_;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// A TCP connection to 127.0.0.1:port, made from `source` (any 127.x.y.z
// address is this machine), non-blocking once connected. -1 on failure.
inline int connect_from(std::uint16_t port, const char* source = "127.0.0.1", milliseconds limit = milliseconds(2000)) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int error = 0;
  socklen_t len = sizeof error;
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
      error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends within the time; false when the peer refused or the time ran out.
inline bool send_bytes(int fd, std::string_view bytes, milliseconds limit = milliseconds(2000)) {
  const auto until = Clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      continue;
    }
    return false;
  }
  return true;
}

// Everything the peer sends until it closes, `max` bytes are in, or the time
// runs out.
inline std::string receive(int fd, milliseconds limit, std::size_t max = 1u << 20) {
  std::string got;
  const auto until = Clock::now() + limit;
  char chunk[4096];
  while (got.size() < max) {
    // A spent time still looks once at what is already there.
    auto left = std::max<long long>(0, std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) != 1) break;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

// Whether the peer has closed the connection (EOF or reset) within the time.
inline bool closed_by_peer(int fd, milliseconds limit = milliseconds(100)) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// One whole HTTP answer (head and Content-Length body) on a kept connection.
inline std::string receive_answer(int fd, milliseconds limit) {
  std::string got;
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    got += receive(fd, milliseconds(20), 1);
    const auto end = got.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const auto length_at = got.find("Content-Length: ");
    const std::size_t length = length_at == std::string::npos ? 0 : std::strtoul(got.c_str() + length_at + 16, nullptr, 10);
    if (got.size() >= end + 4 + length) break;
  }
  return got;
}

// The status of an HTTP answer ("HTTP/1.1 200 ..."), 0 when there is none.
inline int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

struct HttpAnswer {
  int status = 0;
  std::string text;
  milliseconds took{0};
};

// One request on its own connection ("Connection: close"), bounded in time.
inline HttpAnswer http(std::uint16_t port, const std::string& method, const std::string& path,
                       const std::string& token = "", const std::string& body = "", const char* source = "127.0.0.1",
                       milliseconds limit = milliseconds(3000)) {
  const auto began = Clock::now();
  HttpAnswer a;
  int fd = connect_from(port, source, limit);
  if (fd < 0) return a;
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  if (!body.empty() || method == "POST") {
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  if (send_bytes(fd, request, limit)) a.text = receive(fd, limit);
  ::close(fd);
  a.status = status_of(a.text);
  a.took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
  return a;
}

// The JSON body of an answer (after the blank line).
inline std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

}  // namespace hostile
