local T = require("testing")
local util = require("core.util")

local function markers(t)
  local mt = getmetatable(t) or {}
  return { array = mt.__json_array and true or false, object = mt.__json_object and true or false }
end

T.case("array and object mark tables, new or given", function()
  local a = util.array()
  T.eq(markers(a), { array = true, object = false })
  local t = { 1, 2 }
  T.same(util.object(t), t)
  T.eq(markers(t), { array = false, object = true })
  T.same(util.array(t), t)
  T.eq(markers(t), { array = true, object = false })
  -- a metatable with behaviour is kept, and its other users stay unmarked
  local shared = { __index = function() return "x" end }
  local u, w = setmetatable({}, shared), setmetatable({}, shared)
  util.array(u)
  T.eq(u.missing, "x")
  T.eq(markers(u), { array = true, object = false })
  T.eq(markers(w), { array = false, object = false })
end)

T.case("isArray", function()
  local holes = { 1, 2 }
  holes[4] = 4
  T.each({
    { 5, false }, { "a", false }, { nil, false },
    { {}, false },
    { util.array(), true },
    { util.object({ 1, 2 }), false },
    { { 1, 2, 3 }, true },
    { { [1] = "a", [2] = "b" }, true },
    { { [2] = "b" }, false },
    { { [0] = 1, 2 }, false },
    { { 1, x = 2 }, false },
    { holes, false },
    { { [1.5] = 1 }, false },
    { util.array({ x = 1 }), true },
  }, function(row)
    T.eq(util.isArray(row[1]), row[2])
  end)
end)

T.case("keys: registered order first, then the rest sorted by type and value", function()
  local t = util.setOrder({ z = 1, b = 2, a = 3, c = 4 }, { "z", "missing", "b", "z" })
  T.eq(util.keys(t), { "z", "b", "a", "c" })
  T.eq(util.keys({ b = 1, [3] = 1, a = 1, [1] = 1, [true] = 1, [false] = 1, [2.5] = 1 }),
    { 1, 2.5, 3, "a", "b", false, true })
  -- the string forms of these keys would cross: numbers and numeric strings
  local mixed = { [10] = 1, [9] = 1, ["10"] = 1, ["9"] = 1, [-1] = 1, ["-1"] = 1 }
  local expected = { -1, 9, 10, "-1", "10", "9" }
  for _ = 1, 3 do T.eq(util.keys(mixed), expected) end
  T.eq(util.keys({}), {})
end)

T.case("setOrder does not keep discarded tables alive", function()
  local probe = setmetatable({}, { __mode = "k" })
  do
    local t = util.setOrder({ a = 1 }, { "a" })
    probe[t] = true
  end
  collectgarbage()
  collectgarbage()
  T.eq(next(probe), nil)
end)

T.case("copy keeps sharing, cycles, marks and registered order", function()
  local shared = { n = 1 }
  local src = util.setOrder({ b = shared, a = shared, list = util.array(), obj = util.object({ 7 }) }, { "list", "b" })
  src.self = src
  local c = util.copy(src)
  T.ne(rawequal(c, src), true)
  T.same(c.self, c)
  T.same(c.a, c.b)
  T.ne(rawequal(c.a, shared), true)
  T.eq(c.a.n, 1)
  T.ok(util.isArray(c.list))
  T.no(util.isArray(c.obj))
  T.eq(util.keys(c), { "list", "b", "a", "obj", "self" })
  c.a.n = 2
  T.eq(shared.n, 1)
  T.eq(util.copy(5), 5)
  T.eq(util.copy("s"), "s")
end)

T.case("number predicates", function()
  local big = 9007199254740992
  T.each({
    -- value, finite, integer, safeInteger
    { 1, true, true, true }, { 1.0, true, true, true }, { 1.5, true, false, false },
    { 0 / 0, false, false, false }, { math.huge, false, false, false }, { -math.huge, false, false, false },
    { 9007199254740991, true, true, true }, { -9007199254740991, true, true, true },
    { big, true, true, false }, { -big, true, true, false }, { 1e300, true, true, false },
    { "1", false, false, false }, { nil, false, false, false },
  }, function(row)
    T.eq(util.finite(row[1]), row[2], "finite")
    T.eq(util.integer(row[1]), row[3], "integer")
    T.eq(util.safeInteger(row[1]), row[4], "safeInteger")
  end)
end)

T.case("round sends halves towards positive infinity", function()
  T.each({
    { 2.5, 3 }, { -2.5, -2 }, { -2.6, -3 }, { 0.5, 1 }, { -0.5, 0 }, { 1.49, 1 }, { 7, 7 }, { -0.4, 0 },
  }, function(row)
    local r = util.round(row[1])
    T.eq(r, row[2])
    T.eq(math.type(r), "integer")
  end)
end)

T.case("floorOrZero floors finite numbers and zeroes the rest", function()
  T.each({ { 2.7, 2 }, { -2.5, -3 }, { 7, 7 }, { 0 / 0, 0 }, { math.huge, 0 }, { -math.huge, 0 }, { "3", 0 }, { nil, 0 } },
    function(row)
      T.eq(util.floorOrZero(row[1]), row[2])
    end)
end)

T.case("cleanUtf8 drops malformed bytes and counts characters", function()
  T.each({
    { "ação", nil, "ação" },
    { "ação", 2, "aç" },
    { "a\255b", nil, "ab" },                  -- never a lead byte
    { "a\192\175b", nil, "ab" },             -- overlong "/"
    { "a\237\160\128b", nil, "ab" },        -- surrogate U+D800
    { "a\244\144\128\128b", nil, "ab" },   -- above U+10FFFF
    { "ab\195", nil, "ab" },                 -- cut short at the end
    { "\255ção", 2, "çã" },                  -- dropped bytes are not counted
    { "", 3, "" },
  }, function(row)
    T.eq(util.cleanUtf8(row[1], row[2]), row[3])
  end)
end)

T.case("assign and includes", function()
  local target = { a = 1 }
  T.same(util.assign(target, nil, { b = 2 }, nil, { a = 3 }), target)
  T.eq(target, { a = 3, b = 2 })
  local x = {}
  T.ok(util.includes({ 1, "a", x }, x))
  T.no(util.includes({ {} }, {}))
  T.ok(util.includes({ 1, 2 }, 2.0))
  T.no(util.includes({}, 1))
end)
