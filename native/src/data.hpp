#pragma once
// The data boundary between host and scripts. `from_lua` is the guard: only
// acyclic trees of plain data, at most 128 levels deep, cross to the host.
//
// Both functions may allocate Lua memory, so call them only from code that
// runs under a protected call (Core does); a Lua memory error then unwinds
// as the interpreter's own error instead of tearing through host frames.
#include <optional>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

struct lua_State;

namespace duskmoor::data {

inline constexpr int MAX_DEPTH = 128;

// Pushes the Lua form of `value` on the stack (one slot).
void to_lua(lua_State* L, const Value& value);

// Reads the value at stack index `index`; leaves the stack as it found it.
// Tables are read in place (lua_table_direct.hpp) unless the reading would
// run script code; then, as a whole, through Lua's C API.
Result<Value> from_lua(lua_State* L, int index);

// The in-place reading alone: nothing when it declines (the value is not a
// table, or reading it would run script code).
std::optional<Result<Value>> from_lua_direct(lua_State* L, int index);

// The same conversion read entirely through Lua's C API: the same results and
// the same errors, found in the same order, only slower. The reference the
// in-place reading is checked against.
Result<Value> from_lua_reference(lua_State* L, int index);

}  // namespace duskmoor::data
