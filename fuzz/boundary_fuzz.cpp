// from_lua over Lua values built from the input by a small stack program:
// tables with shared and fresh marker metatables, metatables whose marker read
// raises or goes through __index, holes, cycles, shared subtables, host
// objects, bad UTF-8 and non-finite numbers, huge integers, long strings,
// tables with preset array and hash sizes and removed entries. Every result
// must equal that of a plain reading of the boundary's rules kept here as the
// reference (same value, or same error), and so must each of the boundary's
// two walks alone: the in-place one (when it takes the value) and the one
// through Lua's C API. A value that converts must survive to_lua and back,
// and is then read and validated as a frame, which must not crash.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "data.hpp"
#include "engine/frame.hpp"
#include "protocol/float_text.hpp"
#include "protocol/utf8.hpp"

using namespace duskmoor;

namespace {

constexpr const char* DEPTH_MESSAGE = "Dados Lua excedem a profundidade permitida";
constexpr const char* CYCLE_MESSAGE = "Referência cíclica nos dados Lua";
constexpr const char* NON_FINITE_MESSAGE = "Número Lua não finito na fronteira de dados";
constexpr const char* KEY_MESSAGE = "Chave Lua não serializável";
constexpr const char* HOST_OBJECT_MESSAGE = "A fronteira aceita dados, não funções ou objetos do host";
constexpr const char* UTF8_MESSAGE = "Texto Lua com UTF-8 inválido na fronteira de dados";

int read_field(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// The rules read as plainly as they are written: list every entry, then
// decide; markers read with an ordinary protected field read.
struct Reference {
  lua_State* L;
  std::vector<const void*> path;
  std::string error;

  bool failed(const char* message) {
    error = message;
    return false;
  }

  bool marker(int t, const char* name) {
    if (!lua_getmetatable(L, t)) return false;
    lua_pushcfunction(L, read_field);
    lua_pushvalue(L, -2);
    lua_pushstring(L, name);
    const bool set = lua_pcall(L, 2, 1, 0) == LUA_OK && lua_toboolean(L, -1);
    lua_pop(L, 2);
    return set;
  }

  bool convert(int index, int depth, Value& out) {
    index = lua_absindex(L, index);
    if (depth > data::MAX_DEPTH) return failed(DEPTH_MESSAGE);
    switch (lua_type(L, index)) {
      case LUA_TNIL: out = Value(); return true;
      case LUA_TBOOLEAN: out = Value(lua_toboolean(L, index) != 0); return true;
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L, index) != nullptr) return failed(HOST_OBJECT_MESSAGE);
        out = Value();
        return true;
      case LUA_TNUMBER:
        if (lua_isinteger(L, index)) {
          out = Value(static_cast<long long>(lua_tointeger(L, index)));
          return true;
        }
        if (!std::isfinite(lua_tonumber(L, index))) return failed(NON_FINITE_MESSAGE);
        out = Value(lua_tonumber(L, index));
        return true;
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        if (!protocol::valid_utf8(std::string_view(s, len))) return failed(UTF8_MESSAGE);
        out = Value(std::string_view(s, len));
        return true;
      }
      case LUA_TTABLE: return table(index, depth, out);
      default: return failed(HOST_OBJECT_MESSAGE);
    }
  }

  bool table(int t, int depth, Value& out) {
    const void* id = lua_topointer(L, t);
    for (const void* p : path) {
      if (p == id) return failed(CYCLE_MESSAGE);
    }
    if (!lua_checkstack(L, 8)) return failed(DEPTH_MESSAGE);
    path.push_back(id);
    bool ok;
    if (marker(t, "__json_array")) {
      ok = sequence(t, depth, out);
    } else {
      lua_Integer n = 0;
      lua_Integer max_key = 0;
      bool positive_integers = true;
      lua_pushnil(L);
      while (lua_next(L, t) != 0) {
        ++n;
        int is_integer = 0;
        const lua_Integer k = lua_type(L, -2) == LUA_TNUMBER ? lua_tointegerx(L, -2, &is_integer) : 0;
        if (!is_integer || k < 1) positive_integers = false;
        else if (k > max_key) max_key = k;
        lua_pop(L, 1);
      }
      if (n == 0) {
        out = Value(Object());
        ok = true;
      } else if (positive_integers && max_key <= n && !marker(t, "__json_object")) {
        ok = sequence(t, depth, out);
      } else {
        ok = object(t, depth, out);
      }
    }
    path.pop_back();
    return ok;
  }

  bool sequence(int t, int depth, Value& out) {
    Array items;
    const auto len = static_cast<lua_Integer>(lua_rawlen(L, t));
    for (lua_Integer i = 1; i <= len; ++i) {
      lua_rawgeti(L, t, i);
      Value v;
      const bool ok = convert(-1, depth + 1, v);
      lua_pop(L, 1);
      if (!ok) return false;
      items.push_back(std::move(v));
    }
    out = Value(std::move(items));
    return true;
  }

  bool key_text(int index, std::string& text) {
    switch (lua_type(L, index)) {
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        if (!protocol::valid_utf8(std::string_view(s, len))) return failed(UTF8_MESSAGE);
        text.assign(s, len);
        return true;
      }
      case LUA_TNUMBER:
        if (lua_isinteger(L, index)) {
          text = std::to_string(lua_tointeger(L, index));
          return true;
        }
        if (!std::isfinite(lua_tonumber(L, index))) return failed(KEY_MESSAGE);
        text = float_key_text(lua_tonumber(L, index));
        return true;
      default: return failed(KEY_MESSAGE);
    }
  }

  bool object(int t, int depth, Value& out) {
    std::vector<Member> members;
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
      std::string key;
      Value v;
      if (!key_text(-2, key) || !convert(-1, depth + 1, v)) {
        lua_pop(L, 2);
        return false;
      }
      members.emplace_back(std::move(key), std::move(v));
      lua_pop(L, 1);
    }
    out = Value(Object::from_unsorted(std::move(members)));
    return true;
  }
};

