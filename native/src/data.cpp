#include "data.hpp"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lua_table_direct.hpp"
#include "protocol/float_text.hpp"
#include "protocol/utf8.hpp"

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

// A key of an object being walked: Lua's own text (anchored by the table),
// or, for a number key, its text in `Level::texts`.
struct Key {
  const char* text;
  std::size_t size;
  int owned;  // index into Level::texts, or -1
};

// The entries of one object while its table is walked; one per depth, reused.
struct Level {
  std::vector<Key> keys;
  std::vector<Value> values;
  std::vector<std::string> texts;
  bool walking = false;
};

// Lengths are only reservation hints: a border can lie far beyond a table's
// entry count, and a reservation must not trust it.
constexpr std::size_t RESERVE_LIMIT = 4096;

// Remembers, by address, which strings of the tree being walked are valid
// UTF-8 (see ApiConverter on why an address names a content).
class Utf8Memo {
 public:
  bool valid(const char* s, std::size_t len) {
    const std::size_t slot = (reinterpret_cast<std::uintptr_t>(s) >> 4) % SLOTS;
    if (valid_[slot] == s) return true;
    if (!protocol::valid_utf8(std::string_view(s, len))) return false;
    valid_[slot] = s;
    return true;
  }
  void forget() { valid_.fill(nullptr); }

 private:
  static constexpr std::size_t SLOTS = 64;
  std::array<const char*, SLOTS> valid_{};
};

// How sets of string keys, walked in a given order, sort: objects of one
// kind (every command of a frame) share their key strings and walk order.
class KeyShapes {
 public:
  struct Shape {
    std::vector<const char*> keys;
    std::vector<std::string> sorted;
    std::vector<std::uint32_t> order;  // walk index of each sorted member
    std::vector<std::uint32_t> rank;   // sorted place of each walked key
    std::size_t first_invalid = 0;     // walk index of the first key that is not UTF-8, or the count
  };

  const Shape& of(const std::vector<Key>& keys) {
    const auto same = [&keys](const Shape& shape) {
      if (shape.keys.size() != keys.size()) return false;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (shape.keys[i] != keys[i].text) return false;
      }
      return true;
    };
    if (last_ < shapes_.size() && same(shapes_[last_])) return shapes_[last_];
    // Kinds of objects alternate (sprites, rectangles, texts): a hash of the
    // key addresses finds the shape without comparing against each.
    std::uint64_t h = keys.size();
    for (const Key& key : keys) h = (h ^ (reinterpret_cast<std::uintptr_t>(key.text) >> 3)) * 0x9E3779B97F4A7C15ull;
    const std::size_t slot = static_cast<std::size_t>(h >> 58);  // 64 slots
    if (const std::size_t i = index_[slot]; i < shapes_.size() && same(shapes_[i])) {
      last_ = i;
      return shapes_[i];
    }
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
      if (same(shapes_[i])) {
        last_ = i;
        index_[slot] = i;
        return shapes_[i];
      }
    }
    Shape shape;
    shape.order.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      shape.keys.push_back(keys[i].text);
      shape.order[i] = static_cast<std::uint32_t>(i);
    }
    const auto view = [&keys](std::uint32_t i) { return std::string_view(keys[i].text, keys[i].size); };
    std::sort(shape.order.begin(), shape.order.end(), [&view](std::uint32_t a, std::uint32_t b) { return view(a) < view(b); });
    for (std::uint32_t i : shape.order) shape.sorted.emplace_back(view(i));
    shape.rank.resize(keys.size());
    for (std::size_t j = 0; j < shape.order.size(); ++j) shape.rank[shape.order[j]] = static_cast<std::uint32_t>(j);
    shape.first_invalid = keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!protocol::valid_utf8(view(static_cast<std::uint32_t>(i)))) {
        shape.first_invalid = i;
        break;
      }
    }
    if (shapes_.size() < MAX_SHAPES) {
      shapes_.push_back(std::move(shape));
      last_ = shapes_.size() - 1;
    } else {
      last_ = (last_ + 1) % MAX_SHAPES;
      shapes_[last_] = std::move(shape);
    }
    index_[slot] = last_;
    return shapes_[last_];
  }
  void forget() {
    shapes_.clear();
    last_ = 0;
  }

 private:
  static constexpr std::size_t MAX_SHAPES = 16;
  std::vector<Shape> shapes_;
  std::size_t last_ = 0;
  // Shape index by key-address hash; an entry may be stale, so it is checked.
  std::array<std::size_t, 64> index_{};
};

