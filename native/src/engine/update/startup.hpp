#pragma once
// The self-update steps of start-up: before the game (leftovers removed, a
// staged release installed, the program relaunched into it) and after a game
// that asked for a restart. Problems are lines on `err`; none stops the
// program.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/update/crypto.hpp"

namespace duskmoor::engine::update {

struct StartUp {
  std::filesystem::path project;
  std::optional<PublicKey> key;  // none: every update step is skipped
  // Found before anything is installed: afterwards it would name the backup.
  std::optional<std::filesystem::path> executable;
  std::vector<std::string> args;  // the command line after the program name
};

// True when the process must end now: a release was installed (and the new
// copy started, or the failure to start it reported).
bool install_at_start(const StartUp& s, std::ostream& err);

// After the game asked for a restart: install what is staged, then start a
// fresh copy whether or not something was installed.
void install_after_restart(const StartUp& s, std::ostream& err);

}  // namespace duskmoor::engine::update
