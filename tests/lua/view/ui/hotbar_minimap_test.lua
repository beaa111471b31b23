local T = require("testing")
local rules = require("testing.frame_rules")
local util = require("core.util")
local kit = require("view.ui.kit")
local hotbar = require("view.ui.hotbar")
local minimap = require("view.ui.minimap")
local layout = require("view.layout")

local L = layout.compute({ width = 960, height = 704, uiScale = 1 })

local function fresh(pointer)
  kit.setFont(nil)
  kit.setPointer(pointer)
  return util.array({}), kit.widgets()
end

T.case("dose meter: 60 charges of 20 is three full segments, 50 leaves the third half full, 0 has no fill", function()
  local function meter(charges)
    return hotbar.meter({ charges = charges, maxCharges = 60, cost = 20 }, 30)
  end
  local full, d = meter(60)
  T.eq(#full, 3)
  T.eq(d.doses, 3)
  T.eq(full[1].fill, full[1].w)
  T.eq(full[3].fill, full[3].w)
  local half, d50 = meter(50)
  T.eq(half[3].fill, math.floor(half[3].w / 2))
  T.ok(d50.ready)
  local empty, d0 = meter(0)
  for _, s in ipairs(empty) do T.eq(s.fill, 0) end
  T.no(d0.ready)
  -- Absurd maxima never make segments narrower than 2.
  local many = hotbar.meter({ charges = 5, maxCharges = 1e12, cost = 1 }, 30)
  for _, s in ipairs(many) do T.ok(s.w >= 2) end
end)

local function state(extra)
  local s = {
    player = { health = 150, maxHealth = 150, mana = 5, maxMana = 50 },
    flasks = { life = { charges = 60, maxCharges = 60, cost = 20, recovery = 40, durationMs = 0 },
               mana = { charges = 10, maxCharges = 60, cost = 20, recovery = 30, durationMs = 3000, activeMs = 1200 } },
    spells = {
      { id = "sanus", name = "Cura", words = "exura", level = 1, mana = 10, cooldownMs = 1000, remainingMs = 0,
        unlocked = true, description = "Cura um pouco." },
      { id = "ictus", name = "Raio", words = "ictus", level = 9, mana = 20, cooldownMs = 2000, remainingMs = 0,
        unlocked = false },
      { id = "ictus_ignis", name = "Fogo", level = 2, mana = 1, cooldownMs = 2000, remainingMs = 1200, unlocked = true },
    },
  }
  for k, v in pairs(extra or {}) do s[k] = v end
  return s
end

local function build(pointer, extra, bindings)
  local list, widgets = fresh(pointer)
  local ctx = { layout = L, screen = L.screen, state = state(extra),
                spellbook = { bindingsBySlot = bindings or { "sanus", "ictus", "ictus_ignis", "gone" } } }
  hotbar.build(list, widgets, ctx)
  rules.check(list)
  return list, widgets
end

T.case("flask tooltips: full resource, running effect, empty", function()
  local a = L.anchors.hotbar
  local life = build({ x = a.x + 2, y = a.y + 2 })
  T.ok(rules.hasText(life, "Recurso cheio"))
  T.ok(rules.hasText(life, "3/3"))
  T.ok(rules.hasText(life, "Frasco permanente · tecla Q"))
  local mana = build({ x = a.x + a.size + a.gap + 2, y = a.y + 2 })
  T.ok(rules.hasText(mana, "Em uso (2s)"))
  T.ok(rules.hasText(mana, "Efeito"))
  local empty = build({ x = a.x + 2, y = a.y + 2 }, { player = { health = 10, maxHealth = 150 },
    flasks = { life = { charges = 19, maxCharges = 60, cost = 20 } } })
  T.ok(rules.hasText(empty, "Sem doses: faltam cargas"))
  T.ok(rules.hasText(empty, "1 carga") == nil)
  T.ok(rules.hasText(empty, "20 cargas"))
end)

T.case("spell slots: data, lock, cooldown text, unknown spell as empty", function()
  local a = L.anchors.hotbar
  local slotX = function(n) return a.x + 2 * (a.size + a.gap) - a.gap + a.sep + (n - 1) * (a.size + a.gap) end
  local list, widgets = build()
  T.eq(rules.widget(widgets, "hotbar:1").data, { slot = 1, spell = "sanus" })
  T.eq(rules.widget(widgets, "hotbar:1").x, slotX(1))
  T.eq(rules.widget(widgets, "hotbar:4").data, { slot = 4 })
  T.eq(rules.widget(widgets, "hotbar:5").data, { slot = 5 })
  T.eq(rules.widget(widgets, "flask:life").data, { kind = "life" })
  T.ok(rules.hasText(list, "2"), "cooldown seconds rounded up")
  local locked = build({ x = slotX(2) + 3, y = a.y + 3 })
  T.ok(rules.hasText(locked, "Bloqueada: nível 9"))
  local short = build({ x = slotX(1) + 3, y = a.y + 3 })
  T.ok(rules.hasText(short, "Mana insuficiente"))
  T.ok(rules.hasText(short, "\"exura\" · tecla 1"))
  local gone = build({ x = slotX(4) + 3, y = a.y + 3 })
  T.ok(rules.hasText(gone, "Slot 4 vazio"))
  -- Without a hotbar anchor nothing is drawn.
  local l2, w2 = fresh()
  hotbar.build(l2, w2, { layout = { anchors = {} }, state = {} })
  T.eq(#l2, 0)
  -- Broken records survive.
  build({ x = slotX(1) + 3, y = a.y + 3 }, { spells = { { id = "sanus", cooldownMs = 0 / 0, remainingMs = 1e300,
    unlocked = true, mana = -1 } }, flasks = { life = 5, mana = { charges = 0 / 0, cost = -3 } } })
end)

T.case("minimap colours of tiles", function()
  T.each({
    { { ground = "pack-floor-pit" }, "passage" },
    { { ground = "grass", items = { "stone_wall_h" } }, "wall" },
    { { ground = "water" }, "water" },
    { { ground = "deep_water_thing", items = { { id = "statue_blocking" } } }, "water" },
    { { ground = "cobble_road" }, "stone" },
    { { ground = "mystery" }, "stone" },
    { { ground = "" }, "blocked" },
    { {}, "blocked" },
  }, function(row)
    T.eq(minimap.colorOf(row[1]), row[2])
  end)
end)

T.case("a minimap of 80 spans 40 cells with one rectangle per run", function()
  local tiles = {}
  for x = 0, 59 do
    for y = 0, 59 do
      tiles[#tiles + 1] = { x = x, y = y, z = 7, ground = x < 30 and "grass" or "water" }
    end
  end
  local index = minimap.index(tiles)
  local list, widgets = fresh()
  local hits, cell = minimap.draw(list, widgets, index, { x = 30, y = 30, z = 7 }, { x = 31, y = 30, z = 7 },
                                  100, 10, 80, 1, {
                                    { id = "p:2", name = "Bia", x = 25, y = 25, z = 7 },
                                    { id = "p:3", name = "Ana", x = 25, y = 25, z = 7 },
                                    { id = "p:4", x = 30, y = 29, z = 8 },
                                  })
  rules.check(list)
  T.eq(cell, 2)
  local w = rules.widget(widgets, "minimap")
  T.eq(w.data, { originX = 10, originY = 10, cell = 2, z = 7 })
  local grass, water = 0, 0
  for _, c in ipairs(list) do
    if c.kind == "rect" and c.h == 2 and c.color[2] == 204 and c.color[1] == 0 then grass = grass + 1 end
    if c.kind == "rect" and c.h == 2 and c.color[3] == 204 and c.color[1] == 51 then water = water + 1 end
  end
  T.eq(grass, 40)
  T.eq(water, 40)
  T.ok(rules.hasText(list, "Andar 7"))
  -- The player's cell is cell 20 of each axis.
  T.eq(minimap.tileAt(w.data, 100 + 20 * 2, 10 + 20 * 2, w), { x = 30, y = 30, z = 7 })
  -- Two members on one tile: one entry, names sorted.
  local key, count = nil, 0
  for k in pairs(hits) do key, count = k, count + 1 end
  T.eq(count, 1)
  T.eq(minimap.hoverName(hits, cell, 100 + 15 * 2 + 1, 10 + 15 * 2 + 1), "Ana\nBia")
  T.eq(minimap.hoverName(hits, cell, 0, 0), nil)
  local tip = fresh()
  minimap.drawTooltip(tip, "Ana\nBia", 950, 700, { width = 960, height = 704 }, 1)
  rules.check(tip)
  T.ok(rules.hasText(tip, "Bia"))
end)

T.case("minimap hover ties go to the smaller x, then y", function()
  local hits = { a = { x = 12, y = 10, names = { "Leste" } }, b = { x = 8, y = 10, names = { "Oeste" } },
                 c = { x = 10, y = 8, names = { "Norte" } } }
  T.eq(minimap.hoverName(hits, 2, 10, 10), "Oeste")
  hits.b = nil
  T.eq(minimap.hoverName(hits, 2, 10, 10), "Norte")
end)

T.case("the minimap redraws its cells when the player moves", function()
  local tiles = {}
  for x = 0, 9 do tiles[#tiles + 1] = { x = x, y = 0, z = 7, ground = x < 5 and "grass" or "water" } end
  local index = minimap.index(tiles)
  local function grassWidth(px)
    local list, widgets = fresh()
    minimap.draw(list, widgets, index, { x = px, y = 0, z = 7 }, nil, 0, 0, 20, 1)
    rules.check(list)
    for _, c in ipairs(list) do
      if c.kind == "rect" and c.h == 2 and c.color[2] == 204 and c.color[1] == 0 then return c.x, c.w end
    end
  end
  T.eq({ grassWidth(5) }, { 0, 2 * 5 })
  T.eq({ grassWidth(5) }, { 0, 2 * 5 })
  T.eq({ grassWidth(3) }, { 2 * 2, 2 * 5 })
end)