// The members of an object walked into `level`, in key order; for equal key
// texts the one walked later wins.
Object members_of(Level& level, KeyShapes& shapes) {
  std::vector<Member> members;
  members.reserve(level.keys.size());
  if (level.texts.empty()) {
    // String keys only: distinct by content, so the order is a permutation.
    const KeyShapes::Shape& shape = shapes.of(level.keys);
    for (std::size_t i = 0; i < shape.order.size(); ++i) {
      members.emplace_back(shape.sorted[i], std::move(level.values[shape.order[i]]));
    }
    return Object::from_sorted(std::move(members));
  }
  for (std::size_t i = 0; i < level.keys.size(); ++i) {
    const Key& key = level.keys[i];
    if (key.owned >= 0) members.emplace_back(std::move(level.texts[static_cast<std::size_t>(key.owned)]), std::move(level.values[i]));
    else members.emplace_back(std::string(key.text, key.size), std::move(level.values[i]));
  }
  return Object::from_unsorted(std::move(members));
}

// The public-API walk. from_lua uses it where the direct walk declines, and
// it is the reference the direct walk is tested against.
//
// Keys and string values crossing in one conversion are mostly the same few
// interned strings. While a conversion runs, no string of the tree it walks can
// be freed: the tree is anchored on the stack, and no script code runs to
// change it except a marker metamethod (see marker_in_metatable). So a string's address
// names its content, and facts about it can be remembered by address: that its
// text is valid UTF-8, and how a set of keys walked in a given order sorts.
class ApiConverter {
 public:
  explicit ApiConverter(lua_State* L) : L_(L) {}

  // Appends the value at `index` to `into`. Scalars are built in place, which
  // matters: most of a frame is numbers.
  bool append(std::vector<Value>& into, int index, int depth) {
    return append_typed(into, index, lua_type(L_, index), depth);
  }

