// world_load: starts a world_server on loopback with the realm compiled into
// the build on the shipped map, opens N world links whose characters start
// beside the map's monsters, and for S seconds lets them walk, hunt (select,
// chase, strike), come back after dying, ping and talk on the global channel.
// Reports deltas and ping latency seen by the links, the server's tick times
// (p50, p99, max), the state bytes it sent per second (total and per link)
// and its memory. Fails when a link closes early, a ping goes unanswered, a
// chat line is lost or nobody lands a blow; with --max-tick-p99-ms N also
// when the server's tick p99 reaches N ms (the tick interval is the goal;
// a debug build on a shared machine misses it, so it is not the default).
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/world_net.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/state.hpp"
#include "server/common/options.hpp"
#include "server/common/store.hpp"

// Drives one server process and N client links from one loop, then judges the run. The setup fills
// a temporary store with an account, characters and starting positions, spawns the server on that
// store and waits there for the world row with the port and fingerprint that the links need. The
// loop drains each link's events into its LinkTally, and every half second picks the link's next
// command from that tally and its last state. At the end the links close first, then the server is
// stopped, and only then is its log parsed for tick times.
extern char** environ;

namespace {

using namespace duskmoor;
using namespace duskmoor::engine::world_net;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One per link, at the same index as the link in open and its name in selves. Draining events
// fills the counters; the flags and the last state decide what the link does in its next round.
struct LinkTally {
  std::uint64_t states = 0;
  std::uint64_t chats = 0;
  std::uint64_t unanswered = 0;
  std::uint64_t blows = 0;
  std::uint64_t kills = 0;
  std::uint64_t deaths = 0;
  bool welcomed = false;
  bool dead = false;
  bool chasing = false;
  // Unset while the link is open. A close without a message stores an empty string, which still
  // counts as closed.
  std::optional<std::string> closed;
  Value last;  // the latest full state
};

// A file that cannot be opened yields an empty string, not an error; for the server log that makes
// tick_report find no marker and return nullopt.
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
    // The field is passed with its colon and must start the line. The number is read from just
    // past it: strtol skips the blanks and stops at " kB", so the sample line above gives 12345.
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
  }
  // Reached when the process is gone or has no such line. The sampling loop takes the maximum with
  // a value that starts at 0, so a -1 never shows there.
  return -1;
}

// An absent key gives a reference to one static empty Value, so lookups can be chained without
// null checks and the reference outlives the call.
const Value& member(const Value& v, const char* key) {
  static const Value missing;
  const Value* m = v.find(key);
  return m != nullptr ? *m : missing;
}

// Starts from 0, so a key whose lookup writes nothing reads as 0; nearest_monster then takes a
// creature without health for a dead one.
std::int64_t number(const Value& v, const char* key) {
  std::int64_t out = 0;
  member(v, key).get_int64(out);
  return out;
}

bool is_text(const Value& v, const char* key, std::string_view want) {
  const Value& m = member(v, key);
  return m.is_string() && m.as_string() == want;
}

// A command that cannot be packed is dropped without a message, so callers get no sign of it.
void send_command(WorldLink& link, Value command) {
  auto packed = protocol::pack_command(command);
  if (packed) link.send(protocol::GameCommand{std::move(packed).value()});
}

// Takes the fields by value because it adds the type to them: "select" with an id becomes one
// object holding both id and type.
Value command(const char* type, Object fields = {}) {
  fields.set("type", Value(type));
  return Value(std::move(fields));
}

