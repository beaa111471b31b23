-- World constants shared by rules and views.
return {
  SEA_FLOOR = 7,
  UNDERGROUND_FLOOR = 8,
  AWARE_RANGE = 2,
  MAP_MAX_Z = 15,
  VIEW_W = 15,
  VIEW_H = 11,
  -- Floors are drawn exactly stacked; depth comes from darkening.
  FLOOR_DRAW_STEP_X = 0,
  FLOOR_DRAW_STEP_Y = 0,
  MIN_AMBIENT_LIGHT = 0,
}
