#pragma once
// The world's game, run by the scripts' `core.realm_host` facade inside the
// same sandboxed runtime the client uses. Player ids are character ids
// written in decimal. Script errors come back as errors with their text; the
// server decides what each one costs (a refused player, a skipped tick).
#include <cstdint>
#include <string>
#include <utility>

#include "protocol/result.hpp"
#include "protocol/value.hpp"
#include "runtime.hpp"

namespace duskmoor::server {

inline constexpr const char* REALM_MODULE = "core.realm_host";
// Where protocol tests install a stand-in with the same functions: the real
// module is compiled in and is never replaced.
inline constexpr const char* TEST_REALM_MODULE = "test.realm_host";

class RealmHost {
 public:
  RealmHost(runtime::Core& core, std::string module) : core_(core), module_(std::move(module)) {}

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
  std::string module_;
};

}  // namespace duskmoor::server