// The nearest live monster on the player's floor in its latest state.
std::string nearest_monster(const Value& state) {
  const Value& me = member(state, "player");
  const Value& creatures = member(state, "creatures");
  // Before the first state arrives there is no player to measure from; the empty result tells the
  // caller to send no select.
  if (!me.is_object() || !creatures.is_array()) return {};
  std::string best;
  std::int64_t best_d = 0;
  for (const Value& c : creatures.as_array()) {
    const Value& id = member(c, "id");
    // Only ids that begin with "creature-" are hunted; other entries of the list are passed over.
    if (!id.is_string() || id.as_string().rfind("creature-", 0) != 0) continue;
    if (number(c, "health") <= 0 || number(c, "z") != number(me, "z")) continue;
    // The larger of the two axis distances, so a diagonal step counts as one: 3 tiles across and 5
    // down is a distance of 5.
    std::int64_t d = std::max(std::abs(number(c, "x") - number(me, "x")), std::abs(number(c, "y") - number(me, "y")));
    // The empty check admits the first candidate, since best_d is still 0 then. The strict
    // comparison keeps the earlier creature when two are equally near.
    if (best.empty() || d < best_d) {
      best = id.as_string();
      best_d = d;
    }
  }
  return best;
}

// The server's own account of its ticks, printed when it stops.
struct TickReport {
  unsigned long long ticks = 0;
  double p50 = 0, p99 = 0, max = 0;
  unsigned long long state_bytes = 0;
  // Processor time of the server's thread per tick, when it reports it.
  std::optional<std::pair<double, double>> cpu;
};

std::optional<TickReport> tick_report(const std::string& log) {
  // Searches from the end so that the last report in the log counts. This text and the format
  // below must match the server's wording exactly, accents included, or the run ends without a
  // report.
  auto at = log.rfind("encerrado: ticks ");
  if (at == std::string::npos) return std::nullopt;
  TickReport r;
  int got = std::sscanf(log.c_str() + at,
                        "encerrado: ticks %llu; duração p50 %lf ms, p99 %lf ms, máx %lf ms; estado %llu bytes", &r.ticks,
                        &r.p50, &r.p99, &r.max, &r.state_bytes);
  // sscanf returns how many values it filled; a line cut short gives fewer than five and is
  // refused whole.
  if (got != 5) return std::nullopt;
  double cpu50 = 0, cpu99 = 0;
  // The processor part is optional: it is looked for only from the report onwards, and without it
  // cpu stays unset while the rest is still returned.
  if (auto c = log.find("; CPU p50 ", at); c != std::string::npos &&
      std::sscanf(log.c_str() + c, "; CPU p50 %lf ms, p99 %lf ms", &cpu50, &cpu99) == 2) {
    r.cpu = std::make_pair(cpu50, cpu99);
  }
  return r;
}

