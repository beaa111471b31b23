// world_load: starts a world_server on loopback with the stand-in realm, opens
// N world links that walk, talk and ping for S seconds, and reports deltas
// per second, ping latency percentiles and the server's memory. Fails when a
// link closes early, a ping goes unanswered or a chat line is lost.
//
// Loopback only, bounded in time and links; the server is stopped at the end.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/state.hpp"
#include "server/common/options.hpp"
#include "server/common/store.hpp"

extern char** environ;

namespace {

using namespace duskmoor;
using namespace duskmoor::engine::world_net;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct LinkTally {
  std::uint64_t states = 0;
  std::uint64_t chats = 0;
  std::uint64_t unanswered = 0;
  bool welcomed = false;
  std::optional<std::string> closed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Kilobytes from a /proc/<pid>/status line such as "VmRSS:  12345 kB".
long status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
  }
  return -1;
}

int run(int argc, char** argv) {
  auto line = server::parse_command_line(argc, argv, {});
  if (!line) {
    std::fprintf(stderr, "world_load: %s\n", line.message().c_str());
    return 2;
  }
  const std::string server_path = line->get_or("world-server", "");
  const std::string realm_path = line->get_or("realm", "");
  const std::string map_path = line->get_or("map", "");
  const int links = std::clamp(std::atoi(line->get_or("links", "50").c_str()), 1, 500);
  const int seconds = std::clamp(std::atoi(line->get_or("seconds", "30").c_str()), 1, 600);
  const int tick_ms = std::clamp(std::atoi(line->get_or("tick-ms", "50").c_str()), 10, 1000);
  if (server_path.empty() || realm_path.empty() || map_path.empty()) {
    std::fprintf(stderr,
                 "Uso: world_load --world-server BIN --realm ARQ.lua --map ARQ.json [--links N] [--seconds S] "
                 "[--tick-ms N]\n");
    return 2;
  }

  char pattern[] = "/tmp/duskmoor-load-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const std::string db = (dir / "mundo.db").string();
  auto store = server::Store::open(db, {1000, {}});
  if (!store) {
    std::fprintf(stderr, "world_load: %s\n", store.message().c_str());
    return 1;
  }
  (void)(*store)->create_account("carga", "carga");
  std::vector<std::int64_t> characters;
  for (int i = 0; i < links; ++i) {
    characters.push_back(*(*store)->create_character("carga", "Carga" + std::to_string(i), "Duskmoor"));
  }
  auto map = protocol::load_map(read_file(map_path));
  if (!map) {
    std::fprintf(stderr, "world_load: %s\n", map.message().c_str());
    return 1;
  }
  const protocol::Hash32 hash = protocol::map_hash(*map);

  // The server, as its own process so its memory is its own.
  const std::string log_path = (dir / "world_server.log").string();
  std::vector<std::string> args = {server_path,       "--db",         db,       "--port",    "0",
                                   "--test-realm",    realm_path,     "--map",  map_path,    "--tick-ms",
                                   std::to_string(tick_ms), "--seed", "7"};
  std::vector<char*> argv_server;
  for (auto& a : args) argv_server.push_back(a.data());
  argv_server.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, server_path.c_str(), &actions, nullptr, argv_server.data(), environ) != 0) {
    std::fprintf(stderr, "world_load: não foi possível iniciar %s\n", server_path.c_str());
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto stop_server = [&] {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };

  std::optional<server::WorldRow> world;
  for (auto deadline = Clock::now() + std::chrono::seconds(15); Clock::now() < deadline;) {
    auto row = (*store)->world("Duskmoor");
    if (row.ok() && row->has_value() && !(*row)->fingerprint.empty()) {
      world = **row;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!world) {
    std::fprintf(stderr, "world_load: o servidor não abriu o mundo (veja %s)\n", log_path.c_str());
    stop_server();
    return 1;
  }

  std::vector<WorldLink> open;
  std::vector<LinkTally> tally(static_cast<std::size_t>(links));
  for (int i = 0; i < links; ++i) {
    auto ticket = (*store)->issue_ticket(characters[static_cast<std::size_t>(i)], "Duskmoor");
    open.push_back(WorldLink::connect("127.0.0.1", world->port, *ticket, world->fingerprint, hash));
  }

  std::vector<std::int64_t> latencies;
  std::uint64_t said = 0;
  const auto start = Clock::now();
  const auto talk_until = start + std::chrono::seconds(seconds) - std::chrono::milliseconds(1500);
  const auto end = start + std::chrono::seconds(seconds);
  auto next_action = start + std::chrono::milliseconds(500);
  long rss_max = 0;
  auto next_sample = start;
  int round = 0;
  while (Clock::now() < end) {
    bool any = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
      while (auto e = open[i].poll()) {
        any = true;
        const Value* kind = e->find("event");
        if (kind == nullptr || !kind->is_string()) continue;
        const std::string& k = kind->as_string();
        if (k == "welcome") {
          tally[i].welcomed = true;
        } else if (k == "state") {
          ++tally[i].states;
          const Value* events = e->find("state")->find("events");
          if (events && events->is_array()) {
            for (const Value& ev : events->as_array()) {
              const Value* t = ev.find("type");
              if (t && t->is_string() && t->as_string() == "chat") ++tally[i].chats;
            }
          }
        } else if (k == "latency") {
          if (const Value* ms = e->find("ms")) {
            latencies.push_back(static_cast<std::int64_t>(ms->as_uint()));
          } else {
            ++tally[i].unanswered;
          }
        } else if (k == "closed") {
          const Value* m = e->find("message");
          tally[i].closed = m && m->is_string() ? m->as_string() : "";
        }
      }
    }
    auto now = Clock::now();
    if (now >= next_action) {
      // Every half second each link turns (a fixed pattern) and, once a
      // second, says something everybody hears.
      ++round;
      for (std::size_t i = 0; i < open.size(); ++i) {
        int phase = static_cast<int>((i + static_cast<std::size_t>(round)) % 4);
        int dx = phase == 0 ? 1 : (phase == 2 ? -1 : 0);
        int dy = phase == 1 ? 1 : (phase == 3 ? -1 : 0);
        open[i].send(protocol::Input{static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy)});
        if (round % 2 == 0 && now < talk_until && tally[i].welcomed && !tally[i].closed) {
          auto packed = protocol::pack_command(Value(Object{{"type", "say"}, {"text", "olá " + std::to_string(round)}}));
          open[i].send(protocol::GameCommand{std::move(packed).value()});
          ++said;
        }
      }
      next_action += std::chrono::milliseconds(500);
    }
    if (now >= next_sample) {
      rss_max = std::max(rss_max, status_kb(pid, "VmRSS:"));
      next_sample += std::chrono::seconds(1);
    }
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long hwm = status_kb(pid, "VmHWM:");
  open.clear();  // every link logs out
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop_server();

  std::uint64_t states = 0, unanswered = 0;
  int closed_early = 0, lost_chat = 0;
  for (const auto& t : tally) {
    states += t.states;
    unanswered += t.unanswered;
    if (t.closed) {
      ++closed_early;
      std::fprintf(stderr, "link fechado antes do fim: %s\n", t.closed->c_str());
    }
    if (t.chats != said) ++lost_chat;
  }
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) -> std::int64_t {
    if (latencies.empty()) return -1;
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1) + 0.5);
    return latencies[std::min(index, latencies.size() - 1)];
  };
  const double expected = links * (1000.0 / tick_ms);
  std::printf("links: %d, duração: %.1f s, tick: %d ms\n", links, elapsed, tick_ms);
  std::printf("deltas recebidos: %llu (%.0f por segundo; esperado cerca de %.0f)\n",
              static_cast<unsigned long long>(states), static_cast<double>(states) / elapsed, expected);
  std::printf("pings respondidos: %zu, sem resposta: %llu; latência p50 %lld ms, p99 %lld ms, máx %lld ms\n",
              latencies.size(), static_cast<unsigned long long>(unanswered),
              static_cast<long long>(percentile(0.5)), static_cast<long long>(percentile(0.99)),
              static_cast<long long>(latencies.empty() ? -1 : latencies.back()));
  std::printf("falas: %llu enviadas, links que perderam alguma: %d\n", static_cast<unsigned long long>(said), lost_chat);
  std::printf("memória do servidor: RSS máx %ld KiB, pico (VmHWM) %ld KiB\n", rss_max, hwm);

  bool ok = closed_early == 0 && unanswered == 0 && lost_chat == 0 && !latencies.empty() &&
            static_cast<double>(states) / elapsed >= 0.5 * expected;
  std::error_code ec;
  if (ok) fs::remove_all(dir, ec);
  else std::fprintf(stderr, "world_load: FALHOU (registro do servidor em %s)\n", log_path.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
