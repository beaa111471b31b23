// update_server <pasta> [--porta N]: serves a release folder written by the
// release tool until it is stopped; prints "porta N" once it listens.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "static_server.hpp"

namespace {
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--porta")) {
    std::fputs("Uso: update_server <pasta> [--porta N]\n", stderr);
    return 1;
  }
  const long port = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (port < 0 || port > 65535) {
    std::fputs("update_server: porta inválida\n", stderr);
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  auto server = duskmoor::server::update::StaticServer::start(argv[1], static_cast<std::uint16_t>(port));
  if (!server) {
    std::fprintf(stderr, "update_server: %s\n", server.message().c_str());
    return 1;
  }
  std::printf("porta %u\n", static_cast<unsigned>((*server)->port()));
  std::fflush(stdout);
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
