/*
 * Reads a world operation's connection target from its loosely typed fields, and builds the set of
 * worker services the main loop uses.
 */
#include "engine/services.hpp"

#include "engine/net_ports.hpp"
#include "engine/update/port.hpp"

namespace duskmoor::engine {

WorldTarget connect_target(const Value& op) {
  WorldTarget t;
  if (const Value* host = op.find("host"); host != nullptr && host->is_string()) t.host = host->as_string();
  if (const Value* port = op.find("port"); port != nullptr && port->kind() == Value::Kind::UInt) {
    // 65537 becomes port 1. A port of another kind, such as a string, leaves 7172 in place.
    t.port = static_cast<std::uint16_t>(port->as_uint() & 0xFFFF);
  }
  if (const Value* ticket = op.find("ticket"); ticket != nullptr && ticket->is_string()) {
    t.ticket = ticket->as_string();
  }
  if (const Value* fp = op.find("fingerprint"); fp != nullptr && fp->is_string()) t.fingerprint = fp->as_string();
  return t;
}

// The one wiring point of the worker services (HTTP, world link, updater).
Services make_services(const std::filesystem::path& project, const std::string& login_url) {
  Services s;
  s.http = make_http_port(login_url);
  // Only the function is stored; no link opens until it is called.
  s.connect = connect_world_port;
  s.updater = update::make_updater_port(project, login_url);
  return s;
}

}  // namespace duskmoor::engine
