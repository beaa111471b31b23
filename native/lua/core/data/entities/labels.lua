-- Fallback labels, used only when nothing authored exists for a key.
local util = require("core.util")

local labels = {}

labels.DEFAULT_LABEL = {
  grass = "Grama", dirt = "Terra", cobblestone = "Calçamento", stone = "Piso de pedra",
  wood = "Piso de madeira", carpet = "Tapete", cave = "Caverna", water = "Água", lava = "Lava",
  hole = "Buraco", ["stairs-up"] = "Escada ↑", ["stairs-down"] = "Escada ↓", sand = "Areia",
  snow = "Neve", gravel = "Cascalho", crypt = "Parede da cripta", sewer = "Parede do esgoto",
  bush = "Arbusto", ["grass-tuft"] = "Tufo de grama", flowers = "Flores", rocks = "Pedras",
  ["small-rocks"] = "Pedrinhas", bones = "Ossos", mushroom = "Cogumelo", chest = "Baú",
  crate = "Caixote", barrel = "Vaso", table = "Mesa", chair = "Cadeira", bed = "Cama",
  bookshelf = "Estante", statue = "Estátua", sign = "Placa", tombstone = "Lápide", web = "Teia",
  ["torch-lit"] = "Tocha", ["candle-lit"] = "Velas", campfire = "Fogueira", door = "Porta",
  ["door-open"] = "Porta aberta", ["wall-decoration"] = "Enfeite de parede",
  ladder = "Escada de mão", rat = "Rato", bat = "Morcego", wolf = "Lobo", spider = "Aranha",
  skeleton = "Esqueleto", goblin = "Goblin", hero = "Herói",
}

function labels.humanize(key)
  if type(key) ~= "string" then return "" end
  local fallback = labels.DEFAULT_LABEL[key]
  if fallback ~= nil then return fallback end
  local text = key
  if text:sub(1, 5) == "pack-" then text = text:sub(6) end
  return (text:gsub("%-", " "))
end

function labels.variantLetter(i)
  local n = util.finite(i) and util.round(i) or 0
  if n < 0 then n = 0 end
  n = math.tointeger(n) or 0
  if n <= 25 then return string.char(65 + n) end
  return tostring(n + 1)
end

return labels
