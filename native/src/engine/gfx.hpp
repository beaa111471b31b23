#pragma once
// Owners of the SDL objects of a session (window, renderer, textures) and
// texture creation from RGBA pixels. Main thread only.
#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/result.hpp"

namespace duskmoor::engine {

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;

// Initialises the video subsystem for the lifetime of the object.
class SdlVideo {
 public:
  static Result<std::unique_ptr<SdlVideo>> start();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

 private:
  SdlVideo() = default;
};

// "<what>: <SDL's message>".
Error sdl_error(const char* what);

// A 32-bit RGBA texture (bytes R, G, B, A in memory) with alpha blending,
// filled from `pixels` when given.
Result<TexturePtr> make_texture(SDL_Renderer* renderer, std::uint32_t width, std::uint32_t height,
                                const std::uint8_t* pixels, SDL_ScaleMode scale, SDL_TextureAccess access,
                                SDL_BlendMode blend = SDL_BLENDMODE_BLEND);

}  // namespace duskmoor::engine
