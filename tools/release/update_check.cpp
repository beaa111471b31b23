// update_check <pasta-do-cliente> <url-de-login>
// Runs the updater on a client folder the way a game session does (same
// key, same environment overrides) until its first check ends, printing
// every event as JSON. Exit status 0 when the check ended "ready" or
// "current", 1 otherwise. For trying a release server by hand and for the
// end-to-end update test.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/update/updater.hpp"
#include "protocol/json.hpp"

int main(int argc, char** argv) {
  using namespace duskmoor;
  if (argc != 3) {
    std::fputs("Uso: update_check <pasta-do-cliente> <url-de-login>\n", stderr);
    return 1;
  }
  auto updater = engine::update::Updater::start(argv[1], argv[2]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(15);
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = updater.poll();
    if (!e) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::printf("%s\n", to_json(*e).c_str());
    std::fflush(stdout);
    const std::string& state = e->find("state")->as_string();
    if (state == "ready" || state == "current") return 0;
    if (state == "error" || state == "disabled") return 1;
  }
  return 1;
}
