#pragma once
// The player's settings: one JSON object in "settings.json" of a per-user
// folder. The host never interprets it. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine::settings {

// Environment lookup: nullopt when the variable is not set at all.
using Env = std::function<std::optional<std::string>(const char*)>;
Env process_env();

std::optional<std::filesystem::path> config_dir(const Env& env);
std::optional<std::filesystem::path> config_dir();
// The read-only folder of the game's earlier name.
std::optional<std::filesystem::path> earlier_dir(const Env& env);

// Null unless the folder's "settings.json" is readable JSON holding an object.
Value load_from(const std::filesystem::path& folder);
Value load(const Env& env);
Value load();

// Writes settings.json.tmp then renames it over settings.json.
Status save_to(const std::filesystem::path& folder, const Value& value);
// save_to(config_dir()); a failure is one line on stderr and nothing else.
void save(const Env& env, const Value& value);
void save(const Value& value);

}  // namespace duskmoor::engine::settings
