#include "data.hpp"

#include <lua.hpp>

#include <cmath>
#include <vector>

#include "protocol/float_text.hpp"

namespace duskmoor::data {

namespace {

constexpr const char* DEPTH_MESSAGE = "Dados Lua excedem a profundidade permitida";
constexpr const char* CYCLE_MESSAGE = "Referência cíclica nos dados Lua";
constexpr const char* NON_FINITE_MESSAGE = "Número Lua não finito na fronteira de dados";
constexpr const char* KEY_MESSAGE = "Chave Lua não serializável";
constexpr const char* HOST_OBJECT_MESSAGE = "A fronteira aceita dados, não funções ou objetos do host";
constexpr const char* UTF8_MESSAGE = "Texto Lua com UTF-8 inválido na fronteira de dados";

// The marker names, as Lua strings kept in the registry would save a hash per
// lookup, but lua_getfield on an interned short string is already cheap.
constexpr const char* ARRAY_MARKER = "__json_array";
constexpr const char* OBJECT_MARKER = "__json_object";

void push_marked_table(lua_State* L, int narr, int nrec, const char* marker) {
  lua_createtable(L, narr, nrec);
  lua_createtable(L, 0, 1);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, marker);
  lua_setmetatable(L, -2);
}

// Reads metatable[marker] with an ordinary (metamethod-honouring) read. An error
// while reading counts as "absent", so such reads run under their own pcall.
int read_marker_protected(lua_State* L) {
  // stack: metatable, marker name
  lua_gettable(L, 1);
  return 1;
}

// Is the marker set on the table at `index`? Leaves the stack unchanged.
bool marker_set(lua_State* L, int index, const char* marker) {
  if (!lua_getmetatable(L, index)) return false;
  bool set = false;
  if (!lua_getmetatable(L, -1)) {
    // A plain metatable: a raw read is an ordinary read.
    lua_pushstring(L, marker);
    lua_rawget(L, -2);
    set = lua_toboolean(L, -1);
    lua_pop(L, 2);
    return set;
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, read_marker_protected);
  lua_pushvalue(L, -2);
  lua_pushstring(L, marker);
  if (lua_pcall(L, 2, 1, 0) == LUA_OK) set = lua_toboolean(L, -1);
  lua_pop(L, 2);  // result or error, metatable
  return set;
}

class Converter {
 public:
  explicit Converter(lua_State* L) : L_(L) {}

