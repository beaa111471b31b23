-- Static layouts of the autoborder: neighbour bits, edge names and the
-- fallbacks used when a border block lacks a piece.
local bits = {}

-- Ground neighbour bits, in the order of DIRS8.
bits.NW, bits.N, bits.NE, bits.W, bits.E, bits.SW, bits.S, bits.SE = 1, 2, 4, 8, 16, 32, 64, 128
bits.GROUND_BITS = { 1, 2, 4, 8, 16, 32, 64, 128 }
bits.DIRS8 = {
  { dx = -1, dy = -1 }, { dx = 0, dy = -1 }, { dx = 1, dy = -1 },
  { dx = -1, dy = 0 }, { dx = 1, dy = 0 },
  { dx = -1, dy = 1 }, { dx = 0, dy = 1 }, { dx = 1, dy = 1 },
}

-- Wall neighbour bits, in the order of DIRS4.
bits.WALL_N, bits.WALL_W, bits.WALL_E = 1, 2, 4
bits.WALL_S_BIT = 8
bits.WALL_BITS = { 1, 2, 4, 8 }
bits.DIRS4 = { { dx = 0, dy = -1 }, { dx = -1, dy = 0 }, { dx = 1, dy = 0 }, { dx = 0, dy = 1 } }

-- Border types packed in the border table: straight edges, outer corners,
-- inner diagonals.
bits.EDGE_BY_BT = {
  [1] = "n", [2] = "e", [3] = "s", [4] = "w",
  [5] = "cnw", [6] = "cne", [7] = "csw", [8] = "cse",
  [9] = "dnw", [10] = "dne", [11] = "dse", [12] = "dsw",
}

-- The two straight edges that stand in for a missing inner diagonal.
bits.DIAG_FALLBACK = {
  [9] = { "w", "n" },
  [10] = { "e", "n" },
  [11] = { "s", "e" },
  [12] = { "s", "w" },
}

bits.WALL_SHAPE_FALLBACK = { "vertical", "horizontal" }

return bits
