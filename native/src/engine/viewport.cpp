#include "engine/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace duskmoor::engine {

Placement Placement::create(const std::optional<FrameLayout>& layout, float output_width, float output_height,
                            float frame_width, float frame_height) {
  Placement p;
  if (layout) {
    p.ui_scale = layout->ui_scale;
    p.world_x = layout->world.x;
    p.world_y = layout->world.y;
    p.world_width = layout->world.w;
    p.world_height = layout->world.h;
    p.world_scale = layout->world.scale;
    p.integer = layout->world.integer;
    return p;
  }
  // A validated frame is at least 1 x 1, but the conversion path may see an
  // empty output while the window is minimised; max() keeps s at 1 then.
  const float fit = std::min(output_width / frame_width, output_height / frame_height);
  const float s = std::max(std::isfinite(fit) ? std::floor(fit) : 1.0f, 1.0f);
  p.world_scale = s;
  p.ui_scale = std::max(std::floor(s * 0.5f), 1.0f);
  p.world_x = std::floor((output_width - s * frame_width) * 0.5f);
  p.world_y = std::floor((output_height - s * frame_height) * 0.5f);
  p.world_width = s * frame_width;
  p.world_height = s * frame_height;
  p.integer = true;
  return p;
}

Placement Placement::create(const Frame& frame, float output_width, float output_height) {
  return create(frame.layout, output_width, output_height, static_cast<float>(frame.width),
                static_cast<float>(frame.height));
}

}  // namespace duskmoor::engine