  bool convert(int index, int depth, Value& out) {
    if (depth > MAX_DEPTH) return failed(DEPTH_MESSAGE);
    switch (lua_type(L_, index)) {
      case LUA_TNIL: out = Value(); return true;
      case LUA_TBOOLEAN: out = Value(lua_toboolean(L_, index) != 0); return true;
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L_, index) == nullptr) {
          out = Value();
          return true;
        }
        return failed(HOST_OBJECT_MESSAGE);
      case LUA_TNUMBER: {
        if (lua_isinteger(L_, index)) {
          out = Value(static_cast<long long>(lua_tointeger(L_, index)));
          return true;
        }
        const double d = lua_tonumber(L_, index);
        if (!std::isfinite(d)) return failed(NON_FINITE_MESSAGE);
        out = Value(d);
        return true;
      }
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        std::string_view text(s, len);
        if (!valid_utf8(text)) return failed(UTF8_MESSAGE);
        out = Value(text);
        return true;
      }
      case LUA_TTABLE: return convert_table(lua_absindex(L_, index), depth, out);
      default: return failed(HOST_OBJECT_MESSAGE);
    }
  }

  std::string error;

 private:
  lua_State* L_;
  // Tables on the current path. At most 129 entries, so a linear scan is
  // faster than hashing.
  std::vector<const void*> path_;

  bool failed(const char* message) {
    error = message;
    return false;
  }

  bool convert_table(int t, int depth, Value& out) {
    const void* id = lua_topointer(L_, t);
    for (const void* p : path_) {
      if (p == id) return failed(CYCLE_MESSAGE);
    }
    if (!lua_checkstack(L_, 4)) return failed(DEPTH_MESSAGE);
    path_.push_back(id);
    bool ok;
    if (marker_set(L_, t, ARRAY_MARKER)) {
      ok = convert_sequence(t, depth, out);
    } else {
      // Count the entries and see whether the keys are exactly 1..n.
      lua_Integer n = 0;
      lua_Integer max_key = 0;
      bool all_positive_ints = true;
      lua_pushnil(L_);
      while (lua_next(L_, t) != 0) {
        if (n == 0 && !lua_isinteger(L_, -2)) {
          // A first key that is no integer settles it: an object. Convert in
          // this same traversal instead of counting first.
          ok = convert_object(t, depth, 8, out, true);
          path_.pop_back();
          return ok;
        }
        ++n;
        if (all_positive_ints) {
          if (lua_isinteger(L_, -2)) {
            const lua_Integer k = lua_tointeger(L_, -2);
            if (k < 1) all_positive_ints = false;
            else if (k > max_key) max_key = k;
          } else {
            all_positive_ints = false;
          }
        }
        lua_pop(L_, 1);
      }
      if (n == 0) {
        out = Value(Object());
        ok = true;
      } else if (all_positive_ints && max_key <= n && !marker_set(L_, t, OBJECT_MARKER)) {
        ok = convert_sequence(t, depth, out);
      } else {
        ok = convert_object(t, depth, n, out, false);
      }
    }
    path_.pop_back();
    return ok;
  }

  bool convert_sequence(int t, int depth, Value& out) {
    const auto len = static_cast<lua_Integer>(lua_rawlen(L_, t));
    out = Value(Array());
    Array& array = out.as_array();
    array.resize(static_cast<std::size_t>(len));
    // Converted in place: no temporary Value per element.
    for (lua_Integer i = 1; i <= len; ++i) {
      lua_rawgeti(L_, t, i);
      const bool ok = convert(-1, depth + 1, array[static_cast<std::size_t>(i - 1)]);
      lua_pop(L_, 1);
      if (!ok) return false;
    }
    return true;
  }

  bool key_text(int index, std::string& key) {
    switch (lua_type(L_, index)) {
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        key.assign(s, len);
        if (!valid_utf8(key)) return failed(UTF8_MESSAGE);
        return true;
      }
      case LUA_TNUMBER:
        if (lua_isinteger(L_, index)) {
          key = std::to_string(lua_tointeger(L_, index));
          return true;
        } else {
          const double d = lua_tonumber(L_, index);
          if (!std::isfinite(d)) return failed(KEY_MESSAGE);
          key = float_key_text(d);
          return true;
        }
      default: return failed(KEY_MESSAGE);
    }
  }

  // With `resumed`, the traversal has begun: the first key and value are on
  // the stack already.
  bool convert_object(int t, int depth, lua_Integer n, Value& out, bool resumed) {
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(n));
    if (!resumed) lua_pushnil(L_);
    while (resumed || lua_next(L_, t) != 0) {
      resumed = false;
      // key at -2, value at -1; neither is modified in place, so lua_next
      // keeps working.
      Member& m = members.emplace_back();
      if (!key_text(-2, m.first) || !convert(-1, depth + 1, m.second)) {
        lua_pop(L_, 2);
        return false;
      }
      lua_pop(L_, 1);
    }
    out = Value(Object::from_unsorted(std::move(members)));
    return true;
  }
};

}  // namespace

bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;       // overlong
      else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

void to_lua(lua_State* L, const Value& value) {
  luaL_checkstack(L, 3, "pilha Lua esgotada na conversão de dados");
  switch (value.kind()) {
    case Value::Kind::Null: lua_pushnil(L); break;
    case Value::Kind::Bool: lua_pushboolean(L, value.as_bool()); break;
    case Value::Kind::UInt: {
      const std::uint64_t u = value.as_uint();
      if (u <= static_cast<std::uint64_t>(LUA_MAXINTEGER)) lua_pushinteger(L, static_cast<lua_Integer>(u));
      else lua_pushnumber(L, static_cast<lua_Number>(u));
      break;
    }
    case Value::Kind::Int: lua_pushinteger(L, static_cast<lua_Integer>(value.as_negative())); break;
    case Value::Kind::Float: lua_pushnumber(L, value.as_float()); break;
    case Value::Kind::String: {
      const std::string& s = value.as_string();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case Value::Kind::Array: {
      const Array& a = value.as_array();
      push_marked_table(L, static_cast<int>(a.size()), 0, ARRAY_MARKER);
      lua_Integer i = 1;
      for (const Value& element : a) {
        if (element.is_null()) lua_pushlightuserdata(L, nullptr);  // keeps later indices in place
        else to_lua(L, element);
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case Value::Kind::Object: {
      const Object& o = value.as_object();
      push_marked_table(L, 0, static_cast<int>(o.size()), OBJECT_MARKER);
      for (const auto& [key, member] : o) {
        if (member.is_null()) continue;  // a nil member is no member
        lua_pushlstring(L, key.data(), key.size());
        to_lua(L, member);
        lua_rawset(L, -3);
      }
      break;
    }
  }
}

Result<Value> from_lua(lua_State* L, int index) {
  Converter converter(L);
  Value out;
  if (!converter.convert(lua_absindex(L, index), 0, out)) return fail(converter.error);
  return out;
}

}  // namespace duskmoor::data
