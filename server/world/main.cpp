// world_server: the local world server. It plays only with the realm
// modules compiled into the runtime; `--test-realm` swaps in a stand-in
// module for tests and is never meant for play.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "server/common/log.hpp"
#include "server/common/options.hpp"
#include "server/world/server.hpp"

namespace {

constexpr const char* USAGE =
    "Uso: world_server [--db ARQUIVO] [--name MUNDO] [--host ENDEREÇO] [--public-host ENDEREÇO]\n"
    "                  [--port PORTA] [--project PASTA] [--map ARQUIVO] [--entities ARQUIVO]\n"
    "                  [--cert ARQUIVO.pem --key ARQUIVO.pem] [--tick-ms N] [--seed N]\n"
    "                  [--test-realm ARQUIVO.lua]\n";

using namespace duskmoor;
using namespace duskmoor::server;
namespace fs = std::filesystem;

// Error texts begin with the path, so callers can print them as they are.
Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": não foi possível abrir");
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return fail(path.string() + ": erro de leitura");
  return text.str();
}

// The same map the client loads from a project folder: DUSKMOOR_MAP (or
// WRENHOLT_MAP), else src/maps/dovoduder.json, its compiled twin preferred.
fs::path default_map(const fs::path& project) {
  // DUSKMOOR_MAP wins when both variables are set.
  const char* env = std::getenv("DUSKMOOR_MAP");
  if (env == nullptr) env = std::getenv("WRENHOLT_MAP");
  fs::path chosen = env != nullptr ? fs::path(env) : fs::path("src/maps/dovoduder.json");
  // A relative choice is taken from the project folder, whether it came from the environment or
  // from the default; an absolute one ignores that folder.
  if (chosen.is_relative()) chosen = project / chosen;
  return protocol::prefer_compiled(chosen);
}

// Both bounds are inclusive. std::stoll stops at the first character it cannot use, so "50ms"
// gives used = 2 against a size of 4 and is refused. Text without digits or beyond 64 bits throws,
// and ends in the same error.
Result<std::int64_t> parse_int(const std::string& text, std::int64_t low, std::int64_t high) {
  try {
    std::size_t used = 0;
    long long value = std::stoll(text, &used);
    if (used == text.size() && value >= low && value <= high) return static_cast<std::int64_t>(value);
  } catch (const std::exception&) {
  }
  return fail("número inválido: " + text);
}

// Exit codes: 2 for a bad command line, 1 when starting or running fails, 0 after help or an
// ordinary stop.
int run(int argc, char** argv) {
  auto line = parse_command_line(argc, argv, {"help"});
  if (!line || !line->words.empty()) {
    std::fprintf(stderr, "world_server: %s\n%s", line ? "argumento inesperado" : line.message().c_str(), USAGE);
    return 2;
  }
  if (line->get("help")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  auto fatal = [](const std::string& text) {
    std::fprintf(stderr, "world_server: %s\n", text.c_str());
    return 1;
  };

  WorldOptions options;
  options.name = line->get_or("name", "Duskmoor");
  options.listen_host = line->get_or("host", "127.0.0.1");
  options.public_host = line->get_or("public-host", "");
  auto port = parse_port(line->get_or("port", "7172"));
  if (!port) return fatal(port.message());
  options.port = *port;
  // 50 ms means 20 ticks a second; the range allows from 100 ticks down to 1.
  auto tick = parse_int(line->get_or("tick-ms", "50"), 10, 1000);
  if (!tick) return fatal(tick.message());
  options.tick = std::chrono::milliseconds(*tick);
  // The default is the current time in seconds cut to 31 bits, which cannot be negative and so
  // passes the lower bound.
  auto seed = parse_int(line->get_or("seed", std::to_string(std::time(nullptr) & 0x7fffffff)), 0, INT64_MAX);
  if (!seed) return fatal(seed.message());
  options.seed = *seed;

  auto core = runtime::Core::create();
  if (!core) return fatal(core.message());
  // Each tick leaves fifty views' worth of short-lived tables: collected in
  // the idle time between ticks (the loop drives it), none of that work
  // lands inside a tick.
  (*core)->set_collector(runtime::Core::Collector::Idle);
  if (auto test_realm = line->get("test-realm")) {
    auto source = read_file(*test_realm);
    if (!source) return fatal(source.message());
    // The module is installed under its own name, so options.realm_module has to point there or
    // RealmHost would still call the usual one.
    if (auto s = (*core)->install_module(TEST_REALM_MODULE, *source); !s) return fatal(s.message());
    options.realm_module = TEST_REALM_MODULE;
    log_line("mundo", "AVISO: usando o módulo de teste " + *test_realm + " no lugar de core.realm_host");
  } else if (!(*core)->registered(REALM_MODULE)) {
    // Ends here before the database is opened or a socket is bound.
    return fatal(
        "o módulo core.realm_host não existe nesta versão do jogo; sem as regras do reino o mundo não abre para "
        "jogar");
  }

  const fs::path project = line->get_or("project", ".");
  // A path given with --map is used exactly as written; just the default is joined to the project
  // and swapped for its compiled twin.
  const fs::path map_path = line->get("map") ? fs::path(*line->get("map")) : default_map(project);
  auto map_bytes = read_file(map_path);
  if (!map_bytes) return fatal(map_bytes.message());
  auto map = protocol::load_map(*map_bytes);
  if (!map) return fatal(map_path.string() + ": " + map.message());
  // An empty but complete entities document, used when the default file does not exist.
  Value entities(Object{{"format", "duskmoor.entities"}, {"version", 1}, {"entities", Value(Array{})}});
  const fs::path entities_path = line->get("entities") ? fs::path(*line->get("entities"))
                                                       : project / "src/data/entities.json";
  // The default file may be missing, but a path named on the command line has to be readable.
  if (line->get("entities") || fs::exists(entities_path)) {
    auto text = read_file(entities_path);
    if (!text) return fatal(text.message());
    auto parsed = parse_json(*text);
    if (!parsed) return fatal(entities_path.string() + ": " + parsed.message());
    entities = std::move(parsed).value();
  }

  // Called on the spot, so the mismatch, loaded and generated cases all end in one Result.
  auto identity = [&]() -> Result<TlsIdentity> {
    auto cert = line->get("cert");
    auto key = line->get("key");
    if (cert.has_value() != key.has_value()) return fail("--cert e --key vão juntos");
    if (cert) return TlsIdentity::load(*cert, *key);
    // Without files the key is new at each start, and the fingerprint with it; start() publishes
    // the current one through the store.
    return TlsIdentity::generate();
  }();
  if (!identity) return fatal(identity.message());

  // Opened after the map, entities and certificate have been accepted, so a mistake in those ends
  // the program without touching the database.
  auto store = Store::open(line->get_or("db", "duskmoor.db"));
  if (!store) return fatal(store.message());

  std::signal(SIGPIPE, SIG_IGN);
  // Comes before the server's start and the waiting thread, since a new thread inherits the signal
  // mask of the one that creates it.
  block_stop_signals();
  // The server works on the store and the core by reference; both are declared earlier and so are
  // destroyed after it.
  WorldServer server(**store, **core, std::move(map).value(), std::move(entities), std::move(identity).value(),
                     std::move(options));
  auto bound = server.start();
  if (!bound) return fatal(bound.message());
  // stop() raises a flag and writes to the wake pipe, no more. The real shutdown, saves included,
  // happens on the main thread inside run().
  std::thread([&server] {
    wait_for_stop_signal();
    server.stop();
  }).detach();
  if (auto s = server.run(); !s) return fatal(s.message());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
