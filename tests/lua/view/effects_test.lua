-- World effects and screen flashes.
local T = require("testing")
local effects = require("view.effects")
local screen_effects = require("view.screen_effects")

local function app(name, phases)
  return { sprites = { name }, phases = phases }
end

local function catalog()
  local items, sprites = {}, {}
  for i, name in ipairs({ "tiny_dungeon_fx_fireball_e", "tiny_dungeon_fx_fireball", "tiny_dungeon_fx_fireimpact_1",
                           "tiny_dungeon_fx_slash_1", "tiny_dungeon_fx_sparkle_1", "tiny_dungeon_fx_firespark_1" }) do
    items[name] = app(name, 1)
    sprites[name] = { x = i * 16, y = 0 }
  end
  items["tiny_dungeon_fx_fireimpact_1"].phases = 3
  return { atlas = { width = 256, height = 16 }, spriteSize = 16, sprites = sprites, items = items }
end

local CAMERA = { x = 10, y = 10, z = 7 }

local function sprites(list)
  local out = {}
  for _, c in ipairs(list) do if c.kind == "sprite" then out[#out + 1] = c.sprite end end
  return out
end

T.case("a fireball flies east, then bursts for 420 ms where it lands; a repeated id starts one effect", function()
  local fx = effects.create(catalog())
  local e = { type = "fx", id = 1, fx = "fireball", kind = "projectile", from = { x = 10, y = 10, z = 7 },
              to = { x = 13, y = 10, z = 7 }, durationMs = 300 }
  fx.consume({ e }, 1000)
  fx.consume({ e }, 1000)
  T.eq(#fx.list, 2, "the projectile and its queued impact")
  local mid = fx.commands(CAMERA, 1150)
  T.eq(sprites(mid), { "tiny_dungeon_fx_fireball_e" })
  T.eq(mid[1].x, 120 + 24 - 8)
  T.eq(mid[1].role, "effect")
  local impact = fx.commands(CAMERA, 1300)
  T.eq(sprites(impact), { "tiny_dungeon_fx_fireimpact_1" })
  T.eq(impact[1].x, 120 + 48 - 8)
  T.eq(fx.list[2].duration, 420)
  fx.update(1720)
  T.eq(#fx.list, 0)
end)

T.case("telegraphs: radius 1 covers 9 tiles, radius 9 is capped; any name draws; tiles capped at 81", function()
  local function tiles(event)
    local fx = effects.create(catalog())
    event.type, event.kind = "fx", "telegraph"
    fx.consume({ event }, 0)
    return fx.list[1] and #fx.list[1].tiles or 0
  end
  local centre = { x = 10, y = 10, z = 7 }
  T.each({
    { { fx = "warning", position = centre, radius = 1 }, 9 },
    { { fx = "warning", position = centre, radius = 9 }, 69 },
    { { fx = "warning", position = centre, radius = -1 }, 0 },
    { { fx = "warning", position = { x = 0 / 0, y = 1, z = 7 }, radius = 1 }, 0 },
  }, function(row) T.eq(tiles(row[1]), row[2]) end)
  local many = {}
  for i = 1, 100 do many[i] = { x = i, y = 0, z = 7 } end
  many[1] = { x = "a" }
  T.eq(tiles({ fx = "warning", tiles = many }), 81)
  local fx = effects.create(catalog())
  fx.consume({ { type = "fx", fx = "warning", kind = "telegraph", position = centre, radius = 0 } }, 0)
  local cmds = fx.commands(CAMERA, 100)
  T.eq(#cmds, 5, "a fill and four edges")
  for _, c in ipairs(cmds) do T.ok(c.color[4] >= 0 and c.color[4] <= 255) end
end)

T.case("unknown names and missing art draw nothing; a slash without art is a small square", function()
  local fx = effects.create({ atlas = { width = 16, height = 16 }, sprites = {}, items = {} })
  fx.consume({
    { type = "fx", id = 1, fx = "nope", kind = "burst", position = { x = 10, y = 10, z = 7 } },
    { type = "fx", id = 2, fx = "iceimpact", kind = "burst", position = { x = 10, y = 10, z = 7 } },
    { type = "fx", id = 3, fx = "fireball", kind = "projectile", from = { x = 1, y = 1, z = 7 }, to = { x = 2, y = 1, z = 7 } },
  }, 0)
  T.eq(#fx.list, 0)
  fx.consume({ { type = "attack", ok = true, attackerId = "player", attacker = { x = 9, y = 10, z = 7 },
                 target = { x = 10, y = 10, z = 7 } } }, 0)
  local cmds = fx.commands(CAMERA, 100)
  T.eq({ #cmds, cmds[1].kind, cmds[1].w }, { 1, "rect", 4 })
end)

T.case("slashes: the player's art, mirrored when the attacker stands east; level up glows with its text", function()
  local fx = effects.create(catalog())
  fx.consume({ { type = "attack", id = 5, ok = true, attackerIsPlayer = true, attacker = { x = 11, y = 10, z = 7 },
                 target = { x = 10, y = 10, z = 7 } } }, 0)
  T.eq(fx.list[1].app.sprites[1], effects.PLAYER_SLASH)
  T.ok(fx.list[1].flipX)
  fx.consume({ { type = "level_up", id = 6, level = 3 } }, 0, { x = 10, y = 10, z = 7 })
  local texts = {}
  for _, c in ipairs(fx.commands(CAMERA, 100, { x = 10, y = 10, z = 7 })) do
    if c.kind == "text" then texts[#texts + 1] = c.text end
  end
  T.eq(texts, { "Nível 3!", "Nível 3!" })
  T.eq({ effects.direction(1, 0), effects.direction(0, 1), effects.direction(-1, -1) }, { "e", "s", "nw" })
end)

T.case("screen flashes: two hurts 100 ms apart restart one flash, never above alpha 100", function()
  local fx = screen_effects.create()
  local screen = { width = 480, height = 352 }
  local hurt = function(id) return { type = "player_hurt", id = id, damage = 5, whileScrying = true } end
  fx.consume({ hurt(1) }, 0)
  fx.consume({ hurt(1), hurt(2) }, 100)
  fx.consume({ { type = "player_hurt", id = 3, damage = 5 } }, 100)
  local seen = 0
  for t = 100, 560, 10 do
    local cmds = fx.commands(screen, t)
    T.ok(#cmds <= 1)
    if cmds[1] then
      seen = seen + 1
      T.ok(cmds[1].color[4] <= 100)
      T.eq({ cmds[1].role, cmds[1].effect, cmds[1].w }, { "screen-flash", "damage", 480 })
    end
  end
  T.ok(seen > 0)
  T.eq(#fx.commands(screen, 551), 0, "the flash ended 450 ms after the second hurt")
  T.no(fx.trigger("damage", 0, { alpha = 300 }))
  T.no(fx.trigger("other", 0))
  T.ok(fx.trigger("damage", 0, { durationMs = 100 }))
end)
