local T = require("testing")
local kit = require("view.ui.kit")
local P = kit.pixel

local function fresh()
  kit.setFont(nil)
  kit.setPointer(nil)
  kit.setPressed(nil)
end

local function texts(list)
  local out = {}
  for _, c in ipairs(list) do
    if c.kind == "text" and not c.shadow then out[#out + 1] = c.text end
  end
  return out
end

T.case("widths and fitting without font metrics", function()
  fresh()
  T.each({
    { "a b", 16 }, { "", 0 }, { "abc", 18 }, { "a\xffb", 18 }, { "\xe2\x82", 12 }, { "ção", 18 },
  }, function(row)
    T.eq(kit.textWidth(row[1], 1), row[2])
  end)
  T.eq(kit.textWidth("ab", 1.5), 18)
  T.each({
    { "abcdefghijkl", 24, "a..." },
    { "abc", 18, "abc" },
    { "abcdef", 13, "ab" }, -- not even one letter and the dots: a bare prefix
    { "abc", 3, "" },
    { "a\xffbcdef", 30, "a?..." },
    { "ção de longe", 30, "çã..." },
  }, function(row)
    T.eq(kit.fit(row[1], row[2], 1), row[3])
  end)
  T.eq(kit.wrap("um dois  tres quatro", 50, 1), { "um dois", "tres", "quatro" })
  T.eq(kit.wrap("palavragrande x", 12, 1), { "palavragrande", "x" })
  T.eq(kit.wrap("a\xff b", 100, 1), { "a? b" })
  T.eq(kit.wrap("   ", 10, 1), {})
end)

T.case("font metrics replace the averages and fall back without advances", function()
  kit.setFont({ advances = { n = 5, ["?"] = 3, a = 4, [" "] = 2 }, capHeight = 8.6 })
  T.eq(kit.GLYPH, 5)
  T.eq(kit.GLYPH_H, 9)
  T.eq(kit.textWidth("a é", 1), 4 + 2 + 3)
  T.eq(kit.textWidth("n\xff", 2), 16)
  kit.setFont({ capHeight = 10 })
  T.eq({ kit.GLYPH, kit.GLYPH_H }, { 6, 7 })
  T.eq(kit.textWidth("a b", 1), 16)
end)

T.case("text commands: alignment, shadow, invalid bytes and refused values", function()
  fresh()
  local list = {}
  kit.text(list, "ab", 10.7, 5.2, 1, nil, "center", true)
  T.eq(list[1], { kind = "text", font = "ui", text = "ab", x = 5, y = 6, scale = 1,
                  color = { 0, 0, 0, 204 }, shadow = true })
  T.eq(list[2], { kind = "text", font = "ui", text = "ab", x = 4, y = 5, scale = 1, color = P.bone })
  list = {}
  kit.text(list, "a\xc3(", 20, 0, 1, nil, "right")
  T.eq(list[1].text, "a?(")
  T.eq(list[1].x, 2)
  list = {}
  kit.text(list, "x", 0 / 0, 0)
  kit.text(list, "x", 0, 1e300)
  kit.text(list, "x", 0, 0, 0)
  kit.text(list, "x", 0, 0, -1)
  T.eq(#list, 0)
  kit.text(list, "x", 0, 0, 40)
  T.eq(list[1].scale, 16)
end)

T.case("rects: empty and hostile values add nothing, colours are clamped", function()
  fresh()
  local list = {}
  T.each({ { 0, 0, 0, 5 }, { 0, 0, 5, -1 }, { 0 / 0, 0, 5, 5 }, { 0, 1 / 0, 5, 5 }, { 0, 0, 1e300, 5 },
           { "1", 0, 5, 5 }, { 0, 0, 5, "5" }, { 0, 0, 5, 0 / 0 } }, function(r)
    kit.rect(list, r[1], r[2], r[3], r[4], P.bone)
  end)
  T.eq(#list, 0)
  kit.rect(list, 0, 0, 1, 1, { 300, -5, 0 / 0 })
  kit.rect(list, 0, 0, 1, 1, { 1, 2, 3 })
  T.eq(list[1].color, { 255, 0, 0, 255 })
  T.eq(list[2].color, { 1, 2, 3, 255 })
  -- A colour the kit did not make is checked on every use: changed in place
  -- after a first valid use, it is clamped again.
  local mine = require("core.util").array({ 10, 20, 30, 255 })
  list = {}
  kit.rect(list, 0, 0, 1, 1, mine)
  mine[2] = 999
  kit.rect(list, 0, 0, 1, 1, mine)
  T.ok(list[1].color == mine)
  T.eq(list[2].color, { 10, 255, 30, 255 })
  T.eq(kit.alpha(P.bone, 300.7)[4], 255)
  T.eq(kit.alpha(P.bone, 12.9)[4], 12)
end)

T.case("widget hits: the last added wins, edges are half-open", function()
  local w = kit.widgets()
  w:add("a", 0, 0, 10, 10)
  w:add("b", 5, 5, 10, 10, { n = 1 })
  T.each({
    { 6, 6, "b" }, { 2, 2, "a" }, { 9.9, 2, "a" }, { 10, 2, nil }, { 2, 10, nil }, { 15, 15, nil }, { 14.9, 14.9, "b" },
  }, function(row)
    local hit = w:hit(row[1], row[2])
    T.eq(hit and hit.id, row[3])
  end)
  T.eq(w:hit(6, 6).data, { n = 1 })
  T.eq(w:hit(nil, 1), nil)
  T.eq(w:hit(0 / 0, 1), nil)
end)

T.case("buttons: relief, pressed look, disabled face registers nothing", function()
  fresh()
  local list, w = {}, kit.widgets()
  kit.button(list, w, "go", 0, 0, 40, 22, "Ir", 1, "primary")
  -- Flat box (4 edges + face), top highlight, 2 shadow rows, label.
  T.eq(list[5].color, P.blood)
  T.eq(list[6], { kind = "rect", x = 1, y = 1, w = 38, h = 1, color = kit.FACES.primary.top })
  T.eq(list[7], { kind = "rect", x = 1, y = 19, w = 38, h = 2, color = P.gore })
  T.eq(list[8].y, 7) -- floor(0 + (22 - 7) / 2 - 0.5)
  T.eq(w:hit(1, 1).id, "go")

  list = {}
  kit.setPressed("go")
  kit.button(list, kit.widgets(), "go", 0, 0, 40, 12, "Ir")
  T.eq(list[5].color, P.stone3) -- pressed shows the hover face
  T.eq(list[6], { kind = "rect", x = 1, y = 1, w = 38, h = 1, color = P.stone1 })
  T.eq(list[7].y, 3) -- floor((12 - 7) / 2 + 1)

  list, w = {}, kit.widgets()
  kit.setPointer({ x = 5, y = 5 })
  kit.button(list, w, "go", 0, 0, 40, 22, "Ir", 1, "primary", true)
  T.eq(list[5].color, P.stone1)
  T.eq(list[#list].color, P.dust)
  T.eq(w:hit(5, 5), nil)
  fresh()
end)

T.case("bars, disc and divider", function()
  fresh()
  local list = {}
  kit.statBar(list, 0, 0, 52, 10, 0.5, "hp")
  T.eq(list[6], { kind = "rect", x = 1, y = 1, w = 25, h = 4, color = kit.tones.hp[1] })
  T.eq(list[7], { kind = "rect", x = 1, y = 5, w = 25, h = 4, color = kit.tones.hp[2] })
  list = {}
  kit.statBar(list, 0, 0, 52, 10, 0 / 0, "mp", "9/9")
  T.eq(texts(list), { "9/9" })
  T.eq(list[#list].y, 1) -- 0 + 1 + floor((8 - 7) / 2)

  list = {}
  kit.disc(list, 10, 10, 2, P.bone)
  T.eq(#list, 3)
  T.eq({ list[1].x, list[1].y, list[1].w, list[1].h }, { 9, 9, 2, 1 })
  T.eq({ list[2].x, list[2].y, list[2].w, list[2].h }, { 8, 10, 4, 1 })
  kit.disc(list, 0, 0, 0 / 0, P.bone)
  T.eq(#list, 3)

  list = {}
  kit.divider(list, 0, 5, 20, P.line)
  local xs = {}
  for i = 1, #list - 2 do xs[#xs + 1] = list[i].x end
  T.eq(xs, { 0, 3, 15, 18 })
  T.eq(list[#list - 1], { kind = "rect", x = 9, y = 4, w = 3, h = 3, color = P.line })
  T.eq(list[#list], { kind = "rect", x = 10, y = 5, w = 1, h = 1, color = P.inset })
end)

-- A colour equal to a palette colour but made elsewhere: drawn with it, a
-- piece is made afresh, which is what a kept piece must equal.
local function copy(c)
  return require("core.util").array({ c[1], c[2], c[3], c[4] })
end

local function drawn(draw, color)
  local list = {}
  draw(list, color)
  return list
end

T.case("kept boxes, dividers and icon grids follow every change of place, size, colour and relief", function()
  local GRID, OTHER = { "#.#", "###" }, { "##", ".#" }
  local pieces = {
    box = function(x, y, w, h, c, flat)
      return function(list, color)
        kit.box(list, x, y, w, h, { edge = P.outline, face = color or c, flat = flat })
      end
    end,
    tinted = function(x, y, w, h, c, a)
      return function(list, color) kit.box(list, x, y, w, h, { face = color or c, alpha = a }) end
    end,
    divider = function(x, y, w, _, c)
      return function(list, color) kit.divider(list, x, y, w, color or c) end
    end,
    pixels = function(x, y, scale, _, c, grid)
      return function(list, color) kit.pixels(list, grid, x, y, scale, color or c) end
    end,
  }
  -- Each row changes one thing from the row before it.
  T.each({
    { "box", 0, 0, 40, 20, P.crypt, false }, { "box", 1, 0, 40, 20, P.crypt, false },
    { "box", 1, 2, 40, 20, P.crypt, false }, { "box", 1, 2, 41, 20, P.crypt, false },
    { "box", 1, 2, 41, 3, P.crypt, false }, { "box", 1, 2, 41, 20, P.tomb, false },
    { "box", 1, 2, 41, 20, P.tomb, true }, { "box", 0, 0, 40, 20, P.crypt, false },
    { "tinted", 0, 0, 40, 20, P.crypt, 100 }, { "tinted", 0, 0, 40, 20, P.crypt, 101 },
    { "divider", 0, 5, 20, nil, P.line }, { "divider", 0, 5, 26, nil, P.line },
    { "divider", 0.5, 5, 26, nil, P.line }, { "divider", 0, 6, 26, nil, P.bone },
    { "pixels", 10, 20, 2, nil, P.bone, GRID }, { "pixels", 10, 20, 1, nil, P.bone, GRID },
    { "pixels", 10, 21, 1, nil, P.bone, GRID }, { "pixels", 10, 21, 1, nil, P.bone, OTHER },
    { "pixels", 10, 21, 1, nil, P.ash, OTHER },
  }, function(row)
    local draw = pieces[row[1]](row[2], row[3], row[4], row[5], row[6], row[7])
    local first, again = drawn(draw), drawn(draw)
    T.ok(#first > 0)
    T.eq(first, drawn(draw, copy(row[6])))
    for i = 1, #first do T.ok(first[i] == again[i], "the same commands appended again") end
  end)
  -- Thousands of places: the memory starts over and every piece stays right.
  for i = 1, 2100 do kit.box({}, i, 0, 10, 10, { face = P.tomb }) end
  local draw = pieces.box(3, 0, 10, 10, P.tomb, false)
  T.eq(drawn(draw), drawn(draw, copy(P.tomb)))
  -- Tints: one table per colour and alpha.
  T.ok(kit.alpha(P.bone, 99) == kit.alpha(P.bone, 99.5))
  T.ok(kit.alpha(P.bone, 99) ~= kit.alpha(P.bone, 98))
  T.eq(kit.alpha(P.bone, 99), { P.bone[1], P.bone[2], P.bone[3], 99 })
end)

T.case("kept text commands follow every change of text, place, colour, size, alignment, shadow and font", function()
  fresh()
  local function label(t, x, y, size, color, align, shadow)
    return function(list, c) kit.text(list, t, x, y, size, c or color, align, shadow) end
  end
  -- Each row changes one thing from the row before it.
  T.each({
    { "Abc", 10, 5, 1, P.bone, "right", true }, { "Abcd", 10, 5, 1, P.bone, "right", true },
    { "Abcd", 11, 5, 1, P.bone, "right", true }, { "Abcd", 11, 6, 1, P.bone, "right", true },
    { "Abcd", 11, 6, 2, P.bone, "right", true }, { "Abcd", 11, 6, 2, P.ash, "right", true },
    { "Abcd", 11, 6, 2, P.ash, "center", true }, { "Abcd", 11, 6, 2, P.ash, "center", false },
    { "Abcd", 11.5, 6, 2, kit.alpha(P.ash, 90), nil, true },
  }, function(row)
    local draw = label(table.unpack(row, 1, 7))
    local first, again = drawn(draw), drawn(draw)
    T.eq(first, drawn(draw, copy(row[5])))
    for i = 1, #first do T.ok(first[i] == again[i], "the same commands appended again") end
  end)
  local right = label("Abc", 40, 0, 1, P.bone, "right")
  T.eq(drawn(right)[1].x, 22)
  kit.setFont({ advances = { A = 2, b = 2, c = 2 } })
  T.eq(drawn(right)[1].x, 34)
  fresh()
  T.eq(drawn(right)[1].x, 22)
  -- Many texts: the memory starts over and every label stays right.
  for i = 1, 4200 do kit.text({}, "n" .. i, 0, 0) end
  T.eq(drawn(label("n7", 3, 4, 1, P.bone)), { { kind = "text", font = "ui", text = "n7", x = 3, y = 4, scale = 1,
                                                color = P.bone } })
end)

T.case("sprites: uv from the atlas, sub-rectangles, unknown ids", function()
  kit.setCatalog({ atlas = { width = 64, height = 32 }, spriteSize = 16, sprites = { s = { x = 16, y = 0 } } })
  local list = {}
  T.eq(kit.sprite(list, "s", 1, 2, 16, 16), true)
  T.eq(list[1].uv, { 0.25, 0.0, 0.5, 0.0, 0.25, 0.5, 0.5, 0.5 })
  T.eq(list[1].color, { 255, 255, 255, 255 })
  kit.sprite(list, "s", 0, 0, 8, 8, nil, { x = 4, y = 8, w = 8, h = 8 })
  T.eq(list[2].uv, { 0.3125, 0.25, 0.4375, 0.25, 0.3125, 0.5, 0.4375, 0.5 })
  T.eq(kit.sprite(list, "nope", 0, 0, 8, 8), false)
  T.eq(kit.sprite(list, "s", 0, 0, 0, 8), false)
  T.eq(#list, 2)
  kit.setCatalog(nil)
end)

T.case("pixel grids draw one rectangle per run", function()
  local list = {}
  kit.pixels(list, { "##.#", "...." , "####" }, 10, 20, 2, P.bone)
  T.eq(#list, 3)
  T.eq({ list[1].x, list[1].y, list[1].w, list[1].h }, { 10, 20, 4, 2 })
  T.eq({ list[3].x, list[3].y, list[3].w }, { 10, 24, 8 })
  list = {}
  kit.art(list, { "aab." }, { a = P.bone, b = P.ash }, 0, 0, 1, true)
  T.eq({ list[1].x, list[1].w, list[1].color }, { 1, 1, P.ash })
  T.eq({ list[2].x, list[2].w, list[2].color }, { 2, 2, P.bone })
end)

T.case("fields show the tail of long values and mask secrets", function()
  fresh()
  local list, w = {}, kit.widgets()
  kit.field(list, w, "f", 0, 20, 40, 18, "Senha", "abcdef", 1, true, true, 0, { error = "Erro" })
  T.eq(texts(list), { "Senha", "*****", "Erro" })
  T.eq(w:hit(1, 21).id, "f")
  list = {}
  kit.field(list, kit.widgets(), "f", 0, 20, 100, 18, nil, "", 1, false, false, 0, { placeholder = "vazio" })
  T.eq(texts(list), { "vazio" })
end)
