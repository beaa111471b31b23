-- The minimap: one coloured cell per tile of the player's floor around the
-- player, the walk target, party members and the player's cross. The index
-- of colours is built once from the tiles and rebuilt only after it is
-- cleared.
local util = require("core.util")
local kit = require("view.ui.kit")
local numbers = require("view.ui.numbers")
local elements = require("core.map.elements")
local tileRules = require("core.map.tile")

local floor, max, min = math.floor, math.max, math.min
local num, int = numbers.num, numbers.int
local array = util.array
local C = kit.colors

local minimap = {}

local function rgb(r, g, b) return array({ r, g, b, 255 }) end

minimap.COLORS = {
  water = rgb(51, 102, 204), grass = rgb(0, 204, 0), dirt = rgb(153, 102, 51), stone = rgb(153, 153, 153),
  wood = rgb(170, 110, 60), roof = rgb(153, 51, 0), passage = rgb(255, 255, 0), wall = rgb(102, 102, 102),
  blocked = rgb(85, 85, 85),
}
local TARGET = rgb(230, 40, 40)
-- The ground cells last drawn from each index, by place.
local groundCache = setmetatable({}, { __mode = "k" })
-- Key of an index floor's numeric mirror (rows by y, then x).
local ROWS = setmetatable({}, { __name = "minimap.rows" })
local MEMBER = rgb(100, 220, 255)
local CROSS = rgb(255, 255, 255)

-- Tested in this order; a ground key containing the text is of the family.
local FAMILIES = {
  { "water", "water" }, { "roof", "roof" }, { "grass", "grass" }, { "dirt", "dirt" }, { "mossy", "dirt" },
  { "wood", "wood" }, { "carpet", "wood" }, { "cobble", "stone" }, { "tile", "stone" }, { "floor", "stone" },
}

local function safe(fn, ...)
  local ok, v = pcall(fn, ...)
  return ok and v or nil
end

function minimap.colorOf(t)
  if type(t) ~= "table" then return nil end
  local list = type(t.items) == "table" and t.items or {}
  if type(t.ground) == "string" and safe(elements.groundAction, t.ground) then return "passage" end
  for i = 1, #list do
    if safe(elements.itemAction, list[i]) then return "passage" end
  end
  for i = 1, #list do
    local it = list[i]
    local id = type(it) == "table" and it.id or it
    if safe(elements.isWall, it) or (type(id) == "string" and id:find("wall", 1, true)) then return "wall" end
  end
  local walkable = safe(tileRules.isTileWalkable, t) == true
  if type(t.ground) == "string" then
    for _, f in ipairs(FAMILIES) do
      if t.ground:find(f[1], 1, true) then
        if f[2] ~= "water" and not walkable then return "blocked" end
        return f[2]
      end
    end
  end
  return walkable and "stone" or "blocked"
end

function minimap.index(tiles)
  local out = {}
  if type(tiles) ~= "table" then return out end
  for _, t in next, tiles do
    if type(t) == "table" and util.integer(t.x) and util.integer(t.y) and util.integer(t.z) then
      local byFloor = out[t.z]
      if not byFloor then
        byFloor = {}
        out[t.z] = byFloor
      end
      local x, y = math.tointeger(t.x), math.tointeger(t.y)
      local family = minimap.colorOf(t)
      byFloor[x .. "," .. y] = family
      -- The same families by row and column, so drawing reads numbers
      -- instead of building a key per cell every frame.
      util.child(util.child(byFloor, ROWS), y)[x] = family
    end
  end
  return out
end

