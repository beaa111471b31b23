#pragma once
// The game session: assets, script runtime, window and the main loop.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/app.hpp"
#include "engine/services.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine {

// Success carries whether the application asked for a restart.
Result<bool> run_game(const std::filesystem::path& project, bool offline, const std::optional<std::string>& login_url);

// What a test may change about a session: extra modules in the runtime and
// the application module that stands in for view.app.
struct SessionHooks {
  std::function<Status(runtime::Core&)> prepare_runtime;
  std::string app_module = APP_MODULE;
};

// run_game with the services given (run_game passes make_services).
Result<bool> run_session(const std::filesystem::path& project, bool offline, Services services,
                         const SessionHooks& hooks);

}  // namespace duskmoor::engine