int raise_on_read(lua_State* L) { return luaL_error(L, "leitura recusada"); }

// __index of a metatable: answers true for every name but "__json_array".
int object_by_index(lua_State* L) {
  const char* name = lua_tostring(L, 2);
  lua_pushboolean(L, name != nullptr && std::string_view(name) != "__json_array");
  return 1;
}

int host_function(lua_State*) { return 0; }

// What a value becomes on its way to Lua and back: object members that are
// null do not exist on the Lua side.
Value without_null_members(const Value& v) {
  if (v.is_array()) {
    Array items;
    for (const Value& item : v.as_array()) items.push_back(without_null_members(item));
    return Value(std::move(items));
  }
  if (v.is_object()) {
    std::vector<Member> members;
    for (const auto& [key, member] : v.as_object()) {
      if (!member.is_null()) members.emplace_back(key, without_null_members(member));
    }
    return Value(Object::from_sorted(std::move(members)));
  }
  return v;
}

const char* const WORDS[] = {"width", "height", "commands", "overlay", "kind", "sprite", "rect", "text",
                             "image", "uv",     "color",    "x",       "y",    "w",      "h",    "scale",
                             "font",  "ui",     "pixels",   "lightmap", "title", "\xff",  "é",    "",
                             "backdrop", "layout", "uiScale", "world", "requests", "a",  "\xc3"};
const double FLOATS[] = {0.5, 1.0, 2.0, -0.0, 255.5, 1e300, -3.25, 0.0 / 1.0};
// Numbers at the edges of what Lua and the boundary tell apart.
const lua_Integer BIG_INTEGERS[] = {std::numeric_limits<lua_Integer>::max(), std::numeric_limits<lua_Integer>::min() + 1,
                                    (lua_Integer{1} << 53) + 1, -(lua_Integer{1} << 31), lua_Integer{1} << 32, 4096};
const double ODD_FLOATS[] = {9007199254740993.0, 9.2233720368547758e18, -9.2233720368547758e18, 5e-324,
                             1.7976931348623157e308, 0.1, 1e16, -1.5};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool empty() const { return at >= size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// Metatables made once per run, kept in the registry's slots 101 to 105.
void make_metatables(lua_State* L) {
  lua_createtable(L, 0, 1);  // 1: the shared array marker
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "__json_array");
  lua_rawseti(L, LUA_REGISTRYINDEX, 101);
  lua_createtable(L, 0, 1);  // 2: the shared object marker
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "__json_object");
  lua_rawseti(L, LUA_REGISTRYINDEX, 102);
  lua_createtable(L, 0, 1);  // 3: a false array marker
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__json_array");
  lua_rawseti(L, LUA_REGISTRYINDEX, 103);
  lua_createtable(L, 0, 0);  // 4: a metatable whose reads raise
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, raise_on_read);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_rawseti(L, LUA_REGISTRYINDEX, 104);
  lua_createtable(L, 0, 0);  // 5: an object marker read through __index
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, object_by_index);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_rawseti(L, LUA_REGISTRYINDEX, 105);
}

constexpr int MAX_STACK = 48;