int run(int argc, char** argv) {
  auto line = server::parse_command_line(argc, argv, {});
  if (!line) {
    std::fprintf(stderr, "world_load: %s\n", line.message().c_str());
    return 2;
  }
  const std::string server_path = line->get_or("world-server", "");
  const fs::path project = line->get_or("project", ".");
  const fs::path map_path = line->get("map") ? fs::path(*line->get("map")) : project / "src/maps/dovoduder.json";
  // atoi gives 0 for text that is no number, and the clamp lifts that to the lower bound: "abc"
  // means 1 link, 9999 means 500.
  const int links = std::clamp(std::atoi(line->get_or("links", "50").c_str()), 1, 500);
  const int seconds = std::clamp(std::atoi(line->get_or("seconds", "30").c_str()), 1, 600);
  const int tick_ms = std::clamp(std::atoi(line->get_or("tick-ms", "50").c_str()), 10, 1000);
  // The default of 0 turns the p99 limit off in the final check.
  const double max_p99 = std::atof(line->get_or("max-tick-p99-ms", "0").c_str());
  if (server_path.empty()) {
    std::fprintf(stderr,
                 "Uso: world_load --world-server BIN [--project PASTA] [--map ARQ.json] [--links N] [--seconds S] "
                 "[--tick-ms N] [--max-tick-p99-ms N]\n");
    return 2;
  }

  auto map = protocol::load_map(read_file(map_path));
  if (!map) {
    std::fprintf(stderr, "world_load: %s: %s\n", map_path.string().c_str(), map.message().c_str());
    return 1;
  }
  const protocol::Hash32 hash = protocol::map_hash(*map);
  // Each character starts on a monster's spawn (the realm puts it on the
  // nearest free tile), spread over the map's spawns.
  std::vector<Value> starts;
  // A map without a spawns array leaves starts empty; the characters are then created without a
  // saved position.
  if (const Value* spawns = map->find("spawns"); spawns != nullptr && spawns->is_array()) {
    for (const Value& s : spawns->as_array()) {
      starts.push_back(Value(Object{{"x", member(s, "x")}, {"y", member(s, "y")}, {"z", member(s, "z")}}));
    }
  }

  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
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
    const std::string name = "Carga" + std::to_string(i);
    auto id = (*store)->create_character("carga", name, "Duskmoor");
    if (!id) {
      std::fprintf(stderr, "world_load: %s\n", id.message().c_str());
      return 1;
    }
    characters.push_back(*id);
    if (!starts.empty()) {
      // Scales the link number to the spawn list, so the index stays below its size. With 10
      // spawns and 50 links, links 0 to 4 get spawn 0 and link 49 gets 49 * 10 / 50 = 9.
      const Value& at = starts[static_cast<std::size_t>(i) * starts.size() / static_cast<std::size_t>(links)];
      (void)(*store)->save_record(*id, Value(Object{{"name", Value(name)}, {"position", at}}));
    }
  }

  // The server, as its own process so its memory is its own.
  const std::string log_path = (dir / "world_server.log").string();
  // The links do not use the port given here; they take theirs from the world row.
  std::vector<std::string> args = {server_path, "--db",  db,        "--port",    "0",  "--project", project.string(),
                                   "--map",     map_path.string(), "--tick-ms", std::to_string(tick_ms), "--seed", "7"};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv_server;
  for (auto& a : args) argv_server.push_back(a.data());
  argv_server.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the server's stderr to the log file, where tick_report looks for the closing report.
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, server_path.c_str(), &actions, nullptr, argv_server.data(), environ) != 0) {
    std::fprintf(stderr, "world_load: não foi possível iniciar %s\n", server_path.c_str());
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Waiting after the signal reaps the child and makes sure it has finished writing before the log
  // is read.
  auto stop_server = [&] {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };

  std::optional<server::WorldRow> world;
  // Polls every 50 ms for up to 30 s. A row with an empty fingerprint counts as not ready, because
  // the links need that value to connect.
  for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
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
  std::vector<std::string> selves;
  for (int i = 0; i < links; ++i) {
    auto ticket = (*store)->issue_ticket(characters[static_cast<std::size_t>(i)], "Duskmoor");
    open.push_back(WorldLink::connect("127.0.0.1", world->port, *ticket, world->fingerprint, hash));
    // The form in which attack events name the attacker; a character with id 12 is "p:12".
    selves.push_back("p:" + std::to_string(characters[static_cast<std::size_t>(i)]));
  }

  std::vector<std::int64_t> latencies;
  std::uint64_t said = 0;
  const auto start = Clock::now();
  // Talking stops 1.5 s before the end so the last lines can still reach every link. In a 30 s run
  // kept on schedule, lines go out from round 4 at 2 s to round 56 at 28 s: 14 per link.
  const auto talk_until = start + std::chrono::seconds(seconds) - std::chrono::milliseconds(1500);
  const auto end = start + std::chrono::seconds(seconds);
  auto next_action = start + std::chrono::milliseconds(500);
  long rss_max = 0;
  auto next_sample = start;
  int round = 0;
  while (Clock::now() < end) {
    bool any = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
      LinkTally& t = tally[i];
      while (auto e = open[i].poll()) {
        any = true;
        const Value* kind = e->find("event");
        if (kind == nullptr || !kind->is_string()) continue;
        const std::string& k = kind->as_string();
        if (k == "welcome") {
          t.welcomed = true;
        } else if (k == "state") {
          ++t.states;
          const Value& state = member(*e, "state");
          const Value& events = member(state, "events");
          if (events.is_array()) {
            for (const Value& ev : events.as_array()) {
              // Counts lines from every speaker, the link's own included, because the total is
              // later compared with said.
              if (is_text(ev, "type", "chat") && is_text(ev, "channel", "global")) ++t.chats;
              // Other players' attacks can show up in the same state, so only those with this
              // link's own name count as its blows.
              if (is_text(ev, "type", "attack") && is_text(ev, "attackerId", selves[i])) ++t.blows;
              if (is_text(ev, "type", "loot_dropped")) ++t.kills;
              if (is_text(ev, "type", "player_died")) {
                ++t.deaths;
                t.dead = true;
              }
              if (is_text(ev, "type", "respawned")) t.dead = false;
            }
          }
          // state refers into the event, which ends with this turn of the loop, so the tally
          // stores its own Value for the next round.
          t.last = state;
        } else if (k == "latency") {
          if (const Value* ms = e->find("ms")) {
            latencies.push_back(static_cast<std::int64_t>(ms->as_uint()));
          } else {
            // A latency event without a time stands for a ping that got no answer.
            ++t.unanswered;
          }
        } else if (k == "closed") {
          const Value* m = e->find("message");
          t.closed = m && m->is_string() ? m->as_string() : "";
        }
      }
    }
    auto now = Clock::now();
    if (now >= next_action) {
      // Every half second each link acts: mostly it hunts the nearest
      // monster (select and chase; auto-attack strikes), one turn in eight
      // it strolls a step in a fixed pattern, the dead come back, and once a
      // two seconds everybody says something on the global channel.
      ++round;
      for (std::size_t i = 0; i < open.size(); ++i) {
        LinkTally& t = tally[i];
        if (!t.welcomed || t.closed) continue;
        if (t.dead) {
          // Repeated each round until a respawned event clears the flag.
          send_command(open[i], command("respawn"));
        } else if ((static_cast<int>(i) + round) % 8 == 0) {
          // The direction turns with each stroll. Link 3 gets phase 3 in round 5, then 0, 1 and 2
          // in rounds 13, 21 and 29, so its four directions cancel out.
          int phase = static_cast<int>((i + static_cast<std::size_t>(round / 8)) % 4);
          int dx = phase == 0 ? 1 : (phase == 2 ? -1 : 0);
          int dy = phase == 1 ? 1 : (phase == 3 ? -1 : 0);
          open[i].send(protocol::Input{static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy)});
        } else {
          // A zero direction replaces the one left by the last stroll before the link goes back to
          // hunting.
          open[i].send(protocol::Input{0, 0});
          if (!t.chasing) {
            send_command(open[i], command("setChase", {{"enabled", Value(true)}}));
            t.chasing = true;
          }
          const Value& target = member(t.last, "targetId");
          // Selects when there is no target, and also in the round after a stroll, when another
          // monster may have become the nearest.
          if (!target.is_string() || (static_cast<int>(i) + round) % 8 == 1) {
            std::string id = nearest_monster(t.last);
            if (!id.empty()) send_command(open[i], command("select", {{"id", Value(id)}}));
          }
        }
        // Every other second: the realm mutes a player above 5 lines in 5 s,
        // and a line a second could meet that limit with network jitter.
        if (round % 4 == 0 && now < talk_until) {
          send_command(open[i], command("chat", {{"channel", Value("global")}, {"text", Value("olá " + std::to_string(round))}}));
          ++said;
        }
      }
      // Steps from the planned time and not from now, so the rounds do not drift; after a delay
      // the missed rounds follow on successive passes.
      next_action += std::chrono::milliseconds(500);
    }
    if (now >= next_sample) {
      rss_max = std::max(rss_max, status_kb(pid, "VmRSS:"));
      next_sample += std::chrono::seconds(1);
    }
    // Rests only when no link had an event, so a backlog is drained at full speed and an idle loop
    // does not spin.
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Taken before the shutdown, so the rates below leave out the waiting that follows.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // Has to be read while the server is alive, since its /proc entry goes away with it.
  const long hwm = status_kb(pid, "VmHWM:");
  open.clear();  // every link logs out
  // Gives the server a moment to handle the logouts before it is told to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop_server();
  const auto report = tick_report(read_file(log_path));

  std::uint64_t states = 0, unanswered = 0, blows = 0, kills = 0, deaths = 0;
  std::uint64_t chats_min = UINT64_MAX, chats_max = 0;
  int closed_early = 0, lost_chat = 0;
  for (const auto& t : tally) {
    states += t.states;
    unanswered += t.unanswered;
    blows += t.blows;
    kills += t.kills;
    deaths += t.deaths;
    if (t.closed) {
      ++closed_early;
      std::fprintf(stderr, "link fechado antes do fim: %s\n", t.closed->c_str());
    }
    // Any difference counts, so a link that received a line twice is listed as well as one that
    // missed a line.
    if (t.chats != said) ++lost_chat;
    chats_min = std::min(chats_min, t.chats);
    chats_max = std::max(chats_max, t.chats);
  }
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) -> std::int64_t {
    if (latencies.empty()) return -1;
    // Rounds to the nearest rank in the sorted list: with 200 samples, p99 gives 0.99 * 199 + 0.5
    // = 197.51, so index 197.
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1) + 0.5);
    return latencies[std::min(index, latencies.size() - 1)];
  };
  // Assumes one state per link and tick: 50 links at 50 ms make 50 * 20 = 1000 per second.
  const double expected = links * (1000.0 / tick_ms);
  std::printf("links: %d, duração: %.1f s, tick: %d ms\n", links, elapsed, tick_ms);
  std::printf("deltas recebidos: %llu (%.0f por segundo; esperado cerca de %.0f)\n",
              static_cast<unsigned long long>(states), static_cast<double>(states) / elapsed, expected);
  std::printf("pings respondidos: %zu, sem resposta: %llu; latência p50 %lld ms, p99 %lld ms, máx %lld ms\n",
              latencies.size(), static_cast<unsigned long long>(unanswered),
              static_cast<long long>(percentile(0.5)), static_cast<long long>(percentile(0.99)),
              static_cast<long long>(latencies.empty() ? -1 : latencies.back()));
  std::printf("falas: %llu enviadas, recebidas por link de %llu a %llu; links que perderam alguma: %d\n",
              static_cast<unsigned long long>(said), static_cast<unsigned long long>(chats_min),
              static_cast<unsigned long long>(chats_max), lost_chat);
  std::printf("combate: %llu golpes de jogadores, %llu monstros mortos, %llu mortes de jogadores\n",
              static_cast<unsigned long long>(blows), static_cast<unsigned long long>(kills),
              static_cast<unsigned long long>(deaths));
  if (report) {
    const double per_second = static_cast<double>(report->state_bytes) / elapsed;
    std::printf("ticks do servidor: %llu; duração p50 %.3f ms, p99 %.3f ms, máx %.3f ms (intervalo %d ms)\n",
                report->ticks, report->p50, report->p99, report->max, tick_ms);
    if (report->cpu) {
      std::printf("processador do servidor por tick: p50 %.3f ms, p99 %.3f ms\n", report->cpu->first,
                  report->cpu->second);
    }
    std::printf("deltas enviados: %llu bytes; %.1f KiB/s no total, %.2f KiB/s por link\n", report->state_bytes,
                per_second / 1024.0, per_second / 1024.0 / links);
  } else {
    std::fprintf(stderr, "world_load: o servidor não informou os tempos do tick\n");
  }
  std::printf("memória do servidor: RSS máx %ld KiB, pico (VmHWM) %ld KiB\n", rss_max, hwm);

  // Beyond the listed failures, a run also fails without any ping time, without a tick report, or
  // with fewer than half the expected states, which is 500 per second in the default setup.
  bool ok = closed_early == 0 && unanswered == 0 && lost_chat == 0 && !latencies.empty() && blows > 0 &&
            static_cast<double>(states) / elapsed >= 0.5 * expected && report &&
            (max_p99 <= 0 || report->p99 < max_p99);
  // Only a warning; the result in ok stays as it is.
  if (report && report->p99 >= tick_ms) {
    std::fprintf(stderr, "world_load: AVISO: p99 do tick (%.3f ms) não fica abaixo do intervalo (%d ms)\n",
                 report->p99, tick_ms);
  }
  std::error_code ec;
  // A failed run keeps its folder so the server log can be read.
  if (ok) fs::remove_all(dir, ec);
  else std::fprintf(stderr, "world_load: FALHOU (registro do servidor em %s)\n", log_path.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
