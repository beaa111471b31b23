#include "server/common/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

namespace duskmoor::server {

void log_line(std::string_view component, std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line;
  line.reserve(text.size() + component.size() + 40);
  line.append(stamp).append(" ").append(component).append(": ");
  // Peers choose some of what is logged (names, paths): keep it on one line.
  for (char c : text) line.push_back((c == '\n' || c == '\r') ? ' ' : c);
  line.push_back('\n');
  // One write per line, so lines from several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace duskmoor::server