  // The same, for a value whose Lua type the caller already has (lua_rawgeti
  // and lua_next return it, so the hot loops skip a lua_type call).
  bool append_typed(std::vector<Value>& into, int index, int type, int depth) {
    if (depth > MAX_DEPTH) return failed(DEPTH_MESSAGE);
    switch (type) {
      case LUA_TNUMBER: {
        if (lua_isinteger(L_, index)) {
          into.emplace_back(static_cast<long long>(lua_tointeger(L_, index)));
          return true;
        }
        const double d = lua_tonumber(L_, index);
        if (!std::isfinite(d)) return failed(NON_FINITE_MESSAGE);
        into.emplace_back(d);
        return true;
      }
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        if (!known_utf8(s, len)) return failed(UTF8_MESSAGE);
        into.emplace_back(std::string_view(s, len));
        return true;
      }
      case LUA_TTABLE: {
        // Deeper tables never touch `into`, so the slot stays put.
        Value& slot = into.emplace_back();
        return convert_table(lua_absindex(L_, index), depth, slot);
      }
      case LUA_TNIL: into.emplace_back(); return true;
      case LUA_TBOOLEAN: into.emplace_back(lua_toboolean(L_, index) != 0); return true;
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L_, index) != nullptr) return failed(HOST_OBJECT_MESSAGE);
        into.emplace_back();
        return true;
      default: return failed(HOST_OBJECT_MESSAGE);
    }
  }

  std::string error;

 private:
  lua_State* L_;
  // Tables on the current path. At most 129 entries, so a linear scan is
  // faster than hashing.
  std::vector<const void*> path_;
  std::vector<Level> levels_;
  KeyShapes shapes_;
  Utf8Memo utf8_;
  // The last metatable whose array marker was read plainly, and the answer.
  // Frames mark every list through one shared metatable, so this spares a
  // field read per list. Only script code could change the answer, and any
  // script code run by a marker read forgets it.
  const void* plain_meta_ = nullptr;
  bool plain_meta_array_ = false;

  bool failed(const char* message) {
    error = message;
    return false;
  }

  bool known_utf8(const char* s, std::size_t len) { return utf8_.valid(s, len); }

  // Is the marker set on the table at `t`? Leaves the stack unchanged.
  bool marker_set(int t, const char* marker) {
    if (!lua_getmetatable(L_, t)) return false;
    const bool set = marker_in_metatable(marker);
    lua_pop(L_, 1);
    return set;
  }

  // Reads the marker from the metatable on top of the stack, leaving it there.
  // A read through a metamethod runs script code, which may change the tree
  // and free strings: what was remembered by address is dropped then. The
  // plain read uses lua_getfield, which never runs a collection step (and so
  // no finalizer), unlike lua_pushstring.
  bool marker_in_metatable(const char* marker) {
    bool set = false;
    if (!lua_getmetatable(L_, -1)) {
      // A metatable without its own metatable: this read is a raw one.
      lua_getfield(L_, -1, marker);
      set = lua_toboolean(L_, -1);
      lua_pop(L_, 1);
      return set;
    }
    lua_pop(L_, 1);
    own_walked_keys();
    lua_pushcfunction(L_, read_marker_protected);
    lua_pushvalue(L_, -2);
    lua_pushstring(L_, marker);
    if (lua_pcall(L_, 2, 1, 0) == LUA_OK) set = lua_toboolean(L_, -1);
    lua_pop(L_, 1);  // result or error
    utf8_.forget();
    shapes_.forget();
    plain_meta_ = nullptr;
    return set;
  }

  // The array marker of the metatable on top of the stack, leaving it there.
  bool array_marker_in_metatable() {
    const void* meta = lua_topointer(L_, -1);
    if (meta == plain_meta_) return plain_meta_array_;
    if (lua_getmetatable(L_, -1)) {
      lua_pop(L_, 1);
      return marker_in_metatable(ARRAY_MARKER);
    }
    const bool set = marker_in_metatable(ARRAY_MARKER);
    plain_meta_ = meta;
    plain_meta_array_ = set;
    return set;
  }

  // Before script code runs, keys already met by the walks in progress are
  // copied: the script may drop them from their tables.
  void own_walked_keys() {
    for (Level& level : levels_) {
      if (!level.walking) continue;
      for (Key& key : level.keys) {
        if (key.owned >= 0) continue;
        level.texts.emplace_back(key.text, key.size);
        key.owned = static_cast<int>(level.texts.size() - 1);
      }
    }
  }

  [[gnu::noinline]] bool convert_table(int t, int depth, Value& out) {
    const void* id = lua_topointer(L_, t);
    for (const void* p : path_) {
      if (p == id) return failed(CYCLE_MESSAGE);
    }
    if (!lua_checkstack(L_, 4)) return failed(DEPTH_MESSAGE);
    // Sized once, at the outermost table, before any Level is referenced.
    if (levels_.empty()) levels_.resize(MAX_DEPTH + 1);
    path_.push_back(id);
    const bool has_meta = lua_getmetatable(L_, t) != 0;
    bool array_marked = false;
    if (has_meta) {
      array_marked = array_marker_in_metatable();
      lua_pop(L_, 1);
    }
    const bool ok = array_marked ? convert_sequence(t, depth, Array(), out) : convert_entries(t, depth, has_meta, out);
    path_.pop_back();
    return ok;
  }

  // Is the key of the walk (at -2) an integer? Lua stores float keys with an
  // integral value as integers, so a number key that converts is one.
  bool integer_key(lua_Integer& k) {
    if (lua_type(L_, -2) != LUA_TNUMBER) return false;
    int is_integer = 0;
    k = lua_tointegerx(L_, -2, &is_integer);
    return is_integer != 0;
  }

  // One walk settles the usual tables: keys met as 1, 2, 3, ... (Lua's array
  // part) make a sequence, a string met first makes an object. Values of the
  // leading keys 1..count are converted as they come: they are the first
  // entries of the walk and the first of the sequence alike, so an error among
  // them is the one either reading would report first.
  bool convert_entries(int t, int depth, bool has_meta, Value& out) {
    Array leading;
    lua_Integer count = 0;
    lua_pushnil(L_);
    while (lua_next(L_, t) != 0) {
      lua_Integer k = 0;
      if (!integer_key(k) || k != count + 1) {
        if (count == 0 && lua_type(L_, -2) == LUA_TSTRING) return convert_object(t, depth, std::move(leading), true, out);
        lua_pop(L_, 2);
        return convert_irregular(t, depth, has_meta, std::move(leading), out);
      }
      if (count == 0) leading.reserve(std::min<std::size_t>(lua_rawlen(L_, t), RESERVE_LIMIT));
      const bool ok = append(leading, -1, depth + 1);
      lua_pop(L_, ok ? 1 : 2);
      if (!ok) return false;
      ++count;
    }
    if (count == 0) {
      out = Value(Object());
      return true;
    }
    if (has_meta && marker_set(t, OBJECT_MARKER)) {
      lua_pushinteger(L_, count);  // walk on after the last key: there is none
      return convert_object(t, depth, std::move(leading), false, out);
    }
    out = Value(std::move(leading));
    return true;
  }

  // Integer keys out of order, holes, or a mix of kinds: count the entries,
  // then read the rest as a sequence or as an object.
  bool convert_irregular(int t, int depth, bool has_meta, Array leading, Value& out) {
    lua_Integer n = 0;
    lua_Integer max_key = 0;
    bool all_positive_ints = true;
    lua_pushnil(L_);
    while (lua_next(L_, t) != 0) {
      ++n;
      if (all_positive_ints) {
        lua_Integer k = 0;
        if (!integer_key(k) || k < 1) all_positive_ints = false;
        else if (k > max_key) max_key = k;
      }
      lua_pop(L_, 1);
    }
    if (all_positive_ints && max_key <= n && !(has_meta && marker_set(t, OBJECT_MARKER))) {
      return convert_sequence(t, depth, std::move(leading), out);
    }
    // The leading keys are the first entries of the walk: go on after them.
    if (leading.empty()) lua_pushnil(L_);
    else lua_pushinteger(L_, static_cast<lua_Integer>(leading.size()));
    return convert_object(t, depth, std::move(leading), false, out);
  }

  // Elements 1..len by raw reads; `done` holds elements already converted.
  // The type lua_rawgeti returns drives the conversion.
  bool convert_sequence(int t, int depth, Array done, Value& out) {
    const auto len = static_cast<std::size_t>(lua_rawlen(L_, t));
    done.reserve(std::min(len, RESERVE_LIMIT));
    for (std::size_t i = done.size(); i < len; ++i) {
      const int type = lua_rawgeti(L_, t, static_cast<lua_Integer>(i + 1));
      const bool ok = append_typed(done, -1, type, depth + 1);
      lua_settop(L_, -2);
      if (!ok) return false;
    }
    out = Value(std::move(done));
    return true;
  }

  bool read_key(int index, Level& level) {
    switch (lua_type(L_, index)) {
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        if (!known_utf8(s, len)) return failed(UTF8_MESSAGE);
        level.keys.push_back({s, len, -1});
        return true;
      }
      case LUA_TNUMBER:
        if (lua_isinteger(L_, index)) {
          level.texts.push_back(std::to_string(lua_tointeger(L_, index)));
        } else {
          const double d = lua_tonumber(L_, index);
          if (!std::isfinite(d)) return failed(KEY_MESSAGE);
          level.texts.push_back(float_key_text(d));
        }
        level.keys.push_back({nullptr, 0, static_cast<int>(level.texts.size() - 1)});
        return true;
      default: return failed(KEY_MESSAGE);
    }
  }

  // Walks the object's entries in Lua's order. `leading` holds the values of
  // keys 1..size, met first. With `resumed`, the walk has begun: a key and its
  // value are on the stack; otherwise the key to walk on from is.
  bool convert_object(int t, int depth, Array leading, bool resumed, Value& out) {
    Level& level = levels_[static_cast<std::size_t>(depth)];
    level.keys.clear();
    level.values.clear();
    level.texts.clear();
    for (std::size_t i = 0; i < leading.size(); ++i) {
      level.texts.push_back(std::to_string(i + 1));
      level.keys.push_back({nullptr, 0, static_cast<int>(i)});
      level.values.push_back(std::move(leading[i]));
    }
    // key at -2, value at -1; neither is modified in place, so lua_next keeps
    // working. Deeper tables use deeper levels, so `level` stays put.
    level.walking = true;
    while (resumed || lua_next(L_, t) != 0) {
      resumed = false;
      if (!read_key(-2, level) || !append(level.values, -1, depth + 1)) {
        lua_pop(L_, 2);
        level.walking = false;
        return false;
      }
      lua_pop(L_, 1);
    }
    level.walking = false;
    out = Value(members_of(level, shapes_));
    return true;
  }
};

