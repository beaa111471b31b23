/*
 * Renders a Frame to pixels that a test can compare as plain numbers. The constructor builds the
 * window, renderer and textures in that order and marks the canvas ready only when all succeeded,
 * so callers check ready() before drawing. Each draw starts from a black picture and a new light
 * texture, and its result can be handed to save.
 */
#pragma once
// An offscreen window drawn by the real drawer with the real assets, read
// back as RGB rows, for the picture tests. With DUSKMOOR_SCREENSHOT_DIR set,
// `save` also writes a picture there as a PPM file (the screenshots under
// docs/ come from it).

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/draw.hpp"
#include "engine/gfx.hpp"
#include "engine/viewport.hpp"

namespace duskmoor::engine::picture {

struct Rgb {
  int r, g, b;
};

class Canvas {
 public:
  Canvas(const Assets& assets, int width, int height) : width_(width), height_(height) {
    window_.reset(SDL_CreateWindow("teste", width, height, 0));
    if (!window_) return;
    // Asks for SDL's software renderer by name, so no graphics card is needed.
    renderer_.reset(SDL_CreateRenderer(window_.get(), "software"));
    if (!renderer_) return;
    auto atlas = make_texture(renderer_.get(), assets.atlas.width, assets.atlas.height, assets.atlas.pixels.data(),
                              SDL_SCALEMODE_NEAREST, SDL_TEXTUREACCESS_STATIC);
    auto font = make_texture(renderer_.get(), assets.font.width(), assets.font.height(), assets.font.pixels().data(),
                             SDL_SCALEMODE_LINEAR, SDL_TEXTUREACCESS_STATIC);
    if (!atlas || !font) return;
    atlas_ = std::move(*atlas);
    font_ = std::move(*font);
    for (const auto& [name, image] : assets.ui_images) {
      auto t = make_texture(renderer_.get(), image.width, image.height, image.pixels.data(), SDL_SCALEMODE_NEAREST,
                            SDL_TEXTUREACCESS_STATIC);
      if (!t) return;
      // textures_ borrows the raw pointer while images_ owns the texture; moving the owner does
      // not change the pointer. Images and names are pushed together so that one index fits both
      // lists.
      textures_.images.push_back(t->get());
      textures_.image_names.push_back(name);
      images_.push_back(std::move(*t));
    }
    textures_.atlas = atlas_.get();
    textures_.font = font_.get();
    // Points into the caller's assets, which must therefore outlive the canvas.
    textures_.font_atlas = &assets.font;
    ready_ = true;
  }

  bool ready() const { return ready_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws the frame, with its light map when it has one, and reads it back.
  std::vector<Rgb> draw(const Frame& frame) {
    // Returned empty when a step fails.
    std::vector<Rgb> out;
    // Drops the previous frame's light, so a frame without a light map is drawn with none.
    light_.reset();
    if (frame.lightmap) {
      auto light = make_texture(renderer_.get(), frame.lightmap->width, frame.lightmap->height, nullptr,
                                SDL_SCALEMODE_LINEAR, SDL_TEXTUREACCESS_STREAMING, SDL_BLENDMODE_MOD);
      if (!light) return out;
      light_ = std::move(*light);
    }
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const auto placement = Placement::create(frame, static_cast<float>(width_), static_cast<float>(height_));
    if (!drawer_.draw(renderer_.get(), textures_, light_.get(), frame, placement)) return out;
    SDL_Surface* raw = SDL_RenderReadPixels(renderer_.get(), nullptr);
    if (raw == nullptr) return out;
    // RGBA32 puts the bytes in the order R, G, B, A on any machine, which the indexing below
    // relies on.
    SDL_Surface* rgba = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(raw);
    if (rgba == nullptr) return out;
    for (int y = 0; y < rgba->h; ++y) {
      // Rows are pitch bytes apart, which can be more than width * 4.
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) out.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
    }
    SDL_DestroySurface(rgba);
    return out;
  }

  void save(const std::vector<Rgb>& pixels, const std::string& name) const {
    const char* dir = std::getenv("DUSKMOOR_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0') return;
    // Binary mode keeps pixel bytes equal to a newline from being translated on some platforms.
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
    for (const Rgb& p : pixels) {
      const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
      out.write(rgb, 3);
    }
  }

 private:
  // Members are destroyed in reverse order, so the textures go before the renderer and the
  // renderer before the window. SDL frees a renderer's textures along with it, so the opposite
  // order would release them twice.
  int width_, height_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr atlas_, font_, light_;
  std::vector<TexturePtr> images_;
  Textures textures_;
  Drawer drawer_;
  bool ready_ = false;
};

}  // namespace duskmoor::engine::picture
