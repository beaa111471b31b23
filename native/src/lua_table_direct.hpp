#pragma once
// Reading Lua tables in place, without the C API: the array part, then the
// hash nodes, in the order lua_next visits them. The data boundary walks
// every frame the scripts return, and through the API that walk alone costs
// about half of what the script spent building the frame; reading the
// interpreter's own structures costs a fraction of it.
//
// This is the only file that knows the interpreter's internals. It is written
// for the exact release pinned below, which the build compiles in from
// source; another release must be read anew before the pin is moved. Every
// read here is a plain load: nothing allocates, runs a metamethod or steps
// the collector, except `raw_field`, which may intern its name as lua_getfield
// would.
//
// Pointers handed out stay valid only while no script code runs and the
// tables are not changed.
#include <cstddef>
#include <string_view>

#include "lobject.h"
#include "lstring.h"
#include "ltable.h"

static_assert(LUA_VERSION_RELEASE_NUM == 50404,
              "lua_table_direct.hpp reads the table layout of Lua 5.4.4; check it against this release");

namespace duskmoor::data::lua_direct {

using LuaTable = ::Table;
using Slot = ::TValue;

enum class Kind : unsigned char { Nil, Boolean, Integer, Float, String, Table, NullPointer, HostObject };

inline Kind kind(const Slot* v) {
  switch (ttypetag(v)) {
    case LUA_VNUMINT: return Kind::Integer;
    case LUA_VNUMFLT: return Kind::Float;
    case LUA_VSHRSTR:
    case LUA_VLNGSTR: return Kind::String;
    case LUA_VTABLE: return Kind::Table;
    case LUA_VNIL:
    case LUA_VEMPTY:
    case LUA_VABSTKEY: return Kind::Nil;
    case LUA_VFALSE:
    case LUA_VTRUE: return Kind::Boolean;
    case LUA_VLIGHTUSERDATA: return pvalue(v) == nullptr ? Kind::NullPointer : Kind::HostObject;
    default: return Kind::HostObject;  // functions, threads, full userdata
  }
}

// Quicker single-kind tests than kind() for loops that ask one question.
inline bool is_string(const Slot* v) { return ttisstring(v); }
inline bool is_integer(const Slot* v) { return ttisinteger(v); }

inline bool boolean(const Slot* v) { return !l_isfalse(v); }
inline lua_Integer integer(const Slot* v) { return ivalue(v); }
inline lua_Number number(const Slot* v) { return fltvalue(v); }
inline std::string_view string(const Slot* v) {
  const TString* s = tsvalue(v);
  return {getstr(s), tsslen(s)};
}
inline LuaTable* table(const Slot* v) { return hvalue(v); }

// The table at a stack index (the caller has checked that it is one): the
// pointer lua_topointer gives for a table is the table itself.
inline LuaTable* table_at(lua_State* L, int index) {
  return static_cast<LuaTable*>(const_cast<void*>(lua_topointer(L, index)));
}

inline LuaTable* metatable(const LuaTable* t) { return t->metatable; }

// meta[name] read raw, as lua_getfield reads a table that has no metatable
// of its own. Lua truth: anything but nil and false.
inline bool raw_field(lua_State* L, LuaTable* meta, const char* name) {
  return !l_isfalse(luaH_getshortstr(meta, luaS_new(L, name)));
}

// The border lua_rawlen reports (it may update the table's length hint, as
// lua_rawlen does).
inline lua_Unsigned raw_length(LuaTable* t) { return luaH_getn(t); }

// t[i] read raw, as lua_rawgeti reads it.
inline const Slot* raw_get(LuaTable* t, lua_Integer i) {
  if (static_cast<lua_Unsigned>(i) - 1u < t->alimit) return &t->array[i - 1];
  return luaH_getint(t, i);
}

// The entries of a table in lua_next order. `key` is a copy (an array slot
// has no stored key); `value` points into the table.
class Entries {
 public:
  explicit Entries(const LuaTable* t)
      : t_(t), array_size_(luaH_realasize(t)), end_(array_size_ + static_cast<unsigned>(sizenode(t))) {}

  bool next() {
    while (at_ < array_size_) {
      const Slot* v = &t_->array[at_++];
      if (isempty(v)) continue;
      setivalue(&key_, static_cast<lua_Integer>(at_));
      value_ = v;
      return true;
    }
    while (at_ < end_) {
      const Node* n = gnode(t_, at_ - array_size_);
      ++at_;
      if (isempty(gval(n))) continue;
      key_.value_ = keyval(n);
      key_.tt_ = keytt(n);
      value_ = gval(n);
      return true;
    }
    return false;
  }
  const Slot* key() const { return &key_; }
  const Slot* value() const { return value_; }

 private:
  const LuaTable* t_;
  unsigned array_size_;
  unsigned end_;
  unsigned at_ = 0;
  Slot key_{};
  const Slot* value_ = nullptr;
};

}  // namespace duskmoor::data::lua_direct