// The walk from_lua takes: the same rules, read from the tables in place
// (lua_table_direct.hpp). It runs no script code, so nothing it walks can
// change or be freed while it runs. Where the rules would run script code,
// a marker read through a metatable's own metatable, it declines before
// doing anything observable, and the whole conversion goes to the public-API
// walk, which runs that code at the same point.
//
// Results and the first error found are those of the public-API walk: values
// are converted in the same order (array elements by index, object members
// in lua_next order, a key before its value).
class DirectConverter {
 public:
  explicit DirectConverter(lua_State* L) : L_(L) {}

  bool convert_root(lua_direct::LuaTable* t, Value& out) {
    levels_.resize(MAX_DEPTH + 1);
    return convert_table(t, 0, out);
  }

  std::string error;
  bool declined = false;

 private:
  using Kind = lua_direct::Kind;
  using Slot = lua_direct::Slot;
  using LuaTable = lua_direct::LuaTable;

  // What the walk keeps per depth: the keys of the object being listed and,
  // for string keys, where each walked member lands in key order.
  struct Walk {
    std::vector<Key> keys;
    std::vector<const Slot*> values;
    std::vector<std::uint32_t> rank;
  };

  lua_State* L_;
  std::vector<const LuaTable*> path_;
  std::vector<Level> levels_;
  std::vector<Walk> walks_ = std::vector<Walk>(MAX_DEPTH + 1);
  KeyShapes shapes_;
  Utf8Memo utf8_;
  // The last metatable whose array marker was read, and the answer. Frames
  // mark every list through one shared metatable.
  const LuaTable* meta_ = nullptr;
  bool meta_array_ = false;