-- Draws the map and returns the party hover entries and the cell size.
function minimap.draw(list, widgets, index, player, target, x, y, size, s, party)
  player = type(player) == "table" and player or {}
  size = max(0, int(size, 80))
  local cell = 2
  local span = size // 2
  local px, py, pz = int(player.x), int(player.y), int(player.z, 7)
  local ox, oy = px - span // 2, py - span // 2
  kit.panel(list, x - 2, y - 2, size + 4, size + 4)
  local byFloor = type(index) == "table" and index[pz] or nil
  local ground = groundCache[index]
  local groundKey = x .. "," .. y .. "," .. size .. "," .. ox .. "," .. oy .. "," .. pz
  if ground and ground.key == groundKey then
    local n = #list
    for i = 1, #ground.commands do list[n + i] = ground.commands[i] end
    byFloor = nil
  end
  local groundStart = #list + 1
  if type(byFloor) == "table" then
    local rows = byFloor[ROWS]
    for row = 0, span - 1 do
      local runStart, runFamily = nil, nil
      local line = rows and rows[oy + row]
      for col = 0, span do
        local family
        if col < span then
          if rows then
            family = line and line[ox + col]
          else
            family = byFloor[(ox + col) .. "," .. (oy + row)]
          end
        end
        if family ~= runFamily then
          if runFamily then
            kit.rect(list, x + runStart * cell, y + row * cell, (col - runStart) * cell, cell,
                     minimap.COLORS[runFamily] or minimap.COLORS.blocked)
          end
          runStart, runFamily = col, family
        end
      end
    end
  end
  if type(byFloor) == "table" and type(index) == "table" then
    -- The tiles only change with the index (rebuilt after it is cleared),
    -- so the cells are made once per place and appended again while the
    -- player stands still.
    local commands = {}
    for i = groundStart, #list do commands[#commands + 1] = list[i] end
    groundCache[index] = { key = groundKey, commands = commands }
  end
  local function inside(p)
    return type(p) == "table" and util.finite(p.x) and util.finite(p.y) and p.z == pz
      and p.x >= ox and p.x < ox + span and p.y >= oy and p.y < oy + span
  end
  local targetKey
  if inside(target) then
    targetKey = int(target.x) .. "," .. int(target.y)
    kit.rect(list, x + (int(target.x) - ox) * cell, y + (int(target.y) - oy) * cell, cell, cell, TARGET)
  end
  local hits = {}
  for _, m in ipairs(type(party) == "table" and party or {}) do
    if type(m) == "table" and inside(m) and not (m.id ~= nil and m.id == player.id) then
      local mx, my = int(m.x), int(m.y)
      if targetKey ~= mx .. "," .. my then
        kit.rect(list, x + (mx - ox) * cell, y + (my - oy) * cell, cell, cell, MEMBER)
      end
      local cx, cy = floor(x + (mx - ox) * cell + cell / 2), floor(y + (my - oy) * cell + cell / 2)
      local key = cx .. "," .. cy
      local entry = hits[key]
      if not entry then
        entry = { x = cx, y = cy, names = {} }
        hits[key] = entry
      end
      entry.names[#entry.names + 1] = type(m.name) == "string" and m.name ~= "" and m.name or "Aventureiro"
    end
  end
  local cx, cy = x + (px - ox) * cell, y + (py - oy) * cell
  kit.rect(list, cx - cell, cy, 3 * cell, cell, CROSS)
  kit.rect(list, cx, cy - cell, cell, cell, CROSS)
  kit.rect(list, cx, cy + cell, cell, cell, CROSS)
  widgets:add("minimap", x, y, size, size, { originX = ox, originY = oy, cell = cell, z = pz })
  kit.text(list, "Andar " .. pz, x + size - 3, y + size - 3 - kit.GLYPH_H, 1, kit.alpha(C.text, 210), "right", true)
  return hits, cell
end

function minimap.tileAt(data, x, y, widget)
  if type(data) ~= "table" or type(widget) ~= "table" then return nil end
  local cell = max(1, num(data.cell, 2))
  return { x = int(data.originX) + floor((num(x) - num(widget.x)) / cell),
           y = int(data.originY) + floor((num(y) - num(widget.y)) / cell), z = int(data.z, 7) }
end

-- The names of the nearest member cell within reach of the pointer (ties:
-- the smaller x, then y), sorted and one per line.
function minimap.hoverName(hits, cell, x, y)
  if type(hits) ~= "table" or not (util.finite(x) and util.finite(y)) then return nil end
  local reach = num(cell, 2) / 2 + 2
  local best, bestD
  for _, e in next, hits do
    local dx, dy = math.abs(e.x - x), math.abs(e.y - y)
    if dx <= reach and dy <= reach then
      local d = dx * dx + dy * dy
      if not best or d < bestD or (d == bestD and (e.x < best.x or (e.x == best.x and e.y < best.y))) then
        best, bestD = e, d
      end
    end
  end
  if not best then return nil end
  local names = {}
  for i, n in ipairs(best.names) do names[i] = kit.cleanText(n) end
  table.sort(names)
  return table.concat(names, "\n")
end

local function breakWord(word, width)
  local out, line = {}, ""
  for _, cp in utf8.codes(word) do
    local ch = utf8.char(cp)
    if line ~= "" and kit.textWidth(line .. ch, 1) > width then
      out[#out + 1] = line
      line = ch
    else
      line = line .. ch
    end
  end
  if line ~= "" then out[#out + 1] = line end
  return out
end

function minimap.drawTooltip(list, text, x, y, screen, s)
  local sw, sh = max(1, num(screen.width, 960)), max(1, num(screen.height, 704))
  local width = max(1, min(0.45 * sw - 14, sw - 26))
  local lines = {}
  for name in (kit.cleanText(text) .. "\n"):gmatch("([^\n]*)\n") do
    for _, l in ipairs(kit.wrap(name, width, 1)) do
      if kit.textWidth(l, 1) > width then
        for _, piece in ipairs(breakWord(l, width)) do lines[#lines + 1] = piece end
      else
        lines[#lines + 1] = l
      end
    end
  end
  local maxLines = max(1, floor((sh - 26) / kit.LINE))
  if #lines > maxLines then
    for i = #lines, maxLines + 1, -1 do lines[i] = nil end
    lines[maxLines] = kit.fit(lines[maxLines] .. "...", width, 1)
  end
  local longest = 0
  for _, l in ipairs(lines) do longest = max(longest, kit.textWidth(l, 1)) end
  local w, h = min(sw - 4, longest + 14), #lines * kit.LINE + 14
  local bx = floor(max(2, min(num(x) + 8, sw - w - 2)))
  local by = floor(max(2, min(num(y) + 8, sh - h - 2)))
  kit.tooltipPanel(list, bx, by, w, h, C.accent)
  for i, l in ipairs(lines) do kit.text(list, l, bx + 7, by + 7 + (i - 1) * kit.LINE, 1, C.text) end
end

return minimap
