#pragma once
// The HTTP service and the world link behind the main loop's ports
// (services.hpp). Main thread only, like the ports themselves.
#include <memory>
#include <string>

#include "engine/services.hpp"

namespace duskmoor::engine {

std::unique_ptr<HttpPort> make_http_port(const std::string& login_url);

// Opens a world link at once; its outcome arrives as world events.
std::unique_ptr<WorldLinkPort> connect_world_port(const WorldTarget& target, const MapHash& map_hash);

}  // namespace duskmoor::engine
