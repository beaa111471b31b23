#pragma once
// The world's game, run by the scripts' `core.realm_host` facade inside the
// same sandboxed runtime the client uses. Player ids are character ids
// written in decimal. Script errors come back as errors with their text; the
// server decides what each one costs (a refused player, a skipped tick).
#include <cstdint>
#include <string>

#include "protocol/result.hpp"
#include "protocol/value.hpp"
#include "runtime.hpp"

namespace duskmoor::server {

inline constexpr const char* REALM_MODULE = "core.realm_host";

class RealmHost {
 public:
  explicit RealmHost(runtime::Core& core) : core_(core) {}

  Status create(const Value& options);
  Status join(const std::string& id, const Value& character);
  // The saved character, or null when the player was not in the realm.
  Result<Value> leave(const std::string& id);
  Status intent(const std::string& id, int dx, int dy);
  // The facade's { ok, reason } record.
  Result<Value> command(const std::string& id, const Value& command);
  // Every player's view by id.
  Result<Value> tick(std::int64_t elapsed_ms);
  // Every player's saved character by id.
  Result<Value> save_all();

 private:
  runtime::Core& core_;
};

}  // namespace duskmoor::server
