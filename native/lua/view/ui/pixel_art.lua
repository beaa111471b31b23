-- Pixel-art ornaments of the account screens: gargoyle, chain, blood drip,
-- skull and candle. Grids are strings, one character per pixel ("." is
-- empty); the kit draws each run of equal pixels as one rectangle.
local util = require("core.util")
local kit = require("view.ui.kit")

local floor = math.floor
local array = util.array

local art = {}

local function rgb(r, g, b)
  return array({ r, g, b, 255 })
end

art.STONE = {
  k = rgb(11, 6, 7), ["1"] = rgb(38, 32, 34), ["2"] = rgb(66, 58, 60), ["3"] = rgb(102, 92, 94),
  ["4"] = rgb(140, 130, 130), e = rgb(240, 4, 12), r = rgb(86, 4, 8), w = rgb(234, 223, 206),
}
art.BLOOD = { r = rgb(86, 4, 8), R = rgb(163, 4, 11), B = rgb(208, 4, 12), E = rgb(255, 90, 74) }
art.FIRE = { y = rgb(255, 220, 90), o = rgb(242, 140, 40), R = rgb(208, 4, 12) }
art.BONE = { k = art.STONE.k, w = art.STONE.w, ["4"] = rgb(184, 166, 154) }
art.WAX = { k = art.STONE.k, w = art.STONE.w, ["4"] = rgb(184, 166, 154), g = art.STONE["3"] }

-- The left half; the right half is its mirror.
local GARGOYLE_HALF = {
  "................",
  "..2.............",
  "..22............",
  "...22...........",
  "...222.....22222",
  "....222..2222222",
  ".....2222222e222",
  ".....22222222222",
  "......2222222222",
  "......2222223333",
  ".......222223333",
  "........22223333",
  "........22222222",
  ".......222222222",
  "......2222222222",
  ".....22222222222",
  "....222222222222",
  "...2222222..2222",
  "..2222222...2222",
  ".22222......2222",
  ".2222.......2222",
  "222.........2222",
  "22..........2222",
  "2..........22222",
  "..........222222",
  ".........2222222",
  "........22222222",
  ".......222222222",
  "....333333333333",
}
local function mirror(rows)
  local out = {}
  for i, row in ipairs(rows) do out[i] = row .. row:reverse() end
  return out
end
art.GARGOYLE = mirror(GARGOYLE_HALF)
art.GARGOYLE_W, art.GARGOYLE_H = 32, 29

art.CHAIN_LINK = {
  ".kkkk.",
  "k2332k",
  "k3..3k",
  "k4..4k",
  "k3..3k",
  "k3..3k",
  "k2332k",
  ".kkkk.",
}

art.BLOOD_DRIP = {
  "RRRRRRRRRRRRRRRRRRRRRRRR",
  "RRRRRRRRRRRRRRRRRRRRRRRR",
  ".RRR....RRRR.....RRR....",
  "..R......RR.......R.....",
  "..R......RR.......R.....",
  "..E......RR.......E.....",
  ".........RR.............",
  ".........BB.............",
  ".........BB.............",
  "..........E.............",
  "..........E.............",
}

art.SKULL = {
  "..kkkkk..",
  ".kwwwwwk.",
  "kwwwwwwwk",
  "kwkkwkkwk",
  "kwkkwkkwk",
  "kwww4wwwk",
  ".kw4k4wk.",
  "..kwkwk..",
  "...kkk...",
}

art.CANDLE = {
  ".kkk.",
  "kwwwk",
  "kw4wk",
  "kwwgk",
  "kw4gk",
  "kwwgk",
  "kw4gk",
  "kkkkk",
  "k444k",
}

art.FLAMES = {
  {
    "..y..",
    ".yoy.",
    ".ooy.",
    ".oRo.",
    "..R..",
  },
  {
    ".y...",
    ".yy..",
    "yooy.",
    ".oRo.",
    "..R..",
  },
  {
    "...y.",
    "..yy.",
    ".yooy",
    ".oRo.",
    "..R..",
  },
}

function art.gargoyle(list, x, y, scale, alpha)
  kit.art(list, art.GARGOYLE, art.STONE, x, y, scale or 1, false, alpha)
end

-- Links one under the other every 7 points, so consecutive 8-high links
-- share a row; returns the chain's height. The sides of all links line up,
-- so the chain is drawn as two long sides and one bar per joint instead of
-- link by link.
function art.chain(list, x, y, links, scale)
  scale = scale or 1
  if not kit.finite(links) or links < 1 then return scale end
  links = math.min(floor(links), 4096)
  local height = links * 7 * scale + scale
  kit.rect(list, x, y + scale, scale, height - 2 * scale, art.STONE["3"])
  kit.rect(list, x + 5 * scale, y + scale, scale, height - 2 * scale, art.STONE["2"])
  kit.rect(list, x + scale, y + scale, scale, height - 2 * scale, art.STONE["4"])
  for i = 0, links do
    kit.rect(list, x + scale, y + i * 7 * scale, 4 * scale, scale, art.STONE["2"])
  end
  return height
end

-- Cropped drip grids by column count, for the last repeat.
local cropped = {}

local function dripColumns(cols)
  local grid = cropped[cols]
  if not grid then
    grid = {}
    for i, row in ipairs(art.BLOOD_DRIP) do grid[i] = row:sub(1, cols) end
    cropped[cols] = grid
  end
  return grid
end

function art.drip(list, x, y, w, scale)
  scale = scale or 1
  if not kit.finite(w) or w <= 0 then return 11 * scale end
  local step = 24 * scale
  local cx, right = x, x + math.min(w, 16384)
  while cx < right do
    local room = floor((right - cx) / scale)
    if room >= 24 then
      kit.art(list, art.BLOOD_DRIP, art.BLOOD, cx, y, scale)
    else
      kit.art(list, dripColumns(math.max(1, room)), art.BLOOD, cx, y, scale)
    end
    cx = cx + step
  end
  return 11 * scale
end

function art.skull(list, x, y, scale)
  kit.art(list, art.SKULL, art.BONE, x, y, scale or 1)
end

function art.candle(list, x, y, scale, clockMs, seed)
  scale = scale or 1
  local clock = kit.finite(clockMs) and clockMs or 0
  local frame = (floor(clock / 160) + (seed or 0)) % 3 + 1
  kit.art(list, art.FLAMES[frame], art.FIRE, x, y, scale)
  kit.art(list, art.CANDLE, art.WAX, x, y + 5 * scale, scale)
end

return art