  bool failed(const char* message) {
    error = message;
    return false;
  }

  // Builds the value in `slot`, which holds null (a default-constructed
  // Value, whose end needs nothing done): constructing over it spares the
  // variant visits a destruction or an assignment would cost, and values are
  // most of what a frame is made of.
  template <class... Args>
  static void put(Value& slot, Args&&... args) {
    std::construct_at(&slot, std::forward<Args>(args)...);
  }

  // Converts `v` into `slot` (null until then).
  bool convert_into(Value& slot, const Slot* v, int depth) {
    if (depth > MAX_DEPTH) return failed(DEPTH_MESSAGE);
    switch (lua_direct::kind(v)) {
      case Kind::Integer: put_integer(&slot, lua_direct::integer(v)); return true;
      case Kind::Float: {
        const double d = lua_direct::number(v);
        if (!std::isfinite(d)) return failed(NON_FINITE_MESSAGE);
        put(slot, d);
        return true;
      }
      case Kind::String: {
        const std::string_view s = lua_direct::string(v);
        if (!utf8_.valid(s.data(), s.size())) return failed(UTF8_MESSAGE);
        put(slot, s);
        return true;
      }
      case Kind::Table: return convert_table(lua_direct::table(v), depth, slot);
      case Kind::Nil:
      case Kind::NullPointer: return true;
      case Kind::Boolean: put(slot, lua_direct::boolean(v)); return true;
      case Kind::HostObject: break;
    }
    return failed(HOST_OBJECT_MESSAGE);
  }

  bool append(Array& into, const Slot* v, int depth) {
    if (depth > MAX_DEPTH) return failed(DEPTH_MESSAGE);
    return append_within(into, v, depth);
  }

  // Builds the Value of a Lua integer at `at` (uninitialised, or a null),
  // straight as the kind it normalises to: the signed constructor picks its
  // kind after constructing a null, a variant visit per number.
  static void put_integer(Value* at, lua_Integer i) {
    if (i >= 0) std::construct_at(at, static_cast<unsigned long long>(i));
    else std::construct_at(at, static_cast<long long>(i));
  }

