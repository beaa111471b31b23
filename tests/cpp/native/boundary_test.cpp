// The data boundary, driven through the real runtime: a fixture module returns
// the Lua values and the host reads them back.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "data.hpp"
#include "protocol/json.hpp"
#include "runtime.hpp"

namespace duskmoor {
namespace {

using runtime::Core;

// Checks how values cross between Lua and the host in both directions. Fixture functions build Lua
// tables by name; the host calls them through a Core and compares the resulting Value, mostly as
// JSON text, with what is expected, or the message when a table is refused. Host values also go
// the other way, to be described or echoed by the fixture. One test keeps a table in the Lua
// global KEPT and reads it with three converters, which must agree. Rows in the test tables name
// fixture functions, so a renamed function must be renamed in both places.
constexpr const char* FIXTURE = R"lua(
local M = {}
local function marked(t, key) return setmetatable(t, { [key] = true }) end
function M.value(name, ...) return M[name](...) end
M.emptyObject = function() return {} end
M.emptyArray = function() return marked({}, "__json_array") end
M.sequence = function() return { 10, 20, 30 } end
M.sequenceAsObject = function() return marked({ 10, 20, 30 }, "__json_object") end
M.sparse = function() return { [1] = 1, [3] = 3 } end
M.arrayIgnoresNamed = function() return marked({ 1, 2, x = 3 }, "__json_array") end
M.arrayWithHole = function() local t = marked({}, "__json_array"); t[1] = 1; t[3] = 3; return t end
M.mixedKeys = function() return { [-3] = "a", [1.5] = "b", [2.0] = "c", s = "d" } end
M.reversed = function() local t = {}; for i = 5, 1, -1 do t[i] = i * 10 end; return t end
M.leadingThenName = function() return { 1, 2, x = 3 } end
M.leadingThenHole = function() return { 1, 2, [4] = 4 } end
M.namesBeforeIndices = function() local t = {}; t.x = 0; t[2] = 2; t[1] = 1; return t end
-- Objects of one key set walked in different orders, and of overlapping sets:
-- each must come out with its own values in key order.
M.shapes = function()
  local out = {}
  for i = 1, 3 do
    out[#out + 1] = { a = i, b = -i, c = "c" .. i }
    local t = {}; t.c = i; t.b = -i; t.a = "a" .. i
    out[#out + 1] = t
    out[#out + 1] = { b = i, a = -i }
    out[#out + 1] = { a = i, b = -i, c = i, d = i }
  end
  return out
end
-- Two long keys of equal text are two Lua strings: they must still meet as one key text.
M.longKeys = function()
  local k1, k2 = string.rep("k", 50), string.rep("k", 49) .. "k"
  return { { [k1] = 1, z = 0 }, { [k2] = 2, z = 0 } }
end
-- More key sets than any converter would keep in mind at once, each met twice.
M.manyShapes = function(n)
  local out = {}
  for round = 1, 2 do
    for i = 1, n do
      local t = {}; t["k" .. i] = round; t.z = i; for j = 1, i % 4 do t["e" .. j] = j end
      out[#out + 1] = t
    end
  end
  return out
end
M.firstFailureInOrder = function() return { 0/0, x = print } end
M.badUtf8AfterGood = function() return { { a = "x" }, { a = "x", b = "\xff" } } end
M.sharedTwice = function() local s = { 1 }; return { a = s, b = s } end
M.selfMember = function() local t = {}; t.me = t; return t end
M.indirectCycle = function() local a, b = {}, {}; a.b = b; b.a = a; return { a } end
M.nested = function(n) local t = 1; for _ = 1, n do t = { t } end; return t end
M.nan = function() return { x = 0/0 } end
M.inf = function() return { -math.huge } end
M.hugeKey = function() return { [math.huge] = 1 } end
M.boolKey = function() return { [true] = 1 } end
M.fn = function() return { f = print } end
M.null = function(...) return ... end
M.badUtf8 = function() return "\xff" end
M.badUtf8Key = function() return { ["\xc3"] = 1 } end
M.intAndFloat = function() return { 3, 3.0 } end
M.several = function() return 1, 2, 3 end
M.nothing = function() end
M.markerFalse = function() return setmetatable({}, { __json_array = false }) end
M.markerRaises = function()
  local meta = setmetatable({}, { __index = function() error("boom") end })
  return setmetatable({ 1, 2 }, meta)
end
M.markerByIndex = function()
  local meta = setmetatable({}, { __index = { __json_object = true } })
  return setmetatable({ 7 }, meta)
end
-- Lists marked through one shared metatable, as frames are: a hole, extra
-- string keys, an empty one, and an error found inside the third list.
local SHARED = { __json_array = true }
M.sharedMarker = function()
  local holed = setmetatable({}, SHARED); holed[1] = 1; holed[2] = 2; holed[4] = 4
  return { setmetatable({ 1, 2, x = "s", [0] = 0 }, SHARED), setmetatable({}, SHARED), holed,
           setmetatable({ { 5 }, "t", true }, SHARED) }
end
M.sharedMarkerFailsInOrder = function()
  return setmetatable({ setmetatable({ 1 }, SHARED), setmetatable({ 2, 0/0, print }, SHARED), print }, SHARED)
end
-- A marker read through a metamethod that unmarks the shared metatable: the
-- lists read after it are no longer arrays.
M.sharedMarkerChanged = function()
  local shared = { __json_array = true }
  local meddler = setmetatable({}, { __index = function() shared.__json_array = nil; return nil end })
  return { setmetatable({ x = 1 }, shared), setmetatable({ 9 }, meddler), setmetatable({ x = 1 }, shared) }
end
-- A marked list whose metatable raises on the marker read is not marked.
M.markedListRaises = function()
  local raising = setmetatable({}, { __index = function() error("boom") end })
  return setmetatable({ setmetatable({ x = 1 }, raising), setmetatable({ x = 1 }, SHARED) }, SHARED)
end
-- A marker read that runs script code which empties the table being walked
-- and collects the garbage: the keys already met must survive it.
M.markerDropsKeys = function()
  local parent = {}
  local meta = setmetatable({}, { __index = function()
    for k in pairs(parent) do if k ~= "child" then parent[k] = nil end end
    collectgarbage()
    return nil
  end })
  for i = 1, 8 do parent[string.rep("k", 40 + i) .. i] = i end
  parent.child = setmetatable({ 1 }, meta)
  return parent
end
-- Values whose tables mix every kind of key and element, in both parts of a
-- table: what a reading of tables in place must get right.
M.everyKind = function()
  local long = string.rep("longa ", 12)
  local t = { 1, -2, math.maxinteger, math.mininteger, 0.5, -0.0, "s", long, true, false,
              marked({}, "__json_array"), {} }
  t[20] = "far"; t[0] = 0; t[-7] = -7; t[2.5] = "f"; t[long] = long; t.x = { y = { 1, 2, { z = "ção" } } }
  return { mixed = t, seq = { 1.25, "dois", false, { 3 } }, holed = marked({ 1, nil, 3, nil, 5 }, "__json_array") }
end
M.hashIndices = function()
  local t = {}; t[3] = 3; t[1] = 1; t[2] = 2; t[4] = 4
  local u = marked({}, "__json_array"); for i = 1, 9 do u[10 - i] = i end
  return { t, u, marked({ [1] = 1, [2] = 2 }, "__json_object") }
end
M.removedEntries = function()
  local t = { 1, 2, 3, a = 1, b = 2, c = 3 }
  t[3] = nil; t.b = nil
  local s = { 1, 2, 3 }; s[3] = nil
  return { t, s }
end
M.doubledBorder = function()
  local t = marked({}, "__json_array"); for i = 0, 10 do t[1 << i] = i end
  return t
end
M.functionKey = function() return { [print] = 1 } end
M.tableKey = function() return { x = 1, [{}] = 2 } end
-- A metatable with a metatable of its own: its marker read may run code.
-- The failure before it is found first; the one after it only after it.
local WATCHED = setmetatable({}, { __index = function(_, k) return k == "__json_array" end })
M.failureBeforeWatched = function() return { 0/0, setmetatable({ 1 }, WATCHED) } end
M.failureAfterWatched = function() return { setmetatable({ 1, x = 2 }, WATCHED), 0/0 } end
M.cycleThroughMarked = function() local t = marked({}, "__json_array"); t[1] = { t }; return t end
-- Long lists of numbers of every kind (the light map's shape), beyond any
-- length a reading reserves blindly, one with a failure near its end.
M.longLists = function()
  local ints, mixed = marked({}, "__json_array"), {}
  for i = 1, 5000 do ints[i] = (i * 7919) % 256 - (i % 3 == 0 and 300 or 0) end
  for i = 1, 4500 do mixed[i] = i % 2 == 0 and i / 4 or -i end
  return { ints = ints, mixed = mixed }
end
M.longListFails = function()
  local t = marked({}, "__json_array"); for i = 1, 4999 do t[i] = i end; t[5000] = 0/0
  return t
end
-- Marked lists nested n deep around a number, or around an empty list.
M.nestedLists = function(n, empty)
  local t = empty and marked({}, "__json_array") or 1
  for _ = 1, n do t = marked({ t }, "__json_array") end
  return t
end
-- Objects of string keys nested n deep; the innermost has a key that is not
-- UTF-8, met before the too-deep value beside it.
M.nestedBadKey = function(n)
  local t = { ["\xff"] = 1, ok = 2 }
  for _ = 1, n - 1 do t = { v = t } end
  return t
end
-- Objects of one key set, the second with a failure in a value and a key
-- that is not UTF-8: which comes first follows the walk.
M.shapesWithBadKey = function()
  return { { a = 1, b = 2, ["\xc3"] = 3 }, { a = 1, b = 0/0, ["\xc3"] = 3 } }
end
-- String keys and other keys in either order.
M.stringsThenOthers = function()
  local a = { x = 1, y = 2 }; a[1] = "um"
  local b = { 1, 2 }; b.x = "xis"
  return { a, b, { [2] = 2, z = 1 } }
end
-- Keeps a fixture value (its first result) in the global KEPT.
function M.keep(name, ...) KEPT = (M[name](...)) end
-- Reports how an argument arrived on the Lua side.
function M.describe(v)
  local meta = getmetatable(v)
  local out = { type = type(v), math = math.type(v) or "none" }
  if meta then
    out.array = rawget(meta, "__json_array") == true
    out.object = rawget(meta, "__json_object") == true
  end
  if type(v) == "table" then
    out.length = #v
    local n = 0
    for _ in pairs(v) do n = n + 1 end
    out.entries = n
    out.secondIsNull = v[2] ~= nil and type(v[2]) == "userdata"
  end
  return out
end
function M.echo(v) return v end
return M
)lua";

// googletest makes a new fixture object for each test, and SetUp a new Core, so the global KEPT or
// a changed shared metatable never reaches another test.
class Boundary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto core = Core::create();
    ASSERT_TRUE(core.ok()) << core.message();
    core_ = std::move(core).value();
    ASSERT_TRUE(core_->install_module("fixture", FIXTURE).ok());
  }
  // Goes through the fixture's value(name, ...), which looks the function up and passes extra on:
  // value("nested", {Value(128)}) runs M.nested(128). A refused table comes back as a failed
  // Result.
  Result<Value> value(const std::string& name, std::vector<Value> extra = {}) {
    std::vector<Value> args{Value(name)};
    for (auto& e : extra) args.push_back(std::move(e));
    return core_->call("fixture", "value", args);
  }
  std::string json(const std::string& name, std::vector<Value> extra = {}) {
    auto v = value(name, std::move(extra));
    return v.ok() ? to_json(*v) : "ERRO " + v.message();
  }
  std::unique_ptr<Core> core_;
};

// An unmarked table becomes an array only if its keys are exactly 1 to n; otherwise, or when
// empty, it is an object with numeric keys turned to text, so { 1, 2, x = 3 } gives
// {"1":1,"2":2,"x":3}. A marker overrides this: __json_array keeps 1 to the table's length and
// drops named keys, __json_object makes even a plain sequence an object. A marker read that raises
// counts as no marker.
TEST_F(Boundary, TablesBecomeArraysOrObjects) {
  // Object members are expected in byte order of the key text, so "10" comes before "2" and "-7"
  // before "0". The key 2.0 arrives as "2" because Lua itself turns a float key with a whole value
  // into an integer. In sharedMarkerChanged the first list is still marked and gives [], reading
  // the second clears the marker, and the third, built like the first, gives {"x":1}: markers are
  // read as the walk reaches each table.
  struct Case {
    const char* name;
    const char* json;
  } cases[] = {
      {"emptyObject", "{}"},
      {"emptyArray", "[]"},
      {"sequence", "[10,20,30]"},
      {"sequenceAsObject", R"({"1":10,"2":20,"3":30})"},
      {"sparse", R"({"1":1,"3":3})"},
      {"arrayIgnoresNamed", "[1,2]"},
      {"mixedKeys", R"({"-3":"a","1.5":"b","2":"c","s":"d"})"},
      {"sharedTwice", R"({"a":[1],"b":[1]})"},
      {"reversed", "[10,20,30,40,50]"},
      {"leadingThenName", R"({"1":1,"2":2,"x":3})"},
      {"leadingThenHole", R"({"1":1,"2":2,"4":4})"},
      {"namesBeforeIndices", R"({"1":1,"2":2,"x":0})"},
      {"shapes",
       R"([{"a":1,"b":-1,"c":"c1"},{"a":"a1","b":-1,"c":1},{"a":-1,"b":1},{"a":1,"b":-1,"c":1,"d":1},)"
       R"({"a":2,"b":-2,"c":"c2"},{"a":"a2","b":-2,"c":2},{"a":-2,"b":2},{"a":2,"b":-2,"c":2,"d":2},)"
       R"({"a":3,"b":-3,"c":"c3"},{"a":"a3","b":-3,"c":3},{"a":-3,"b":3},{"a":3,"b":-3,"c":3,"d":3}])"},
      {"longKeys", R"([{"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk":1,"z":0},)"
                   R"({"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk":2,"z":0}])"},
      {"intAndFloat", "[3,3.0]"},
      {"markerFalse", "{}"},
      {"markerRaises", "[1,2]"},
      {"markerByIndex", R"({"1":7})"},
      {"sharedMarkerChanged", R"([[],[9],{"x":1}])"},
      {"markedListRaises", R"([{"x":1},[]])"},
      {"everyKind",
       R"({"holed":[1,null,3,null,5],"mixed":{"-7":-7,"0":0,"1":1,"10":false,"11":[],"12":{},"2":-2,"2.5":"f",)"
       R"("20":"far","3":9223372036854775807,"4":-9223372036854775808,"5":0.5,"6":-0.0,"7":"s","8":"LONG",)"
       R"("9":true,"LONG":"LONG","x":{"y":[1,2,{"z":"ção"}]}},"seq":[1.25,"dois",false,[3]]})"},
      {"hashIndices", R"([[1,2,3,4],[9,8,7,6,5,4,3,2,1],{"1":1,"2":2}])"},
      {"removedEntries", R"([{"1":1,"2":2,"a":1,"c":3},[1,2]])"},
      // The border Lua 5.4.4 finds for the keys 1, 2, 4, ... 1024.
      {"doubledBorder", "[0,1,null,2]"},
  };
  // The value of string.rep("longa ", 12) with its JSON quotes, put in for LONG in the expected
  // texts.
  const std::string long_text(R"("longa longa longa longa longa longa longa longa longa longa longa longa ")");
  for (const auto& c : cases) {
    std::string expected = c.json;
    // Replaces the six characters of the quoted word, quotes included, until none is left: three
    // times for everyKind, twice as a value and once as a key. The replacement does not contain
    // the word, so the loop ends.
    for (std::size_t at; (at = expected.find(R"("LONG")")) != std::string::npos;) expected.replace(at, 6, long_text);
    EXPECT_EQ(json(c.name), expected) << c.name;
  }
  // The border of a marked array with a hole: Lua may report 1 or 3.
  const std::string hole = json("arrayWithHole");
  EXPECT_TRUE(hole == "[1]" || hole == "[1,null,3]") << hole;
  // The same through a shared marker; the border of {1, 2, nil, 4} is 2 or 4.
  const std::string shared = json("sharedMarker");
  EXPECT_TRUE(shared == R"([[1,2],[],[1,2],[[5],"t",true]])" || shared == R"([[1,2],[],[1,2,null,4],[[5],"t",true]])")
      << shared;
}

TEST_F(Boundary, ManyKeySetsKeepTheirOwnOrder) {
  constexpr int n = 40;
  std::string expected = "[";
  for (int round = 1; round <= 2; ++round) {
    for (int i = 1; i <= n; ++i) {
      // Mirrors the fixture: for round 1 and i = 7 the object is
      // {"e1":1,"e2":2,"e3":3,"k7":1,"z":7}, as 7 % 4 is 3. The k member holds the round, so a
      // value left over from the first round would show in the second.
      Object o{{"k" + std::to_string(i), round}, {"z", i}};
      for (int j = 1; j <= i % 4; ++j) o.set("e" + std::to_string(j), j);
      if (expected.size() > 1) expected += ",";
      expected += to_json(Value(std::move(o)));
    }
  }
  expected += "]";
  EXPECT_EQ(json("manyShapes", {Value(n)}), expected);
}

TEST_F(Boundary, KeysMetBeforeAMarkerScriptSurviveIt) {
  // Reading the marker of child runs a script that removes the other keys from parent and collects
  // the garbage. The keys are longer than 40 characters, so Lua does not intern them, and nothing
  // else in the script holds them; the host must not go on using a string that is gone.
  auto v = value("markerDropsKeys");
  ASSERT_TRUE(v.ok()) << v.message();
  ASSERT_TRUE(v->is_object());
  // Which keys the walk met before the child depends on Lua's layout; each
  // one met must arrive whole, with its own value.
  EXPECT_EQ(to_json(*v->find("child")), "[1]");
  for (const auto& [key, member] : v->as_object()) {
    if (key == "child") continue;
    // For i = 3 the key is 43 times k and then 3: what follows the last k gives "3", from which
    // the length 40 + 3 and the value 3 are checked.
    const std::string i = key.substr(key.find_first_not_of('k'));
    EXPECT_EQ(key, std::string(40 + std::stoul(i), 'k') + i);
    EXPECT_EQ(to_json(member), i);
  }
}

// Messages are compared whole. Where a table has several faults, the one the walk meets first
// decides: { 0/0, x = print } reports the number, not the function. A cycle is refused, but a
// table reached twice by separate paths is not, as sharedTwice shows.
TEST_F(Boundary, RefusalsCarryTheirMessages) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"selfMember", "Referência cíclica nos dados Lua"},
      {"indirectCycle", "Referência cíclica nos dados Lua"},
      {"nan", "Número Lua não finito na fronteira de dados"},
      {"inf", "Número Lua não finito na fronteira de dados"},
      {"hugeKey", "Chave Lua não serializável"},
      {"boolKey", "Chave Lua não serializável"},
      {"fn", "A fronteira aceita dados, não funções ou objetos do host"},
      {"badUtf8", "Texto Lua com UTF-8 inválido na fronteira de dados"},
      {"badUtf8Key", "Texto Lua com UTF-8 inválido na fronteira de dados"},
      {"badUtf8AfterGood", "Texto Lua com UTF-8 inválido na fronteira de dados"},
      {"firstFailureInOrder", "Número Lua não finito na fronteira de dados"},
      {"sharedMarkerFailsInOrder", "Número Lua não finito na fronteira de dados"},
  };
  for (const auto& c : cases) {
    auto v = value(c.name);
    ASSERT_FALSE(v.ok()) << c.name;
    EXPECT_EQ(v.message(), c.message) << c.name;
  }
}

TEST_F(Boundary, DepthLimitIs128) {
  // nested(n) is n tables deep around a number: the number sits at depth n.
  EXPECT_TRUE(value("nested", {Value(128)}).ok());
  // One table more puts the number at depth 129, the first depth refused, with a message different
  // from that for cycles.
  auto too_deep = value("nested", {Value(129)});
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.message(), "Dados Lua excedem a profundidade permitida");
}

TEST_F(Boundary, ArgumentsArriveMarked) {
  // The null in the middle arrives as a userdata, not nil: nil would leave a hole, with 2 entries
  // and no certain length. The array marker goes along, so that even an empty array can come back
  // as one.
  auto arr = core_->call("fixture", "describe", {Value(Array{1, Value(), 3})});
  ASSERT_TRUE(arr.ok()) << arr.message();
  EXPECT_EQ(to_json(*arr),
            R"({"array":true,"entries":3,"length":3,"math":"none","object":false,"secondIsNull":true,"type":"table"})");

  // A null member is left out of the table, unlike a null element: two members go in and entries
  // is 1.
  auto obj = core_->call("fixture", "describe", {Value(Object{{"a", 1}, {"gone", Value()}})});
  ASSERT_TRUE(obj.ok());
  EXPECT_EQ(to_json(*obj),
            R"({"array":false,"entries":1,"length":0,"math":"none","object":true,"secondIsNull":false,"type":"table"})");

  // This is 2^64 - 1, above the largest Lua integer 9223372036854775807, so it is passed as a
  // float and not wrapped to a negative integer.
  auto big = core_->call("fixture", "describe", {Value(18446744073709551615ULL)});
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->find("math")->as_string(), "float");
  auto whole_float = core_->call("fixture", "describe", {Value(2.0)});
  EXPECT_EQ(whole_float->find("math")->as_string(), "float");
}

