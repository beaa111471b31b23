local T = require("testing")
local chat = require("core.chat")
local inventory = require("core.inventory")
local util = require("core.util")

local function parse(input)
  local parsed, reason = chat.parse(input)
  if parsed == nil then return reason end
  return parsed
end

local function say(text, extra)
  local input = { type = "chat", text = text }
  for k, v in pairs(extra or {}) do input[k] = v end
  return parse(input)
end

local function msg(channel, mode, text, to)
  return { channel = channel, mode = mode, to = to, text = text, refs = {} }
end

T.case("length counts characters, control characters are C0, DEL and C1", function()
  T.each({
    { "olá", 3 }, { "", 0 }, { "ção€", 4 }, { "\u{1F600}", 1 },
  }, function(row) T.eq(chat.length(row[1]), row[2]) end)
  T.each({
    { "oi", false }, { "a\tb", true }, { "a\0b", true }, { "\127", true },
    { "\xC2\x85", true }, { "\xC2\x9F", true }, { "\xC2\xA0", false }, { "é", false },
  }, function(row) T.eq(chat.hasControl(row[1]), row[2]) end)
end)

T.case("prefixes, private names and channel rules", function()
  T.each({
    { say("  olá  "), msg("local", "say", "olá") },
    { say("#Y olá"), msg("local", "yell", "olá") },
    { say("#w   psiu  "), msg("local", "whisper", "psiu") },
    { say("#x olá"), msg("local", "say", "#x olá") },
    { say("#y"), msg("local", "say", "#y") },                 -- no white space after the prefix
    { say("#y   "), msg("local", "say", "#y") },              -- trimmed first
    { say("*Maria* oi"), msg("private", "say", "oi", "Maria") },
    { say("* Maria  *   oi  "), msg("private", "say", "oi", "Maria") },
    { say("*Maria*"), "empty" },
    { say("*Ana*oi"), msg("local", "say", "*Ana*oi") },
    { say("** oi"), "no-target" },
    { say("*Maria* oi", { channel = "global" }), msg("global", "say", "*Maria* oi") },
    { say("#y oi", { channel = "global" }), msg("global", "say", "#y oi") },
    { say("oi", { channel = "global", mode = "whisper" }), msg("global", "say", "oi") },
    { say("oi", { mode = "yell", to = "Zé" }), msg("local", "yell", "oi") },   -- `to` dropped
    { say("oi", { channel = "private", to = "  Zé " }), msg("private", "say", "oi", "Zé") },
    { say("oi", { channel = "private" }), "no-target" },
    { say("oi", { channel = "private", to = "   " }), "no-target" },
    { say("oi", { channel = "private", to = string.rep("a", 32) }), msg("private", "say", "oi", string.rep("a", 32)) },
    { say("oi", { channel = "private", to = string.rep("a", 33) }), "no-target" },
  }, function(row) T.eq(row[1], row[2]) end)
end)

T.case("refusals of channel, mode, text and recipient", function()
  local long = string.rep("á", 255)
  T.each({
    { say("oi", { channel = "team" }), "bad-channel" },
    { say("oi", { channel = 1 }), "bad-channel" },
    { say("oi", { mode = "shout" }), "bad-mode" },
    { parse({ type = "chat" }), "empty" },
    { parse({ type = "chat", text = 5 }), "empty" },
    { say("   "), "empty" },
    { say(long), msg("local", "say", long) },
    { say(" " .. long .. " "), msg("local", "say", long) },
    { say(long .. "a"), "too-long" },
    { say("oi", { to = 7 }), "no-target" },
    { parse(nil), "empty" },
  }, function(row) T.eq(row[1], row[2]) end)
end)

T.case("text and recipient must be clean UTF-8 without control characters", function()
  T.each({
    { "\xff" }, { "olá\xc3" }, { "\xc0\xaf" }, { "\xed\xa0\x80" }, { "\xf4\x90\x80\x80" },
    { "\xc2\x85" }, { "a\tb" }, { "linha\nnova" }, { "\127" },
  }, function(row)
    T.eq(say(row[1]), "control")
    T.eq(say("oi", { channel = "private", to = row[1] }), "no-target")
  end)
  -- the highest code point and a four-byte character pass
  T.eq(say("\xf4\x8f\xbf\xbf \u{1F600}").text, "\xf4\x8f\xbf\xbf \u{1F600}")
end)

T.case("item links: shape, count, markers and uncited items", function()
  local a, b = { tab = 1, slot = 1 }, { equip = "weapon" }
  T.each({
    { { a, b }, "veja", "veja [[0]] [[1]]" },
    { { a, b }, "veja [[1]] e", "veja [[1]] e [[0]]" },
    { { a, b }, "[[0]][[1]]", "[[0]][[1]]" },
    { { a, b }, "veja [[2]]", "bad-marker" },
    { {}, "[[0]]", "bad-marker" },
    { nil, "sem [[itens]]", "sem [[itens]]" },
    { { a, a, a, a }, "x", "too-many-items" },
    { "a", "x", "invalid-item" },
    { { a, 5 }, "x", "invalid-item" },
    { { [1] = a, [3] = b }, "x", "invalid-item" },
  }, function(row)
    local parsed, reason = chat.parse({ text = row[2], items = row[1] })
    T.eq(parsed and parsed.text or reason, row[3])
  end)
  local parsed = chat.parse({ text = "veja", items = { a, b } })
  T.eq(parsed.refs, { { tab = 1, slot = 1 }, { equip = "weapon" } })
  T.ok(parsed.refs[1] ~= a, "refs are copies")
  T.ok(util.isArray(chat.parse({ text = "oi" }).refs), "empty refs cross as an array")
  -- 255 characters plus the appended markers are accepted
  local long = string.rep("x", 255)
  T.eq(chat.length(chat.parse({ text = long, items = { a, b, a } }).text), 255 + 18)
end)