  // append for a depth the caller has checked. Numbers are read inline:
  // light maps, uv and colours are lists of them.
  [[gnu::always_inline]] bool append_within(Array& into, const Slot* v, int depth) {
    switch (lua_direct::kind(v)) {
      case Kind::Integer: {
        const lua_Integer i = lua_direct::integer(v);
        if (i >= 0) into.emplace_back(static_cast<unsigned long long>(i));
        else into.emplace_back(static_cast<long long>(i));
        return true;
      }
      case Kind::Float: {
        const double d = lua_direct::number(v);
        if (!std::isfinite(d)) return failed(NON_FINITE_MESSAGE);
        into.emplace_back(d);
        return true;
      }
      default: return append_other(into, v, depth);
    }
  }

  [[gnu::noinline]] bool append_other(Array& into, const Slot* v, int depth) {
    // Deeper tables never touch `into`, so the slot stays put.
    return convert_into(into.emplace_back(), v, depth);
  }

  [[gnu::noinline]] bool convert_table(LuaTable* t, int depth, Value& out) {
    for (const LuaTable* p : path_) {
      if (p == t) return failed(CYCLE_MESSAGE);
    }
    LuaTable* meta = lua_direct::metatable(t);
    if (meta != nullptr && lua_direct::metatable(meta) != nullptr) {
      declined = true;
      return false;
    }
    path_.push_back(t);
    const bool ok = meta != nullptr && array_marker(meta) ? convert_sequence(t, depth, out)
                                                         : convert_entries(t, depth, meta, out);
    path_.pop_back();
    return ok;
  }

  bool array_marker(LuaTable* meta) {
    if (meta != meta_) {
      meta_ = meta;
      meta_array_ = lua_direct::raw_field(L_, meta, ARRAY_MARKER);
    }
    return meta_array_;
  }

  // Keys alone tell a sequence (exactly 1..n) from an object. The same pass
  // gathers string keys, so an object of string keys (nearly every object a
  // frame has) knows its member order before its values are read.
  bool convert_entries(LuaTable* t, int depth, LuaTable* meta, Value& out) {
    Walk& walk = walks_[static_cast<std::size_t>(depth)];
    walk.keys.clear();
    walk.values.clear();
    lua_Integer n = 0;
    lua_Integer max_key = 0;
    bool positive_integers = true;
    bool strings = true;
    lua_direct::Entries entries(t);
    while (entries.next()) {
      ++n;
      const Slot* key = entries.key();
      if (strings && lua_direct::is_string(key)) {
        const std::string_view s = lua_direct::string(key);
        walk.keys.push_back({s.data(), s.size(), -1});
        walk.values.push_back(entries.value());
        positive_integers = false;
        continue;
      }
      strings = false;
      if (positive_integers && lua_direct::is_integer(key) && lua_direct::integer(key) >= 1) {
        max_key = std::max(max_key, lua_direct::integer(key));
        continue;
      }
      // Neither a sequence nor string keys alone: the general object walk
      // lists the entries itself, so counting on is of no use.
      positive_integers = false;
      break;
    }
    if (n == 0) {
      put(out, Object());
      return true;
    }
    if (positive_integers && max_key <= n && !(meta != nullptr && lua_direct::raw_field(L_, meta, OBJECT_MARKER))) {
      return convert_sequence(t, depth, out);
    }
    if (strings) return convert_string_object(depth, walk, out);
    return convert_object(t, depth, out);
  }

  // A reservation may trust a border the table's own slots could hold; a
  // border beyond them (a lone far index) only hints.
  static std::size_t reservation(LuaTable* t, lua_Unsigned len) {
    const lua_Unsigned slots = static_cast<lua_Unsigned>(luaH_realasize(t)) + static_cast<lua_Unsigned>(sizenode(t));
    return len <= slots ? static_cast<std::size_t>(len) : std::min(static_cast<std::size_t>(len), RESERVE_LIMIT);
  }

