-- Pure rules of chat: validating and normalising a chat command, hearing
-- ranges, the flood limiter and item links. Who receives what, and the
-- refusal texts, are the realm's.
--
-- Chat is the one place where one player's bytes reach every other
-- player's session, so nothing that could break a receiver's frame (control
-- characters, bytes that are not well-formed UTF-8) gets past `parse`.
local util = require("core.util")
local inventory = require("core.inventory")

local chat = {}

chat.MAX_TEXT_LENGTH = 255
chat.MAX_ITEMS = 3
chat.MAX_NAME_LENGTH = 32
chat.SAY_RANGE_X, chat.SAY_RANGE_Y = 7, 5
chat.YELL_RANGE_X, chat.YELL_RANGE_Y, chat.YELL_FLOOR_RANGE = 18, 14, 2
chat.WHISPER_RANGE = 1
chat.WHISPER_MUFFLED = "pspsps"
chat.YELL_COOLDOWN_MS = 30000
chat.RATE_MAX_MESSAGES, chat.RATE_WINDOW_MS = 5, 5000
chat.MUTE_BASE_MS, chat.MUTE_MAX_MS, chat.MUTE_FORGET_MS = 5000, 60000, 60000

chat.CHANNELS = { "local", "global", "private" }
chat.MODES = { "say", "yell", "whisper" }
chat.MODE_PREFIXES = { ["#s"] = "say", ["#y"] = "yell", ["#w"] = "whisper" }

local abs, max, floor = math.abs, math.max, math.floor
local finite = util.finite

-- ================================================================ text ==

-- Characters are counted as bytes that are not continuation bytes.
function chat.length(text)
  local _, continuation = text:gsub("[\x80-\xBF]", "")
  return #text - continuation
end

-- C0 controls and DEL, or a C1 control (0xC2 followed by 0x80..0x9F).
function chat.hasControl(text)
  return text:find("[\0-\31\127]") ~= nil or text:find("\xC2[\x80-\x9F]") ~= nil
end

-- Text a receiver can hold safely: well-formed UTF-8 and no control
-- character.
local function clean(text)
  return util.validUtf8(text) and not chat.hasControl(text)
end

