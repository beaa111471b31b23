#pragma once
// One line per connection event on standard error:
// "2026-01-02T03:04:05Z <component>: <text>". Safe from any thread.
#include <string_view>

namespace duskmoor::server {

void log_line(std::string_view component, std::string_view text);

}  // namespace duskmoor::server