TEST_F(Boundary, RoundTripsKeepNullsKindsAndEmptyContainers) {
  // Holds what could get lost on the way: the empty array beside the empty object, a whole float,
  // a null between elements. Null stands only in an array, as a null member would be dropped on
  // the way in and the comparison would fail.
  auto doc = parse_json(R"({"a":[1,null,3.0,-4],"e":[],"o":{},"s":"ção","n":{"x":{"y":[[]]}}})");
  ASSERT_TRUE(doc.ok());
  // echo returns the very table it was given, so the markers set on the way in decide the kinds on
  // the way out.
  auto back = core_->call("fixture", "echo", {*doc});
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, *doc);
}

// Every fixture value read by the in-place walk and by the public-API walk:
// the same value, or the same error. Values whose reading runs script code
// are built afresh for each walk.
struct Walked {
  // Null selects data::from_lua_direct, the walk that reads tables in place; otherwise this is the
  // converter to run.
  Result<Value> (*walk)(lua_State*, int);
  Result<Value> out = Value();
  // Set when the in-place walk gives no result at all, which differs from a result that is an
  // error; out then stays a null Value.
  bool declined = false;
};

// Runs inside Core::protected_run, which passes the Walked on as an untyped context. The value is
// taken from KEPT, so several walks can read the same table, and the pop leaves the stack as it
// was found.
void walk_kept(lua_State* L, void* context) {
  auto* w = static_cast<Walked*>(context);
  lua_getglobal(L, "KEPT");
  if (w->walk != nullptr) {
    w->out = w->walk(L, -1);
  } else if (auto direct = data::from_lua_direct(L, -1)) {
    w->out = std::move(*direct);
  } else {
    w->declined = true;
  }
  lua_pop(L, 1);
}

