// update_server PASTA [--port PORTA]: serves a release folder written by the
// release tool until it is stopped; prints "porta N" once it listens.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "server/common/options.hpp"
#include "static_server.hpp"

namespace {
// Checks the command line, starts one StaticServer and then only waits: the server answers on its
// own thread while main sleeps in 50 ms steps until a signal handler sets the flag. Returning from
// main destroys the server, which stops and joins that thread.
constexpr const char* USAGE = "Uso: update_server PASTA [--port PORTA]\n";

volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  using namespace duskmoor::server;
  auto line = parse_command_line(argc, argv, {});
  if (!line) {
    std::fprintf(stderr, "update_server: %s\n%s", line.message().c_str(), USAGE);
    return 1;
  }
  // Any option other than port is refused, as is a missing or second folder.
  const bool only_port = line->options.empty() || (line->options.size() == 1 && line->get("port"));
  if (line->words.size() != 1 || !only_port) {
    std::fputs(USAGE, stderr);
    return 1;
  }
  auto port = parse_port(line->get_or("port", "0"));
  if (!port) {
    std::fprintf(stderr, "update_server: %s\n", port.message().c_str());
    return 1;
  }
  // Without this, writing to a client that has hung up could end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  auto server = update::StaticServer::start(line->words[0], *port);
  if (!server) {
    std::fprintf(stderr, "update_server: %s\n", server.message().c_str());
    return 1;
  }
  std::printf("porta %u\n", static_cast<unsigned>((*server)->port()));
  // Flushed at once because stdout is buffered when piped, and a waiting parent would not see the
  // port.
  std::fflush(stdout);
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
