#pragma once
// The game session: assets, script runtime, window and the main loop.
#include <filesystem>
#include <optional>
#include <string>

#include "protocol/result.hpp"

namespace duskmoor::engine {

// Success carries whether the application asked for a restart.
Result<bool> run_game(const std::filesystem::path& project, bool offline, const std::optional<std::string>& login_url);

}  // namespace duskmoor::engine
