#pragma once
// Where the world picture and the UI sit on the drawable. Pure arithmetic;
// the main loop uses it both to draw and to convert pointer positions.
#include <cstdint>
#include <optional>

#include "engine/frame.hpp"

namespace duskmoor::engine {

struct Placement {
  float ui_scale = 1;
  float world_x = 0, world_y = 0, world_scale = 1, world_width = 0, world_height = 0;
  bool integer = true;

  // With a layout, a copy of it; without, the largest whole scale at which
  // the frame fits (at least 1, so a big frame overflows, centred).
  static Placement create(const std::optional<FrameLayout>& layout, float output_width, float output_height,
                          float frame_width, float frame_height);
  static Placement create(const Frame& frame, float output_width, float output_height);
};

// Maps a list's coordinates to physical pixels: (ox + x * s, oy + y * s).
struct Transform {
  float ox = 0, oy = 0, scale = 1;
};

inline Transform world_transform(const Placement& p) { return {p.world_x, p.world_y, p.world_scale}; }
inline Transform ui_transform(const Placement& p) { return {0, 0, p.ui_scale}; }

}  // namespace duskmoor::engine