TEST_F(Boundary, InPlaceWalkMatchesThePublicApiWalk) {
  // No expected results stand here: the public-API walk is the measure, and a case may be a value
  // or a refusal. The pairs at 128 and 129 try both sides of the depth limit, some of them with a
  // second fault nearby.
  struct Case {
    const char* name;
    std::vector<Value> args;
    // True where a marker has to be read through a metatable's own metatable, which may run code.
    // failureBeforeWatched is false although it holds such a table: the 0/0 before it ends the
    // walk first. failureAfterWatched has the order reversed and is true.
    bool runs_script = false;  // the in-place walk must hand it over
  } cases[] = {
      {"emptyObject", {}}, {"emptyArray", {}}, {"sequence", {}}, {"sequenceAsObject", {}}, {"sparse", {}},
      {"arrayIgnoresNamed", {}}, {"arrayWithHole", {}}, {"mixedKeys", {}}, {"reversed", {}},
      {"leadingThenName", {}}, {"leadingThenHole", {}}, {"namesBeforeIndices", {}}, {"shapes", {}},
      {"longKeys", {}}, {"manyShapes", {Value(40)}}, {"firstFailureInOrder", {}}, {"badUtf8AfterGood", {}},
      {"sharedTwice", {}}, {"selfMember", {}}, {"indirectCycle", {}}, {"nested", {Value(128)}},
      {"nested", {Value(129)}}, {"nan", {}}, {"inf", {}}, {"hugeKey", {}}, {"boolKey", {}}, {"fn", {}},
      {"badUtf8Key", {}}, {"intAndFloat", {}}, {"markerFalse", {}}, {"sharedMarker", {}},
      {"sharedMarkerFailsInOrder", {}}, {"everyKind", {}}, {"hashIndices", {}}, {"removedEntries", {}},
      {"doubledBorder", {}}, {"functionKey", {}}, {"tableKey", {}}, {"failureBeforeWatched", {}},
      {"cycleThroughMarked", {}}, {"longLists", {}}, {"longListFails", {}},
      {"nestedLists", {Value(128)}}, {"nestedLists", {Value(129)}}, {"nestedLists", {Value(128), Value(true)}},
      {"nestedLists", {Value(129), Value(true)}}, {"nestedBadKey", {Value(128)}}, {"nestedBadKey", {Value(129)}},
      {"shapesWithBadKey", {}}, {"stringsThenOthers", {}},
      {"markerRaises", {}, true}, {"markerByIndex", {}, true}, {"sharedMarkerChanged", {}, true},
      {"markedListRaises", {}, true}, {"markerDropsKeys", {}, true}, {"failureAfterWatched", {}, true},
  };
  const auto keep = [this](const Case& c) {
    std::vector<Value> args{Value(c.name)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto kept = core_->call("fixture", "keep", args);
    ASSERT_TRUE(kept.ok()) << c.name << ": " << kept.message();
  };
  const auto text = [](const Result<Value>& r) { return r.ok() ? to_json(*r) : "ERRO " + r.message(); };
  for (const Case& c : cases) {
    keep(c);
    Walked direct{nullptr};
    ASSERT_TRUE(core_->protected_run(walk_kept, &direct).ok()) << c.name;
    // Checked both ways: the in-place walk must hand over a table that may run script code, and
    // must not hand over one it can read itself.
    EXPECT_EQ(direct.declined, c.runs_script) << c.name;
    // Reading such a value can change it: markerDropsKeys empties its table and
    // sharedMarkerChanged clears its marker. The next walk therefore needs a newly built one.
    if (c.runs_script) keep(c);
    Walked api{data::from_lua_reference};
    ASSERT_TRUE(core_->protected_run(walk_kept, &api).ok()) << c.name;
    if (c.runs_script) keep(c);
    Walked chosen{data::from_lua};
    ASSERT_TRUE(core_->protected_run(walk_kept, &chosen).ok()) << c.name;
    // from_lua is compared in both kinds of case, so its answer may not depend on whether the
    // in-place walk declined.
    EXPECT_EQ(text(chosen.out), text(api.out)) << c.name;
    if (!direct.declined) {
      EXPECT_EQ(text(direct.out), text(api.out)) << c.name;
    }
  }
}

// Host texts repeat (member names above all) and are pushed again from a few
// kept slots: texts that share a slot (same length and end bytes) must never
// stand in for each other, and empty and long texts pass as well.
TEST_F(Boundary, RepeatedAndLookAlikeTextsRoundTrip) {
  Array rows;
  for (int i = 0; i < 300; ++i) {
    // Two letters counted from i: 0 gives aa, 27 gives bb and 28 gives cb. 300 is below 26 * 26,
    // so no pair repeats, and the keys built from them are all 4 bytes long, start with k and end
    // with z.
    const std::string mid = {static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26)};
    // kaaz comes back in each row while its value switches between vaaw and vbbw, which agree in
    // length and end bytes. The runs of q are 40, 41 or 42 long, on both sides of Lua's
    // 40-character limit for short strings.
    rows.emplace_back(Object{{"k" + mid + "z", Value("v" + mid + "w")},
                             {"kaaz", Value(i % 2 != 0 ? "vaaw" : "vbbw")},
                             {"x", Value(std::string(40 + static_cast<std::size_t>(i % 3), 'q'))},
                             {"", Value("")}});
  }
  const Value doc(std::move(rows));
  auto back = core_->call("fixture", "echo", {doc});
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, doc);
}

}  // namespace
}  // namespace duskmoor