  bool convert_sequence(LuaTable* t, int depth, Value& out) {
    const lua_Unsigned len = lua_direct::raw_length(t);
    Array elements;
    elements.reserve(reservation(t, len));
    // The leading run lies in the array part: read it straight.
    // Every element is one deeper: the first fails there, whatever it is.
    if (len > 0 && depth + 1 > MAX_DEPTH) return failed(DEPTH_MESSAGE);
    const lua_Unsigned run = std::min<lua_Unsigned>(len, t->alimit);
    const Slot* array = t->array;
    for (lua_Unsigned i = 0; i < run; ++i) {
      if (!append_within(elements, &array[i], depth + 1)) return false;
    }
    for (lua_Unsigned i = run; i < len; ++i) {
      if (!append_within(elements, lua_direct::raw_get(t, static_cast<lua_Integer>(i + 1)), depth + 1)) return false;
    }
    put(out, std::move(elements));
    return true;
  }

  // String keys only: distinct by content, so their sorted order is a
  // permutation of the walk, known from the keys' shape. Each value is
  // converted straight into its member, in walk order; a key that is not
  // UTF-8 fails where the walk reaches it. The values were gathered with the
  // keys: nothing changes the table in between.
  bool convert_string_object(int depth, Walk& walk, Value& out) {
    std::size_t first_invalid = 0;
    {
      // Deeper objects may add shapes, so only copies outlive this block.
      const KeyShapes::Shape& shape = shapes_.of(walk.keys);
      walk.rank.assign(shape.rank.begin(), shape.rank.end());
      first_invalid = shape.first_invalid;
      std::vector<Member> members;
      members.reserve(shape.sorted.size());
      for (const std::string& key : shape.sorted) members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
      put(out, Object::from_sorted(std::move(members)));
    }
    // The members live in `out` from here on; deeper tables never touch it.
    Member* members = &*out.as_object().begin();
    const std::size_t n = walk.values.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i == first_invalid) return failed(UTF8_MESSAGE);
      if (!convert_into(members[walk.rank[i]].second, walk.values[i], depth + 1)) return false;
    }
    return true;
  }

  bool read_key(const Slot* key, Level& level) {
    switch (lua_direct::kind(key)) {
      case Kind::String: {
        const std::string_view s = lua_direct::string(key);
        if (!utf8_.valid(s.data(), s.size())) return failed(UTF8_MESSAGE);
        level.keys.push_back({s.data(), s.size(), -1});
        return true;
      }
      case Kind::Integer: level.texts.push_back(std::to_string(lua_direct::integer(key))); break;
      case Kind::Float: {
        const double d = lua_direct::number(key);
        if (!std::isfinite(d)) return failed(KEY_MESSAGE);
        level.texts.push_back(float_key_text(d));
        break;
      }
      default: return failed(KEY_MESSAGE);
    }
    level.keys.push_back({nullptr, 0, static_cast<int>(level.texts.size() - 1)});
    return true;
  }

  // Keys of other kinds: gathered with their values, then sorted.
  bool convert_object(LuaTable* t, int depth, Value& out) {
    Level& level = levels_[static_cast<std::size_t>(depth)];
    level.keys.clear();
    level.values.clear();
    level.texts.clear();
    // Deeper tables use deeper levels, so `level` stays put.
    lua_direct::Entries entries(t);
    while (entries.next()) {
      if (!read_key(entries.key(), level) || !append(level.values, entries.value(), depth + 1)) return false;
    }
    put(out, members_of(level, shapes_));
    return true;
  }
};

// Stack slots the public-API walk may need for the deepest tree the rules
// accept: two per level (a key and its value) and a few for a marker read.
// With this much free, its own stack checks cannot fail, so a conversion the
// direct walk does (which needs no stack) never differs by one of them.
constexpr int API_WALK_STACK = 2 * (MAX_DEPTH + 2) + 16;

}  // namespace

namespace {

// A document repeats a handful of member names, and many short texts,
// thousands of times; each push of a text would hash it and look it up again
// in Lua's string table. The last text pushed in each of a few slots (chosen
// by its length and end bytes) is kept on the stack below the value being
// built, and the same text coming back is pushed again as a copy of it. The
// kept text points into the host value, which outlives the conversion.
class Pusher {
 public:
  explicit Pusher(lua_State* L) : L_(L) {
    luaL_checkstack(L, SLOTS + 3, "pilha Lua esgotada na conversão de dados");
    base_ = lua_gettop(L) + 1;
    for (int i = 0; i < SLOTS; ++i) lua_pushnil(L);
  }