T.case("resolveItems copies the items of valid places, in order", function()
  local inv = inventory.create()
  local sword = { uid = 1, base = "dagger", name = "Adaga", rarity = "normal", mods = {} }
  local ring = { uid = 2, base = "silver_ring", name = "Anel de prata", rarity = "normal", mods = {} }
  inv.tabs[1].slots["3"] = sword
  inv.equipment.ringLeft = ring
  local out = chat.resolveItems(inv, { { equip = "ringLeft" }, { tab = 1, slot = 3 } })
  T.eq(out, { ring, sword })
  T.ok(out[1] ~= ring and out[2] ~= sword, "copies, not the inventory's items")
  out[2].name = "mudado"
  T.eq(sword.name, "Adaga")
  T.each({
    { { { tab = 1, slot = 4 } } },        -- empty cell
    { { { tab = 9, slot = 1 } } },        -- locked tab
    { { { equip = "weapon" } } },         -- empty slot
    { { { tab = 1, slot = 3 }, "x" } },
  }, function(row)
    local res, reason = chat.resolveItems(inv, row[1])
    T.eq({ res, reason }, { nil, "invalid-item" })
  end)
end)

T.case("hearing ranges at their edges", function()
  local o = { x = 100, y = 100, z = 7 }
  local function at(dx, dy, dz) return { x = 100 + dx, y = 100 + dy, z = 7 + (dz or 0) } end
  T.each({
    { "say", at(7, 5), "full" }, { "say", at(-7, -5), "full" }, { "say", at(8, 0), nil },
    { "say", at(0, 6), nil }, { "say", at(0, 0, 1), nil },
    { "yell", at(18, 14), "full" }, { "yell", at(19, 0), nil }, { "yell", at(0, 15), nil },
    { "yell", at(0, 0, -2), "full" }, { "yell", at(0, 0, 2), "full" }, { "yell", at(0, 0, -3), nil },
    { "whisper", at(1, 1), "full" }, { "whisper", at(3, 0), "muffled" }, { "whisper", at(7, 5), "muffled" },
    { "whisper", at(8, 0), nil }, { "whisper", at(1, 0, 1), nil },
    { "shout", at(0, 0), nil }, { "say", { x = 0 / 0, y = 100, z = 7 }, nil },
  }, function(row) T.eq(chat.hears(row[1], o, row[2]), row[3]) end)
end)

-- Feeds the limiter the given times; returns what each check answered
-- (true, or the milliseconds left).
local function feed(limiter, times)
  local out = {}
  for i, t in ipairs(times) do
    local ok, left = limiter.check(t)
    out[i] = ok or left
  end
  return out
end

T.case("flood limiter: five per window, escalating mutes, a minute of quiet forgets", function()
  local l = chat.createLimiter()
  T.eq(l.mutedUntil(), 0)
  T.eq(feed(l, { 0, 1000, 2000, 3000, 4000, 4500 }), { true, true, true, true, true, 5000 })
  T.eq(l.mutedUntil(), 9500)
  T.eq(feed(l, { 5000, 9499 }), { 4500, 1 })
  -- the window was emptied: five more pass, the sixth is a second offence
  T.eq(feed(l, { 9500, 9600, 9700, 9800, 9900, 10000 }), { true, true, true, true, true, 10000 })
  local t, lengths = 20000, {}
  for _ = 1, 12 do
    local r = feed(l, { t, t, t, t, t, t })
    lengths[#lengths + 1] = r[6]
    t = l.mutedUntil()
  end
  T.eq(lengths, { 15000, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 55000, 60000, 60000, 60000 })
  -- a minute after the last mute ended, the count starts over
  t = l.mutedUntil() + 60000
  T.eq(feed(l, { t, t, t, t, t, t }), { true, true, true, true, true, 5000 })
end)

T.case("flood limiter: old messages leave the window, a minute less one keeps the count", function()
  local l = chat.createLimiter()
  -- messages exactly 5000 ms old no longer count
  T.eq(feed(l, { 0, 1000, 2000, 3000, 4000, 5000 }), { true, true, true, true, true, true })
  l = chat.createLimiter()
  feed(l, { 0, 0, 0, 0, 0, 0 })          -- muted until 5000
  local t = 5000 + 59999
  T.eq(feed(l, { t, t, t, t, t, t })[6], 10000)
  T.raises(function() l.check(0 / 0) end, "Tempo inválido")
end)
