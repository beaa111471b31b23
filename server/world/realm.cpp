/*
 * Forwards each RealmHost method to a function of the configured script module and returns script
 * errors as results. Calls whose answer has no use are cut down to a Status; the others pass the
 * script's value on untouched.
 */
#include "server/world/realm.hpp"

namespace duskmoor::server {

Status RealmHost::create(const Value& options) {
  auto r = core_.call(module_, "create", {options});
  if (!r) return fail(r.message());
  return {};
}

Status RealmHost::join(const std::string& id, const Value& character) {
  auto r = core_.call(module_, "join", {Value(id), character});
  if (!r) return fail(r.message());
  return {};
}

Result<Value> RealmHost::leave(const std::string& id) {
  // Asks first, so leaving twice is not a script error.
  auto has = core_.call(module_, "has", {Value(id)});
  if (!has) return fail(has.message());
  // Null tells the caller there is nothing to save: WorldServer::leave_realm stores object answers
  // alone.
  if (!(has->is_bool() && has->as_bool())) return Value();
  return core_.call(module_, "leave", {Value(id)});
}

Status RealmHost::intent(const std::string& id, int dx, int dy) {
  auto r = core_.call(module_, "intent", {Value(id), Value(dx), Value(dy)});
  if (!r) return fail(r.message());
  return {};
}

Result<Value> RealmHost::command(const std::string& id, const Value& command) {
  return core_.call(module_, "command", {Value(id), command});
}

Result<Value> RealmHost::tick(std::int64_t elapsed_ms) {
  return core_.call(module_, "tick", {Value(static_cast<long long>(elapsed_ms))});
}

Result<Value> RealmHost::save_all() { return core_.call(module_, "saveAll", {}); }

}  // namespace duskmoor::server
