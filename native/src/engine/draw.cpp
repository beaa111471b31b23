/*
 * Paints a frame's layers through SDL, back to front, from the runs a Batcher builds. draw sets
 * the clip and the atlas scale mode for each layer and hands its command list to commands, which
 * rebuilds the one shared batcher_ and submits it run by run. The vertices of a list are therefore
 * gone once the next list starts. The first failed draw call ends the frame with an error, and
 * present then skips showing it.
 */
#include "engine/draw.hpp"

#include <cmath>
#include <cstddef>

#include "engine/gfx.hpp"

namespace duskmoor::engine {

namespace {

// commands passes pointers into Vertex as SDL's colour and coordinate data, so size and offsets
// have to agree or it would read the wrong floats.
static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex must match the renderer's vertex record");
static_assert(offsetof(Vertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

// With these limits origin plus size still fits an int: 1073741823 + 1073741823 = 2147483646.
constexpr double CLIP_MIN = -1073741824.0;  // -2^30
constexpr double CLIP_MAX = 1073741823.0;   // 2^30 - 1

int clamp_to_int(double v, double lo, double hi) {
  // Converting NaN to int is undefined, so it becomes the lower limit.
  if (std::isnan(v)) return static_cast<int>(lo);
  return static_cast<int>(std::fmin(std::fmax(v, lo), hi));
}

SDL_Texture* texture_of(const TextureGroup& group, const Textures& t) {
  switch (group.kind) {
    case TextureKind::None: return nullptr;
    case TextureKind::Atlas: return t.atlas;
    case TextureKind::Font: return t.font;
    // An index past the texture list yields null rather than an out-of-range read.
    case TextureKind::Image: return group.image < t.images.size() ? t.images[group.image] : nullptr;
  }
  return nullptr;
}

}  // namespace

SDL_Rect world_clip(const Placement& p) {
  SDL_Rect r;
  r.x = clamp_to_int(std::trunc(static_cast<double>(p.world_x)), CLIP_MIN, CLIP_MAX);
  r.y = clamp_to_int(std::trunc(static_cast<double>(p.world_y)), CLIP_MIN, CLIP_MAX);
  // A size is at least 1, so the rectangle is never empty: a width of 0.2 becomes 1, and 99.2
  // becomes 100.
  r.w = clamp_to_int(std::ceil(static_cast<double>(p.world_width)), 1.0, CLIP_MAX);
  r.h = clamp_to_int(std::ceil(static_cast<double>(p.world_height)), 1.0, CLIP_MAX);
  return r;
}

Status Drawer::commands(SDL_Renderer* renderer, const Textures& textures, const std::vector<Command>& list,
                        const Transform& transform) {
  batcher_.build(list, transform, DrawResources{textures.font_atlas, textures.image_names});
  const std::vector<Vertex>& v = batcher_.vertices();
  constexpr int stride = static_cast<int>(sizeof(Vertex));
  for (const Run& run : batcher_.runs()) {
    const Vertex* first = v.data() + run.first;
    SDL_Texture* texture = texture_of(run.group, textures);
    const bool textured = run.group.kind != TextureKind::None;
    // Counted before the call, so a failed one is included.
    ++geometry_calls_;
    if (!SDL_RenderGeometryRaw(renderer, texture, &first->x, stride,
                               reinterpret_cast<const SDL_FColor*>(&first->r), stride,
                               textured ? &first->u : nullptr, textured ? stride : 0,
                               static_cast<int>(run.count), nullptr, 0, 0)) {
      return sdl_error("Falha ao desenhar");
    }
  }
  return {};
}

Status Drawer::draw(SDL_Renderer* renderer, const Textures& textures, SDL_Texture* light, const Frame& frame,
                    const Placement& placement) {
  // Clearing, colours, blend modes and clipping are not expected to fail;
  // a failure there would show in the picture, not end the session.
  SDL_SetRenderClipRect(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 14, 16, 20, 255);
  SDL_RenderClear(renderer);
  // Untextured geometry takes its blend mode from the renderer; this is what lets rects and pixel
  // text be translucent.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  const Transform world = world_transform(placement);
  const Transform ui = ui_transform(placement);
  if (frame.ui) {
    if (textures.atlas != nullptr) SDL_SetTextureScaleMode(textures.atlas, SDL_SCALEMODE_NEAREST);
    if (auto s = commands(renderer, textures, frame.ui->backdrop, ui); !s) return s;
  }
  if (textures.atlas != nullptr) {
    SDL_SetTextureScaleMode(textures.atlas, placement.integer ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
  }
  // This clip stays set through the world, the light map and the overlay.
  const SDL_Rect clip = world_clip(placement);
  SDL_SetRenderClipRect(renderer, &clip);
  if (auto s = commands(renderer, textures, frame.commands, world); !s) return s;

  if (light != nullptr && frame.lightmap) {
    float w = 0, h = 0;
    SDL_GetTextureSize(light, &w, &h);
    // The update below covers the whole texture with rows of width * 4 bytes, so a different size
    // would misread the pixel buffer. Its length is not tested here; Frame::validate does that.
    if (w != static_cast<float>(frame.lightmap->width) || h != static_cast<float>(frame.lightmap->height)) {
      return fail("Lightmap mudou de tamanho sem recriar textura");
    }
    if (!SDL_UpdateTexture(light, nullptr, frame.lightmap->pixels.data(),
                           static_cast<int>(frame.lightmap->width) * 4)) {
      return sdl_error("Falha ao enviar o mapa de luz");
    }
    // The light map is stretched over the world: at 64 by 36 on a 1280 by 720 world, each texel
    // covers 20 by 20 pixels.
    const SDL_FRect dst{placement.world_x, placement.world_y, placement.world_width, placement.world_height};
    if (!SDL_RenderTexture(renderer, light, nullptr, &dst)) return sdl_error("Falha ao desenhar o mapa de luz");
  }
  if (auto s = commands(renderer, textures, frame.overlay, world); !s) return s;

  SDL_SetRenderClipRect(renderer, nullptr);
  if (frame.ui) {
    // The world pass may have left the shared atlas on linear filtering.
    if (textures.atlas != nullptr) SDL_SetTextureScaleMode(textures.atlas, SDL_SCALEMODE_NEAREST);
    if (auto s = commands(renderer, textures, frame.ui->commands, ui); !s) return s;
  }
  return {};
}

Status Drawer::present(SDL_Renderer* renderer, const Textures& textures, SDL_Texture* light, const Frame& frame,
                       const Placement& placement) {
  if (auto s = draw(renderer, textures, light, frame, placement); !s) return s;
  if (!SDL_RenderPresent(renderer)) return sdl_error("Falha ao apresentar o quadro");
  return {};
}

}  // namespace duskmoor::engine
