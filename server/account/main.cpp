// account_server: the local account service, and the commands that create
// accounts and characters in its database.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "server/account/http_server.hpp"
#include "server/common/log.hpp"
#include "server/common/options.hpp"

namespace {

constexpr const char* USAGE =
    "Uso:\n"
    "  account_server [--db ARQUIVO] [--host ENDEREÇO] [--port PORTA]\n"
    "  account_server [--db ARQUIVO] create-account CONTA [SENHA]\n"
    "  account_server [--db ARQUIVO] create-character CONTA PERSONAGEM [MUNDO]\n"
    "Sem SENHA, a senha é lida da entrada padrão (uma linha).\n";

using namespace duskmoor;
using namespace duskmoor::server;

// Exit codes: 0 for success or help, 1 when an operation fails, 2 for a wrong command line. The
// store is opened before the command word is looked at, so a database that cannot be opened gives
// 1 even for an unknown command.
int run(int argc, char** argv) {
  auto line = parse_command_line(argc, argv, {"help"});
  if (!line) {
    std::fprintf(stderr, "account_server: %s\n%s", line.message().c_str(), USAGE);
    return 2;
  }
  if (line->get("help")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  const std::string db_path = line->get_or("db", "duskmoor.db");
  auto store = Store::open(db_path);
  if (!store) {
    std::fprintf(stderr, "account_server: %s\n", store.message().c_str());
    return 1;
  }
  const auto& words = line->words;
  if (!words.empty() && words[0] == "create-account") {
    if (words.size() < 2 || words.size() > 3) {
      std::fputs(USAGE, stderr);
      return 2;
    }
    std::string password;
    // words[0] is the command itself, so a size of 3 means the password came as an argument.
    // Otherwise one line is read: an empty line still counts as input and goes on to
    // create_account, and only a read that yields nothing stops here.
    if (words.size() == 3) {
      password = words[2];
    } else if (!std::getline(std::cin, password)) {
      std::fprintf(stderr, "account_server: senha não informada\n");
      return 1;
    }
    auto id = (*store)->create_account(words[1], password);
    if (!id) {
      std::fprintf(stderr, "account_server: %s\n", id.message().c_str());
      return 1;
    }
    std::printf("conta %s criada (id %lld)\n", words[1].c_str(), static_cast<long long>(*id));
    return 0;
  }
  if (!words.empty() && words[0] == "create-character") {
    if (words.size() < 3 || words.size() > 4) {
      std::fputs(USAGE, stderr);
      return 2;
    }
    std::string world = words.size() == 4 ? words[3] : "Duskmoor";
    auto id = (*store)->create_character(words[1], words[2], world);
    if (!id) {
      std::fprintf(stderr, "account_server: %s\n", id.message().c_str());
      return 1;
    }
    std::printf("personagem %s criado no mundo %s (id %lld)\n", words[2].c_str(), world.c_str(),
                static_cast<long long>(*id));
    return 0;
  }
  if (!words.empty()) {
    std::fprintf(stderr, "account_server: comando desconhecido: %s\n%s", words[0].c_str(), USAGE);
    return 2;
  }

  auto port = parse_port(line->get_or("port", "8080"));
  if (!port) {
    std::fprintf(stderr, "account_server: %s\n", port.message().c_str());
    return 2;
  }
  // Without this, writing to a connection the client has closed could kill the process; with the
  // signal ignored, the write returns an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  // Has to run before start creates threads: they inherit the signal mask, which leaves the stop
  // signals to wait_for_stop_signal on this thread.
  block_stop_signals();
  // store is declared earlier and so outlives the server, which works on it by reference.
  AccountServer server(**store);
  auto bound = server.start(line->get_or("host", "127.0.0.1"), *port);
  if (!bound) {
    std::fprintf(stderr, "account_server: %s\n", bound.message().c_str());
    return 1;
  }
  wait_for_stop_signal();
  log_line("conta", "encerrando");
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