  // Converts `value` and leaves it as the one slot above the stack's
  // original top, dropping the kept texts.
  void push(const Value& value) {
    convert(value);
    lua_replace(L_, base_);
    lua_settop(L_, base_);
  }

 private:
  static constexpr int SLOTS = 32;
  // Lua interns texts up to 40 bytes; longer ones are rarely repeated.
  static constexpr std::size_t LONGEST_KEPT = 40;

  struct Kept {
    const char* data = nullptr;
    std::size_t size = 0;
  };

  void text(const std::string& s) {
    const std::size_t n = s.size();
    if (n == 0 || n > LONGEST_KEPT) {
      lua_pushlstring(L_, s.data(), n);
      return;
    }
    const auto first = static_cast<unsigned char>(s[0]);
    const auto last = static_cast<unsigned char>(s[n - 1]);
    const int slot = static_cast<int>((first * 7u + last * 31u + n) % SLOTS);
    Kept& kept = kept_[slot];
    if (kept.size == n && std::memcmp(kept.data, s.data(), n) == 0) {
      lua_pushvalue(L_, base_ + slot);
      return;
    }
    lua_pushlstring(L_, s.data(), n);
    lua_pushvalue(L_, -1);
    lua_replace(L_, base_ + slot);
    kept = {s.data(), n};
  }

  void convert(const Value& value) {
    luaL_checkstack(L_, 3, "pilha Lua esgotada na conversão de dados");
    switch (value.kind()) {
      case Value::Kind::Null: lua_pushnil(L_); break;
      case Value::Kind::Bool: lua_pushboolean(L_, value.as_bool()); break;
      case Value::Kind::UInt: {
        const std::uint64_t u = value.as_uint();
        if (u <= static_cast<std::uint64_t>(LUA_MAXINTEGER)) lua_pushinteger(L_, static_cast<lua_Integer>(u));
        else lua_pushnumber(L_, static_cast<lua_Number>(u));
        break;
      }
      case Value::Kind::Int: lua_pushinteger(L_, static_cast<lua_Integer>(value.as_negative())); break;
      case Value::Kind::Float: lua_pushnumber(L_, value.as_float()); break;
      case Value::Kind::String: text(value.as_string()); break;
      case Value::Kind::Array: {
        const Array& a = value.as_array();
        push_marked_table(L_, static_cast<int>(a.size()), 0, ARRAY_MARKER);
        lua_Integer i = 1;
        for (const Value& element : a) {
          if (element.is_null()) lua_pushlightuserdata(L_, nullptr);  // keeps later indices in place
          else convert(element);
          lua_rawseti(L_, -2, i++);
        }
        break;
      }
      case Value::Kind::Object: {
        const Object& o = value.as_object();
        push_marked_table(L_, 0, static_cast<int>(o.size()), OBJECT_MARKER);
        for (const auto& [key, member] : o) {
          if (member.is_null()) continue;  // a nil member is no member
          text(key);
          convert(member);
          lua_rawset(L_, -3);
        }
        break;
      }
    }
  }

  lua_State* L_;
  int base_ = 0;
  std::array<Kept, SLOTS> kept_{};
};

}  // namespace

void to_lua(lua_State* L, const Value& value) {
  Pusher pusher(L);
  pusher.push(value);
}

std::optional<Result<Value>> from_lua_direct(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE || !lua_checkstack(L, API_WALK_STACK)) return std::nullopt;
  DirectConverter direct(L);
  Value out;
  if (direct.convert_root(lua_direct::table_at(L, index), out)) return Result<Value>(std::move(out));
  if (direct.declined) return std::nullopt;
  return Result<Value>(fail(direct.error));
}

Result<Value> from_lua(lua_State* L, int index) {
  if (auto direct = from_lua_direct(L, index)) return std::move(*direct);
  return from_lua_reference(L, index);
}

Result<Value> from_lua_reference(lua_State* L, int index) {
  ApiConverter converter(L);
  std::vector<Value> out;
  if (!converter.append(out, lua_absindex(L, index), 0)) return fail(converter.error);
  return std::move(out.front());
}

}  // namespace duskmoor::data
