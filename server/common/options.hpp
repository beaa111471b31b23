#pragma once
// The small command-line reader both servers use: "--name value" options and
// positional words, in any order.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/result.hpp"

namespace duskmoor::server {

struct CommandLine {
  std::map<std::string, std::string> options;  // without the leading "--"
  std::vector<std::string> words;

  std::optional<std::string> get(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
  std::string get_or(const std::string& name, std::string fallback) const {
    return get(name).value_or(std::move(fallback));
  }
};

// `flags` are options without a value (for example "help").
Result<CommandLine> parse_command_line(int argc, char** argv, const std::vector<std::string>& flags);

// A port number 0..65535.
Result<std::uint16_t> parse_port(const std::string& text);

// Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it
// starts afterwards), so that `wait_for_stop_signal` alone receives them.
void block_stop_signals();
void wait_for_stop_signal();

}  // namespace duskmoor::server