local function trim(text)
  return (text:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- ============================================================= parsing ==

local function member(list, v)
  return type(v) == "string" and util.includes(list, v)
end

-- A leading mode prefix: "#" and a letter, then white space. Returns the
-- mode and the rest of the text, or nothing.
local function modePrefix(text)
  local letter, rest = text:match("^#(%a)%s(.*)$")
  if letter == nil then return nil end
  local mode = chat.MODE_PREFIXES["#" .. letter:lower()]
  if mode == nil then return nil end
  return mode, trim(rest)
end

-- "*Name* rest" with white space or the end after the second "*";
-- "*Ana*oi" stays said text. Returns the name and the rest, or nothing.
local function privatePrefix(text)
  local name, rest = text:match("^%*([^*]*)%*(.*)$")
  if name == nil or (rest ~= "" and not rest:find("^%s")) then return nil end
  return trim(name), trim(rest)
end

-- The linked items: at most MAX_ITEMS tables in a sequence. Returns copies
-- of the locations, or nothing and the reason.
local function itemRefs(items)
  local refs = util.array()
  if items == nil then return refs end
  if type(items) ~= "table" then return nil, "invalid-item" end
  local n, count = #items, 0
  for _ in next, items do count = count + 1 end
  if count ~= n then return nil, "invalid-item" end
  if n > chat.MAX_ITEMS then return nil, "too-many-items" end
  for i = 1, n do
    if type(items[i]) ~= "table" then return nil, "invalid-item" end
    refs[i] = util.copy(items[i])
  end
  return refs
end

-- Every "[[n]]" must name a linked item; uncited items are cited at the
-- end so the view always shows them.
local function citeItems(text, count)
  local cited = {}
  for digits in text:gmatch("%[%[(%d+)%]%]") do
    local n = tonumber(digits)
    if n >= count then return nil, "bad-marker" end
    cited[floor(n)] = true
  end
  for i = 0, count - 1 do
    if not cited[i] then text = text .. " [[" .. i .. "]]" end
  end
  return text
end

-- Validates and normalises a chat command { channel, mode, to, text,
-- items }. Returns { channel, mode, to, text, refs }, or nothing and the
-- reason.
function chat.parse(input)
  if type(input) ~= "table" then return nil, "empty" end
  local channel = input.channel
  if channel == nil then channel = "local" end
  if not member(chat.CHANNELS, channel) then return nil, "bad-channel" end
  local mode = input.mode
  if mode == nil then mode = "say" end
  if not member(chat.MODES, mode) then return nil, "bad-mode" end

  local text = input.text
  if type(text) ~= "string" then return nil, "empty" end
  if not clean(text) then return nil, "control" end
  text = trim(text)
  if text == "" then return nil, "empty" end
  -- The limit holds before uncited markers are appended.
  if chat.length(text) > chat.MAX_TEXT_LENGTH then return nil, "too-long" end
  local to = input.to
  if to ~= nil and type(to) ~= "string" then return nil, "no-target" end

  if channel == "local" then
    local prefixMode, rest = modePrefix(text)
    if prefixMode ~= nil then
      mode, text = prefixMode, rest
    else
      local name
      name, rest = privatePrefix(text)
      if name ~= nil then channel, to, text = "private", name, rest end
    end
    if text == "" then return nil, "empty" end
  end

  if channel ~= "local" then mode = "say" end
  if channel == "private" then
    if to == nil then return nil, "no-target" end
    to = trim(to)
    if to == "" or #to > chat.MAX_NAME_LENGTH or not clean(to) then return nil, "no-target" end
  else
    to = nil
  end

  local refs, reason = itemRefs(input.items)
  if refs == nil then return nil, reason end
  text, reason = citeItems(text, #refs)
  if text == nil then return nil, reason end
  return { channel = channel, mode = mode, to = to, text = text, refs = refs }
end

-- Copies of the linked items, in reference order; every reference must be
-- a valid place of the sender's inventory that holds an item.
function chat.resolveItems(inv, refs)
  local out = util.array()
  if refs == nil then return out end
  if type(refs) ~= "table" then return nil, "invalid-item" end
  for i = 1, #refs do
    local item = inventory.get(inv, refs[i])
    if item == nil then return nil, "invalid-item" end
    out[i] = util.copy(item)
  end
  return out
end

-- ============================================================= hearing ==

-- Hot: every monster able to yell asks it for every player each tick. The
-- checks of `util.finite`, written out.
local function validPos(p)
  if type(p) ~= "table" then return false end
  local x, y, z = p.x, p.y, p.z
  return type(x) == "number" and x - x == 0 and type(y) == "number" and y - y == 0
    and type(z) == "number" and z - z == 0
end

-- "full", "muffled" or nothing: how a listener at `to` hears a message of
-- this mode spoken at `from`.
function chat.hears(mode, from, to)
  if not (validPos(from) and validPos(to)) then return nil end
  local dx, dy, dz = abs(from.x - to.x), abs(from.y - to.y), abs(from.z - to.z)
  if mode == "yell" then
    if dz <= chat.YELL_FLOOR_RANGE and dx <= chat.YELL_RANGE_X and dy <= chat.YELL_RANGE_Y then
      return "full"
    end
    return nil
  end
  if dz ~= 0 then return nil end
  local inSay = dx <= chat.SAY_RANGE_X and dy <= chat.SAY_RANGE_Y
  if mode == "whisper" then
    if max(dx, dy) <= chat.WHISPER_RANGE then return "full" end
    if inSay then return "muffled" end
    return nil
  end
  if mode == "say" and inSay then return "full" end
  return nil
end

-- ============================================================= limiter ==

-- One per player: the times of recent messages and an escalating mute.
-- `check(now)` returns true, or false and the milliseconds left.
function chat.createLimiter()
  local times = {}
  local mutedUntil = nil
  local offences = 0
  local limiter = {}

  function limiter.check(now)
    if not finite(now) then error("Tempo inválido", 2) end
    if mutedUntil ~= nil and now < mutedUntil then return false, mutedUntil - now end
    local kept = {}
    for i = 1, #times do
      if now - times[i] < chat.RATE_WINDOW_MS then kept[#kept + 1] = times[i] end
    end
    times = kept
    if #times >= chat.RATE_MAX_MESSAGES then
      if mutedUntil == nil or now - mutedUntil >= chat.MUTE_FORGET_MS then offences = 0 end
      offences = offences + 1
      local length = math.min(chat.MUTE_MAX_MS, chat.MUTE_BASE_MS * offences)
      mutedUntil = now + length
      times = {}
      return false, length
    end
    times[#times + 1] = now
    return true
  end

  -- When the current (or last) mute ends; 0 before any mute.
  function limiter.mutedUntil()
    return mutedUntil or 0
  end

  return limiter
end

return chat
