#pragma once
// The updater as the main loop sees it (the UpdaterPort of services.hpp).
#include <filesystem>
#include <memory>
#include <string>

#include "engine/services.hpp"

namespace duskmoor::engine::update {

// Starts the updater for the session: its first check runs at once; with no
// usable signing key it only reports "disabled".
std::unique_ptr<UpdaterPort> make_updater_port(const std::filesystem::path& project, const std::string& login_url);

}  // namespace duskmoor::engine::update
