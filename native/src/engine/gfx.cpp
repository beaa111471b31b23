/*
 * Brings up SDL video behind an owning object and turns RGBA pixel buffers into textures, with
 * each failure returned as an error that carries SDL's message.
 */
#include "engine/gfx.hpp"

namespace duskmoor::engine {

Error sdl_error(const char* what) { return fail(std::string(what) + ": " + SDL_GetError()); }

Result<std::unique_ptr<SdlVideo>> SdlVideo::start() {
  if (!SDL_Init(SDL_INIT_VIDEO)) return sdl_error("Não foi possível iniciar o vídeo (SDL)");
  // The constructor is private, so make_unique cannot reach it. An object exists only after
  // SDL_Init succeeded, which pairs it with the destructor's SDL_Quit.
  return std::unique_ptr<SdlVideo>(new SdlVideo());
}

// SDL_Quit shuts down every subsystem, so windows, renderers and textures must be destroyed first.
SdlVideo::~SdlVideo() { SDL_Quit(); }

Result<TexturePtr> make_texture(SDL_Renderer* renderer, std::uint32_t width, std::uint32_t height,
                                const std::uint8_t* pixels, SDL_ScaleMode scale, SDL_TextureAccess access,
                                SDL_BlendMode blend) {
  // Owned from here on, so the error returns below also destroy the texture.
  TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, access, static_cast<int>(width),
                                       static_cast<int>(height)));
  if (!texture) return sdl_error("Não foi possível criar a textura");
  if (!SDL_SetTextureBlendMode(texture.get(), blend) || !SDL_SetTextureScaleMode(texture.get(), scale)) {
    return sdl_error("Não foi possível configurar a textura");
  }
  // The last argument is the row pitch in bytes: 256 pixels wide gives 1024.
  if (pixels != nullptr &&
      !SDL_UpdateTexture(texture.get(), nullptr, pixels, static_cast<int>(width) * 4)) {
    return sdl_error("Não foi possível enviar a textura");
  }
  return texture;
}

}  // namespace duskmoor::engine
