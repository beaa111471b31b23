#pragma once
// Drawing one validated frame with SDL's 2D renderer, in the fixed layer
// order: UI backdrop, world (clipped), light map, overlay (clipped), UI.
// Main thread only.
#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "engine/batch.hpp"
#include "engine/frame.hpp"
#include "engine/text.hpp"
#include "engine/viewport.hpp"
#include "protocol/result.hpp"

namespace duskmoor::engine {

// The textures a frame may refer to; owned by the session.
struct Textures {
  SDL_Texture* atlas = nullptr;
  SDL_Texture* font = nullptr;
  const FontAtlas* font_atlas = nullptr;
  std::vector<SDL_Texture*> images;       // same order as image_names
  std::vector<std::string> image_names;
};

// The world rectangle as a clip rectangle: origin truncated, size rounded
// up, both clamped so the int conversion never overflows.
SDL_Rect world_clip(const Placement& placement);

class Drawer {
 public:
  // One list of commands, one geometry call per run of a shared texture.
  Status commands(SDL_Renderer* renderer, const Textures& textures, const std::vector<Command>& list,
                  const Transform& transform);
  // Every layer of the frame into the current target, without presenting.
  Status draw(SDL_Renderer* renderer, const Textures& textures, SDL_Texture* light, const Frame& frame,
              const Placement& placement);
  // draw, then show the picture.
  Status present(SDL_Renderer* renderer, const Textures& textures, SDL_Texture* light, const Frame& frame,
                 const Placement& placement);

  // Geometry calls made since construction (for tests and measurements).
  std::size_t geometry_calls() const { return geometry_calls_; }

 private:
  Batcher batcher_;
  std::size_t geometry_calls_ = 0;
};

}  // namespace duskmoor::engine
