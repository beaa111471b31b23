/*
 * Splits argv into options and words, checks port numbers, and lets a thread sleep until SIGINT or
 * SIGTERM, which must already be blocked by then.
 */
#include "server/common/options.hpp"

#include <csignal>
#include <charconv>
#include <pthread.h>

namespace duskmoor::server {

Result<CommandLine> parse_command_line(int argc, char** argv, const std::vector<std::string>& flags) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A bare "--" is too short to name an option and becomes a word.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2);
      bool is_flag = false;
      for (const auto& f : flags) is_flag |= (f == name);
      if (is_flag) {
        line.options[name] = "1";
      } else {
        if (i + 1 >= argc) return fail("a opção --" + name + " precisa de um valor");
        // Takes the next argument whatever it looks like: "--a --b" stores "--b" under "a". A
        // repeated option keeps its last value.
        line.options[name] = argv[++i];
      }
    } else {
      line.words.push_back(std::move(arg));
    }
  }
  return line;
}

Result<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "80x"; the range check must precede the cast, which would turn 65536
  // into 0.
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    return fail("porta inválida: " + text);
  }
  return static_cast<std::uint16_t>(value);
}

namespace {
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void block_stop_signals() {
  sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop_signal() {
  sigset_t set = stop_signals();
  int signal = 0;
  // A signal that arrived while blocked stays pending, so it ends this wait at once.
  sigwait(&set, &signal);
}

}  // namespace duskmoor::server