// Runs the input's program; leaves exactly one value on the stack above `base`.
void build(lua_State* L, Input& in, int base) {
  while (!in.empty()) {
    const int top = lua_gettop(L) - base;
    const std::uint8_t op = in.next();
    // Every operation but those that only pop may push: the stack room
    // reserved at the start is never exceeded.
    if (top >= MAX_STACK && op % 16 != 7 && op % 16 != 8 && op % 16 != 9 && op % 16 != 13) continue;
    switch (op % 16) {
      case 0: lua_pushinteger(L, static_cast<std::int8_t>(in.next())); break;
      case 1: {
        const std::uint8_t b = in.next();
        if (b == 255) lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN());
        else if (b == 254) lua_pushnumber(L, -std::numeric_limits<double>::infinity());
        else if (b == 253) lua_pushinteger(L, std::numeric_limits<lua_Integer>::min());
        else lua_pushnumber(L, FLOATS[b % 8] + b / 8);
        break;
      }
      case 2: lua_pushstring(L, WORDS[in.next() % (sizeof WORDS / sizeof WORDS[0])]); break;
      case 3: lua_pushboolean(L, in.next() & 1); break;
      case 4: lua_pushnil(L); break;
      case 5: lua_pushlightuserdata(L, (in.next() & 1) ? &in : nullptr); break;
      case 6: lua_createtable(L, 0, 0); break;
      case 7:  // t[k] = v with t, k, v the top three
        if (top >= 3 && lua_istable(L, -3) && !lua_isnil(L, -2) &&
            !(lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)))) {
          lua_rawset(L, -3);
        }
        break;
      case 8:  // t[#t + 1] = v
        if (top >= 2 && lua_istable(L, -2)) lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
        break;
      case 9:  // t[i] = v at a small index, for holes and out-of-order keys
        if (top >= 2 && lua_istable(L, -2)) lua_rawseti(L, -2, in.next() % 9);
        break;
      case 10: {  // a metatable on the table on top
        if (top < 1 || !lua_istable(L, -1)) break;
        const std::uint8_t which = in.next() % 7;
        if (which < 5) {
          lua_rawgeti(L, LUA_REGISTRYINDEX, 101 + which);
        } else {
          lua_createtable(L, 0, 1);  // a fresh marker of either kind
          lua_pushboolean(L, 1);
          lua_setfield(L, -2, which == 5 ? "__json_array" : "__json_object");
        }
        lua_setmetatable(L, -2);
        break;
      }
      case 11:  // a copy of a value deeper in the stack: sharing and cycles
        if (top >= 1) lua_pushvalue(L, base + 1 + in.next() % top);
        break;
      case 12: lua_pushcfunction(L, host_function); break;
      case 13:
        if (top >= 1) lua_pop(L, 1);
        break;
      case 14: {
        const std::uint8_t b = in.next();
        if (b & 1) lua_pushinteger(L, BIG_INTEGERS[(b >> 1) % (sizeof BIG_INTEGERS / sizeof BIG_INTEGERS[0])]);
        else lua_pushnumber(L, ODD_FLOATS[(b >> 1) % (sizeof ODD_FLOATS / sizeof ODD_FLOATS[0])]);
        break;
      }
      case 15: {
        const std::uint8_t b = in.next();
        switch (b % 4) {
          case 0:  // a table with room preset in its array and hash parts
            lua_createtable(L, in.next() % 33, in.next() % 9);
            break;
          case 1: {  // a long string (stored apart from the short ones), maybe cut inside a character
            std::string text;
            const std::uint8_t n = in.next();
            for (int i = 0; i < 41 + n % 24; ++i) text += WORDS[(n + i) % (sizeof WORDS / sizeof WORDS[0])];
            if (b & 4) text.resize(text.size() - 1);
            lua_pushlstring(L, text.data(), text.size());
            break;
          }
          case 2:  // removes t[i]: a hole in either part, or a dead key
            if (top >= 1 && lua_istable(L, -1)) {
              lua_pushnil(L);
              lua_rawseti(L, -2, in.next() % 40);
            }
            break;
          default:  // t[i] = v at an index in the array part or beyond it
            if (top >= 2 && lua_istable(L, -2)) lua_rawseti(L, -2, 1 + in.next() % 40);
            break;
        }
        break;
      }
      default: break;
    }
  }
  // The root is the first value built; anything above it is dropped.
  if (lua_gettop(L) == base) lua_pushnil(L);
  lua_settop(L, base + 1);
}

struct Run {
  Input input;
};

int run_protected(lua_State* L) {
  auto* run = static_cast<Run*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (!lua_checkstack(L, MAX_STACK + 16)) return 0;
  make_metatables(L);
  build(L, run->input, 0);

  // The metamethods above only read, so every walk sees the same value.
  Result<Value> fast = data::from_lua(L, 1);
  Reference reference{L, {}, {}};
  Value expected;
  const bool reference_ok = reference.convert(1, 0, expected);
  const auto same = [&](const Result<Value>& got) {
    if (got.ok() != reference_ok) return false;
    return reference_ok ? *got == expected : got.message() == reference.error;
  };
  if (!same(fast) || !same(data::from_lua_reference(L, 1))) std::abort();
  if (auto direct = data::from_lua_direct(L, 1); direct && !same(*direct)) std::abort();
  if (!reference_ok) return 0;

  // Back to Lua and here again: the same value, but for null members.
  data::to_lua(L, *fast);
  Result<Value> again = data::from_lua(L, -1);
  if (!again.ok() || !(*again == without_null_members(*fast))) std::abort();
  lua_pop(L, 1);

  auto frame = engine::read_frame(*fast);
  if (frame.ok()) {
    auto valid = frame->validate();
    if (!valid.ok() && valid.message().empty()) std::abort();
  } else if (frame.message().empty()) {
    std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return 0;
  Run run{Input{data, size}};
  lua_pushcfunction(L, run_protected);
  lua_pushlightuserdata(L, &run);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    // Only memory can fail here; anything else is a finding.
    const char* message = lua_tostring(L, -1);
    if (message == nullptr || std::string_view(message) != "not enough memory") std::abort();
  }
  lua_close(L);
  return 0;
}
